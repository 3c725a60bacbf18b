// One-unit retranslations of the review step (from the unit detail and from the document
// preview), their cancellation and the retry of every failed unit.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/UnitRetranslation.h"

#include <QFutureWatcher>
#include <QTimer>

using namespace Qt::StringLiterals;

struct UnifiedReviewViewModel::UnitRetranslationRun
{
    UnitRetranslationRequest request;
    bool fromPreview{false};
    TaskHandlePtr task{std::make_shared<TaskHandle>()};
    // The service's reply; cancelling it keeps the client from writing a late answer.
    QFuture<ParlvaneClient::RetranslationResult> reply;
};

namespace {

// Runs `done` on the model's thread once `future` has finished.
template <typename T, typename Done> void whenFinished(QObject *context, const QFuture<T> &future, Done done)
{
    auto *watcher = new QFutureWatcher<T>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context, [watcher, done] {
        watcher->deleteLater();
        done(watcher->future());
    });
    watcher->setFuture(future);
}

// The result of a finished future, or the error it ended with.
template <typename T> std::optional<T> takeResult(QFuture<T> future, std::exception_ptr &error)
{
    try {
        future.waitForFinished();
    } catch (...) {
        error = std::current_exception();
        return std::nullopt;
    }
    if (future.isCanceled() || future.resultCount() < 1) {
        error =
            std::make_exception_ptr(LirnError(u"Cancellation"_s, 1, u"The request ended without a reply"_s));
        return std::nullopt;
    }
    return future.result();
}

} // namespace

void UnifiedReviewViewModel::handleRetranslateUnit(const QString &fileId, Constants::Language language,
                                                   const QString &unitId, const std::optional<QString> &note)
{
    if (m_retranslatingUnits.contains(unitId))
        return;
    std::optional<UnitRetranslationRequest> request =
        UnitRetranslation::prepare(m_state->files(), fileId, language, unitId, note);
    if (!request)
        return;
    auto run = std::make_shared<UnitRetranslationRun>();
    run->request = std::move(*request);
    startUnitRetranslation(run);
}

void UnifiedReviewViewModel::handlePreviewRetranslateUnit(const QString &unitId,
                                                          const std::optional<QString> &note)
{
    if (m_retranslatingUnits.contains(unitId))
        return;
    const FilePtr file = selectedFile();
    if (!file)
        return;
    const XLIFFTranslationUnit *unit = nullptr;
    for (const XLIFFTranslationUnit &candidate : std::as_const(m_previewUnits)) {
        if (candidate.id == unitId) {
            unit = &candidate;
            break;
        }
    }
    if (!unit)
        return;
    const Constants::Language language = m_selectedLanguage;
    const auto path = file->xliffPaths().constFind(language);
    if (path == file->xliffPaths().cend())
        return;

    std::optional<Constants::Language> sourceLanguage;
    try {
        const XLIFFDocument document(FileAccess::readAll(path->toLocalFile()));
        if (!document.files.isEmpty())
            sourceLanguage = Constants::languageFromRawValue(document.files.first().sourceLanguage);
    } catch (const std::exception &) {
        // An unreadable working file starts nothing, like every other failed check here.
    }
    if (!sourceLanguage)
        return;

    auto run = std::make_shared<UnitRetranslationRun>();
    run->fromPreview = true;
    UnitRetranslationRequest &request = run->request;
    request.key = unitId;
    request.file = file;
    request.sourceText = unit->source;
    request.currentTarget = unit->target.value_or(QString());
    request.sourceLanguage = *sourceLanguage;
    request.targetLanguage = language;
    request.parameters = promptParametersText(file->configuration()->translationParameters());
    request.feedback = note.value_or(QString());
    request.xliffPath = *path;
    request.unitId = unitId;
    startUnitRetranslation(run);
}

void UnifiedReviewViewModel::startUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run)
{
    const QString &key = run->request.key;
    m_retranslatingUnits.insert(key);
    Q_EMIT retranslatingUnitsChanged();
    m_retranslatedUnits.remove(key);
    Q_EMIT retranslatedUnitsChanged();

    m_unitRuns.insert(key, run);
    m_unitRetranslationTasks.insert(key, run->task);
    Q_EMIT unitRetranslationTasksChanged();

    // The request leaves on a later turn of the event loop, so a cancel right after the start
    // still finds nothing sent.
    QTimer::singleShot(0, this, [this, run] { sendUnitRetranslation(run); });
}

void UnifiedReviewViewModel::sendUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run)
{
    if (run->task->isCancelled()) {
        endUnitRetranslation(run, nullptr);
        return;
    }
    const UnitRetranslationRequest &request = run->request;
    run->reply = m_parlvane->retranslateUnit(
        request.sourceText, request.currentTarget, request.sourceLanguage, request.targetLanguage,
        request.parameters, request.feedback, request.xliffPath, request.unitId);
    whenFinished(this, run->reply, [this, run](QFuture<ParlvaneClient::RetranslationResult> reply) {
        // A cancelled retranslation's reply is dropped whatever it holds; the client has not
        // written it either.
        if (run->task->isCancelled())
            return;
        std::exception_ptr error;
        const std::optional<ParlvaneClient::RetranslationResult> result = takeResult(reply, error);
        if (!result) {
            endUnitRetranslation(run, error);
            return;
        }
        const auto apply = [this, run, result = *result](const std::optional<QString> &backTranslation) {
            const QString &unitId = run->request.unitId;
            const UnitQualityScore merged = UnitRetranslation::mergedScore(
                UnitRetranslation::previousScore(*run->request.file, run->request.targetLanguage, unitId),
                unitId, result, backTranslation);
            applyUnitRetranslation(run, result.translation, merged, backTranslation);
        };
        if (!Settings::shared().backtranslationEnabled) {
            apply(std::nullopt);
            return;
        }
        // The working file already holds the new text, so from here on the result is applied
        // even when the unit is cancelled meanwhile; a failed back-translation leaves it empty.
        const QFuture<QStringList> backTranslation = m_parlvane->backtranslateTexts(
            {result->translation}, run->request.sourceLanguage, run->request.targetLanguage);
        whenFinished(this, backTranslation, [apply](QFuture<QStringList> reply) {
            std::exception_ptr ignored;
            const std::optional<QStringList> texts = takeResult(reply, ignored);
            apply(texts && !texts->isEmpty() ? texts->first() : QString());
        });
    });
}

bool UnifiedReviewViewModel::isCurrentUnitRun(const std::shared_ptr<UnitRetranslationRun> &run) const
{
    return m_unitRuns.value(run->request.key) == run;
}

void UnifiedReviewViewModel::removeUnitRun(const QString &key)
{
    m_unitRuns.remove(key);
    m_retranslatingUnits.remove(key);
    Q_EMIT retranslatingUnitsChanged();
    m_unitRetranslationTasks.remove(key);
    Q_EMIT unitRetranslationTasksChanged();
}

void UnifiedReviewViewModel::applyUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run,
                                                    const QString &translation,
                                                    const UnitQualityScore &merged,
                                                    const std::optional<QString> &backTranslation)
{
    const UnitRetranslationRequest &request = run->request;
    // A newer retranslation of the same unit keeps its own bookkeeping; this older answer only
    // brings the lists in line with the working file, which holds it.
    if (isCurrentUnitRun(run) || !m_unitRuns.contains(request.key)) {
        if (isCurrentUnitRun(run))
            removeUnitRun(request.key);
        m_retranslatedUnits.insert(request.key);
        Q_EMIT retranslatedUnitsChanged();
    }

    request.file->qualityScores()[request.targetLanguage].insert(request.unitId, merged);

    const QString fileId = XLIFFUnitContext::fileIdOf(*request.file);
    const bool previewShowsUnit =
        run->fromPreview && m_selectedFileId == fileId && m_selectedLanguage == request.targetLanguage;
    if (previewShowsUnit) {
        for (XLIFFTranslationUnit &unit : m_previewUnits) {
            if (unit.id == request.unitId) {
                unit.target = translation;
                Q_EMIT previewUnitsChanged();
                break;
            }
        }
        m_previewQualityScores.insert(request.unitId, merged);
        Q_EMIT previewQualityScoresChanged();
        reloadPreview(true);
    }

    for (qsizetype index = 0; index < m_allUnits.size(); ++index) {
        const XLIFFUnitContext &unit = m_allUnits.at(index);
        const bool matches = run->fromPreview ? unit.fileId() == fileId &&
                                                    unit.targetLanguage() == request.targetLanguage &&
                                                    unit.xliffUnitId() == request.unitId
                                              : unit.id() == request.key;
        if (!matches)
            continue;
        modifyUnit(index, [&](XLIFFUnitContext &changed) {
            changed.translatedText = translation;
            if (backTranslation)
                changed.backTranslation = *backTranslation;
            changed.score = merged.score;
            changed.feedback = merged.feedback;
            changed.reasoning = merged.reasoning;
            changed.attemptCount = merged.attemptCount;
        });
        break;
    }

    pumpRetryQueue();
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::endUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run,
                                                  const std::exception_ptr &error)
{
    // A cancel has already taken the unit out; a newer run of the same unit is not touched.
    if (!isCurrentUnitRun(run))
        return;
    removeUnitRun(run->request.key);
    if (error) {
        setRetranslationError(TranslationErrorType::classify(error));
        ConsoleLine::print(u"Error retranslating unit "_s + run->request.key + u": "_s +
                           TranslationErrorType::printedForm(error));
    }
    pumpRetryQueue();
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::cancelRetranslateUnit(const QString &unitId)
{
    m_retryQueue.removeIf([&unitId](const RetryEntry &entry) { return entry.unitId == unitId; });
    if (const std::shared_ptr<UnitRetranslationRun> run = m_unitRuns.value(unitId)) {
        run->task->cancel();
        run->reply.cancel();
    }
    m_unitRuns.remove(unitId);
    m_unitRetranslationTasks.remove(unitId);
    Q_EMIT unitRetranslationTasksChanged();
    m_retranslatingUnits.remove(unitId);
    Q_EMIT retranslatingUnitsChanged();
    pumpRetryQueue();
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::cancelAllRetranslations()
{
    m_retryQueue.clear();
    for (const std::shared_ptr<UnitRetranslationRun> &run : std::as_const(m_unitRuns))
        run->reply.cancel();
    for (auto it = m_unitRetranslationTasks.cbegin(); it != m_unitRetranslationTasks.cend(); ++it) {
        it.value()->cancel();
        m_retranslatingUnits.remove(it.key());
    }
    Q_EMIT retranslatingUnitsChanged();
    m_unitRuns.clear();
    m_unitRetranslationTasks.clear();
    Q_EMIT unitRetranslationTasksChanged();
    m_parlvane->invalidateConnection();
}

void UnifiedReviewViewModel::retryAllFailed()
{
    const qint64 threshold = Settings::shared().scoreThreshold;
    for (const XLIFFUnitContext &unit : filteredUnitsForSelectedFile()) {
        if (!UnitRetranslation::needsRetry(unit, threshold))
            continue;
        const bool queued =
            std::any_of(m_retryQueue.cbegin(), m_retryQueue.cend(),
                        [&unit](const RetryEntry &entry) { return entry.unitId == unit.id(); });
        if (!queued)
            m_retryQueue.append({unit.fileId(), unit.targetLanguage(), unit.id()});
    }
    pumpRetryQueue();
}

void UnifiedReviewViewModel::pumpRetryQueue()
{
    // Waiting units start as running ones end, so the service never has more of them at once
    // than the user's concurrency limit.
    if (m_retryQueue.isEmpty())
        return;
    const qsizetype limit = qMax(1, Settings::shared().concurrencyLimit);
    while (!m_retryQueue.isEmpty() && m_retranslatingUnits.size() < limit) {
        const RetryEntry entry = m_retryQueue.takeFirst();
        handleRetranslateUnit(entry.fileId, entry.language, entry.unitId, std::nullopt);
    }
}
