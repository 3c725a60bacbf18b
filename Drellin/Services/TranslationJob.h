#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/TranslationResultPayload.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QFuture>
#include <QHash>
#include <QPointer>
#include <QPromise>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

// One whole-file job of the service client: fills untranslated units from the translation
// memory, sends the working file to the service, follows its progress every 300 ms, writes the
// translated file back, keeps the scores in the file's quality scores and fills the memory.
// What grows with the file (reading, filling, sending, writing back, the memory) runs on the
// thread pool; the job's state and what it takes in change on the window's thread.
class TranslationJob : public std::enable_shared_from_this<TranslationJob>
{
public:
    static constexpr int pollIntervalMs = 300;

    // Works with `settings` as the caller read them; without them, reads them first on the work
    // pool, where the keyring's wait holds up no working file's write.
    static QFuture<void> run(ParlvaneClient *client, const QString &xliffPath, int totalUnits,
                             const FilePtr &file, const TranslationProgressHandler &onProgress,
                             bool skipTranslationMemory, bool onlyUntranslated, bool keepEmptied,
                             const std::optional<Settings> &settings);

    // A unit the service finished while the job ran, as its progress line handed it back: its
    // translation (none when it failed) and its verdict.
    struct FinishedUnit
    {
        // The unit's place among the units of the whole document.
        qint64 index{-1};
        std::optional<QString> translation;
        UnitQualityScore verdict;
    };
    using FinishedUnits = QHash<QString, FinishedUnit>;

    // Counts the distinct units that the progress lines report as finished (completed or failed)
    // and calls onProgress once when at least one of them is new. The outcomes the lines hand
    // back go to `outcomes` when given.
    static void parseAndReportProgress(const QString &lines, int totalUnits, QSet<QString> &finishedUnitIds,
                                       const TranslationProgressHandler &onProgress,
                                       FinishedUnits *outcomes = nullptr);

    // The outcomes that progress lines hand back.
    static FinishedUnits finishedUnitsIn(const QString &lines);
    // The unit a progress event reports on: its unit id, or the first of its current units;
    // empty when it names none.
    static QString unitIdOf(const QJsonObject &event);
    // Writes the translations of finished units into the working file at `path`, except those of
    // the units in `kept`, which keep what the file holds; gives how many units without one got
    // theirs, and into `left` when given, how many the file then leaves untranslated (read also
    // when there is nothing to write). Runs on any thread.
    static qint64 writeFinishedUnits(const QString &path, const FinishedUnits &units,
                                     const QSet<QString> &kept = {}, qint64 *left = nullptr);
    // Puts the verdicts of finished units into a file's records of one language; with
    // `translationsWritten` false, only those of units that failed.
    static void keepVerdicts(File::UnitScores &scores, const FinishedUnits &units, bool translationsWritten);
    // Gives the units of `output` whose ids are in `kept` the source and target they have in
    // `current`, and its mark of a target the user emptied: what was written into them while a
    // job had the file out stands over its answers.
    static void keepUnitsOf(const XLIFFDocument &current, XLIFFDocument &output, const QSet<QString> &kept);

    // The prompt segments of the file's parameters, empty ones left out, joined with "; ".
    static QString parametersText(const File &file);
    // The score a judged translation must reach to be placed, and to be given from the memory:
    // the stored threshold, kept to the range of scores.
    static int usableScoreThreshold(const Settings &settings);

    // The job result's scores and counts; none when a member that scores need is missing or of
    // another type.
    static std::optional<TranslationResultPayload> decodeResultPayload(const QJsonObject &result);

    // What a job ends with when the service stopped asking in its middle because the model
    // stopped answering: its result was taken in as any other, and its untranslated units failed
    // with the description as their reason. Of the service's class for an address that does not
    // answer, as the same silence from a job's start is, so that the run asks nothing more of it.
    class StoppedUnanswered : public LirnError
    {
    public:
        // `kind` is the result's: "connectionError" or "noAnswer".
        StoppedUnanswered(const QString &kind, const QString &reason);
    };
    // Whether a job's error is a StoppedUnanswered: its result was taken in.
    static bool tookResultBeforeStopping(const std::exception_ptr &error);

    // The error of a job cut short (its worker or the service gone, a failure) once it kept the
    // units it had finished: the service's error, with the number of units of the working file
    // still without a translation.
    class CutShort : public LirnError
    {
    public:
        CutShort(const LirnError &error, qint64 untranslated);
        qint64 untranslated;
    };
    // The units left without a translation by a job cut short; none for any other error.
    static std::optional<qint64> untranslatedAfter(const std::exception_ptr &error);

private:
    using UnitScores = File::UnitScores;

    // What the job takes from its working file before it is sent.
    struct Prepared
    {
        Constants::Language sourceLanguage;
        Constants::Language targetLanguage;
        std::optional<QString> skeletonHref;
        UnitScores memoryScores;
        // The units with a source and without a translation, once filled from the memory.
        qint64 untranslated{0};
        // The units written into the working file while the job has it out.
        std::shared_ptr<WorkingFileWrites::UnitsWritten> unitsWritten;
        // The user's settings as the job read them, its API key included.
        Settings settings;
    };

    // What the job takes in from its result: the translated working file, written but not yet in
    // the place of the old one, the scores by unit and what the memory learns.
    struct Taken
    {
        std::shared_ptr<FileAccess::StagedWrite> workingFile;
        UnitScores scores;
        QList<TMStoreEntry> memoryEntries;
        // Why the job stopped asking before its end (the reason its untranslated units failed).
        std::optional<StoppedUnanswered> stoppedUnanswered;
        // The units the user wrote while the job ran: they keep their text and verdict.
        QSet<QString> kept;
        // The translated units the service sent to be checked, and those it could not have checked.
        qint64 judged{0};
        qint64 unchecked{0};
    };

    TranslationJob() = default;
    // Has the working file read and filled in its turn among the file's writes, then sends it.
    void prepareAndStart(Settings settings);
    // Reads the working file and, unless the settings or the job leave the memory out, fills its
    // untranslated units from the memory; throws when the file holds no document or names an
    // unknown language. Runs on any thread.
    static Prepared prepareWorkingFile(const QString &path, const QString &named, Settings settings,
                                       bool skipTranslationMemory, bool keepTranslated);
    // Fills the units without a target that the memory knows, with one look-up for all of them,
    // each with an entry the user approved, unjudged or judged at `scoreThreshold` or above, whose
    // text keeps the unit's placeholders; true when any was filled. A unit the user emptied is
    // left to the model.
    static bool prefillFromMemory(XLIFFDocument &document, Prepared &prepared, int scoreThreshold,
                                  bool keepTranslated);
    // Builds the job's configuration on the window's thread, where the glossary lives.
    void configure(const Prepared &prepared);
    void start();
    void schedulePoll();
    void poll();
    void onJobReply(const QString &result, const std::optional<LirnError> &error);
    // Has the job's files read and its result made on the thread pool, then takes it in.
    void takeResult(const QString &result);
    // Reads the job's output and result, the units in `kept` as the working file at `path` holds
    // them; throws when either cannot be read. Runs on any thread. The memory learns the units the
    // result names no verdict for with `heldScores`.
    static Taken readResult(const QString &outputFile, const QString &resultFile, const QString &path,
                            const std::optional<QString> &skeletonHref, const UnitScores &memoryScores,
                            const QSet<QString> &kept, bool learn, const UnitScores &heldScores);
    // Takes in the verdicts once the working file holds the result; the memory learns from it on
    // the pool before the job ends.
    void keepPlaced(const Taken &taken);
    void failCaptured(const std::exception_ptr &error, const LirnError &description);
    // A job cut short keeps what it finished before: the translations go into the working file
    // and the verdicts into the file's records, then `fail` ends the job with the number of units
    // still without a translation.
    void keepFinishedUnits(std::function<void(qint64 untranslated)> fail);
    void failQuietly(const std::exception_ptr &error);

    QPointer<ParlvaneClient> m_client;
    std::shared_ptr<XPCParlvaneProtocol> m_proxy;
    QPromise<void> m_promise;
    QString m_path;
    int m_totalUnits{0};
    FilePtr m_file;
    TranslationProgressHandler m_onProgress;
    bool m_skipTranslationMemory{false};
    bool m_onlyUntranslated{false};
    bool m_keepEmptied{false};
    // Whether the memory learns the job's result: as the settings stood when the job began.
    bool m_learn{false};

    Constants::Language m_sourceLanguage{};
    Constants::Language m_targetLanguage{};
    std::optional<QString> m_skeletonHref;
    QString m_configuration;
    QString m_model;
    QString m_sessionId;
    UnitScores m_memoryScores;
    qint64 m_untranslated{0};
    std::shared_ptr<WorkingFileWrites::UnitsWritten> m_unitsWritten;
    QSet<QString> m_finishedUnitIds;
    FinishedUnits m_finishedUnits;
    bool m_done{false};
    bool m_cancelledWhilePolling{false};
};
