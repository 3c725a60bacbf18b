#include "Drellin/Services/OwnFiles.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/ConsoleOutput.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace OwnFiles {

namespace {

QString editedSourcesFolder()
{
    return ApplicationSupport::subdirectory(u"edited-sources"_s);
}

// True when `name`, directly inside the texts folder, has a form the application gives a text it
// makes: an App Store field's file, or the folder of its own a Google document's text lies in.
bool isOwnTextName(const QString &name, bool isFolder)
{
    if (isFolder)
        return !QUuid::fromString(name).isNull() && name.size() == 36;
    return name.startsWith(u"AppStore-"_s) && name.endsWith(u".json"_s);
}

// The entry directly inside the texts folder that `path` is or lies in; none for a path elsewhere.
std::optional<QString> textEntryOf(const QString &path)
{
    const QString root = QDir::cleanPath(textsFolder());
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!cleaned.startsWith(root + u'/'))
        return std::nullopt;
    return cleaned.mid(root.size() + 1).section(u'/', 0, 0);
}

// The edited-source folder is named by the file id, or by its digest when the id is no plain
// file name.
QString editedSourceFolderName(const QString &fileId)
{
    return SkeletonService::isPlainFileName(fileId)
               ? fileId
               : QString::fromLatin1(
                     QCryptographicHash::hash(fileId.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// True when the folder entry `name` was made for the document `fileId`: its working files
// "<id>_<language>.xliff", its skeletons "<id>" and "<id>.<extension>", what a rebuild made for it
// ("<id>-retranslate-..."), its edited-source folder, and the files written aside for any of
// them before they were renamed into place.
bool isMadeFor(const QString &name, const QString &fileId)
{
    if (name == editedSourceFolderName(fileId))
        return true;
    if (!SkeletonService::isPlainFileName(fileId))
        return false;
    return name == fileId || name.startsWith(fileId + u'.') || name.startsWith(fileId + u'_') ||
           name.startsWith(fileId + u"-retranslate-"_s);
}

// True when `text` is a file or session id of the application's making: an upper-case UUID.
bool isOwnId(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != u'-' : !((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// True when `name` has a form the application gives what it makes in its folders: a folder named
// by an id (a session's, an edited source's) or by a digest (an edited source's), or a file named
// by an id, alone or followed by ".", "_" or "-retranslate-" and more (the files written aside
// before a rename included). Anything else is the user's, whatever it holds.
bool hasOwnName(const QString &name, bool isFolder)
{
    static const QRegularExpression digest(u"^[0-9a-f]{64}$"_s);
    if (isFolder)
        return isOwnId(name) || digest.match(name).hasMatch();
    const QStringView rest = QStringView(name).mid(36);
    return isOwnId(QStringView(name).left(36)) &&
           (rest.isEmpty() || rest.startsWith(u'.') || rest.startsWith(u'_') || rest.startsWith(u"-retranslate-"));
}

// True for a folder the clean-up may look into: a folder of the user's own, not a link. A working
// folder moved to another disk and linked in its place holds what the user put there too.
bool isOwnFolder(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode)) {
        printLine(u"Left alone: "_s + path + u" is a link, so nothing in it is removed"_s);
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) {
        printLine(u"Left alone: "_s + path + u" is not the application's folder"_s);
        return false;
    }
    return true;
}

// Removes every entry of the three folders for which `unwanted` holds and that the application
// made, by its naming. A link is removed, never followed; a folder of any other name stays.
template <typename Predicate> void removeEntries(Predicate unwanted)
{
    const QStringList folders{TranslationSessionManager::shared().xliffDirectory(),
                              SkeletonService::shared().skeletonsDirectory().toLocalFile(),
                              editedSourcesFolder()};
    for (const QString &path : folders) {
        if (!isOwnFolder(path))
            continue;
        const QDir folder(path);
        const QStringList names =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            const QString entry = folder.filePath(name);
            const QFileInfo info(entry);
            const bool isFolder = info.isDir() && !info.isSymLink();
            if (!unwanted(name) || !hasOwnName(name, isFolder))
                continue;
            const bool removed = isFolder ? QDir(entry).removeRecursively() : QFile::remove(entry);
            if (!removed)
                printLine(u"Could not remove "_s + entry);
        }
    }
}

// The names that recorded sessions refer to: their files' ids and their own ids (the working
// folder may hold a folder of a session). A session file set aside as unreadable may name any id
// it or its units file holds.
QStringList recordedNames()
{
    QStringList names = TranslationSessionManager::shared().namesOfSetAsideSessions();
    for (const TranslationSession &session : TranslationSessionManager::shared().loadAllSessions()) {
        names.append(TranslationSessionManager::idText(session.id));
        for (const SerializableFile &file : session.files)
            names.append(file.id);
    }
    return names;
}

// Removes the texts of the texts folder that no recorded session and none of `openFiles` is made
// of. While a session file is set aside as unreadable, what it names is unknown: every text stays.
void removeUnreferencedTexts(const QList<FilePtr> &openFiles)
{
    TranslationSessionManager &sessions = TranslationSessionManager::shared();
    const QString path = textsFolder();
    if (!sessions.namesOfSetAsideSessions().isEmpty() || !isOwnFolder(path))
        return;
    QSet<QString> kept;
    const auto keep = [&kept](const QUrl &url) {
        if (url.isLocalFile()) {
            if (const std::optional<QString> entry = textEntryOf(url.toLocalFile()))
                kept.insert(*entry);
        }
    };
    for (const TranslationSession &session : sessions.loadAllSessions()) {
        for (const SerializableFile &file : session.files)
            keep(file.url);
    }
    for (const FilePtr &file : openFiles)
        keep(file->url());
    const QDir folder(path);
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString entry = folder.filePath(name);
        const QFileInfo info(entry);
        const bool isFolder = info.isDir() && !info.isSymLink();
        if (kept.contains(name) || !isOwnTextName(name, isFolder))
            continue;
        if (!(isFolder ? QDir(entry).removeRecursively() : QFile::remove(entry)))
            printLine(u"Could not remove "_s + entry);
    }
}

bool isMadeForAny(const QString &name, const QStringList &fileIds)
{
    return std::any_of(fileIds.cbegin(), fileIds.cend(),
                       [&](const QString &fileId) { return !fileId.isEmpty() && isMadeFor(name, fileId); });
}

} // namespace

QString editedSourceFolder(const QString &fileId)
{
    return QDir(editedSourcesFolder()).filePath(editedSourceFolderName(fileId));
}

void removeFilesOf(const QStringList &fileIds)
{
    const QStringList recorded = recordedNames();
    QStringList removed;
    for (const QString &fileId : fileIds) {
        if (!fileId.isEmpty() && !recorded.contains(fileId))
            removed.append(fileId);
    }
    if (removed.isEmpty())
        return;
    removeEntries([&](const QString &name) { return isMadeForAny(name, removed); });
}

QString textsFolder()
{
    return ApplicationSupport::subdirectory(u"texts"_s);
}

void removeText(const QString &path)
{
    const std::optional<QString> entry = textEntryOf(path);
    if (!entry)
        return;
    const QString inside = QDir(textsFolder()).filePath(*entry);
    const QFileInfo info(inside);
    if (!isOwnTextName(*entry, info.isDir() && !info.isSymLink()))
        return;
    if (info.isDir() && !info.isSymLink())
        QDir(inside).removeRecursively();
    else
        QFile::remove(inside);
}

void removeLeftStaged()
{
    const QString root = ApplicationSupport::directory();
    FileAccess::removeStaged(root);
    QDirIterator folders(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                         QDirIterator::Subdirectories);
    while (folders.hasNext())
        FileAccess::removeStaged(folders.next());
}

void removeUnreferenced(const QList<FilePtr> &openFiles)
{
    QStringList kept = recordedNames();
    for (const FilePtr &file : openFiles)
        kept.append(file->id());
    removeEntries([&](const QString &name) { return !isMadeForAny(name, kept); });
    removeUnreferencedTexts(openFiles);
}

} // namespace OwnFiles
