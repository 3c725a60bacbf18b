#include "Drellin/ViewModels/TranslationViewModel.h"

#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/FieldChange.h"
#include "Drellin/ViewModels/ReviewStatistics.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

TranslationViewModel::TranslationViewModel(std::shared_ptr<WizardState> state, WorkingFileBuilds *builds,
                                           std::shared_ptr<ParlvaneProtocol> parlvane, Callback onComplete,
                                           Callback onCancel, Callback onOpenSettings, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
    , m_builds(builds)
    , m_parlvane(std::move(parlvane))
    , m_onComplete(std::move(onComplete))
    , m_onCancel(std::move(onCancel))
    , m_onOpenSettings(std::move(onOpenSettings))
{}

TranslationViewModel::~TranslationViewModel() = default;

// MARK: - Published fields

void TranslationViewModel::setTranslationError(const std::optional<TranslationErrorType> &error)
{
    if (assignChanged(m_translationError, error))
        Q_EMIT translationErrorChanged();
}

void TranslationViewModel::setCurrentSession(const std::optional<TranslationSession> &session)
{
    // Sessions have no equality here: every write is announced.
    m_currentSession = session;
    Q_EMIT currentSessionChanged();
}

void TranslationViewModel::setProgress(double value)
{
    if (assignChanged(m_progress, value))
        Q_EMIT progressChanged();
}

void TranslationViewModel::setIsTranslating(bool value)
{
    if (assignChanged(m_isTranslating, value))
        Q_EMIT isTranslatingChanged();
}

void TranslationViewModel::setCompletedCount(qint64 value)
{
    if (assignChanged(m_completedCount, value))
        Q_EMIT completedCountChanged();
}

void TranslationViewModel::setInProgressCount(qint64 value)
{
    if (assignChanged(m_inProgressCount, value))
        Q_EMIT inProgressCountChanged();
}

void TranslationViewModel::setFailedCount(qint64 value)
{
    if (assignChanged(m_failedCount, value))
        Q_EMIT failedCountChanged();
}

void TranslationViewModel::setPendingCount(qint64 value)
{
    if (assignChanged(m_pendingCount, value))
        Q_EMIT pendingCountChanged();
}

void TranslationViewModel::setStatusMessage(const QString &value)
{
    if (assignChanged(m_statusMessage, value))
        Q_EMIT statusMessageChanged();
}

void TranslationViewModel::setSourceTexts(const QStringList &texts, const QList<SourceTextSpan> &spans)
{
    // The spans and the failures are read with the texts: they change before the texts are told.
    m_sourceTextSpans = spans;
    if (!m_failedSourceTexts.isEmpty()) {
        m_failedSourceTexts.clear();
        Q_EMIT failedSourceTextsChanged();
    }
    if (m_allSourceTexts == texts)
        return;
    // One text for each unit of the run: hundreds of thousands of them are let go of on the pool.
    releaseOnPool(std::exchange(m_allSourceTexts, texts));
    Q_EMIT allSourceTextsChanged();
}

std::optional<Constants::Language> TranslationViewModel::languageOfSourceText(qsizetype index) const
{
    const auto after =
        std::upper_bound(m_sourceTextSpans.cbegin(), m_sourceTextSpans.cend(), index,
                         [](qsizetype at, const SourceTextSpan &span) { return at < span.start; });
    if (after == m_sourceTextSpans.cbegin())
        return std::nullopt;
    const SourceTextSpan &span = *std::prev(after);
    if (index >= span.start + span.count)
        return std::nullopt;
    return span.language;
}

void TranslationViewModel::setEstimatedTimeRemaining(const std::optional<QString> &text)
{
    if (assignChanged(m_estimatedTimeRemaining, text))
        Q_EMIT estimatedTimeRemainingChanged();
}

void TranslationViewModel::setTranslationStartTime(const std::optional<QDateTime> &time)
{
    if (assignChanged(m_translationStartTime, time))
        Q_EMIT translationStartTimeChanged();
}

void TranslationViewModel::setTranslationTask(const TaskHandlePtr &task)
{
    if (assignChanged(m_translationTask, task))
        Q_EMIT translationTaskChanged();
}

qint64 TranslationViewModel::totalCount() const
{
    return m_completedCount + m_inProgressCount + m_failedCount + m_pendingCount;
}

qint64 TranslationViewModel::percentageComplete() const
{
    return ReviewStatistics::truncatedPercentage(m_completedCount, totalCount());
}

QList<Constants::Language> TranslationViewModel::selectedLanguages() const
{
    // In one order, the session's, whatever the order of the set: the run's jobs and the lines of
    // its error read the same after Continue.
    const QSet<Constants::Language> &selected = m_state->selectedLanguages();
    QList<Constants::Language> languages(selected.cbegin(), selected.cend());
    std::sort(languages.begin(), languages.end());
    return languages;
}

// MARK: - Run

void TranslationViewModel::startTranslation()
{
    beginRun(false);
}

void TranslationViewModel::retryFailedUnits()
{
    if (m_isTranslating)
        return;
    setTranslationError(std::nullopt);
    beginRun(true);
}

void TranslationViewModel::beginRun(bool onlyFailedJobs)
{
    if (m_isTranslating)
        return;
    setIsTranslating(true);
    m_onlyUntranslated = onlyFailedJobs;
    const auto task = std::make_shared<TaskHandle>();
    setTranslationTask(task);
    // The run starts after the caller has returned, as a task of its own would.
    QTimer::singleShot(0, this, [this, task, onlyFailedJobs] { runStages(task, onlyFailedJobs); });
}

void TranslationViewModel::runStages(const TaskHandlePtr &task, bool onlyFailedJobs)
{
    m_leftOut.clear();
    m_runErrors.clear();
    m_unitsJudged = 0;
    m_unitsUnchecked = 0;
    buildXLIFFDocuments(task, [this, task, onlyFailedJobs] {
        if (task->isCancelled())
            return;
        extractSourceTexts(task, [this, task, onlyFailedJobs] {
            prepareTranslationTasks([this, task, onlyFailedJobs](QList<Job> jobs) {
                if (task->isCancelled())
                    return;
                if (onlyFailedJobs && !m_failedJobs.isEmpty()) {
                    jobs.removeIf([this](const Job &job) {
                        return !m_failedJobs.contains({job.file->id(), job.lang});
                    });
                    // A retry counts the jobs it runs again, not the rest of the run.
                    m_unitsDoneBefore = 0;
                }
                translateTasks(std::move(jobs), task, [this, task] { finishRun(task); });
            });
        });
    });
}

void TranslationViewModel::finishRun(const TaskHandlePtr &task)
{
    m_parlvane->invalidateConnection();
    if (task->isCancelled())
        return;
    reportLeftOut();
    setProgress(1.0);
    setIsTranslating(false);
    // The marquee goes with the step: its texts, one per unit of the run, are not kept through
    // the review, and a retry gathers them again. They go once the next step is made: letting go
    // of them and giving their memory back hold up the allocations of the window's thread while
    // they run, and a step being made makes many. The next step reads its units after them.
    const QPointer<TranslationViewModel> self(this);
    if (m_onComplete)
        m_onComplete();
    if (self)
        setSourceTexts({}, {});
}

void TranslationViewModel::reportLeftOut()
{
    for (const LeftOut &left : std::as_const(m_leftOut))
        m_failedJobs.insert({left.file->id(), left.language});
    if (!m_leftOut.isEmpty() || m_unitsUnchecked > 0)
        showRunError();
}

void TranslationViewModel::addRunError(const TranslationErrorType &error)
{
    // The failures OpenAI's answer explains are classes of their own; every other one is told by
    // what it left out.
    if (error.kind() != TranslationErrorType::Kind::unknown)
        m_runErrors.append(error);
    showRunError();
}

void TranslationViewModel::showRunError()
{
    // Each document by the name the user sees, told apart from another of the same name.
    const QList<FilePtr> files = m_state->files();
    QStringList lines;
    for (const LeftOut &left : std::as_const(m_leftOut)) {
        const QString named = u"\u201C"_s % ShownName::ofDocumentAmong(*left.file, files) % u"\u201D ("_s %
                              Constants::name(left.language);
        if (left.units) {
            lines.append(named % u"): "_s % QString::number(left.units->first) % u" of "_s %
                         QString::number(left.units->second) % u" units were not translated: "_s %
                         left.reason);
        } else {
            lines.append(named % u") was not translated: "_s % left.reason);
        }
    }
    std::optional<TranslationErrorType> shown = TranslationErrorType::combined(m_runErrors);
    if (!lines.isEmpty()) {
        const QString named = lines.join(u'\n');
        shown = shown ? shown->followedBy(named) : TranslationErrorType::unknown(named);
    }
    // Translated units without a score are said last: what failed is the first thing to act on.
    if (m_unitsUnchecked > 0) {
        const TranslationErrorType unchecked =
            TranslationErrorType::unchecked(m_unitsUnchecked, std::max(m_unitsJudged, m_unitsUnchecked));
        shown = shown ? shown->followedBy(unchecked.title() % u": "_s % unchecked.message()) : unchecked;
    }
    setTranslationError(shown);
    m_state->setTranslationError(shown);
}

void TranslationViewModel::cancelTranslation()
{
    if (m_translationTask)
        m_translationTask->cancel();
    setTranslationTask(nullptr);
    if (!m_currentJob.isFinished())
        m_currentJob.cancel();
    m_parlvane->invalidateConnection();
    setIsTranslating(false);
    setSourceTexts({}, {});
    if (m_onCancel)
        m_onCancel();
}

// MARK: - Working files

void TranslationViewModel::buildXLIFFDocuments(const TaskHandlePtr &task, Callback done)
{
    // A cancelled run builds nothing more; what the languages step builds is left to it.
    if (task->isCancelled() || !m_builds)
        return;
    setProgress(0);
    // The working files still missing are built, and those the languages step is building (or
    // that wait for a catalogue's source language) are waited for rather than built twice. What
    // fails meanwhile is left out of this run; once it is cancelled, it takes in nothing more.
    const auto failures = std::make_shared<QMetaObject::Connection>();
    *failures =
        connect(m_builds, &WorkingFileBuilds::failed, this,
                [this, task](const FilePtr &file, Constants::Language language, const QString &reason) {
                    if (!task->isCancelled())
                        m_leftOut.append({file, language, reason, std::nullopt});
                });
    m_builds->buildMissing();
    m_builds->whenSettled(this, [this, task, failures, done = std::move(done)] {
        disconnect(*failures);
        if (!task->isCancelled())
            done();
    });
}

// MARK: - Remaining time

std::optional<QString> TranslationViewModel::remainingTimeText(std::optional<double> elapsedSeconds,
                                                               qint64 completed, qint64 total)
{
    if (completed < 1 || total - completed <= 0)
        return std::nullopt;
    if (!elapsedSeconds)
        return std::nullopt;
    const double remaining = *elapsedSeconds / double(completed) * double(total - completed);
    if (remaining < 60)
        return u"Less than a minute remaining"_s;
    if (remaining < 3600)
        return u"~"_s % QString::number(qint64(std::ceil(remaining / 60))) % u" min remaining"_s;
    const qint64 hours = qint64(remaining / 3600);
    const qint64 minutes = qint64(std::ceil((remaining - double(hours) * 3600) / 60));
    return u"~"_s % QString::number(hours) % u" hr "_s % QString::number(minutes) % u" min remaining"_s;
}

void TranslationViewModel::updateEstimatedTime(qint64 completed, qint64 total)
{
    std::optional<double> elapsed;
    if (m_translationStartTime)
        elapsed = double(m_translationStartTime->msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    setEstimatedTimeRemaining(remainingTimeText(elapsed, completed, total));
}
