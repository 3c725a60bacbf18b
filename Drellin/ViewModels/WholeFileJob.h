#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/Constants.h"

#include <QFuture>
#include <QUrl>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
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
    // the thread of `context` and never once it is gone. A copy without translations is made from
    // the working file in its turn among the working-file writes, off the window's thread: it
    // holds every edit asked for before. A copy that cannot be made or holds no units starts
    // nothing: the error is thrown (a rebuild) or goes to `onFinished`. The copy is sent once the
    // keyring gave the key: `onKeyringWait` gets true when the key is asked for and false once it
    // is given, on the thread of `context`; a keyring that gives none fails the job, nothing sent.
    void start(ParlvaneProtocol &client, const std::optional<QString> &editedText, QObject *context,
               std::function<void(double)> onProgress, std::function<void(std::exception_ptr)> onFinished,
               std::function<void(bool)> onKeyringWait);

    // Ends the job with its outcome and hands the final one to `done` on the thread of `context`:
    // without an error the copy takes the working file's place in its turn among the working-file
    // writes (a failed write or a cancel before it becomes the error), and the file's unit count
    // follows; with one, the verdicts from before the job come back, and `done` runs at once. The
    // copy goes either way, and so does the skeleton of a rebuild that is not used.
    void conclude(std::exception_ptr error, QObject *context, std::function<void(std::exception_ptr)> done);

    // Stops the translation, and the copy's taking the working file's place while it waits its
    // turn; conclude() still ends the job.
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
    // The units the user wrote into the working file since the copy was made from it: they keep
    // what they hold there when the copy takes its place.
    std::shared_ptr<WorkingFileWrites::UnitsWritten> m_unitsWritten;
    QFuture<void> m_future;
    // Set by cancel(); read where the copy would be made or put in place.
    std::shared_ptr<std::atomic<bool>> m_cancelled{std::make_shared<std::atomic<bool>>(false)};

    // Starts the translation of the copy, once it holds `units` units and the key is given.
    void translate(ParlvaneProtocol &client, QObject *context, std::function<void(double)> onProgress,
                   std::function<void(std::exception_ptr)> onFinished, std::function<void(bool)> onKeyringWait);
    // What an ended job leaves on the window's thread: verdicts (those of the units in `kept`, which
    // hold the user's text, not the job's), the rebuild's skeleton, the count.
    void settle(const std::exception_ptr &error, const QSet<QString> &kept = {});
    // Removes the copy after every write queued before, the one that makes it included.
    void removeCopy() const;
};
