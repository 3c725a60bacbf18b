#include "Drellin/Models/SerializableFile.h"

using namespace Qt::StringLiterals;

void SerializableFile::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"id"_s, id);
    writer.set(u"name"_s, name);
    writer.set(u"url"_s, url);
}

SerializableFile SerializableFile::decode(const JSONCoding::Reader &reader)
{
    SerializableFile file;
    file.id = reader.required<QString>(u"id"_s);
    file.name = reader.required<QString>(u"name"_s);
    file.url = reader.required<QUrl>(u"url"_s);
    return file;
}
