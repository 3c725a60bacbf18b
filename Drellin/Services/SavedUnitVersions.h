#pragma once

#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QList>
#include <QString>

#include <optional>

// The units saved into each working file one at a time (a saved edit, a unit's new translation),
// with the file's version before and after each write, in the order of the writes: the session's
// saves make the records of a file changed only that way from the records before, without reading
// it again. One registry serves the process; the writes add to it, the saves take from it.
class SavedUnitVersions
{
public:
    // A unit as a write that found the file at `before` and left it at `after` saved it.
    struct SavedUnit
    {
        std::optional<FileAccess::Version> before;
        std::optional<FileAccess::Version> after;
        QString unitId;
        // It holds a translation (XLIFFTranslationUnit::holdsTranslation), else a blank target or
        // none; its source is blank or not.
        bool translated{false};
        bool blankTarget{false};
        bool blankSource{false};
    };

    // Within its write, which found the file at `before`: a unit of `workingFile` was saved and
    // now stands as `saved`. The outcomes kept beside the file for it no longer stand
    // (FinishedUnitsFile). Runs on any thread.
    static void noteUnitSaved(const QString &workingFile, const std::optional<FileAccess::Version> &before,
                              const XLIFFTranslationUnit &saved);
    // The saves of `workingFile` not let go of yet, oldest first.
    static QList<SavedUnit> savesOf(const QString &workingFile);
    // Lets go of the saves of `workingFile` that records made of it at `version` hold: every one
    // before the first write that found it so.
    static void letGoBefore(const QString &workingFile, const std::optional<FileAccess::Version> &version);
};
