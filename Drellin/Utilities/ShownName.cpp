#include "Drellin/Utilities/ShownName.h"

#include <QFileInfo>
#include <QSet>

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

QString sameNameMark(const File &file, int attempt)
{
    if (attempt < 1)
        return {};
    if (attempt == 1) {
        const QString folder = file.url().isLocalFile()
                                   ? QFileInfo(QFileInfo(file.url().toLocalFile()).absolutePath()).fileName()
                                   : QString();
        if (folder.isEmpty())
            return QStringLiteral(" (2)");
        return QStringLiteral(" (") + folder + QLatin1Char(')');
    }
    return QStringLiteral(" (") + QString::number(attempt) + QLatin1Char(')');
}

QString distinctAmong(const File &file, const QList<FilePtr> &files,
                      const std::function<QString(const File &, int attempt)> &candidate)
{
    QSet<QString> taken;
    for (const FilePtr &other : files) {
        int attempt = 0;
        QString name = candidate(*other, attempt);
        while (taken.contains(name.toCaseFolded()))
            name = candidate(*other, ++attempt);
        if (other->id() == file.id())
            return name;
        taken.insert(name.toCaseFolded());
    }
    return candidate(file, 0);
}

QString ofDocumentAmong(const File &file, const QList<FilePtr> &files)
{
    return distinctAmong(file, files, [](const File &document, int attempt) -> QString {
        const QString name = ofDocument(document);
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString mark = of(sameNameMark(document, attempt));
        if (dot <= 0)
            return name + mark;
        return name.left(dot) + mark + name.mid(dot);
    });
}

} // namespace ShownName
