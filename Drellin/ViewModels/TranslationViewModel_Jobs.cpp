// The source texts, the job list and the job loop of a translation run.

#include "Drellin/ViewModels/TranslationViewModel.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/SettingsWithKey.h"
#include "Drellin/Services/TranslationJob.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Platform/LirnError.h"

#include <QFutureWatcher>
#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The working files of a run, in file-major order over the languages as listed once.
struct WorkingFileRef
{
    FilePtr file;
    Constants::Language language;
    QUrl url;
    std::optional<qint64> recordedCount;
};

QList<WorkingFileRef> workingFiles(const QList<FilePtr> &files, const QList<Constants::Language> &languages)
{
    QList<WorkingFileRef> refs;
    for (const FilePtr &file : files) {
        for (const Constants::Language language : languages) {
            const auto path = file->xliffPaths().constFind(language);
            if (path == file->xliffPaths().cend())
                continue;
            const auto count = file->xliffUnitCounts().constFind(language);
            refs.append(
                {file, language, path.value(),
                 count == file->xliffUnitCounts().cend() ? std::nullopt : std::optional<qint64>(*count)});
        }
    }
    return refs;
}

// What the session keeps of a failed job: its reason and class, as the run's error shows them.
File::JobFailure jobFailure(const std::exception_ptr &error, bool stoppedPartWay)
{
    return {TranslationErrorType::whatHappened(error), TranslationErrorType::classify(error).kind(),
            stoppedPartWay};
}

} // namespace

TranslationViewModel::Untranslated TranslationViewModel::Untranslated::in(const File::UnitScores &verdicts)
{
    Untranslated untranslated;
    for (const UnitQualityScore &score : verdicts) {
        if (!score.hasFailed())
            continue;
        ++untranslated.count;
        if (!untranslated.reasons.contains(score.failure))
            untranslated.reasons.append(score.failure);
    }
    untranslated.reasons.sort();
    return untranslated;
}

struct TranslationViewModel::LoopState
{
    QList<Job> jobs;
    qsizetype next{0};
    TaskHandlePtr task;
    qint64 total{0};
    qint64 done{0};
    // Shared with the progress reports of the jobs, which read it when they are applied.
    std::shared_ptr<qint64> failed{std::make_shared<qint64>(0)};
    // The settings every job of the run works with, its API key read once before the first.
    SettingsWithKey settings;
};

void TranslationViewModel::extractSourceTexts(const TaskHandlePtr &task, Callback done)
{
    QList<QUrl> urls;
    for (const WorkingFileRef &ref : workingFiles(m_state->files(), selectedLanguages()))
        urls.append(ref.url);

    // The texts of each working file, and how many of its units have a translation: the jobs
    // that keep those count them as done from the start, and the marquee shows only the texts
    // the jobs send. Read in turn among the working files' writes, so that an edit or a unit's
    // translation saved just before the run started is counted: a job is not sent for a unit the
    // user translated meanwhile. A unit the user emptied is kept as those are, but by a retry.
    struct Read
    {
        QHash<QUrl, FoundTexts> texts;
        QHash<QUrl, qint64> translated;
    };
    WorkingFileWrites::shared().enqueue(
        this,
        [urls, keepEmptied = !m_onlyUntranslated] {
            Read read;
            for (const QUrl &url : urls) {
                // Unreadable or malformed working files add nothing; the job loop reports them.
                try {
                    const XLIFFDocument document(FileAccess::readAll(url.toLocalFile()));
                    FoundTexts &found = read.texts[url];
                    qint64 &translated = read.translated[url];
                    QList<bool> hasTranslation;
                    for (const XLIFFFile &element : document.files) {
                        for (const XLIFFTranslationUnit &unit : element.body.translationUnits) {
                            const QString text = unit.source.trimmed();
                            const bool kept = unit.holdsTranslation() || (keepEmptied && unit.emptiedByUser);
                            if (!text.isEmpty()) {
                                found.texts.append(text);
                                hasTranslation.append(kept);
                            }
                            translated += kept;
                        }
                    }
                    found.translated.resize(hasTranslation.size());
                    for (qsizetype index = 0; index < hasTranslation.size(); ++index)
                        found.translated.setBit(index, hasTranslation.at(index));
                } catch (const std::exception &) {
                }
            }
            return read;
        },
        [this, task, done = std::move(done)](const Read &read) {
            if (task->isCancelled())
                return;
            m_translatedUnits = read.translated;
            m_foundTexts = read.texts;
            done();
        });
}

void TranslationViewModel::showSentTexts(const QList<Job> &jobs)
{
    QStringList texts;
    QList<SourceTextSpan> spans;
    for (const Job &job : jobs) {
        const QUrl url = job.file->xliffPaths().value(job.lang);
        const FoundTexts found = m_foundTexts.value(url);
        SourceTextSpan &span = spans.emplace_back(SourceTextSpan{url, job.lang, texts.size(), 0, {}});
        // A job that keeps the translated units sends only the others.
        if (job.keepTranslated) {
            span.sent = ~found.translated;
            for (qsizetype index = 0; index < found.texts.size(); ++index) {
                if (span.sent.testBit(index))
                    texts.append(found.texts.at(index));
            }
        } else {
            texts.append(found.texts);
        }
        span.count = texts.size() - span.start;
    }
    // One text for each unit of the run: they are let go of on the pool.
    releaseOnPool(std::exchange(m_foundTexts, {}));
    setSourceTexts(texts, spans);
}

void TranslationViewModel::prepareTranslationTasks(std::function<void(QList<Job>)> done)
{
    const QList<WorkingFileRef> refs = workingFiles(m_state->files(), selectedLanguages());
    // A count, or why the working file gives none.
    struct Counted
    {
        qint64 units{0};
        QString failure;
    };
    struct Listing
    {
        QList<Counted> counts;
        QSet<QString> translated;
    };
    runInBackground(
        this,
        [refs, session = m_currentSession] {
            Listing listing;
            if (session)
                listing.translated = session->translatedWorkingFiles();
            // A missing count is taken from the working file itself and not recorded on the file.
            QList<Counted> &counts = listing.counts;
            for (const WorkingFileRef &ref : refs) {
                if (ref.recordedCount) {
                    counts.append(Counted{*ref.recordedCount, {}});
                    continue;
                }
                try {
                    const int units = XLIFFDocument::unitCount(ref.url);
                    // Only working files with units are recorded, so none here means it is broken.
                    counts.append(Counted{
                        units, units > 0 ? QString()
                                         : u"its working file \"%1\" holds no units it can read"_s.arg(
                                               ref.url.toLocalFile())});
                } catch (...) {
                    counts.append(Counted{
                        0, TranslationErrorType::errorTexts(std::current_exception()).localizedDescription});
                }
            }
            return listing;
        },
        [this, refs, done = std::move(done)](const Listing &listing) {
            const QList<Counted> &counts = listing.counts;
            QList<Job> jobs;
            m_unitsDoneBefore = 0;
            for (qsizetype i = 0; i < refs.size(); ++i) {
                const WorkingFileRef &ref = refs.at(i);
                const qint64 units = counts.at(i).units;
                if (!counts.at(i).failure.isEmpty()) {
                    m_leftOut.append({ref.file, ref.language, counts.at(i).failure, std::nullopt});
                    continue;
                }
                // A continued session's file and language that it recorded as translated is done,
                // and counts among the run's done units as it does on the session's card; one that
                // stands failed as a whole (its working file was gone, say) is named as left out,
                // and a retry sends it.
                const File::JobFailure failed = ref.file->jobFailures().value(ref.language);
                const bool wholeFailure = !failed.reason.isEmpty() && !failed.stoppedPartWay;
                if (listing.translated.contains(
                        TranslationSession::xliffDataKey(ref.file->id(), ref.language)) &&
                    !(wholeFailure && m_onlyUntranslated)) {
                    if (wholeFailure)
                        m_leftOut.append({ref.file, ref.language, failed.reason, std::nullopt});
                    else
                        m_unitsDoneBefore += units;
                    continue;
                }
                if (units < 1)
                    continue;
                // What an earlier run of these files translated into this language (its verdicts
                // are kept) is not paid for again, after a cancel, on Continue or with a language
                // added.
                Job job{ref.file, ref.language, units,
                        m_onlyUntranslated || ref.file->qualityScores().contains(ref.language), 0};
                if (job.keepTranslated)
                    job.translatedBefore = std::min(m_translatedUnits.value(ref.url), units);
                jobs.append(job);
            }
            done(std::move(jobs));
        });
}

void TranslationViewModel::reportUntranslated(const QList<Constants::Language> &languages,
                                              const QHash<QString, qint64> &unitCounts,
                                              const QHash<QString, Untranslated> &untranslatedByKey)
{
    m_leftOut.clear();
    m_runErrors.clear();
    m_unitsJudged = 0;
    m_unitsUnchecked = 0;
    for (const FilePtr &file : m_state->files()) {
        for (const Constants::Language language : languages) {
            // A failed job is named as the run named it, with the class of its error; one that
            // stopped part way by the units it left.
            const File::JobFailure failure = file->jobFailures().value(language);
            if (failure.kind != TranslationErrorType::Kind::unknown)
                m_runErrors.append(TranslationErrorType(failure.kind));
            if (!failure.reason.isEmpty() && !failure.stoppedPartWay) {
                m_leftOut.append({file, language, failure.reason, std::nullopt});
                continue;
            }
            // Only the verdicts the file took back count: a working file that could not be
            // restored is built afresh.
            const QString key = TranslationSession::xliffDataKey(file->id(), language);
            const Untranslated untranslated =
                file->qualityScores().contains(language) ? untranslatedByKey.value(key) : Untranslated();
            if (untranslated.count > 0)
                m_leftOut.append({file, language, untranslated.reasons.join(u"; "_s),
                                  std::pair(untranslated.count, unitCounts.value(key))});
        }
    }
    reportLeftOut();
}

void TranslationViewModel::translateTasks(QList<Job> jobs, const TaskHandlePtr &task, Callback done)
{
    // Nothing to send: every unit of the job stands translated, and no failure of it waits for a
    // retry. Its units are done from the start.
    jobs.removeIf([this](const Job &job) {
        const bool nothingToSend =
            job.translatedBefore == job.unitCount && !job.file->jobFailures().contains(job.lang);
        if (nothingToSend)
            m_unitsDoneBefore += job.unitCount;
        return nothingToSend;
    });
    showSentTexts(jobs);
    // A run without a unit leaves the counters as they were.
    if (jobs.isEmpty() && m_unitsDoneBefore == 0) {
        done();
        return;
    }
    auto loop = std::make_shared<LoopState>();
    loop->jobs = std::move(jobs);
    loop->task = task;
    // The units its jobs keep are done already; the rest is what the run sends.
    for (const Job &job : std::as_const(loop->jobs))
        m_unitsDoneBefore += job.translatedBefore;
    loop->total = loop->done = m_unitsDoneBefore;
    for (const Job &job : std::as_const(loop->jobs))
        loop->total += job.unitCount - job.translatedBefore;
    m_failedJobs.clear();

    setPendingCount(loop->total - loop->done);
    setCompletedCount(loop->done);
    setInProgressCount(0);
    setFailedCount(0);
    setProgress(loop->total < 1 ? 0 : double(loop->done) / double(loop->total));
    setTranslationStartTime(QDateTime::currentDateTimeUtc());
    setEstimatedTimeRemaining(std::nullopt);
    if (loop->jobs.isEmpty())
        return runNextJob(loop, std::move(done));
    // The key is read once for the run, off the window's thread and apart from the working files'
    // writes: a keyring waiting for its user holds up neither the window nor a save.
    // A keyring waiting for its user to unlock it may take minutes: the screen says what it waits for.
    setStatusMessage(TranslationErrorType::waitingForKeyring());
    SettingsWithKey::read(this, [this, loop, done = std::move(done)](const SettingsWithKey &read) mutable {
        setStatusMessage(QString());
        if (loop->task->isCancelled())
            return;
        loop->settings = read;
        runNextJob(loop, std::move(done));
    });
}

void TranslationViewModel::runNextJob(const std::shared_ptr<LoopState> &loop, Callback done)
{
    if (loop->next >= loop->jobs.size()) {
        setInProgressCount(0);
        setPendingCount(0);
        setEstimatedTimeRemaining(std::nullopt);
        done();
        return;
    }
    const Job &job = loop->jobs.at(loop->next);
    // The units the job keeps are among the done ones; the service reports only those it sends.
    const qint64 sent = job.unitCount - job.translatedBefore;
    setInProgressCount(sent);
    setPendingCount(loop->total - loop->done - *loop->failed - sent);

    // A keyring that gave no key: nothing is sent, and the run stops on it.
    if (loop->settings.keyringError)
        return finishJob(loop, loop->settings.keyringError, std::move(done));
    const auto path = job.file->xliffPaths().constFind(job.lang);
    if (path == job.file->xliffPaths().cend()) {
        // The working file went away after the job was listed: nothing was translated.
        const LirnError missing(u"Drellin.TranslationViewModel"_s, 2,
                                u"The working file of this language is missing"_s);
        finishJob(loop, std::make_exception_ptr(missing), std::move(done));
        return;
    }

    const qint64 doneBefore = loop->done;
    const qint64 total = loop->total;
    const std::shared_ptr<qint64> failed = loop->failed;
    const QPointer<TranslationViewModel> model(this);
    const qint64 kept = job.translatedBefore;
    const TranslationProgressHandler onProgress = [model, doneBefore, total, failed, kept](int finished,
                                                                                           int jobTotal) {
        if (!model)
            return;
        // Applied on a later turn of the event loop, not in the middle of the caller's work.
        QMetaObject::invokeMethod(
            model.data(),
            [model, doneBefore, total, failed, finished, jobTotal = int(jobTotal - kept)] {
                if (model)
                    model->applyProgress(doneBefore, total, failed, finished, jobTotal);
            },
            Qt::QueuedConnection);
    };

    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, loop, done = std::move(done)]() mutable {
                watcher->deleteLater();
                std::exception_ptr error;
                QFuture<void> result = watcher->future();
                try {
                    result.waitForFinished();
                    if (result.isCanceled()) {
                        throw LirnError(u"Drellin.TranslationViewModel"_s, 3,
                                        u"The translation service dropped the job without a reply"_s);
                    }
                } catch (...) {
                    error = std::current_exception();
                }
                finishJob(loop, error, std::move(done));
            });
    // A unit the user emptied is sent only by a retry, which the user asked for.
    m_currentJob = m_parlvane->translate(path.value(), int(job.unitCount), job.file, onProgress, false,
                                         job.keepTranslated, !m_onlyUntranslated, loop->settings.settings);
    watcher->setFuture(m_currentJob);
}

void TranslationViewModel::finishJob(const std::shared_ptr<LoopState> &loop, const std::exception_ptr &error,
                                     Callback done)
{
    // A cancelled run starts no further job and leaves the counters as they are.
    if (loop->task->isCancelled())
        return;
    const Job job = loop->jobs.at(loop->next++);
    // The working files of the jobs that left units without a translation.
    QList<QUrl> leftUntranslated;
    // A job that stopped asking in its middle, when the model stopped answering, kept what it had
    // translated: it is taken as any finished job, and the run then stops as below.
    if (!error || TranslationJob::tookResultBeforeStopping(error)) {
        // The export step shows why a document holds units without a translation.
        if (error)
            job.file->jobFailures().insert(job.lang, jobFailure(error, true));
        else
            job.file->jobFailures().remove(job.lang);
        // The job's translations are in its working file: the run's session keeps them.
        m_state->noteWorkingFilesChanged();
        // The service reports the units it could not translate; they count as failed, and the
        // job runs again on a retry.
        const Untranslated untranslated = Untranslated::in(job.file->qualityScores().value(job.lang));
        const qint64 failed = std::min(untranslated.count, job.unitCount);
        // The units it kept count as done since the run began.
        const qint64 translated = std::max<qint64>(0, job.unitCount - failed - job.translatedBefore);
        loop->done += translated;
        // Only the units it sent to be judged count for its quality check: not those the memory
        // filled for a job that keeps translated units.
        m_unitsJudged += std::min(job.file->judgedUnits().value(job.lang), translated);
        m_unitsUnchecked += std::min(job.file->uncheckedUnits().value(job.lang), translated);
        if (failed > 0) {
            ConsoleLine::print(u"Units not translated in "_s % job.file->name() % u" to "_s %
                               Constants::name(job.lang) % u": "_s % QString::number(failed));
            m_leftOut.append(
                {job.file, job.lang, untranslated.reasons.join(u"; "_s), std::pair(failed, job.unitCount)});
            *loop->failed += failed;
            leftUntranslated.append(job.file->xliffPaths().value(job.lang));
        }
    } else {
        // The console gets the whole technical text; the run's error names the document and
        // says what happened, with the class of what OpenAI answered for its title and buttons.
        ConsoleLine::print(u"Error translating "_s % job.file->name() % u" to "_s %
                           Constants::name(job.lang) % u": "_s % TranslationErrorType::printedForm(error));
        // A job cut short kept the units it had finished, and one that keeps the translated
        // units left them as they were: those still without a translation failed, the rest
        // count as done.
        const std::optional<qint64> untranslated = TranslationJob::untranslatedAfter(error);
        const qint64 failed =
            std::clamp<qint64>(untranslated.value_or(job.unitCount - job.translatedBefore), 0, job.unitCount);
        const qint64 translated = std::max<qint64>(0, job.unitCount - failed - job.translatedBefore);
        loop->done += translated;
        // The units it had finished were sent to be judged, as far as anything tells.
        m_unitsJudged += translated;
        *loop->failed += failed;
        leaveOut(job, failed, error);
        if (failed > 0)
            leftUntranslated.append(job.file->xliffPaths().value(job.lang));
        // What the job finished before it failed is in its working file: the session keeps it,
        // and why the job failed.
        m_state->noteWorkingFilesChanged();
    }
    if (error) {
        // OpenAI cannot be reached at all, or the keyring gave no key: each later job would wait
        // as long for the same silence, or go without a key, so they fail with this error without
        // being sent and a retry runs them.
        if (TranslationErrorType::isProviderUnreachable(error) ||
            TranslationErrorType::isKeyringFailure(error)) {
            for (; loop->next < loop->jobs.size(); ++loop->next) {
                const Job &skipped = loop->jobs.at(loop->next);
                const qint64 failed = skipped.unitCount - skipped.translatedBefore;
                leaveOut(skipped, failed, error);
                *loop->failed += failed;
                leftUntranslated.append(skipped.file->xliffPaths().value(skipped.lang));
            }
        }
        addRunError(TranslationErrorType::classify(error));
    }
    // The marquee shows them failed by the time the counts say so.
    if (leftUntranslated.isEmpty())
        return settleJob(loop, bool(error), std::move(done));
    markUntranslatedSourceTexts(leftUntranslated, loop->task,
                                [this, loop, failedJob = bool(error), done = std::move(done)]() mutable {
                                    settleJob(loop, failedJob, std::move(done));
                                });
}

void TranslationViewModel::settleJob(const std::shared_ptr<LoopState> &loop, bool failedJob, Callback done)
{
    setCompletedCount(loop->done);
    setFailedCount(*loop->failed);
    setInProgressCount(0);
    // A failed job's units count as reached; those a finished job left out do not.
    setProgress(loop->total < 1 ? 0
                                : double(loop->done + (failedJob ? *loop->failed : 0)) / double(loop->total));
    runNextJob(loop, std::move(done));
}

void TranslationViewModel::markUntranslatedSourceTexts(const QList<QUrl> &workingFiles,
                                                       const TaskHandlePtr &task, Callback then)
{
    QList<SourceTextSpan> spans;
    for (const SourceTextSpan &span : std::as_const(m_sourceTextSpans)) {
        if (span.count > 0 && workingFiles.contains(span.workingFile))
            spans.append(span);
    }
    if (spans.isEmpty())
        return then();
    WorkingFileWrites::shared().enqueue(
        this,
        [spans] {
            // Read as the texts were gathered: a unit with a blank source has no text of its own,
            // and one the job did not send has none in the span.
            QList<qsizetype> places;
            for (const SourceTextSpan &span : spans) {
                try {
                    const XLIFFDocument document(FileAccess::readAll(span.workingFile.toLocalFile()));
                    qsizetype withText = 0;
                    qsizetype at = 0;
                    for (const XLIFFFile &element : document.files) {
                        for (const XLIFFTranslationUnit &unit : element.body.translationUnits) {
                            if (unit.source.trimmed().isEmpty() || at >= span.count)
                                continue;
                            const qsizetype place = withText++;
                            if (!span.sent.isEmpty() &&
                                (place >= span.sent.size() || !span.sent.testBit(place)))
                                continue;
                            if (!unit.target || unit.target->trimmed().isEmpty())
                                places.append(span.start + at);
                            ++at;
                        }
                    }
                } catch (const std::exception &) {
                    // A file that cannot be read again marks nothing; its counts stand.
                }
            }
            return places;
        },
        [this, task, then = std::move(then)](const QList<qsizetype> &places) {
            if (task->isCancelled())
                return;
            if (!places.isEmpty()) {
                QList<qsizetype> merged;
                merged.reserve(m_failedSourceTexts.size() + places.size());
                std::set_union(m_failedSourceTexts.cbegin(), m_failedSourceTexts.cend(), places.cbegin(),
                               places.cend(), std::back_inserter(merged));
                m_failedSourceTexts = std::move(merged);
                Q_EMIT failedSourceTextsChanged();
            }
            then();
        });
}

void TranslationViewModel::leaveOut(const Job &job, qint64 untranslated, const std::exception_ptr &error)
{
    // The export step shows the document as not translated, and why. A job that leaves some of
    // its units translated is named by those it did not translate, now and once the run has been
    // continued.
    const bool partWay = untranslated < job.unitCount;
    job.file->jobFailures().insert(job.lang, jobFailure(error, partWay));
    m_leftOut.append({job.file, job.lang, TranslationErrorType::whatHappened(error),
                      partWay ? std::optional(std::pair(untranslated, job.unitCount)) : std::nullopt});
    m_failedJobs.insert({job.file->id(), job.lang});
}

void TranslationViewModel::applyProgress(qint64 doneBefore, qint64 total,
                                         const std::shared_ptr<qint64> &failed, int finished, int jobTotal)
{
    const qint64 completed = doneBefore + finished;
    setProgress(total < 1 ? 0 : double(completed) / double(total));
    setCompletedCount(completed);
    setInProgressCount(std::max<qint64>(0, qint64(jobTotal) - finished));
    setPendingCount(std::max<qint64>(0, total - doneBefore - jobTotal - *failed));
    // The time left follows the pace of this run: the units done before it took none of it.
    updateEstimatedTime(completed - m_unitsDoneBefore, total - m_unitsDoneBefore);
}
