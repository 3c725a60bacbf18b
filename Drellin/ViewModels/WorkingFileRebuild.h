#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Constants.h"

#include <QFuture>
#include <QUrl>

#include <optional>

// Building the working file a whole-file retranslation translates. Both review models translate
// a copy beside the working file and put it in place only when the job succeeded, so nothing
// here writes the working file itself or the user's source document.
namespace WorkingFileRebuild {

// A fresh path beside `workingFile` for the job's copy, under a file id of its own so that a
// rebuilt skeleton does not replace the one the other languages' working files still use.
QUrl jobCopyFor(const QUrl &workingFile, Constants::Language language);

// Writes the document at `from` without any translation to `to`, every file element, note and
// skeleton reference kept; returns the number of units.
int stripTargets(const QUrl &from, const QUrl &to);

// Converts `editedText` as the file's source into a working file at `to` and returns its number
// of units. The text is kept in a copy the application owns (documents of a kind without a
// converter of their own go through a temporary plain-text file instead), so the user's document
// is never written.
int rebuildFromEditedSource(const File &file, const QString &editedText, const QUrl &to,
                            Constants::Language targetLanguage);

// True when the client's job has ended well.
bool jobSucceeded(QFuture<void> job);

// A job that ended well stored its verdicts in the file already; when its translations do not
// reach the working file after all, the verdicts from before the job (none: no entry) come back.
void restoreVerdicts(File &file, Constants::Language language, const std::optional<File::UnitScores> &before);

} // namespace WorkingFileRebuild
