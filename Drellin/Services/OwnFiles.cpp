#include "Drellin/Services/OwnFiles.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace OwnFiles {

namespace {

QString editedSourcesFolder()
{
    return ApplicationSupport::subdirectory(u"edited-sources"_s);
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

// Removes every entry of the three folders for which `unwanted` holds.
template <typename Predicate> void removeEntries(Predicate unwanted)
{
    const QStringList folders{TranslationSessionManager::shared().xliffDirectory(),
                              SkeletonService::shared().skeletonsDirectory().toLocalFile(),
                              editedSourcesFolder()};
    for (const QString &path : folders) {
        const QDir folder(path);
        const QStringList names =
            folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (!unwanted(name))
                continue;
            const QString entry = folder.filePath(name);
            const QFileInfo info(entry);
            const bool removed =
                info.isDir() && !info.isSymLink() ? QDir(entry).removeRecursively() : QFile::remove(entry);
            if (!removed)
                printLine(u"Could not remove "_s + entry);
        }
    }
}

// The names that recorded sessions refer to: their files' ids and their own ids (the working
// folder may hold a folder of a session).
QStringList recordedNames()
{
    QStringList names;
    for (const TranslationSession &session : TranslationSessionManager::shared().loadAllSessions()) {
        names.append(TranslationSessionManager::idText(session.id));
        for (const SerializableFile &file : session.files)
            names.append(file.id);
    }
    return names;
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

void removeUnreferenced(const QStringList &openFileIds)
{
    const QStringList kept = recordedNames() + openFileIds;
    removeEntries([&](const QString &name) { return !isMadeForAny(name, kept); });
}

} // namespace OwnFiles
