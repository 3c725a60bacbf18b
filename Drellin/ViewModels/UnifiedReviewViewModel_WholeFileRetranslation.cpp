// Translating the previewed document again as a whole, optionally with a note for the model.
//
// The new job runs on a copy of the working file beside it; the working file is replaced only
// when the job succeeded, so a failed or cancelled run leaves the earlier translations as they
// were. The user's source document is never written.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/TranslationParameters/AdditionalContextTranslationParameter.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/WorkingFileRebuild.h"

#include <QFile>
#include <QFutureWatcher>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

struct UnifiedReviewViewModel::RetranslateAllRun
{
    TaskHandlePtr task{std::make_shared<TaskHandle>()};
    FilePtr file;
    Constants::Language language{Constants::Language::enUS};
    QUrl workingFile;
    // The copy the job translates; it becomes the working file on success.
    QUrl jobFile;
    std::shared_ptr<TranslationParameter> addedParameter;
    bool sourceEdited{false};
    int unitCount{0};
    // The file's verdicts for the language before the job, which replaces them when it ends well.
    std::optional<File::UnitScores> scoresBefore;
    QFuture<void> job;
    bool finished{false};
};

namespace {

LirnError retranslationCancelled()
{
    return LirnError(u"Cancellation"_s, 1, u"The retranslation was cancelled"_s);
}

void removeQuietly(const QUrl &url)
{
    if (!url.isEmpty())
        QFile::remove(url.toLocalFile());
}

} // namespace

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

    auto run = std::make_shared<RetranslateAllRun>();
    run->file = file;
    run->language = m_selectedLanguage;
    run->workingFile = *workingFile;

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
        finishRetranslateAll(run, std::make_exception_ptr(retranslationCancelled()));
        return;
    }
    run->sourceEdited = hasSourceBeenEdited();

    run->jobFile = WorkingFileRebuild::jobCopyFor(run->workingFile, run->language);
    try {
        run->unitCount = run->sourceEdited
                             ? rebuildXLIFFFromEditedSource(*run->file, run->jobFile, run->language)
                             : stripTargetsFromXLIFF(run->workingFile, run->jobFile);
    } catch (...) {
        finishRetranslateAll(run, std::current_exception());
        return;
    }
    // Nothing to translate is no success: the user is told the document could not be used.
    if (run->unitCount < 1) {
        finishRetranslateAll(run, std::make_exception_ptr(LirnError(
                                      u"Drellin.UnifiedReviewViewModel"_s, 1,
                                      u"\"%1\" cannot be translated: its working file holds no units"_s.arg(
                                          run->file->name()))));
        return;
    }

    if (const auto scores = run->file->qualityScores().constFind(run->language);
        scores != run->file->qualityScores().cend())
        run->scoresBefore = *scores;

    QPointer<UnifiedReviewViewModel> self(this);
    const auto onProgress = [self, run](int finished, int total) {
        QMetaObject::invokeMethod(
            self,
            [self, run, finished, total] {
                if (self && self->m_retranslateAllRun == run)
                    self->setRetranslationProgress(total < 1 ? 0.0 : double(finished) / double(total));
            },
            Qt::QueuedConnection);
    };
    run->job = m_parlvane->translate(run->jobFile, run->unitCount, run->file, onProgress, true);

    auto *watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, run] {
        watcher->deleteLater();
        std::exception_ptr error;
        try {
            watcher->future().waitForFinished();
        } catch (...) {
            error = std::current_exception();
        }
        if (!error && watcher->future().isCanceled())
            error = std::make_exception_ptr(retranslationCancelled());
        finishRetranslateAll(run, error);
    });
    watcher->setFuture(run->job);
}

void UnifiedReviewViewModel::finishRetranslateAll(const std::shared_ptr<RetranslateAllRun> &run,
                                                  const std::exception_ptr &jobError)
{
    if (run->finished)
        return;
    run->finished = true;

    std::exception_ptr error = jobError;
    if (!error && run->task->isCancelled())
        error = std::make_exception_ptr(retranslationCancelled());
    if (!error) {
        try {
            FileAccess::writeAtomically(run->workingFile.toLocalFile(),
                                        FileAccess::readAll(run->jobFile.toLocalFile()));
        } catch (...) {
            error = std::current_exception();
        }
    }
    // A job that ended well stored its verdicts in the file already; when its translations do
    // not reach the working file after all (a cancel just after the reply, a failed write),
    // the earlier verdicts come back with them.
    if (error && WorkingFileRebuild::jobSucceeded(run->job))
        WorkingFileRebuild::restoreVerdicts(*run->file, run->language, run->scoresBefore);
    discardRetranslateAllRun(*run, bool(error));

    // A newer run owns the shared state once this one was cancelled.
    const bool current = m_retranslateAllRun == run;
    if (current) {
        m_retranslateAllRun.reset();
        m_parlvane->invalidateConnection();
        setIsRetranslatingAll(false);
        setRetranslationProgress(0);
        setRetranslateAllTask(nullptr);
    }
    if (error) {
        if (current && !run->task->isCancelled()) {
            setRetranslationError(TranslationErrorType::classify(error));
            ConsoleLine::print(u"Error retranslating all: "_s + TranslationErrorType::printedForm(error));
        }
        return;
    }

    run->file->xliffUnitCounts().insert(run->language, run->unitCount);
    if (!current)
        return;
    m_retranslatedUnits.clear();
    Q_EMIT retranslatedUnitsChanged();
    if (run->sourceEdited)
        setSourceText(m_editedSourceText);
    reloadPreview(true);
    refresh();
}

void UnifiedReviewViewModel::discardRetranslateAllRun(RetranslateAllRun &run, bool failed)
{
    removeQuietly(run.jobFile);
    if (failed && run.sourceEdited && !run.jobFile.isEmpty())
        SkeletonService::shared().deleteSkeletonFiles(SkeletonService::extractFileId(run.jobFile));
    if (run.addedParameter) {
        run.file->configuration()->translationParameters().removeOne(run.addedParameter);
        run.addedParameter.reset();
    }
}

void UnifiedReviewViewModel::cancelRetranslateAll()
{
    if (const std::shared_ptr<RetranslateAllRun> run = m_retranslateAllRun) {
        run->task->cancel();
        if (!run->job.isFinished())
            run->job.cancel();
        finishRetranslateAll(run, std::make_exception_ptr(retranslationCancelled()));
    }
    setRetranslateAllTask(nullptr);
    setIsRetranslatingAll(false);
    setRetranslationProgress(0);
    m_parlvane->invalidateConnection();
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

Constants::TokenUnit UnifiedReviewViewModel::getTokenUnit(const File &file)
{
    return WorkingFileRebuild::tokenUnit(file);
}
