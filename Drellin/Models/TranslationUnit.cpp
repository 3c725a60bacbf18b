/*
 * Keeps a judge's verdict flattened into a unit's optional fields, rebuilds it for display, and
 * codes the unit as JSON. Empty verdict texts are stored as absent and come back as empty strings,
 * so a verdict survives the round trip. The failure reason shares its field with the unit's last
 * error.
 */
#include "Drellin/Models/TranslationUnit.h"

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> unlessEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// Overwrites all the verdict fields, so nothing of an earlier verdict stays behind; a verdict
// without a failure also clears lastError. The unit id is taken from the argument, not from the
// verdict, and state and targetText are left as they are.
void TranslationUnit::setVerdict(const QString &id, const UnitQualityScore &verdict)
{
    unitId = id;
    score = verdict.score;
    attemptCount = verdict.attemptCount;
    feedback = unlessEmpty(verdict.feedback);
    reasoning = unlessEmpty(verdict.reasoning);
    backTranslation = unlessEmpty(verdict.backTranslation);
    lastError = unlessEmpty(verdict.failure);
    structureIssues = unlessEmpty(verdict.structureIssues);
}

// Without a unit id there is nothing to show. A missing score differs from a negative one: a kept
// -1 is a verdict of a unit that was not judged and takes the last path, while no score at all
// gives a verdict only for a failed unit.
std::optional<UnitQualityScore> TranslationUnit::verdict() const
{
    if (!unitId)
        return std::nullopt;
    if (!score) {
        if (state != UnitTranslationState::failed)
            return std::nullopt;
        // The score of -1 makes isJudged() false. For a unit that failed on attempt 3 with no
        // verdict, the result is score -1, attempt count 3 and the failure text.
        UnitQualityScore failed(*unitId, -1, {}, {}, attemptCount);
        // The substitute text must not be empty, since hasFailed() tells a failure by its text
        // alone.
        failed.failure = lastError.value_or(u"the run ended without translating it"_s);
        return failed;
    }
    UnitQualityScore kept(*unitId, *score, feedback.value_or(QString()), reasoning.value_or(QString()), attemptCount,
                          backTranslation.value_or(QString()));
    // Put back from the field setVerdict() stored it in; an absent value becomes the empty text
    // that means no failure.
    kept.failure = lastError.value_or(QString());
    kept.structureIssues = structureIssues.value_or(QString());
    return kept;
}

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
    writer.set(u"unitId"_s, unitId);
    writer.set(u"score"_s, score);
    writer.set(u"feedback"_s, feedback);
    writer.set(u"reasoning"_s, reasoning);
    writer.set(u"backTranslation"_s, backTranslation);
    writer.set(u"structureIssues"_s, structureIssues);
}

// The unit's place, source text, state and attempt count must be present, while the translation,
// the last error and the verdict may be missing. The id made by the default constructor is
// replaced by the stored one.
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
    // Units recorded before verdicts were kept have none of these.
    unit.unitId = reader.optional<QString>(u"unitId"_s);
    unit.score = reader.optional<qint64>(u"score"_s);
    unit.feedback = reader.optional<QString>(u"feedback"_s);
    unit.reasoning = reader.optional<QString>(u"reasoning"_s);
    unit.backTranslation = reader.optional<QString>(u"backTranslation"_s);
    unit.structureIssues = reader.optional<QString>(u"structureIssues"_s);
    return unit;
}
