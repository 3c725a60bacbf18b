#include "Drellin/Models/TranslationUnit.h"

using namespace Qt::StringLiterals;

void TranslationUnit::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"id"_s, id);
    writer.set(u"fileId"_s, fileId);
    writer.set(u"sourceLanguage"_s, sourceLanguage);
    writer.set(u"targetLanguage"_s, targetLanguage);
    writer.set(u"xliffFileIndex"_s, xliffFileIndex);
    writer.set(u"unitIndex"_s, unitIndex);
    writer.set(u"sourceText"_s, sourceText);
    writer.set(u"state"_s, state);
    writer.set(u"targetText"_s, targetText);
    writer.set(u"attemptCount"_s, attemptCount);
    writer.set(u"lastError"_s, lastError);
    writer.set(u"lastAttemptAt"_s, lastAttemptAt);
}

TranslationUnit TranslationUnit::decode(const JSONCoding::Reader &reader)
{
    TranslationUnit unit;
    unit.id = reader.required<QUuid>(u"id"_s);
    unit.fileId = reader.required<QString>(u"fileId"_s);
    unit.sourceLanguage = reader.required<Constants::Language>(u"sourceLanguage"_s);
    unit.targetLanguage = reader.required<Constants::Language>(u"targetLanguage"_s);
    unit.xliffFileIndex = reader.required<qint64>(u"xliffFileIndex"_s);
    unit.unitIndex = reader.required<qint64>(u"unitIndex"_s);
    unit.sourceText = reader.required<QString>(u"sourceText"_s);
    unit.state = reader.required<UnitTranslationState>(u"state"_s);
    unit.targetText = reader.optional<QString>(u"targetText"_s);
    unit.attemptCount = reader.required<qint64>(u"attemptCount"_s);
    unit.lastError = reader.optional<QString>(u"lastError"_s);
    unit.lastAttemptAt = reader.optional<QDateTime>(u"lastAttemptAt"_s);
    return unit;
}
