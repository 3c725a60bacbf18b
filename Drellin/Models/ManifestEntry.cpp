/*
 * Writes and reads the JSON form of one unit's place in a document. The unit id and path are
 * required on reading, while key and variationPath may be absent and then stay unset.
 */
#include "Drellin/Models/ManifestEntry.h"

using namespace Qt::StringLiterals;

void ManifestEntry::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"unitId"_s, unitId);
    writer.set(u"jsonPath"_s, QList<QString>(jsonPath));
    writer.set(u"key"_s, key);
    writer.set(u"variationPath"_s, variationPath);
}

ManifestEntry ManifestEntry::decode(const JSONCoding::Reader &reader)
{
    ManifestEntry entry;
    entry.unitId = reader.required<QString>(u"unitId"_s);
    entry.jsonPath = reader.required<QList<QString>>(u"jsonPath"_s);
    entry.key = reader.optional<QString>(u"key"_s);
    entry.variationPath = reader.optional<QString>(u"variationPath"_s);
    return entry;
}
