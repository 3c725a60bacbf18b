/*
 * Keeps a list of unit writes for each working file path in memory, behind one mutex. A write
 * appends the file's version before and after it; a reader takes a copy of the list, and letting
 * go of a version trims the front. Order matters, since trimming searches from the oldest entry.
 */
#include "Drellin/Services/SavedUnitVersions.h"

#include "Drellin/Services/FinishedUnitsFile.h"

#include <QHash>
#include <QMutex>

#include <algorithm>

namespace {

struct SavedUnitRegistry
{
    QMutex mutex;
    QHash<QString, QList<SavedUnitVersions::SavedUnit>> byPath;
};

SavedUnitRegistry &savedUnitRegistry()
{
    static SavedUnitRegistry saved;
    return saved;
}

// Past this many saves of one working file the oldest go, and its records are made from the file
// again: the saves of a file no session records are not kept for ever.
constexpr qsizetype savesKept = 1000;

} // namespace

void SavedUnitVersions::noteUnitSaved(const QString &workingFile,
                                      const std::optional<FileAccess::Version> &before,
                                      const XLIFFTranslationUnit &saved)
{
    {
        SavedUnitRegistry &registry = savedUnitRegistry();
        const QMutexLocker lock(&registry.mutex);
        QList<SavedUnit> &saves = registry.byPath[workingFile];
        if (saves.size() >= savesKept)
            saves.removeFirst();
        const bool translated = saved.holdsTranslation();
        // A unit with no target at all has both `translated` and the blank-target flag false.
        saves.append({before, FileAccess::versionOf(workingFile), saved.id, translated,
                      saved.target && !translated, saved.source.trimmed().isEmpty()});
    }
    // Called after the block above has released the mutex, so other threads can use the registry
    // meanwhile.
    FinishedUnitsFile::noteUnitSaved(workingFile, saved.id);
}

QList<SavedUnitVersions::SavedUnit> SavedUnitVersions::savesOf(const QString &workingFile)
{
    const QMutexLocker lock(&savedUnitRegistry().mutex);
    return savedUnitRegistry().byPath.value(workingFile);
}

void SavedUnitVersions::letGoBefore(const QString &workingFile,
                                    const std::optional<FileAccess::Version> &version)
{
    SavedUnitRegistry &saved = savedUnitRegistry();
    const QMutexLocker lock(&saved.mutex);
    const auto saves = saved.byPath.find(workingFile);
    if (saves == saved.byPath.end())
        return;
    // With saves A to B, B to C and C to D, version C drops the first two. With no version, or one
    // no save started from, the search reaches the end and all go.
    saves->erase(saves->begin(),
                 std::find_if(saves->begin(), saves->end(), [&version](const SavedUnit &save) {
                     return version && save.before == version;
                 }));
    if (saves->isEmpty())
        saved.byPath.erase(saves);
}
