#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/TranslationSession.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/XLIFFService.h"
#include "Drellin/ViewModels/TaskHandle.h"
#include "Drellin/ViewModels/TranslationErrorType.h"

#include <QBitArray>
#include <QDateTime>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class ParlvaneProtocol;
class WorkingFileBuilds;

// The model of the wizard's translating step. A run builds the missing working files, gathers
// the source texts, lists one job per file and target language and hands the jobs one after
// another to the client, publishing progress, four unit counters, a remaining-time text and the
// class of the last failed job. Lives on the GUI thread; every published field notifies only
// when a write changes it, but currentSession and xliffService notify on every write.
class TranslationViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool isTranslating READ isTranslating NOTIFY isTranslatingChanged)
    Q_PROPERTY(qint64 completedCount READ completedCount NOTIFY completedCountChanged)
    Q_PROPERTY(qint64 inProgressCount READ inProgressCount NOTIFY inProgressCountChanged)
    Q_PROPERTY(qint64 failedCount READ failedCount NOTIFY failedCountChanged)
    Q_PROPERTY(qint64 pendingCount READ pendingCount NOTIFY pendingCountChanged)
    Q_PROPERTY(QStringList allSourceTexts READ allSourceTexts NOTIFY allSourceTextsChanged)

public:
    using Callback = std::function<void()>;

    // One job of a run: a file into one target language, with its number of units (above 0).
    // A job that keeps the translated units sends only the others; `translatedBefore` of its
    // units stand translated when it starts.
    struct Job
    {
        FilePtr file;
        Constants::Language lang;
        qint64 unitCount;
        bool keepTranslated{false};
        qint64 translatedBefore{0};
    };

    // The run asks `builds`, the wizard run's owner of working-file builds, for the working
    // files it lacks.
    TranslationViewModel(std::shared_ptr<WizardState> state, WorkingFileBuilds *builds,
                         std::shared_ptr<ParlvaneProtocol> parlvane, Callback onComplete, Callback onCancel,
                         Callback onOpenSettings, QObject *parent = nullptr);
    ~TranslationViewModel() override;

    const std::shared_ptr<WizardState> &state() const { return m_state; }
    const std::shared_ptr<ParlvaneProtocol> &parlvane() const { return m_parlvane; }
    const Callback &onOpenSettings() const { return m_onOpenSettings; }

    double progress() const { return m_progress; }
    const QString &statusMessage() const { return m_statusMessage; }
    bool isTranslating() const { return m_isTranslating; }
    const std::optional<TranslationErrorType> &translationError() const { return m_translationError; }
    void setTranslationError(const std::optional<TranslationErrorType> &error);
    const std::optional<TranslationSession> &currentSession() const { return m_currentSession; }
    void setCurrentSession(const std::optional<TranslationSession> &session);
    qint64 completedCount() const { return m_completedCount; }
    qint64 inProgressCount() const { return m_inProgressCount; }
    qint64 failedCount() const { return m_failedCount; }
    qint64 pendingCount() const { return m_pendingCount; }
    // The units among completedCount that stood translated when the run started: it sends none of
    // them.
    qint64 unitsDoneBefore() const { return m_unitsDoneBefore; }
    // The trimmed non-empty source texts of the units the running run sends, for the marquee:
    // those of a working file whose translated units its job keeps are left out. Empty before
    // the jobs are listed and once the run has ended or was cancelled.
    const QStringList &allSourceTexts() const { return m_allSourceTexts; }
    // Where the texts of one working file lie in allSourceTexts; the spans follow the jobs' order.
    struct SourceTextSpan
    {
        QUrl workingFile;
        Constants::Language language{};
        qsizetype start{0};
        qsizetype count{0};
        // Of the file's units with a source text, in their order, those whose texts are in the
        // span; empty when all of them are.
        QBitArray sent;
    };
    const QList<SourceTextSpan> &sourceTextSpans() const { return m_sourceTextSpans; }
    // The target language of the text at `index` of allSourceTexts; none outside the list.
    std::optional<Constants::Language> languageOfSourceText(qsizetype index) const;
    // The places in allSourceTexts, in ascending order, of the texts whose units a job of the run
    // ended without a translation.
    const QList<qsizetype> &failedSourceTexts() const { return m_failedSourceTexts; }
    const std::optional<QString> &estimatedTimeRemaining() const { return m_estimatedTimeRemaining; }
    const std::optional<QDateTime> &translationStartTime() const { return m_translationStartTime; }
    const TaskHandlePtr &translationTask() const { return m_translationTask; }
    const XLIFFService &xliffService() const { return m_xliffService; }

    qint64 totalCount() const;
    // Completed units as a whole percentage of all units; failed units are not complete.
    qint64 percentageComplete() const;
    // The selected target languages; the set has no order and this list is not sorted.
    QList<Constants::Language> selectedLanguages() const;

    // Starts a run unless one is running; returns at once.
    void startTranslation();
    // Cancels the current run, closes the client's connection and calls onCancel, at once.
    void cancelTranslation();
    // Clears translationError and starts a run over only the jobs that failed in the last run
    // (every job when none is remembered); ignored while a run is running.
    void retryFailedUnits();
    // The units of a language that a run could not translate, as their verdicts mark them, and
    // their distinct reasons.
    struct Untranslated
    {
        qint64 count{0};
        QStringList reasons;

        // Reads every verdict: off the window's thread for a big run. Safe on any thread.
        static Untranslated in(const File::UnitScores &verdicts);
    };
    // A continued run that had ended: names the units it recorded as not translated as the run
    // named them, and lets a retry translate them. `unitCounts` holds the number of units the
    // session recorded for each file and language, and `untranslated` what their verdicts mark
    // untranslated, both by TranslationSession::xliffDataKey().
    void reportUntranslated(const QList<Constants::Language> &languages,
                            const QHash<QString, qint64> &unitCounts,
                            const QHash<QString, Untranslated> &untranslated);

    // The remaining-time text for `completed` of `total` units done after `elapsedSeconds`; none
    // when nothing or everything is done or the start time is unknown.
    static std::optional<QString> remainingTimeText(std::optional<double> elapsedSeconds, qint64 completed,
                                                    qint64 total);

Q_SIGNALS:
    void progressChanged();
    void statusMessageChanged();
    void isTranslatingChanged();
    void translationErrorChanged();
    void currentSessionChanged();
    void completedCountChanged();
    void inProgressCountChanged();
    void failedCountChanged();
    void pendingCountChanged();
    void allSourceTextsChanged();
    void failedSourceTextsChanged();
    void estimatedTimeRemainingChanged();
    void translationStartTimeChanged();
    void translationTaskChanged();
    void xliffServiceChanged();

private:
    struct LoopState;

    void beginRun(bool onlyFailedJobs);
    void runStages(const TaskHandlePtr &task, bool onlyFailedJobs);
    void finishRun(const TaskHandlePtr &task);
    // Names what the run left out as its error, and lets a retry run it again; says how many of
    // its units have no score.
    void reportLeftOut();
    // Adds a failure to the run's error, which shows each class of its failures once.
    void addRunError(const TranslationErrorType &error);
    // Shows the run's error: the classes of its failures, then what it left out, named, then the
    // units it could not have scored.
    void showRunError();

    // The stages of a run; each calls `done` on the GUI thread when it has finished, and none
    // once the run is cancelled.
    void buildXLIFFDocuments(const TaskHandlePtr &task, Callback done);
    void extractSourceTexts(const TaskHandlePtr &task, Callback done);
    void prepareTranslationTasks(std::function<void(QList<Job>)> done);
    void translateTasks(QList<Job> jobs, const TaskHandlePtr &task, Callback done);
    void runNextJob(const std::shared_ptr<LoopState> &loop, Callback done);
    void finishJob(const std::shared_ptr<LoopState> &loop, const std::exception_ptr &error, Callback done);
    // Shows the counts after a job and goes on to the next; `failedJob` when it failed as a whole.
    void settleJob(const std::shared_ptr<LoopState> &loop, bool failedJob, Callback done);
    // Finds the texts of the working files that are still without a translation and marks them
    // failed, then calls `then`; nothing once the run is cancelled.
    void markUntranslatedSourceTexts(const QList<QUrl> &workingFiles, const TaskHandlePtr &task,
                                     Callback then);
    void applyProgress(qint64 doneBefore, qint64 total, const std::shared_ptr<qint64> &failed, int finished,
                       int jobTotal);
    // Names a failed job's units that are left without a translation, and records why on its
    // file; a retry runs it again.
    void leaveOut(const Job &job, qint64 untranslated, const std::exception_ptr &error);
    void updateEstimatedTime(qint64 completed, qint64 total);

    void setProgress(double value);
    void setIsTranslating(bool value);
    void setCompletedCount(qint64 value);
    void setInProgressCount(qint64 value);
    void setFailedCount(qint64 value);
    void setPendingCount(qint64 value);
    void setStatusMessage(const QString &value);
    void setSourceTexts(const QStringList &texts, const QList<SourceTextSpan> &spans);
    void setEstimatedTimeRemaining(const std::optional<QString> &text);
    void setTranslationStartTime(const std::optional<QDateTime> &time);
    void setTranslationTask(const TaskHandlePtr &task);

    std::shared_ptr<WizardState> m_state;
    // Owned by the wizard, which may replace its run while this model still exists.
    QPointer<WorkingFileBuilds> m_builds;
    double m_progress{0};
    QString m_statusMessage;
    bool m_isTranslating{false};
    std::optional<TranslationErrorType> m_translationError;
    std::optional<TranslationSession> m_currentSession;
    qint64 m_completedCount{0};
    qint64 m_inProgressCount{0};
    qint64 m_failedCount{0};
    qint64 m_pendingCount{0};
    QStringList m_allSourceTexts;
    QList<SourceTextSpan> m_sourceTextSpans;
    QList<qsizetype> m_failedSourceTexts;
    std::optional<QString> m_estimatedTimeRemaining;
    std::optional<QDateTime> m_translationStartTime;
    std::shared_ptr<ParlvaneProtocol> m_parlvane;
    Callback m_onComplete;
    Callback m_onCancel;
    Callback m_onOpenSettings;
    TaskHandlePtr m_translationTask;
    // The job the run waits for; a cancel of the run cancels it, so its end is no failure.
    QFuture<void> m_currentJob;
    XLIFFService m_xliffService;
    // The (file id, language) pairs whose jobs failed in the last run that reached its end.
    QSet<QPair<QString, Constants::Language>> m_failedJobs;
    // A retry: the jobs leave the units that have a translation as they are. So does the job of a
    // file and language that an earlier run worked on (the file holds its verdicts, if only none:
    // those of a continued session whose verdicts were lost).
    bool m_onlyUntranslated{false};
    // The units that have a translation, by working file, as the run found them when it started.
    QHash<QUrl, qint64> m_translatedUnits;
    // The texts of each working file, as the run found them when it started, until its jobs are
    // listed: of its units with a source text, and which of those had a translation.
    struct FoundTexts
    {
        QStringList texts;
        QBitArray translated;
    };
    QHash<QUrl, FoundTexts> m_foundTexts;
    // Shows the texts that the jobs send in the marquee.
    void showSentTexts(const QList<Job> &jobs);
    // What the current run could not translate: a working file that could not be built, or
    // that could not be read when the jobs were listed, or the units of a job that it could not
    // translate (`units`: how many of how many), with the reason.
    struct LeftOut
    {
        FilePtr file;
        Constants::Language language;
        QString reason;
        std::optional<std::pair<qint64, qint64>> units;
    };
    QList<LeftOut> m_leftOut;
    // The units that stood translated when the run started: those of the files and languages it
    // does not send again, and those its jobs keep; the run counts them as done.
    qint64 m_unitsDoneBefore{0};
    // The classes of the current run's failures that OpenAI's answer explains, in the order they
    // came.
    QList<TranslationErrorType> m_runErrors;
    // The units the current run sent to be judged, and how many of them OpenAI could not score.
    qint64 m_unitsJudged{0};
    qint64 m_unitsUnchecked{0};
};
