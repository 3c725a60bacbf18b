/*
 * Makes outside names fit to show on one line and keeps same-named documents of a run apart. Each
 * name is cleaned first, then namesAmong tries numbered candidates in file order until one is
 * free.
 */
#include "Drellin/Utilities/ShownName.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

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
    // All these characters are single UTF-16 units, so testing one QChar at a time is enough and
    // surrogate pairs pass unchanged.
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
    // Three files "a.md" in the folder docs become "a.md", "a (docs).md" and "a (2).md". Without a
    // local folder name the second takes " (2)" at once.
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

QHash<QString, QString> namesAmong(const QList<FilePtr> &files,
                                   const std::function<QString(const File &, int attempt)> &candidate)
{
    QHash<QString, QString> names;
    QSet<QString> taken;
    for (const FilePtr &file : files) {
        int attempt = 0;
        QString name = candidate(*file, attempt);
        // The candidate function must eventually return a new name, or this loop never ends. The
        // rising number in sameNameMark ensures that for documents.
        while (taken.contains(name.toCaseFolded()))
            name = candidate(*file, ++attempt);
        // Folded names are stored, so "README.md" and "readme.md" count as the same name.
        taken.insert(name.toCaseFolded());
        names.insert(file->id(), name);
    }
    return names;
}

QString distinctAmong(const File &file, const QList<FilePtr> &files,
                      const std::function<QString(const File &, int attempt)> &candidate)
{
    // Only the documents up to this one decide its name.
    const auto end = std::find_if(files.cbegin(), files.cend(),
                                  [&file](const FilePtr &other) { return other->id() == file.id(); });
    if (end == files.cend())
        return candidate(file, 0);
    // The range ends just after the file itself, so the result equals its entry in a full pass.
    return namesAmong(QList<FilePtr>(files.cbegin(), end + 1), candidate).value(file.id());
}

namespace {

QString documentCandidate(const File &document, int attempt)
{
    const QString name = ofDocument(document);
    const qsizetype dot = name.lastIndexOf(u'.');
    // The mark holds a raw folder name, so it is cleaned separately; name already was.
    const QString mark = of(sameNameMark(document, attempt));
    // A missing dot (-1) or a leading one (0) marks no extension, so ".profile" becomes ".profile
    // (docs)". In "README.md" the dot is at 6 and the mark goes before ".md".
    if (dot <= 0)
        return name + mark;
    return name.left(dot) + mark + name.mid(dot);
}

} // namespace

QString ofDocumentAmong(const File &file, const QList<FilePtr> &files)
{
    return distinctAmong(file, files, documentCandidate);
}

QHash<QString, QString> ofDocuments(const QList<FilePtr> &files)
{
    // Use this for a whole list, since ofDocumentAmong works through the earlier files again on
    // each call.
    return namesAmong(files, documentCandidate);
}

} // namespace ShownName
