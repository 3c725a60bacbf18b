// Translating the previewed document again as a whole, optionally with a note for the model.
//
// The new job runs on a copy of the working file beside it; the working file is replaced only
// when the job succeeded, so a failed or cancelled run leaves the earlier translations as they
// were. The user's source document is never written.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/TranslationParameters/AdditionalContextTranslationParameter.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/WholeFileJob.h"
#include "Drellin/ViewModels/WorkingFileRebuild.h"

#include <QTimer>

using namespace Qt::StringLiterals;

struct UnifiedReviewViewModel::RetranslateAllRun
{
    explicit RetranslateAllRun(WholeFileJob job)
        : job(std::move(job))
    {}

    TaskHandlePtr task{std::make_shared<TaskHandle>()};
    WholeFileJob job;
    std::shared_ptr<TranslationParameter> addedParameter;
    bool finished{false};
};

void UnifiedReviewViewModel::retranslateAll(const std::optional<QString> &note)
{
    if (m_isRetranslatingAll)
        return;
    const FilePtr file = selectedFile();
    if (!file)
        return;
    const auto workingFile = file->xliffPaths().constFind(m_selectedLanguage);
    if (workingFile == file->xliffPaths().cend())
        return;

    auto run = std::make_shared<RetranslateAllRun>(WholeFileJob(file, m_selectedLanguage, *workingFile));

    // The run replaces every translation of the working file (and may number its units afresh),
    // so the unit retranslations of that file and language would only cross it.
    m_retryQueue.remove(XLIFFUnitContext::fileIdOf(*file), m_selectedLanguage);
    cancelUnitRetranslationsOf(file, m_selectedLanguage);

    setIsRetranslatingAll(true);
    setRetranslationProgress(0);
    setSelectedUnitId(std::nullopt);
    setHoveredUnitId(std::nullopt);

    if (note && !note->isEmpty()) {
        auto parameter = std::make_shared<AdditionalContextTranslationParameter>();
        parameter->setTextValue(*note);
        file->configuration()->translationParameters().append(parameter);
        run->addedParameter = parameter;
    }

    m_retranslateAllRun = run;
    setRetranslateAllTask(run->task);
    QTimer::singleShot(0, this, [this, run] { runRetranslateAll(run); });
}

void UnifiedReviewViewModel::runRetranslateAll(const std::shared_ptr<RetranslateAllRun> &run)
{
    if (run->task->isCancelled()) {
        finishRetranslateAll(run, WholeFileJob::cancellationError());
        return;
    }
    try {
        run->job.start(
            *m_parlvane, hasSourceBeenEdited() ? std::optional(m_editedSourceText) : std::nullopt, this,
            [this, run](double progress) {
                if (m_retranslateAllRun == run)
                    setRetranslationProgress(progress);
            },
            [this, run](std::exception_ptr error) { finishRetranslateAll(run, error); },
            [this, run](bool waiting) {
                if (m_retranslateAllRun == run)
                    setRetranslationWaitsForKeyring(waiting);
            });
    } catch (...) {
        finishRetranslateAll(run, std::current_exception());
    }
}

void UnifiedReviewViewModel::finishRetranslateAll(const std::shared_ptr<RetranslateAllRun> &run,
                                                  const std::exception_ptr &jobError)
{
    if (run->finished)
        return;
    run->finished = true;

    std::exception_ptr error = jobError;
    if (!error && run->task->isCancelled())
        error = WholeFileJob::cancellationError();
    run->job.conclude(error, this, [this, run](std::exception_ptr outcome) { settleRetranslateAll(run, outcome); });
}

void UnifiedReviewViewModel::settleRetranslateAll(const std::shared_ptr<RetranslateAllRun> &run,
                                                  const std::exception_ptr &error)
{
    discardRetranslateAllRun(*run);

    // A newer run owns the shared state once this one was cancelled.
    const bool current = m_retranslateAllRun == run;
    if (current) {
        m_retranslateAllRun.reset();
        setIsRetranslatingAll(false);
        setRetranslationProgress(0);
        setRetranslationWaitsForKeyring(false);
        setRetranslateAllTask(nullptr);
        // Unit retranslations still in flight need the connection.
        invalidateConnectionIfIdle();
    }
    if (error) {
        if (current && !run->task->isCancelled()) {
            setRetranslationError(TranslationErrorType::classify(error));
            ConsoleLine::print(u"Error retranslating all: "_s + TranslationErrorType::printedForm(error));
        }
        return;
    }

    m_state->noteWorkingFilesChanged();
    if (!current)
        return;
    m_retranslatedUnits.clear();
    Q_EMIT retranslatedUnitsChanged();
    // Every target of the document was made afresh for the source it holds.
    const QString fileId = XLIFFUnitContext::fileIdOf(*run->job.file());
    m_sourcesWithoutTranslation.removeIf(
        [&](const UnitKey &unit) { return unit.fileId == fileId && unit.language == run->job.language(); });
    if (run->job.sourceEdited())
        setSourceText(m_editedSourceText);
    reloadPreview(true);
    refresh();
}

void UnifiedReviewViewModel::discardRetranslateAllRun(RetranslateAllRun &run)
{
    if (run.addedParameter) {
        run.job.file()->configuration()->translationParameters().removeOne(run.addedParameter);
        run.addedParameter.reset();
    }
}

void UnifiedReviewViewModel::abandonRetranslateAll()
{
    if (const std::shared_ptr<RetranslateAllRun> run = m_retranslateAllRun) {
        run->job.cancel();
        run->job.conclude(WholeFileJob::cancellationError(), this, [](std::exception_ptr) {});
        discardRetranslateAllRun(*run);
    }
}

void UnifiedReviewViewModel::cancelRetranslateAll()
{
    if (const std::shared_ptr<RetranslateAllRun> run = m_retranslateAllRun) {
        run->task->cancel();
        run->job.cancel();
        finishRetranslateAll(run, WholeFileJob::cancellationError());
    }
    setRetranslateAllTask(nullptr);
    setIsRetranslatingAll(false);
    setRetranslationProgress(0);
    setRetranslationWaitsForKeyring(false);
    invalidateConnectionIfIdle();
}

int UnifiedReviewViewModel::stripTargetsFromXLIFF(const QUrl &from, const QUrl &to)
{
    return WorkingFileRebuild::stripTargets(from, to);
}

int UnifiedReviewViewModel::rebuildXLIFFFromEditedSource(const File &file, const QUrl &to,
                                                         Constants::Language targetLanguage)
{
    return WorkingFileRebuild::rebuildFromEditedSource(file, m_editedSourceText, to, targetLanguage);
}
