/*
 * Turns a whole-file job's result into JSON and back. The per-unit records inside it go through
 * the coding template that the kept score record also uses, so both have the same member names and
 * rules. The two counts of checks and the stop reason are written only when they say something,
 * and decoding fills in what is then missing.
 */
#include "Drellin/Models/TranslationResultPayload.h"

#include "Drellin/Models/UnitQualityScore.h"

using namespace Qt::StringLiterals;

void TranslationResultPayload::UnitScorePayload::encode(JSONCoding::Writer &writer) const
{
    UnitScoreCoding::encode(*this, writer);
}

TranslationResultPayload::UnitScorePayload
TranslationResultPayload::UnitScorePayload::decode(const JSONCoding::Reader &reader)
{
    return UnitScoreCoding::decode<UnitScorePayload>(reader);
}

void TranslationResultPayload::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"outputPath"_s, outputPath);
    writer.set(u"totalUnits"_s, totalUnits);
    writer.set(u"completedUnits"_s, completedUnits);
    writer.set(u"failedUnits"_s, failedUnits);
    writer.set(u"failedUnitIds"_s, QList<QString>(failedUnitIds));
    // Left out at 0, which decode() reads back as 0: a job of 5 units with no check asked for
    // carries neither count and still comes back the same.
    if (judgedUnits > 0)
        writer.set(u"judgedUnits"_s, judgedUnits);
    if (uncheckedUnits > 0)
        writer.set(u"uncheckedUnits"_s, uncheckedUnits);
    writer.set(u"unitScores"_s, unitScores);
    if (kind)
        writer.set(u"kind"_s, *kind);
}

// Counts are taken as they come: the service is trusted to report them, not checked for sums.
TranslationResultPayload TranslationResultPayload::decode(const JSONCoding::Reader &reader)
{
    TranslationResultPayload result;
    result.outputPath = reader.required<QString>(u"outputPath"_s);
    result.totalUnits = reader.required<qint64>(u"totalUnits"_s);
    result.completedUnits = reader.required<qint64>(u"completedUnits"_s);
    result.failedUnits = reader.required<qint64>(u"failedUnits"_s);
    result.failedUnitIds = reader.required<QList<QString>>(u"failedUnitIds"_s);
    result.judgedUnits = reader.value<qint64>(u"judgedUnits"_s, 0);
    result.uncheckedUnits = reader.value<qint64>(u"uncheckedUnits"_s, 0);
    // Read without a default, so that a result without scores stays distinct from one whose list
    // of scores is empty.
    result.unitScores = reader.optional<QList<UnitScorePayload>>(u"unitScores"_s);
    result.kind = reader.optional<QString>(u"kind"_s);
    return result;
}
