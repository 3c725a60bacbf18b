/*
 * Retranslates a whole working file through a copy, which takes the file's place only at the end.
 * start() makes the copy, at once from edited source text or in a queued write, and translate()
 * then waits for the key and hands the copy to the client. Once the outcome is known, conclude()
 * either puts the copy in place or discards it, and settle() brings the file's verdicts and unit
 * count in line with the result. The cancel flag is shared with the queued steps, while the
 * callbacks use the job itself, which has to live as long as they can run.
 */
#include "Drellin/ViewModels/WholeFileJob.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/SettingsWithKey.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationJob.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/WorkingFileRebuild.h"
#include "Platform/LirnError.h"

#include <QFile>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// The units written into the working file while the job ran keep there what they hold: the
// user's text stands over the job's answer.
void keepWrittenUnits(const QString &working, const QString &copy, const QSet<QString> &written)
{
    // The merge goes into the copy, never into the working file, so an exception here leaves the
    // user's text where it was. The working file is read now rather than when the job began, so
    // that it holds the edits to keep.
    XLIFFDocument output = XLIFFDocument::read(QUrl::fromLocalFile(copy));
    TranslationJob::keepUnitsOf(XLIFFDocument::read(QUrl::fromLocalFile(working)), output, written);
    FileAccess::writeAtomically(copy, output.xmlData());
}

} // namespace

WholeFileJob::WholeFileJob(FilePtr file, Constants::Language language, QUrl workingFile)
    : m_file(std::move(file))
    , m_language(language)
    , m_workingFile(std::move(workingFile))
{}

// A cancel travels as an ordinary error, so conclude() treats it like a failed translation,
// whichever step noticed it.
std::exception_ptr WholeFileJob::cancellationError()
{
    return std::make_exception_ptr(LirnError(u"Cancellation"_s, 1, u"The retranslation was cancelled"_s));
}

void WholeFileJob::start(ParlvaneProtocol &client, const std::optional<QString> &editedText, QObject *context,
                         std::function<void(double)> onProgress,
                         std::function<void(std::exception_ptr)> onFinished,
                         std::function<void(bool)> onKeyringWait)
{
    // This and the copy's name are set before the copy is made, so that conclude() knows what to
    // remove even after a failed rebuild.
    m_sourceEdited = editedText.has_value();
    m_jobFile = WorkingFileRebuild::jobCopyFor(m_workingFile, m_language);
    // A language without an entry leaves the optional unset, which stays distinct from an entry
    // that holds no verdicts.
    if (const auto scores = m_file->qualityScores().constFind(m_language);
        scores != m_file->qualityScores().cend())
        m_scoresBefore = *scores;
    // The rebuild runs in the caller's thread and its exceptions leave start(). No written units
    // are followed on this path, so conclude() finds none to keep.
    if (editedText) {
        m_unitCount = WorkingFileRebuild::rebuildFromEditedSource(*m_file, *editedText, m_jobFile, m_language);
        translate(client, context, std::move(onProgress), std::move(onFinished), std::move(onKeyringWait));
        return;
    }
    struct Copy
    {
        int units{0};
        std::exception_ptr error;
        std::shared_ptr<WorkingFileWrites::UnitsWritten> unitsWritten;
    };
    // The first closure holds values and the shared flag, not the job, because it runs off the
    // window's thread. The second runs on the thread of `context` and may touch members.
    WorkingFileWrites::shared().enqueue(
        context,
        [from = m_workingFile, to = m_jobFile, cancelled = m_cancelled] {
            Copy copy;
            if (*cancelled)
                return copy;
            try {
                // Following starts before the copy is read, so that a unit written after that
                // point is known by its id when conclude() merges.
                copy.unitsWritten = WorkingFileWrites::shared().followUnitsWritten(from.toLocalFile());
                copy.units = WorkingFileRebuild::stripTargets(from, to);
            } catch (...) {
                copy.error = std::current_exception();
            }
            return copy;
        },
        [this, &client, context, onProgress = std::move(onProgress), onFinished = std::move(onFinished),
         onKeyringWait = std::move(onKeyringWait)](const Copy &copy) mutable {
            // The cancel is tested first: a step that was skipped returns zero units and no error,
            // which would otherwise look like an empty file.
            if (*m_cancelled)
                return onFinished(cancellationError());
            if (copy.error)
                return onFinished(copy.error);
            m_unitCount = copy.units;
            m_unitsWritten = copy.unitsWritten;
            try {
                // `onFinished` is copied here, not moved, because the handler below still needs it
                // when translate() throws over a copy without units.
                translate(client, context, std::move(onProgress), onFinished, std::move(onKeyringWait));
            } catch (...) {
                onFinished(std::current_exception());
            }
        });
}

// An empty copy throws before the key is asked for; later failures go to `onFinished`. The client
// is held by reference during the wait for the key, so it must outlive it.
void WholeFileJob::translate(ParlvaneProtocol &client, QObject *context, std::function<void(double)> onProgress,
                             std::function<void(std::exception_ptr)> onFinished,
                             std::function<void(bool)> onKeyringWait)
{
    // A job of no units would end as a success that translated nothing.
    if (m_unitCount < 1)
        throw LirnError(u"Retranslation"_s, 1,
                        u"\"%1\" holds nothing to translate into %2."_s.arg(ShownName::of(m_file->name()),
                                                                            Constants::name(m_language)));

    // A keyring waiting for its user to unlock it may take minutes: the caller says so meanwhile.
    onKeyringWait(true);
    SettingsWithKey::read(context, [this, &client, context, onProgress = std::move(onProgress),
                                    onFinished = std::move(onFinished),
                                    onKeyringWait](const SettingsWithKey &read) mutable {
        // Reported before the returns below, so that the caller's waiting state also ends after a
        // cancel or a keyring error.
        onKeyringWait(false);
        // While the key was awaited there was no future to cancel, so the flag is the only trace
        // of a cancel.
        if (*m_cancelled)
            return onFinished(cancellationError());
        if (read.keyringError)
            return onFinished(read.keyringError);
        const QPointer<QObject> guard(context);
        const auto progress = [guard, onProgress = std::move(onProgress)](int finished, int total) {
            QMetaObject::invokeMethod(
                guard,
                [guard, onProgress, finished, total] {
                    // With 30 of 120 units done this gives 0.25; a total of 0 gives 0.0 instead of
                    // a division by zero.
                    if (guard)
                        onProgress(total < 1 ? 0.0 : double(finished) / double(total));
                },
                Qt::QueuedConnection);
        };
        m_future = client.translate(m_jobFile, m_unitCount, m_file, progress, true, false, false, read.settings);
        FutureReply::whenFinished(context, m_future, [onFinished = std::move(onFinished)](QFuture<void> job) {
            std::exception_ptr error;
            try {
                // The job has already finished, so this does not block: it rethrows the exception
                // the future holds.
                job.waitForFinished();
            } catch (...) {
                error = std::current_exception();
            }
            // A cancelled future may end without throwing, so it is checked separately, and an
            // exception already caught is kept.
            if (!error && job.isCanceled())
                error = cancellationError();
            onFinished(error);
        });
    });
}

void WholeFileJob::conclude(std::exception_ptr error, QObject *context, std::function<void(std::exception_ptr)> done)
{
    if (error) {
        settle(error);
        removeCopy();
        done(error);
        return;
    }
    // The job's file was written whole beside the working file: it takes its place at once,
    // however large, rather than being copied, and only after the edits asked for before it.
    struct Placed
    {
        std::exception_ptr failure;
        QSet<QString> kept;
    };
    WorkingFileWrites::shared().enqueue(
        context,
        [working = m_workingFile.toLocalFile(), copy = m_jobFile.toLocalFile(), cancelled = m_cancelled,
         unitsWritten = m_unitsWritten] {
            Placed placed;
            if (*cancelled) {
                placed.failure = cancellationError();
                QFile::remove(copy);
                return placed;
            }
            try {
                // Asked for in this step's own turn, so that edits queued while the translation
                // ran are counted too.
                if (unitsWritten)
                    placed.kept = unitsWritten->unitIds();
                if (!placed.kept.isEmpty())
                    keepWrittenUnits(working, copy, placed.kept);
                FileAccess::replaceWith(working, copy);
            } catch (...) {
                placed.failure = std::current_exception();
                // The copy was not placed, so no unit needs merging and settle() can bring the
                // earlier verdicts back whole.
                placed.kept.clear();
                QFile::remove(copy);
            }
            return placed;
        },
        [this, done = std::move(done)](const Placed &placed) {
            settle(placed.failure, placed.kept);
            done(placed.failure);
        });
}

void WholeFileJob::settle(const std::exception_ptr &error, const QSet<QString> &kept)
{
    // The units written by hand keep the verdicts they had, with no failure: the job's verdicts
    // are of its own answers.
    if (!kept.isEmpty()) {
        File::UnitScores &scores = m_file->qualityScores()[m_language];
        const File::UnitScores before = m_scoresBefore.value_or(File::UnitScores());
        // If units A and B were written by hand and only A had a verdict before, A gets that one
        // back and B ends with none, whatever the job stored for them.
        for (const QString &unitId : kept) {
            if (const auto verdict = before.constFind(unitId); verdict != before.cend()) {
                scores.insert(unitId, *verdict);
                scores[unitId].failure.clear();
            } else {
                scores.remove(unitId);
            }
        }
    }
    // A job that ended well stored its verdicts in the file already; when its translations do
    // not reach the working file after all (a cancel just after the reply, a failed write), the
    // earlier verdicts come back with them.
    if (error && WorkingFileRebuild::jobSucceeded(m_future))
        WorkingFileRebuild::restoreVerdicts(*m_file, m_language, m_scoresBefore);
    // A failed rebuild's skeleton is referred to by nothing.
    if (error && m_sourceEdited && !m_jobFile.isEmpty())
        SkeletonService::shared().deleteSkeletonFiles(SkeletonService::extractFileId(m_jobFile));
    // A rebuild from edited text can change the number of units, so the count changes only when
    // the copy has become the working file.
    if (!error)
        m_file->xliffUnitCounts().insert(m_language, m_unitCount);
}

void WholeFileJob::removeCopy() const
{
    if (m_jobFile.isEmpty())
        return;
    WorkingFileWrites::shared().enqueue([copy = m_jobFile.toLocalFile()] { QFile::remove(copy); });
}

void WholeFileJob::cancel()
{
    *m_cancelled = true;
    // Before the request is sent and after the reply there is nothing to cancel here, and the flag
    // alone stops the remaining steps.
    if (m_future.isValid() && !m_future.isFinished())
        m_future.cancel();
}
