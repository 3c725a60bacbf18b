// Retranslating one unit of the preview, or its whole document.
//
// The whole-file job runs on a copy of the working file beside it; the working file is replaced
// only when the job succeeded, so a failed run leaves the earlier translations as they were.

#include "Drellin/ViewModels/Wizard/FilePreviewViewModel.h"

#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/UnitRetranslation.h"
#include "Drellin/ViewModels/WorkingFileRebuild.h"
#include "Platform/LirnError.h"

#include <QFile>
#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using FutureReply::takeResult;
using FutureReply::whenFinished;

struct FilePreviewViewModel::WholeFileRun
{
    Constants::Language language{Constants::Language::enUS};
    QUrl workingFile;
    // The copy the job translates; it becomes the working file on success.
    QUrl jobFile;
    bool sourceEdited{false};
    QString editedText;
    int unitCount{0};
    // The file's verdicts for the language before the job, which replaces them when it ends well.
    std::optional<File::UnitScores> scoresBefore;
    QFuture<void> job;
};

FilePreviewViewModel::~FilePreviewViewModel()
{
    // A run still under way when the preview goes away leaves its working file as it was.
    if (m_wholeFileRun) {
        m_wholeFileRun->job.cancel();
        if (!m_wholeFileRun->jobFile.isEmpty())
            QFile::remove(m_wholeFileRun->jobFile.toLocalFile());
    }
    m_parlvane->invalidateConnection();
}

void FilePreviewViewModel::refuse(const QString &message)
{
    ConsoleLine::print(message);
    setError(TranslationErrorType::unknown(message));
}

void FilePreviewViewModel::invalidateConnectionIfIdle()
{
    if (m_retranslatingUnits.isEmpty() && !m_wholeFileRun)
        m_parlvane->invalidateConnection();
}

// MARK: - Whole file

void FilePreviewViewModel::retranslateAll()
{
    if (m_isRetranslatingAll)
        return;
    const auto workingFile = m_file->xliffPaths().constFind(m_selectedLanguage);
    if (workingFile == m_file->xliffPaths().cend()) {
        refuse(u"There is no translation into %1 to retranslate."_s.arg(Constants::name(m_selectedLanguage)));
        return;
    }

    auto run = std::make_shared<WholeFileRun>();
    run->language = m_selectedLanguage;
    run->workingFile = *workingFile;
    m_wholeFileRun = run;

    setError(std::nullopt);
    setIsRetranslatingAll(true);
    setRetranslationProgress(0);
    setSelectedUnitId(std::nullopt);
    setHoveredUnitId(std::nullopt);
    QTimer::singleShot(0, this, [this, run] { runRetranslateAll(run); });
}

void FilePreviewViewModel::runRetranslateAll(const std::shared_ptr<WholeFileRun> &run)
{
    run->sourceEdited = hasSourceBeenEdited();
    run->editedText = m_editedSourceText;
    run->jobFile = WorkingFileRebuild::jobCopyFor(run->workingFile, run->language);
    try {
        run->unitCount = run->sourceEdited ? WorkingFileRebuild::rebuildFromEditedSource(
                                                 *m_file, run->editedText, run->jobFile, run->language)
                                           : WorkingFileRebuild::stripTargets(run->workingFile, run->jobFile);
        // A job of no units would end as a success that translated nothing.
        if (run->unitCount < 1)
            throw LirnError(u"Retranslation"_s, 1,
                            u"%1 holds nothing to translate into %2."_s.arg(displayName(),
                                                                            Constants::name(run->language)));
    } catch (...) {
        finishRetranslateAll(run, std::current_exception());
        return;
    }

    if (const auto scores = m_file->qualityScores().constFind(run->language);
        scores != m_file->qualityScores().cend())
        run->scoresBefore = *scores;

    QPointer<FilePreviewViewModel> self(this);
    const auto onProgress = [self, run](int finished, int total) {
        QMetaObject::invokeMethod(
            self,
            [self, run, finished, total] {
                if (self && self->m_wholeFileRun == run)
                    self->setRetranslationProgress(total < 1 ? 0.0 : double(finished) / double(total));
            },
            Qt::QueuedConnection);
    };
    run->job = m_parlvane->translate(run->jobFile, run->unitCount, m_file, onProgress, true);
    whenFinished(this, run->job, [this, run](QFuture<void> job) {
        std::exception_ptr error;
        try {
            job.waitForFinished();
        } catch (...) {
            error = std::current_exception();
        }
        if (!error && job.isCanceled())
            error = std::make_exception_ptr(
                LirnError(u"Cancellation"_s, 1, u"The retranslation was cancelled"_s));
        finishRetranslateAll(run, error);
    });
}

void FilePreviewViewModel::finishRetranslateAll(const std::shared_ptr<WholeFileRun> &run,
                                                std::exception_ptr error)
{
    if (!error) {
        try {
            FileAccess::writeAtomically(run->workingFile.toLocalFile(),
                                        FileAccess::readAll(run->jobFile.toLocalFile()));
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error && WorkingFileRebuild::jobSucceeded(run->job))
        WorkingFileRebuild::restoreVerdicts(*m_file, run->language, run->scoresBefore);
    if (!run->jobFile.isEmpty()) {
        QFile::remove(run->jobFile.toLocalFile());
        // A failed rebuild's skeleton is referred to by nothing.
        if (error && run->sourceEdited)
            SkeletonService::shared().deleteSkeletonFiles(SkeletonService::extractFileId(run->jobFile));
    }

    m_wholeFileRun.reset();
    setIsRetranslatingAll(false);
    setRetranslationProgress(0);
    if (error) {
        ConsoleLine::print(u"Error retranslating all: "_s + TranslationErrorType::printedForm(error));
        setError(TranslationErrorType::classify(error));
        return;
    }

    m_file->xliffUnitCounts().insert(run->language, run->unitCount);
    invalidateConnectionIfIdle();
    m_retranslatedUnits.clear();
    Q_EMIT retranslatedUnitsChanged();
    if (m_selectedLanguage != run->language)
        return;
    if (run->sourceEdited)
        setSourceText(run->editedText);
    reloadUnits(true);
}

// MARK: - One unit

void FilePreviewViewModel::handleRetranslateUnit(const QString &unitId, const std::optional<QString> &note)
{
    if (m_retranslatingUnits.contains(unitId))
        return;
    if (m_isRetranslatingAll) {
        refuse(u"The whole document is being retranslated; retranslate the unit when that has finished."_s);
        return;
    }
    const auto unit =
        std::find_if(m_units.cbegin(), m_units.cend(),
                     [&](const XLIFFTranslationUnit &candidate) { return candidate.id == unitId; });
    if (unit == m_units.cend()) {
        refuse(u"The unit to retranslate is no longer in the document."_s);
        return;
    }
    std::optional<UnitRetranslationRequest> prepared =
        UnitRetranslation::prepareDocumentUnit(m_file, m_selectedLanguage, *unit, note);
    if (!prepared) {
        refuse(u"The translation into %1 could not be read, so the unit was not retranslated."_s.arg(
            Constants::name(m_selectedLanguage)));
        return;
    }
    const UnitRetranslationRequest request = std::move(*prepared);

    setError(std::nullopt);
    m_retranslatingUnits.insert(unitId);
    Q_EMIT retranslatingUnitsChanged();
    m_retranslatedUnits.remove(unitId);
    Q_EMIT retranslatedUnitsChanged();

    whenFinished(this, UnitRetranslation::send(*m_parlvane, request),
                 [this, request](QFuture<ParlvaneClient::RetranslationResult> reply) {
                     std::exception_ptr error;
                     const std::optional<ParlvaneClient::RetranslationResult> result =
                         takeResult(reply, error);
                     m_retranslatingUnits.remove(request.key);
                     Q_EMIT retranslatingUnitsChanged();
                     if (!result) {
                         UnitRetranslation::printFailure(request.key, error);
                         setError(TranslationErrorType::classify(error));
                         return;
                     }
                     m_retranslatedUnits.insert(request.key);
                     Q_EMIT retranslatedUnitsChanged();
                     // No back-translation is asked for: the record keeps the earlier one.
                     UnitRetranslation::storeVerdict(request, *result, std::nullopt);
                     reloadUnits(true);
                 });
}
