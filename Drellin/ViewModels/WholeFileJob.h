#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Utilities/Constants.h"

#include <QFuture>
#include <QUrl>

#include <exception>
#include <functional>
#include <optional>

class ParlvaneProtocol;
class QObject;

// One whole-file retranslation of a working file, as both review models run it. The job
// translates a copy beside the working file (rebuilt from edited source text, or the working file
// without its translations), and the copy takes the working file's place only when the job
// succeeded: a failure or a cancel leaves the earlier translations and verdicts as they were.
// Neither the working file nor the user's document is written before that.
class WholeFileJob
{
public:
    WholeFileJob(FilePtr file, Constants::Language language, QUrl workingFile);

    // Makes the job's copy, from `editedText` when given, and starts its translation.
    // `onProgress` gets the fraction done and `onFinished` the outcome (none: success), both on
    // the thread of `context` and never once it is gone. Throws when the copy cannot be made or
    // holds no units; nothing is started then.
    void start(ParlvaneProtocol &client, const std::optional<QString> &editedText, QObject *context,
               std::function<void(double)> onProgress, std::function<void(std::exception_ptr)> onFinished);

    // Ends the job with its outcome and returns the final one: without an error the copy takes
    // the working file's place (a failed write becomes the error), and the file's unit count
    // follows; with one, the verdicts from before the job come back. The copy goes either way,
    // and so does the skeleton of a rebuild that is not used.
    std::exception_ptr conclude(std::exception_ptr error);

    // Stops the translation; conclude() still ends the job.
    void cancel();

    static std::exception_ptr cancellationError();

    const FilePtr &file() const { return m_file; }
    Constants::Language language() const { return m_language; }
    bool sourceEdited() const { return m_sourceEdited; }
    int unitCount() const { return m_unitCount; }
    const QUrl &jobFile() const { return m_jobFile; }
    QFuture<void> future() const { return m_future; }

private:
    FilePtr m_file;
    Constants::Language m_language;
    QUrl m_workingFile;
    // The copy the job translates; it becomes the working file on success.
    QUrl m_jobFile;
    bool m_sourceEdited{false};
    int m_unitCount{0};
    // The file's verdicts for the language before the job, which replaces them when it ends well.
    std::optional<File::UnitScores> m_scoresBefore;
    QFuture<void> m_future;
};
