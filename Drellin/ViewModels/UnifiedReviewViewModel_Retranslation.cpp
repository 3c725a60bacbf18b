// One-unit retranslations of the review step (from the unit detail and from the document
// preview), their cancellation and the retry of every failed unit.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/UnitRetranslation.h"

#include <QPointer>

using namespace Qt::StringLiterals;
using FutureReply::takeResult;
using FutureReply::whenFinished;

struct UnifiedReviewViewModel::UnitRetranslationRun
{
    UnitKey key;
    UnitRetranslationRequest request;
    TaskHandlePtr task{std::make_shared<TaskHandle>()};
    // The service's reply; cancelling it keeps the client from writing a late answer.
    QFuture<ParlvaneClient::RetranslationResult> reply;
    // The request waits for the keyring to give the key.
    bool waitsForKeyring{false};
};

bool UnifiedReviewViewModel::waitsForKeyring(const UnitKey &unit) const
{
    const std::shared_ptr<UnitRetranslationRun> run = m_unitRuns.value(unit);
    return run && run->waitsForKeyring;
}

void UnifiedReviewViewModel::cancelUnitRetranslationsOf(const FilePtr &file, Constants::Language language)
{
    QList<UnitKey> crossing;
    for (const std::shared_ptr<UnitRetranslationRun> &unitRun : std::as_const(m_unitRuns)) {
        if (unitRun->request.file == file && unitRun->request.targetLanguage == language)
            crossing.append(unitRun->key);
    }
    for (const UnitKey &key : std::as_const(crossing))
        cancelRetranslateUnit(key);
}

void UnifiedReviewViewModel::handleRetranslateUnit(const UnitKey &unit, const std::optional<QString> &note)
{
    if (m_retranslatingUnits.contains(unit))
        return;
    auto run = std::make_shared<UnitRetranslationRun>();
    run->key = unit;
    // The unit's texts are read after the edits saved before, off the window's thread; the
    // request leaves once they are, so a cancel meanwhile finds nothing sent.
    const bool reading = UnitRetranslation::prepare(
        this, m_state->files(), unit, note, [this, run](std::optional<UnitRetranslationRequest> request) {
            if (!request) {
                endUnitRetranslation(run, nullptr);
                return;
            }
            run->request = std::move(*request);
            sendUnitRetranslation(run);
        });
    if (reading)
        startUnitRetranslation(run);
}

void UnifiedReviewViewModel::startUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run)
{
    const UnitKey &key = run->key;
    m_retranslatingUnits.insert(key);
    Q_EMIT retranslatingUnitsChanged();
    m_retranslatedUnits.remove(key);
    Q_EMIT retranslatedUnitsChanged();

    m_unitRuns.insert(key, run);
    m_unitRetranslationTasks.insert(key, run->task);
    Q_EMIT unitRetranslationTasksChanged();
}

void UnifiedReviewViewModel::sendUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run)
{
    if (run->task->isCancelled()) {
        endUnitRetranslation(run, nullptr);
        return;
    }
    // A locked keyring holds the request until its user unlocks it: the unit says so meanwhile.
    run->waitsForKeyring = true;
    Q_EMIT retranslatingUnitsChanged();
    const QPointer<UnifiedReviewViewModel> model(this);
    run->reply = UnitRetranslation::send(*m_parlvane, run->request, [model, run] {
        run->waitsForKeyring = false;
        if (model && model->isCurrentUnitRun(run))
            Q_EMIT model->retranslatingUnitsChanged();
    });
    whenFinished(this, run->reply, [this, run](QFuture<ParlvaneClient::RetranslationResult> reply) {
        // A reply that came after the cancel is dropped before it reaches the file.
        if (run->task->isCancelled())
            return;
        std::exception_ptr error;
        const std::optional<ParlvaneClient::RetranslationResult> answer = takeResult(reply, error);
        if (!answer) {
            endUnitRetranslation(run, error);
            return;
        }
        // Written in its turn among the working file's writes. A cancel from now on comes after
        // the answer was given to the file: it is applied below, as the file holds it.
        UnitRetranslation::write(
            this, run->request, *answer, [this, run](const UnitRetranslation::Written &written) {
                if (!written.result) {
                    endUnitRetranslation(run, written.error);
                    return;
                }
                if (written.result->sourceChanged) {
                    retranslateCurrentSource(run);
                    return;
                }
                const File::UnitScores &verdicts = changeVerdicts(*written.verdict, run->request.unitId);
                applyUnitRetranslation(run, written.result->translation, verdicts.value(run->request.unitId));
            });
    });
}

void UnifiedReviewViewModel::retranslateCurrentSource(const std::shared_ptr<UnitRetranslationRun> &run)
{
    // The source was edited while the answer was on its way, so the answer was not written: the
    // text the unit holds now is translated instead, and the unit stays in flight until then.
    if (!isCurrentUnitRun(run))
        return;
    UnitRetranslation::withCurrentSource(this, run->request,
                                         [this, run](std::optional<UnitRetranslationRequest> current) {
                                             if (!current) {
                                                 endUnitRetranslation(run, std::make_exception_ptr(
                                                                               UnitRetranslation::unitGoneError(
                                                                                   run->request)));
                                                 return;
                                             }
                                             run->request = std::move(*current);
                                             sendUnitRetranslation(run);
                                         });
}

bool UnifiedReviewViewModel::isCurrentUnitRun(const std::shared_ptr<UnitRetranslationRun> &run) const
{
    return m_unitRuns.value(run->key) == run;
}

void UnifiedReviewViewModel::removeUnitRun(const UnitKey &key)
{
    m_unitRuns.remove(key);
    m_retranslatingUnits.remove(key);
    Q_EMIT retranslatingUnitsChanged();
    m_unitRetranslationTasks.remove(key);
    Q_EMIT unitRetranslationTasksChanged();
}

void UnifiedReviewViewModel::applyUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run,
                                                    const QString &translation, const UnitQualityScore &merged)
{
    m_state->noteWorkingFilesChanged();
    const UnitKey &key = run->key;
    const QString &source = run->request.sourceText;
    // The answer is in the working file: the unit is no longer being translated. A newer run of
    // the same unit keeps its own bookkeeping.
    const bool current = isCurrentUnitRun(run);
    if (current)
        removeUnitRun(key);

    const bool previewShowsUnit = m_selectedFileId == key.fileId && m_selectedLanguage == key.language;
    // The source the review knows for the unit now; an edit saved since the answer was written
    // makes the answer an old source's.
    std::optional<QString> knownSource;
    if (previewShowsUnit)
        followUnitInPreview(key.xliffUnitId, EditedField::target, translation);
    if (const auto index = indexOfUnit(key.fileId, key.language, key.xliffUnitId)) {
        knownSource = m_allUnits.at(*index).originalText;
        modifyUnit(*index, [&](XLIFFUnitContext &changed) {
            changed.translatedText = translation;
            changed.score = merged.score;
            changed.feedback = merged.feedback;
            changed.reasoning = merged.reasoning;
            changed.attemptCount = merged.attemptCount;
            changed.backTranslation = merged.backTranslation;
            changed.failure = merged.failure;
            changed.failedChecks = merged.failedChecks();
        });
    }

    // The mark says that the target is a retranslation of the source the unit holds.
    if (knownSource.value_or(source) == source) {
        m_sourcesWithoutTranslation.remove(key);
        if (current || !m_unitRuns.contains(key)) {
            m_retranslatedUnits.insert(key);
            Q_EMIT retranslatedUnitsChanged();
        }
    }

    // The answer came with its own back-translation: one still on its way for an earlier text
    // would stand beside it.
    forgetBackTranslation(key);
    m_retryQueue.pump();
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::endUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run,
                                                  const std::exception_ptr &error)
{
    // A cancel has already taken the unit out; a newer run of the same unit is not touched.
    if (!isCurrentUnitRun(run))
        return;
    removeUnitRun(run->key);
    if (error) {
        setRetranslationError(TranslationErrorType::classifyUnitRetranslation(error));
        UnitRetranslation::printFailure(run->key.xliffUnitId, error);
    }
    m_retryQueue.pump();
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::cancelUnitRun(UnitRetranslationRun &run)
{
    run.task->cancel();
    // An answer already on its way to the file is applied when it is there, so that the lists
    // follow the file.
    if (!run.reply.isFinished())
        run.reply.cancel();
}

void UnifiedReviewViewModel::cancelRetranslateUnit(const UnitKey &unit)
{
    m_retryQueue.remove(unit);
    if (const std::shared_ptr<UnitRetranslationRun> run = m_unitRuns.value(unit))
        cancelUnitRun(*run);
    m_unitRuns.remove(unit);
    m_unitRetranslationTasks.remove(unit);
    Q_EMIT unitRetranslationTasksChanged();
    m_retranslatingUnits.remove(unit);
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
