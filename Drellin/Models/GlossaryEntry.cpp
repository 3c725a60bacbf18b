#include "Drellin/Models/GlossaryEntry.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The language type has no coding key of its own, so the map is stored as a flat list of
// alternating codes and texts; existing glossary files depend on that form.
using TranslationsCoder = JSONCoding::PairListMapCoder<QMap<Constants::Language, QString>>;

bool isTermLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
           c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

} // namespace

QString GlossaryEntry::onOneLine(const QString &text)
{
    QString line = text.trimmed();
    if (std::any_of(line.cbegin(), line.cend(), isTermLineBreak)) {
        static const QRegularExpression lineBreak(u"\\r\\n|[\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]"_s);
        line.replace(lineBreak, u" "_s);
    }
    return line;
}

void GlossaryEntry::encode(JSONCoding::Writer &writer) const
{
    writer.set(u"id"_s, id);
    writer.set(u"sourceTerm"_s, sourceTerm);
    writer.setWith<TranslationsCoder>(u"translations"_s, translations);
    writer.set(u"caseSensitive"_s, caseSensitive);
    writer.set(u"note"_s, note);
}

GlossaryEntry GlossaryEntry::decode(const JSONCoding::Reader &reader)
{
    GlossaryEntry entry;
    entry.id = reader.required<QUuid>(u"id"_s);
    entry.sourceTerm = reader.required<QString>(u"sourceTerm"_s);
    entry.translations =
        reader.required<QMap<Constants::Language, QString>, TranslationsCoder>(u"translations"_s);
    entry.caseSensitive = reader.required<bool>(u"caseSensitive"_s);
    entry.note = reader.required<QString>(u"note"_s);
    return entry;
}
