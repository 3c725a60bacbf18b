#include "Drellin/Utilities/ShownName.h"

#include "Drellin/Models/File.h"

namespace ShownName {

namespace {

bool changesLinesOrOrder(QChar c)
{
    switch (c.unicode()) {
    case 0x061C: // arabic letter mark
    case 0x200E: // left-to-right mark
    case 0x200F: // right-to-left mark
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        break;
    }
    const char16_t code = c.unicode();
    return c.category() == QChar::Other_Control || (code >= 0x202A && code <= 0x202E) ||
           (code >= 0x2066 && code <= 0x2069);
}

} // namespace

QString of(const QString &name)
{
    QString shown = name;
    for (QChar &c : shown) {
        if (changesLinesOrOrder(c))
            c = QChar::ReplacementCharacter;
    }
    return shown;
}

QString ofDocument(const File &file)
{
    QString name = file.name();
    if (file.type() == Constants::TextMimeType::googleDoc)
        name.remove(QStringLiteral(".json"));
    return of(name);
}

} // namespace ShownName
