// One-unit retranslations of the review step (from the unit detail and from the document
// preview), their cancellation and the retry of every failed unit.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/UnitRetranslation.h"

#include <QTimer>

using namespace Qt::StringLiterals;
using FutureReply::takeResult;
using FutureReply::whenFinished;

struct UnifiedReviewViewModel::UnitRetranslationRun
{
    UnitRetranslationRequest request;
    bool fromPreview{false};
    TaskHandlePtr task{std::make_shared<TaskHandle>()};
    // The service's reply; cancelling it keeps the client from writing a late answer.
    QFuture<ParlvaneClient::RetranslationResult> reply;
};

void UnifiedReviewViewModel::handleRetranslateUnit(const QString &fileId, Constants::Language language,
                                                   const QString &unitId, const std::optional<QString> &note)
{
    std::optional<UnitRetranslationRequest> request =
        UnitRetranslation::prepare(m_retranslatingUnits, m_state->files(), fileId, language, unitId, note);
    if (!request)
        return;
    auto run = std::make_shared<UnitRetranslationRun>();
    run->request = std::move(*request);
    startUnitRetranslation(run);
}

QString UnifiedReviewViewModel::documentUnitKey(const QString &xliffUnitId) const
{
    return documentUnitKey(m_selectedFileId.value_or(QString()), m_selectedLanguage, xliffUnitId);
}

QString UnifiedReviewViewModel::documentUnitKey(const QString &fileId, Constants::Language language,
                                                const QString &xliffUnitId)
{
    // Newlines never occur in a file id (an encoded URL) or a language tag.
    return fileId % u'\n' % Constants::rawValue(language) % u'\n' % xliffUnitId;
}

std::optional<QString> UnifiedReviewViewModel::selectedRetranslationKey() const
{
    if (!m_selectedUnitId || detailMode() != DetailMode::documentPreview)
        return m_selectedUnitId;
    return documentUnitKey(*m_selectedUnitId);
}

void UnifiedReviewViewModel::handlePreviewRetranslateUnit(const QString &unitId,
                                                          const std::optional<QString> &note)
{
    const QString key = documentUnitKey(unitId);
    if (m_retranslatingUnits.contains(key))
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
    std::optional<UnitRetranslationRequest> request =
        UnitRetranslation::prepareDocumentUnit(file, m_selectedLanguage, *unit, note);
    if (!request)
        return;

    auto run = std::make_shared<UnitRetranslationRun>();
    run->fromPreview = true;
    run->request = std::move(*request);
    run->request.key = key;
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
    run->reply = UnitRetranslation::send(*m_parlvane, run->request);
    whenFinished(this, run->reply, [this, run](QFuture<ParlvaneClient::RetranslationResult> reply) {
        std::exception_ptr error;
        const std::optional<ParlvaneClient::RetranslationResult> result = takeResult(reply, error);
        // A reply that came after the cancel is dropped: the client did not write it either.
        // One the client wrote before the cancel is applied below, as the file holds it.
        if (run->task->isCancelled() && !result)
            return;
        if (!result) {
            endUnitRetranslation(run, error);
            return;
        }
        if (result->sourceChanged) {
            retranslateCurrentSource(run);
            return;
        }
        const auto apply = [this, run, result = *result](const std::optional<QString> &backTranslation) {
            applyUnitRetranslation(run, result.translation,
                                   UnitRetranslation::storeVerdict(run->request, result, backTranslation),
                                   backTranslation);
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

void UnifiedReviewViewModel::retranslateCurrentSource(const std::shared_ptr<UnitRetranslationRun> &run)
{
    // The source was edited while the answer was on its way, so the answer was not written: the
    // text the unit holds now is translated instead, and the unit stays in flight until then.
    if (!isCurrentUnitRun(run))
        return;
    std::optional<UnitRetranslationRequest> current = UnitRetranslation::withCurrentSource(run->request);
    if (!current) {
        endUnitRetranslation(run, std::make_exception_ptr(UnitRetranslation::unitGoneError(run->request)));
        return;
    }
    run->request = std::move(*current);
    sendUnitRetranslation(run);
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
    m_state->noteWorkingFilesChanged();
    // A newer retranslation of the same unit keeps its own bookkeeping; this older answer only
    // brings the lists in line with the working file, which holds it.
    if (isCurrentUnitRun(run) || !m_unitRuns.contains(request.key)) {
        if (isCurrentUnitRun(run))
            removeUnitRun(request.key);
        m_retranslatedUnits.insert(request.key);
        Q_EMIT retranslatedUnitsChanged();
    }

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

    m_retryQueue.pump();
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
        UnitRetranslation::printFailure(run->request.key, error);
    }
    m_retryQueue.pump();
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::cancelUnitRun(UnitRetranslationRun &run)
{
    run.task->cancel();
    // A reply the client has already written stays readable, so that the lists follow the file.
    if (!run.reply.isFinished())
        run.reply.cancel();
}

void UnifiedReviewViewModel::cancelRetranslateUnit(const QString &unitId)
{
    m_retryQueue.remove(unitId);
    if (const std::shared_ptr<UnitRetranslationRun> run = m_unitRuns.value(unitId))
        cancelUnitRun(*run);
    m_unitRuns.remove(unitId);
    m_unitRetranslationTasks.remove(unitId);
    Q_EMIT unitRetranslationTasksChanged();
    m_retranslatingUnits.remove(unitId);
    Q_EMIT retranslatingUnitsChanged();
    m_retryQueue.pump();
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::cancelAllRetranslations()
{
    m_retryQueue.clear();
    for (const std::shared_ptr<UnitRetranslationRun> &run : std::as_const(m_unitRuns))
        cancelUnitRun(*run);
    for (auto it = m_unitRetranslationTasks.cbegin(); it != m_unitRetranslationTasks.cend(); ++it) {
        it.value()->cancel();
        m_retranslatingUnits.remove(it.key());
    }
    Q_EMIT retranslatingUnitsChanged();
    m_unitRuns.clear();
    m_unitRetranslationTasks.clear();
    Q_EMIT unitRetranslationTasksChanged();
    // A whole-file retranslation or a back-translation on the same connection is no unit
    // retranslation: closing the connection under it would fail it as a connection error.
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::retryAllFailed()
{
    m_retryQueue.retry(filteredUnitsForSelectedFile());
}
