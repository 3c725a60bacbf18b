/*
 * Produces a document's working files through the application's own services, then searches the
 * folders to learn which paths came of it. makeOwnFiles() writes the working file first, because
 * the rebuild's copy is derived from its path. A caller can keep the returned list and later pass
 * it to existing() to see what is left.
 */
#include "OwnFileFixtures.h"

#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Services/XLIFFService.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"
#include "Drellin/ViewModels/WorkingFileRebuild.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

namespace OwnFileFixtures {

namespace {

// Every file in the skeletons and edited-source folders and the working folder whose name
// starts with the file id.
QStringList madeFor(const QString &fileId)
{
    QStringList found;
    // The edited-source folder must stay last: the loop takes everything in it, as it belongs to
    // this one file id, while the other folders are filtered by name.
    const QStringList folders{TranslationSessionManager::shared().xliffDirectory(),
                              SkeletonService::shared().skeletonsDirectory().toLocalFile(),
                              OwnFiles::editedSourceFolder(fileId)};
    for (const QString &folder : folders) {
        // The System filter also lists links that lead nowhere.
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (folder == folders.last() || QFileInfo(path).fileName().startsWith(fileId))
                found.append(path);
        }
    }
    return found;
}

} // namespace

QStringList makeOwnFiles(const FilePtr &file)
{
    const Constants::Language language = Constants::Language::de;
    const QUrl working =
        QUrl::fromLocalFile(*TranslationSessionManager::shared().workingFilePath(file->id(), language));
    XLIFFService service;
    service.setStrategy(XLIFFStrategyFactory::strategy(file->type(), file->configuration()));
    service.writeXLIFF(file->url(), working, file->configuration()->sourceLanguage(), language,
                       Constants::TokenUnit::sentence);
    // This changes the caller's file too, which now names the working file under German.
    file->xliffPaths().insert(language, working);
    WorkingFileRebuild::rebuildFromEditedSource(*file, QStringLiteral("Edited text."),
                                                WorkingFileRebuild::jobCopyFor(working, language), language);
    return madeFor(file->id());
}

QStringList existing(const QStringList &paths)
{
    QStringList found;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // exists() follows a link to its target and is false for a dangling one, so links are
        // checked separately.
        if (info.exists() || info.isSymLink())
            found.append(path);
    }
    return found;
}

} // namespace OwnFileFixtures
