#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Services/TranslationJob.h"
#include "Drellin/Services/WorkingFileWrites.h"

#include <QString>

#include <memory>
#include <optional>

// The outcomes a job hands back as its units finish, kept in a file beside its working file
// ("<working file>.finished") so that a crash of the application loses none of them: appended as
// the job's progress lines come, taken in by Continue, and removed by the session's save that
// finds the working file and the records holding them. Written on the session's saving thread,
// in turn with its saves.
class FinishedUnitsFile
{
public:
    static QString pathOf(const QString &workingFile);

    // Appends the progress lines that hand back outcomes, for a job on the working file the
    // session store names for `file` and `language`; a job on any other file keeps none, and none
    // is kept of a unit among `unitsWritten` (saved by hand since the job read the file, as what
    // it puts back keeps them).
    static void record(const File &file, Constants::Language language, const QString &workingFile,
                       const QString &lines,
                       std::shared_ptr<const WorkingFileWrites::UnitsWritten> unitsWritten = nullptr);
    // A unit of `workingFile` was saved by hand (within its write): what was kept of it before no
    // longer stands over what the file holds. Runs on any thread.
    static void noteUnitSaved(const QString &workingFile, const QString &unitId);

    // The outcomes kept beside a working file, each from a whole line of its own, without those of
    // units saved after them; none when there is no such file, and none too (an empty list) when
    // it holds nothing that can be read.
    static std::optional<TranslationJob::FinishedUnits> read(const QString &workingFile);
    // Continue: writes the translations kept beside the working file into it and puts their
    // verdicts into `verdicts`; false when none were kept. Runs on any thread.
    static bool takeIn(const QString &workingFile, File::UnitScores &verdicts);
};
