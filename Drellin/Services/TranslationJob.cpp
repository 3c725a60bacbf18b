#include "TranslationJob.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Services/AppMonitoring.h"
#include "Drellin/Services/FinishedUnitsFile.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Services/SettingsWithKey.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Platform/JSONCoding.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <variant>

namespace {

bool isMissingOrBlank(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

// The units of `document` that wait for their translation.
qint64 untranslatedIn(const XLIFFDocument &document)
{
    qint64 count = 0;
    for (const XLIFFFile &file : document.files) {
        for (const XLIFFTranslationUnit &unit : file.body.translationUnits)
            count += isMissingOrBlank(unit.target) && !unit.source.trimmed().isEmpty();
    }
    return count;
}

std::optional<QJsonObject> parseObject(const QByteArray &bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

// The units of a translated document the memory learns, with their judgement: the job's, or for
// a unit the job left as it was, the one the session holds; those whose text the user wrote
// meanwhile (`kept`) were not judged as they stand.
QList<TMStoreEntry> memoryEntriesOf(const XLIFFDocument &document, const File::UnitScores &scores,
                                    const File::UnitScores &heldScores, const QSet<QString> &kept)
{
    QList<TMStoreEntry> entries;
    for (const XLIFFFile &file : document.files) {
        for (const XLIFFTranslationUnit &unit : file.body.translationUnits) {
            if (isMissingOrBlank(unit.target) || unit.source.trimmed().isEmpty() || kept.contains(unit.id) ||
                !TranslationMemoryManager::sharesByText(unit.id, unit.source, *unit.target))
                continue;
            const auto own = scores.constFind(unit.id);
            const auto held = heldScores.constFind(unit.id);
            std::optional<UnitQualityScore> score;
            if (own != scores.cend())
                score = *own;
            else if (held != heldScores.cend())
                score = *held;
            // A failed unit keeps a target from before this job, which is no translation to learn.
            if (score && score->hasFailed())
                continue;
            TMStoreEntry entry{unit.source, *unit.target, -1, {}, {}, {}, 0};
            if (score) {
                entry.score = int(score->score);
                entry.feedback = score->feedback;
                entry.reasoning = score->reasoning;
                entry.backTranslation = score->backTranslation;
                entry.attemptCount = int(score->attemptCount);
            }
            entries.append(entry);
        }
    }
    return entries;
}

LirnError translationCancelled()
{
    return LirnError(QStringLiteral("Cancellation"), 1, QStringLiteral("The translation was cancelled"));
}

LirnError unusableWorkingFile(const QString &name, const QString &reason)
{
    return ParlvaneClient::clientError(QStringLiteral("\"%1\" cannot be translated: %2").arg(name, reason));
}

// The stored settings are taken as they are; a threshold no score can reach or a large number
// of attempts would only make every unit cost many requests, so both are kept to their range.
constexpr int highestScore = 10;
constexpr int mostAttempts = 10;

int usableMaxAttempts(const Settings &settings)
{
    return std::clamp(settings.maxAttempts, 1, mostAttempts);
}

} // namespace

QFuture<void> TranslationJob::run(ParlvaneClient *client, const QString &xliffPath, int totalUnits,
                                  const FilePtr &file, const TranslationProgressHandler &onProgress,
                                  bool skipTranslationMemory, bool onlyUntranslated, bool keepEmptied,
                                  const std::optional<Settings> &settings)
{
    std::shared_ptr<TranslationJob> job(new TranslationJob);
    job->m_client = client;
    job->m_path = xliffPath;
    job->m_totalUnits = totalUnits;
    job->m_file = file;
    job->m_onProgress = onProgress;
    job->m_skipTranslationMemory = skipTranslationMemory;
    job->m_onlyUntranslated = onlyUntranslated;
    job->m_keepEmptied = onlyUntranslated && keepEmptied;
    job->m_promise.start();
    QFuture<void> future = job->m_promise.future();
    if (settings) {
        job->prepareAndStart(*settings);
        return future;
    }
    SettingsWithKey::read(client, [job](const SettingsWithKey &read) {
        // A keyring that gave no key fails the job before anything is sent.
        if (read.keyringError)
            return job->failQuietly(read.keyringError);
        job->prepareAndStart(read.settings);
    });
    return future;
}

void TranslationJob::prepareAndStart(Settings settings)
{
    // A working file as large as the intake takes is read and filled from the memory on the
    // thread pool: nothing of its size holds up the window.
    const QString named = ShownName::of(m_file ? m_file->name() : QFileInfo(m_path).fileName());
    auto job = shared_from_this();
    // Read in its turn among the working file's writes: after the edits saved before the job.
    WorkingFileWrites::shared().enqueue(
        m_client,
        [xliffPath = m_path, named, skipTranslationMemory = m_skipTranslationMemory,
         onlyUntranslated = m_onlyUntranslated,
         settings = std::move(settings)]() mutable -> std::variant<Prepared, LirnError> {
            try {
                return prepareWorkingFile(xliffPath, named, std::move(settings), skipTranslationMemory,
                                          onlyUntranslated);
            } catch (const LirnError &error) {
                return error;
            }
        },
        [job](const std::variant<Prepared, LirnError> &prepared) {
            if (const auto *error = std::get_if<LirnError>(&prepared))
                return job->failQuietly(std::make_exception_ptr(*error));
            // A job given up on while its file was prepared is not sent.
            if (job->m_promise.isCanceled())
                return job->failQuietly(std::make_exception_ptr(translationCancelled()));
            job->configure(std::get<Prepared>(prepared));
            job->start();
        });
}

int TranslationJob::usableScoreThreshold(const Settings &settings)
{
    return std::clamp(settings.scoreThreshold, 0, highestScore);
}

QString TranslationJob::parametersText(const File &file)
{
    QStringList segments;
    if (file.configuration()) {
        for (const auto &parameter : file.configuration()->translationParameters()) {
            const QString segment = parameter ? parameter->promptSegment() : QString();
            if (!segment.isEmpty())
                segments << segment;
        }
    }
    return segments.join(QStringLiteral("; "));
}

TranslationJob::Prepared TranslationJob::prepareWorkingFile(const QString &path, const QString &named,
                                                            Settings settings, bool skipTranslationMemory,
                                                            bool keepTranslated)
{
    const bool useMemory = settings.translationMemoryEnabled && !skipTranslationMemory;
    const int scoreThreshold = usableScoreThreshold(settings);
    // What is written into the file's units from here on stands over what the job puts back.
    std::shared_ptr<WorkingFileWrites::UnitsWritten> unitsWritten =
        WorkingFileWrites::shared().followUnitsWritten(path);
    // Read as it is parsed: the file's bytes are never held beside its units.
    XLIFFDocument document = XLIFFDocument::read(QUrl::fromLocalFile(path));
    // A working file that cannot be translated fails its job: ending it well would show the
    // document as translated with nothing done.
    if (document.files.isEmpty())
        throw unusableWorkingFile(named, QStringLiteral("its working file holds no document"));
    const XLIFFFile &first = document.files.first();
    const auto source = Constants::languageFromRawValue(first.sourceLanguage);
    const auto target = Constants::languageFromRawValue(first.targetLanguage);
    if (!source || !target) {
        const QString unknown = source ? first.targetLanguage : first.sourceLanguage;
        throw unusableWorkingFile(
            named, QStringLiteral("its working file names an unknown language \"%1\"").arg(unknown));
    }
    Prepared prepared{
        *source, *target, first.externalSkeletonHref, {}, 0, std::move(unitsWritten), std::move(settings)};
    if (useMemory && prefillFromMemory(document, prepared, scoreThreshold, keepTranslated))
        FileAccess::writeAtomically(path, document.xmlData());
    prepared.untranslated = untranslatedIn(document);
    return prepared;
}

void TranslationJob::configure(const Prepared &prepared)
{
    m_sourceLanguage = prepared.sourceLanguage;
    m_targetLanguage = prepared.targetLanguage;
    m_skeletonHref = prepared.skeletonHref;
    m_memoryScores = prepared.memoryScores;
    m_untranslated = prepared.untranslated;
    m_unitsWritten = prepared.unitsWritten;
    // The set of finished units grows to the job's size; made that large at once, it never
    // rehashes itself on the window's thread.
    m_finishedUnitIds.reserve(m_totalUnits);
    m_finishedUnits.reserve(m_totalUnits);
    const QString parameters = parametersText(*m_file);
    const QString glossary = GlossaryManager::shared().formatForPrompt(m_sourceLanguage, m_targetLanguage);
    m_sessionId = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    const Settings &settings = prepared.settings;
    m_model = settings.model;
    m_learn = settings.translationMemoryEnabled && !m_skipTranslationMemory;
    const QJsonObject configuration{{QStringLiteral("sourceLanguage"), Constants::rawValue(m_sourceLanguage)},
                                    {QStringLiteral("targetLanguage"), Constants::rawValue(m_targetLanguage)},
                                    {QStringLiteral("parameters"), parameters},
                                    {QStringLiteral("model"), settings.model},
                                    {QStringLiteral("apiKey"), settings.apiKey},
                                    {QStringLiteral("batchSize"), settings.batchSize},
                                    {QStringLiteral("concurrencyLimit"), settings.concurrencyLimit},
                                    {QStringLiteral("scoreThreshold"), usableScoreThreshold(settings)},
                                    {QStringLiteral("maxAttempts"), usableMaxAttempts(settings)},
                                    {QStringLiteral("windowSize"), settings.windowSize},
                                    {QStringLiteral("skipJudging"), false},
                                    {QStringLiteral("glossary"), glossary},
                                    {QStringLiteral("skipBacktranslation"), !settings.backtranslationEnabled},
                                    {QStringLiteral("keepTranslated"), m_onlyUntranslated},
                                    {QStringLiteral("keepEmptied"), m_keepEmptied},
                                    {QStringLiteral("sessionId"), m_sessionId}};
    m_configuration = ParlvaneClient::configurationText(configuration);
}

bool TranslationJob::prefillFromMemory(XLIFFDocument &document, Prepared &prepared, int scoreThreshold,
                                       bool keepTranslated)
{
    QList<XLIFFTranslationUnit *> wanted;
    QStringList sources;
    for (XLIFFFile &file : document.files) {
        for (XLIFFTranslationUnit &unit : file.body.translationUnits) {
            // The user emptied the unit to have it translated afresh, not given the memory's text
            // again.
            if (!isMissingOrBlank(unit.target) || unit.emptiedByUser)
                continue;
            wanted.append(&unit);
            sources.append(unit.source);
        }
    }
    if (wanted.isEmpty())
        return false;
    const QHash<QString, TMEntry> hits = TranslationMemoryManager::shared().batchLookup(
        sources, Constants::rawValue(prepared.sourceLanguage), Constants::rawValue(prepared.targetLanguage));
    bool filled = false;
    for (XLIFFTranslationUnit *unit : std::as_const(wanted)) {
        const auto hit = hits.constFind(unit->source);
        // A translation the judge failed is no finished one: the unit is translated afresh. The
        // user's own text for the source is theirs, whatever a judge made of it.
        if (hit == hits.cend() || (!hit->approved && hit->score >= 0 && hit->score < scoreThreshold) ||
            !TranslationMemoryManager::sharesByText(unit->id, unit->source, hit->targetText))
            continue;
        unit->target = hit->targetText;
        filled = true;
        // A negative score marks a unit that was stored without a judgement. A job that leaves
        // translated units as they are judges none of them: such a unit's record says it is
        // translated, so that a failure kept from before goes.
        if (hit->score >= 0 || keepTranslated) {
            prepared.memoryScores.insert(unit->id,
                                         UnitQualityScore{unit->id, hit->score, hit->feedback, hit->reasoning,
                                                          hit->attemptCount, hit->backTranslation});
        }
    }
    return filled;
}

void TranslationJob::start()
{
    m_client->ensureConnected();
    m_proxy = m_client->m_remoteObject;
    auto self = shared_from_this();
    XPCParlvaneProtocol::StringReply onReply = [self](const QString &result,
                                                      const std::optional<LirnError> &error) {
        self->onJobReply(result, error);
    };
    // The service takes the working file by its path; the reply comes back on the connection's
    // thread, this one. A connection dropped meanwhile fails the call.
    m_proxy->processXLIFF(QFileInfo(m_path).absoluteFilePath(), m_configuration, std::move(onReply));
    if (m_onProgress)
        schedulePoll();
}

void TranslationJob::schedulePoll()
{
    auto self = shared_from_this();
    QTimer::singleShot(pollIntervalMs,
                       m_client ? static_cast<QObject *>(m_client) : QCoreApplication::instance(),
                       [self] { self->poll(); });
}

void TranslationJob::poll()
{
    if (m_done)
        return;
    if (m_promise.isCanceled()) {
        m_cancelledWhilePolling = true;
        return;
    }
    auto self = shared_from_this();
    m_proxy->readProgressLines(
        m_sessionId, [self](const QString &lines, const std::optional<LirnError> &error) {
            // Nothing is reported once the job has answered, and a failed read only ends the polling.
            if (self->m_done || error)
                return;
            if (!lines.isEmpty()) {
                parseAndReportProgress(lines, self->m_totalUnits, self->m_finishedUnitIds, self->m_onProgress,
                                       &self->m_finishedUnits);
                // The session keeps them as they come: a crash of the application loses none of them.
                FinishedUnitsFile::record(*self->m_file, self->m_targetLanguage, self->m_path, lines,
                                          self->m_unitsWritten);
            }
            if (!self->m_promise.isCanceled())
                self->schedulePoll();
        });
}

QString TranslationJob::unitIdOf(const QJsonObject &event)
{
    const QJsonValue id = event.value(QStringLiteral("unit_id"));
    if (id.isString() && !id.toString().isEmpty())
        return id.toString();
    const QJsonValue current = event.value(QStringLiteral("current_unit_ids"));
    bool allStrings = current.isArray() && !current.toArray().isEmpty();
    for (const QJsonValue &value : current.toArray())
        allStrings = allStrings && value.isString();
    return allStrings ? current.toArray().first().toString() : QString();
}

void TranslationJob::parseAndReportProgress(const QString &lines, int totalUnits,
                                            QSet<QString> &finishedUnitIds,
                                            const TranslationProgressHandler &onProgress,
                                            FinishedUnits *outcomes)
{
    bool anyNew = false;
    for (const QString &line : lines.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const auto event = parseObject(line.toUtf8());
        if (!event)
            continue;
        const QString type = event->value(QStringLiteral("event_type")).toString();
        if (type != QLatin1String("unit_completed") && type != QLatin1String("unit_failed"))
            continue;
        const QString unitId = unitIdOf(*event);
        if (unitId.isEmpty())
            continue;
        if (!finishedUnitIds.contains(unitId)) {
            finishedUnitIds.insert(unitId);
            anyNew = true;
        }
        const QJsonValue outcome = event->value(QStringLiteral("outcome"));
        if (outcomes && outcome.isObject()) {
            try {
                FinishedUnit finished{event->value(QStringLiteral("unit_index")).toInteger(-1), std::nullopt,
                                      JSONCoding::decodeValue<UnitQualityScore>(outcome)};
                const QJsonValue translation = outcome.toObject().value(QStringLiteral("translation"));
                if (translation.isString() && !finished.verdict.hasFailed())
                    finished.translation = translation.toString();
                finished.verdict.unitId = unitId;
                outcomes->insert(unitId, std::move(finished));
            } catch (const LirnError &) {
                // An outcome that cannot be read is not kept; the unit is translated again.
            }
        }
    }
    if (anyNew && onProgress)
        onProgress(int(finishedUnitIds.size()), totalUnits);
}

void TranslationJob::onJobReply(const QString &result, const std::optional<LirnError> &error)
{
    m_done = true;
    // A job the caller gave up on ends without a report: its failure is most often the
    // connection the caller closed, and a cancel is no fault.
    auto self = shared_from_this();
    if (error && m_promise.isCanceled())
        return keepFinishedUnits(
            [self, error = *error](qint64) { self->failQuietly(std::make_exception_ptr(error)); });
    if (error)
        return keepFinishedUnits([self, error = *error](qint64 untranslated) {
            // Every unit stands translated once the finished ones are kept: nothing is left for a
            // retry, whatever became of the job's answer.
            if (untranslated <= 0) {
                AppMonitoring::log(QStringLiteral("Every unit was translated before the job ended with: ") +
                                       error.description(),
                                   2);
                return self->m_promise.finish();
            }
            self->failCaptured(std::make_exception_ptr(CutShort(error, untranslated)), error);
        });
    if (m_cancelledWhilePolling)
        return keepFinishedUnits(
            [self](qint64) { self->failQuietly(std::make_exception_ptr(translationCancelled())); });
    takeResult(result);
}

void TranslationJob::keepFinishedUnits(std::function<void(qint64 untranslated)> fail)
{
    // Units the user wrote meanwhile may stand translated now.
    const bool writtenByHand = m_unitsWritten && !m_unitsWritten->unitIds().isEmpty();
    if ((m_finishedUnits.isEmpty() && !writtenByHand) || !m_client)
        return fail(m_untranslated);
    auto self = shared_from_this();
    // The number of units that got their translation, or why none could be written, and the
    // units the user wrote meanwhile, which keep their text and verdict; with them, the units the
    // working file leaves untranslated.
    struct Written
    {
        std::variant<qint64, LirnError> filled;
        QSet<QString> kept;
        std::optional<qint64> left;
    };
    WorkingFileWrites::shared().enqueue(
        m_client,
        [path = m_path, units = m_finishedUnits, unitsWritten = m_unitsWritten]() -> Written {
            Written written{qint64(0), unitsWritten ? unitsWritten->unitIds() : QSet<QString>(),
                            std::nullopt};
            try {
                qint64 left = 0;
                written.filled =
                    writeFinishedUnits(path, units, written.kept, written.kept.isEmpty() ? nullptr : &left);
                if (!written.kept.isEmpty())
                    written.left = left;
            } catch (const LirnError &error) {
                written.filled = error;
            }
            return written;
        },
        [self, fail = std::move(fail)](const Written &written) {
            const LirnError *writeError = std::get_if<LirnError>(&written.filled);
            if (writeError) {
                AppMonitoring::log(
                    QStringLiteral("The units finished before the job ended could not be kept: ") +
                        writeError->description(),
                    3);
            }
            for (const QString &id : written.kept)
                self->m_finishedUnits.remove(id);
            keepVerdicts(self->m_file->qualityScores()[self->m_targetLanguage], self->m_finishedUnits,
                         !writeError);
            const qint64 *filled = std::get_if<qint64>(&written.filled);
            fail(written.left.value_or(self->m_untranslated - (filled ? *filled : 0)));
        });
}

void TranslationJob::keepVerdicts(File::UnitScores &scores, const FinishedUnits &units,
                                  bool translationsWritten)
{
    for (auto it = units.cbegin(); it != units.cend(); ++it) {
        // A verdict on a translation that did not reach the working file would claim it.
        if (!translationsWritten && !it->verdict.hasFailed())
            continue;
        // A unit that fails again keeps the translation and verdict it had.
        const auto kept = scores.constFind(it.key());
        if (it->verdict.hasFailed() && kept != scores.cend() && !kept->hasFailed())
            continue;
        scores.insert(it.key(), it->verdict);
    }
}

TranslationJob::FinishedUnits TranslationJob::finishedUnitsIn(const QString &lines)
{
    FinishedUnits units;
    QSet<QString> ids;
    parseAndReportProgress(lines, 0, ids, {}, &units);
    return units;
}

qint64 TranslationJob::writeFinishedUnits(const QString &path, const FinishedUnits &units,
                                          const QSet<QString> &kept, qint64 *left)
{
    QHash<qint64, const FinishedUnit *> byIndex;
    for (const FinishedUnit &unit : units) {
        if (unit.translation && !kept.contains(unit.verdict.unitId))
            byIndex.insert(unit.index, &unit);
    }
    if (byIndex.isEmpty() && !left)
        return 0;
    // Read as it is parsed: the file's bytes are never held beside its units.
    XLIFFDocument document = XLIFFDocument::read(QUrl::fromLocalFile(path));
    qint64 index = 0;
    qint64 filled = 0;
    for (XLIFFFile &file : document.files) {
        for (XLIFFTranslationUnit &unit : file.body.translationUnits) {
            const FinishedUnit *finished = byIndex.value(index++);
            // The unit at that place must be the one the service named.
            if (!finished || finished->verdict.unitId != unit.id)
                continue;
            filled += isMissingOrBlank(unit.target) && !isMissingOrBlank(finished->translation);
            unit.target = finished->translation;
        }
    }
    if (left)
        *left = untranslatedIn(document);
    if (!byIndex.isEmpty())
        FileAccess::writeAtomically(path, document.xmlData());
    return filled;
}

void TranslationJob::failQuietly(const std::exception_ptr &error)
{
    m_promise.setException(error);
    m_promise.finish();
}

void TranslationJob::failCaptured(const std::exception_ptr &error, const LirnError &description)
{
    AppMonitoring::capture(description,
                           {{QStringLiteral("stage"), QStringLiteral("xpc.processXLIFF")},
                            {QStringLiteral("source"), Constants::rawValue(m_sourceLanguage)},
                            {QStringLiteral("target"), Constants::rawValue(m_targetLanguage)}},
                           {{QStringLiteral("model"), m_model}, {QStringLiteral("unitCount"), m_totalUnits}});
    m_promise.setException(error);
    m_promise.finish();
}

std::optional<TranslationResultPayload> TranslationJob::decodeResultPayload(const QJsonObject &result)
{
    try {
        return JSONCoding::decodeValue<TranslationResultPayload>(result);
    } catch (const LirnError &) {
        return std::nullopt;
    }
}

void TranslationJob::takeResult(const QString &result)
{
    // The service leaves the job's output and result in the job's folder, whatever their size,
    // and keeps them until they have been read.
    const auto reply = parseObject(result.toUtf8());
    const QString jobId = reply ? reply->value(QStringLiteral("jobId")).toString() : QString();
    const QJsonValue outputFile = reply ? reply->value(QStringLiteral("outputFile")) : QJsonValue();
    const QJsonValue resultFile = reply ? reply->value(QStringLiteral("resultFile")) : QJsonValue();
    if (!outputFile.isString() || !resultFile.isString()) {
        if (!jobId.isEmpty())
            m_proxy->releaseJob(jobId);
        return failQuietly(std::make_exception_ptr(
            ParlvaneClient::clientError(QStringLiteral("XPC service did not return output XLIFF"))));
    }
    // A client gone meanwhile has given the job up.
    if (!m_client)
        return failQuietly(std::make_exception_ptr(translationCancelled()));
    const bool learn = m_learn;
    // A job that left the translated units as they were learns them with the verdicts the session
    // holds; a whole job's verdicts replace those.
    File::UnitScores heldScores;
    if (learn && m_onlyUntranslated && m_file)
        heldScores = m_file->qualityScores().value(m_targetLanguage);
    auto self = shared_from_this();
    // The result replaces the working file in its turn among the file's writes, with what the
    // user wrote into its units meanwhile kept.
    WorkingFileWrites::shared().enqueue(
        m_client,
        // What the job no longer needs goes with the work and is let go off the window's thread:
        // half a million unit ids take a while to free.
        [proxy = m_proxy, jobId, outputFile = outputFile.toString(), resultFile = resultFile.toString(),
         path = m_path, skeletonHref = m_skeletonHref, memoryScores = std::exchange(m_memoryScores, {}),
         finished = std::exchange(m_finishedUnitIds, {}), outcomes = std::exchange(m_finishedUnits, {}),
         unitsWritten = m_unitsWritten, job = m_promise.future(), client = m_client, learn,
         heldScores]() mutable -> std::variant<Taken, LirnError> {
            // What the result's reading let go of goes back to the system once it is taken.
            const auto giveBack = qScopeGuard(giveBackFreedMemory);
            const auto release = qScopeGuard([&] {
                if (!jobId.isEmpty())
                    proxy->releaseJob(jobId);
            });
            // The units the job reported as it went (every translation and verdict of a whole
            // document) were kept for a job cut short; the result names them all, and they go
            // before it is read.
            std::exchange(finished, {});
            std::exchange(outcomes, {});
            // Half a million small records just let go of would stay in the process beside the
            // result's reading, which takes as much again.
            giveBackFreedMemory();
            try {
                const QSet<QString> kept = unitsWritten ? unitsWritten->unitIds() : QSet<QString>();
                Taken taken = readResult(outputFile, resultFile, path, skeletonHref, memoryScores, kept,
                                         learn, heldScores);
                // A job given up on while its result was read takes nothing in: cancelled, or its
                // client gone with the window.
                if (job.isCanceled() || client.isNull())
                    return translationCancelled();
                // Replacing a working file of hundreds of megabytes has the system let go of the
                // old one's pages: off the window's thread.
                std::exchange(taken.workingFile, nullptr)->place();
                return taken;
            } catch (const LirnError &error) {
                return error;
            }
        },
        [self](const std::variant<Taken, LirnError> &taken) {
            if (const auto *error = std::get_if<LirnError>(&taken))
                return self->failQuietly(std::make_exception_ptr(*error));
            self->keepPlaced(std::get<Taken>(taken));
        });
}

TranslationJob::Taken TranslationJob::readResult(const QString &outputFile, const QString &resultFile,
                                                 const QString &path,
                                                 const std::optional<QString> &skeletonHref,
                                                 const UnitScores &memoryScores, const QSet<QString> &kept,
                                                 bool learn, const UnitScores &heldScores)
{
    // Read, parsed and decoded one after another, each let go of once the next holds what it
    // held: at half a million units each holds every verdict's texts.
    std::optional<TranslationResultPayload> payload;
    {
        std::optional<QJsonObject> object = parseObject(FileAccess::readAll(resultFile));
        if (!object)
            throw ParlvaneClient::clientError(QStringLiteral("The job's result is not a JSON object"));
        payload = decodeResultPayload(*std::exchange(object, std::nullopt));
    }

    // Scores go to the unit they name: the order of the list is not relied on.
    Taken taken;
    taken.scores = memoryScores;
    if (payload && payload->unitScores) {
        for (auto &score : *payload->unitScores) {
            if (score.unitId.isEmpty())
                continue;
            UnitQualityScore kept(score.unitId, score.score, std::move(score.feedback),
                                  std::move(score.reasoning), score.attemptCount,
                                  std::move(score.backTranslation));
            kept.failure = std::move(score.failure);
            kept.structureIssues = std::move(score.structureIssues);
            taken.scores.insert(score.unitId, std::move(kept));
        }
        payload->unitScores.reset();
    }
    // Every unit the service names as failed is marked, whatever its score record says: the
    // review and the run count it as not translated, and it keeps no target of this job.
    if (payload) {
        for (const QString &id : payload->failedUnitIds) {
            UnitQualityScore &score = taken.scores[id];
            score.unitId = id;
            if (score.failure.isEmpty())
                score.failure = QStringLiteral("The translation service gave no reason");
        }
    }

    if (payload) {
        taken.judged = payload->judgedUnits;
        taken.unchecked = payload->uncheckedUnits;
    }
    // A job the model stopped answering in its middle stopped asking: it says why by the reason
    // its units failed with.
    if (payload && payload->kind) {
        const QString reason = payload->failedUnitIds.isEmpty()
                                   ? QString()
                                   : taken.scores.value(payload->failedUnitIds.first()).failure;
        taken.stoppedUnanswered.emplace(
            *payload->kind, reason.isEmpty() ? QStringLiteral("The model stopped answering") : reason);
    }

    // An output that cannot be read fails the job and leaves the working file as it was. The
    // service does not keep the reference to the skeleton: the working file gets it back.
    const QByteArray output = FileAccess::readAll(outputFile);
    XLIFFDocument document(output);
    bool changed = false;
    if (!kept.isEmpty()) {
        keepUnitsOf(XLIFFDocument::read(QUrl::fromLocalFile(path)), document, kept);
        taken.kept = kept;
        changed = true;
    }
    if (skeletonHref) {
        for (XLIFFFile &file : document.files) {
            if (!file.externalSkeletonHref) {
                file.externalSkeletonHref = skeletonHref;
                changed = true;
            }
        }
    }
    taken.workingFile =
        std::make_shared<FileAccess::StagedWrite>(path, changed ? document.xmlData() : output);
    if (learn)
        taken.memoryEntries = memoryEntriesOf(document, taken.scores, heldScores, kept);
    return taken;
}

void TranslationJob::keepUnitsOf(const XLIFFDocument &current, XLIFFDocument &output,
                                 const QSet<QString> &kept)
{
    // One id may stand in several file elements (a string catalogue's): each place keeps its own.
    QHash<QString, QList<const XLIFFTranslationUnit *>> written;
    for (const XLIFFFile &file : current.files) {
        for (const XLIFFTranslationUnit &unit : file.body.translationUnits) {
            if (kept.contains(unit.id))
                written[unit.id].append(&unit);
        }
    }
    QHash<QString, qsizetype> seen;
    for (XLIFFFile &file : output.files) {
        for (XLIFFTranslationUnit &unit : file.body.translationUnits) {
            const auto places = written.constFind(unit.id);
            if (places == written.cend())
                continue;
            const XLIFFTranslationUnit *now = places->value(seen[unit.id]++);
            if (!now)
                continue;
            unit.source = now->source;
            unit.target = now->target;
            unit.emptiedByUser = now->emptiedByUser;
        }
    }
}

void TranslationJob::keepPlaced(const Taken &taken)
{
    if (m_onlyUntranslated && !taken.scores.isEmpty()) {
        // The job left the translated units as they were and names only the others: the verdicts
        // kept for the rest stay, and so do those of the units the user wrote meanwhile.
        File::UnitScores &scores = m_file->qualityScores()[m_targetLanguage];
        for (auto it = taken.scores.cbegin(); it != taken.scores.cend(); ++it) {
            if (!taken.kept.contains(it.key()))
                scores.insert(it.key(), it.value());
        }
    } else if (!taken.scores.isEmpty()) {
        File::UnitScores scores = taken.scores;
        const File::UnitScores before = m_file->qualityScores().value(m_targetLanguage);
        for (const QString &id : taken.kept) {
            if (const auto verdict = before.constFind(id); verdict != before.cend())
                scores.insert(id, *verdict);
            else
                scores.remove(id);
        }
        m_file->qualityScores().insert(m_targetLanguage, scores);
    }
    // The run says how many of the units it sent to be judged were left without a score.
    m_file->judgedUnits().insert(m_targetLanguage, taken.judged);
    if (taken.unchecked > 0)
        m_file->uncheckedUnits().insert(m_targetLanguage, taken.unchecked);
    else
        m_file->uncheckedUnits().remove(m_targetLanguage);
    auto self = shared_from_this();
    const auto end = [self, stopped = taken.stoppedUnanswered] {
        if (stopped)
            self->m_promise.setException(std::make_exception_ptr(*stopped));
        self->m_promise.finish();
    };
    if (taken.memoryEntries.isEmpty())
        return end();
    // The next job may look up what this one learnt: it ends once the memory holds it.
    runInBackground(
        m_client,
        [entries = taken.memoryEntries, source = Constants::rawValue(m_sourceLanguage),
         target = Constants::rawValue(m_targetLanguage)] {
            TranslationMemoryManager::shared().batchStore(entries, source, target);
        },
        end);
}

TranslationJob::StoppedUnanswered::StoppedUnanswered(const QString &kind, const QString &reason)
    // The service's codes for no connection (connecting timed out) and for a request taken and
    // never answered.
    : LirnError(QStringLiteral("Parlvane.PythonHelperError"),
                kind == QLatin1String("connectionError") ? 8 : 9, reason)
{}

TranslationJob::CutShort::CutShort(const LirnError &error, qint64 untranslated)
    : LirnError(error)
    , untranslated(untranslated)
{}

std::optional<qint64> TranslationJob::untranslatedAfter(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CutShort &cutShort) {
        return cutShort.untranslated;
    } catch (...) {
        return std::nullopt;
    }
}

bool TranslationJob::tookResultBeforeStopping(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const StoppedUnanswered &) {
        return true;
    } catch (...) {
        return false;
    }
}
