/*
 * Turns the glossary into a JSON object and back. Reading asks for all three keys as required, so
 * none of them falls back to the struct's default values.
 */
#include "Drellin/Models/Glossary.h"

using namespace Qt::StringLiterals;

void Glossary::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"sourceLanguage"_s, sourceLanguage);
    writer.set(u"entries"_s, entries);
    writer.set(u"updatedAt"_s, updatedAt);
}

Glossary Glossary::decode(const JSONCoding::Reader &reader)
{
    Glossary glossary;
    glossary.sourceLanguage = reader.required<Constants::Language>(u"sourceLanguage"_s);
    glossary.entries = reader.required<QList<GlossaryEntry>>(u"entries"_s);
    glossary.updatedAt = reader.required<QDateTime>(u"updatedAt"_s);
    return glossary;
}
