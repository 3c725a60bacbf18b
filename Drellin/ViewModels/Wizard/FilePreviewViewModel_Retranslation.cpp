// Retranslating one unit of the preview, or its whole document.
//
// The whole-file job runs on a copy of the working file beside it; the working file is replaced
// only when the job succeeded, so a failed run leaves the earlier translations as they were.

#include "Drellin/ViewModels/Wizard/FilePreviewViewModel.h"

#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/UnitRetranslation.h"
#include "Drellin/ViewModels/WholeFileJob.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using FutureReply::takeResult;
using FutureReply::whenFinished;

FilePreviewViewModel::~FilePreviewViewModel()
{
    // A run still under way when the preview goes away leaves its working file as it was.
    if (m_wholeFileRun) {
        m_wholeFileRun->cancel();
        m_wholeFileRun->conclude(WholeFileJob::cancellationError());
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

    auto run = std::make_shared<WholeFileJob>(m_file, m_selectedLanguage, *workingFile);
    m_wholeFileRun = run;

    setError(std::nullopt);
    setIsRetranslatingAll(true);
    setRetranslationProgress(0);
    setSelectedUnitId(std::nullopt);
    setHoveredUnitId(std::nullopt);
    QTimer::singleShot(0, this, [this, run] { runRetranslateAll(run); });
}

void FilePreviewViewModel::runRetranslateAll(const std::shared_ptr<WholeFileJob> &run)
{
    const std::optional<QString> editedText =
        hasSourceBeenEdited() ? std::optional(m_editedSourceText) : std::nullopt;
    try {
        run->start(
            *m_parlvane, editedText, this,
            [this, run](double progress) {
                if (m_wholeFileRun == run)
                    setRetranslationProgress(progress);
            },
            [this, run, editedText](std::exception_ptr error) { finishRetranslateAll(run, error, editedText); });
    } catch (...) {
        finishRetranslateAll(run, std::current_exception(), editedText);
    }
}

void FilePreviewViewModel::finishRetranslateAll(const std::shared_ptr<WholeFileJob> &run, std::exception_ptr error,
                                                const std::optional<QString> &editedText)
{
    error = run->conclude(error);
    m_wholeFileRun.reset();
    setIsRetranslatingAll(false);
    setRetranslationProgress(0);
    if (error) {
        ConsoleLine::print(u"Error retranslating all: "_s + TranslationErrorType::printedForm(error));
        setError(TranslationErrorType::classify(error));
        return;
    }

    invalidateConnectionIfIdle();
    m_retranslatedUnits.clear();
    Q_EMIT retranslatedUnitsChanged();
    if (m_selectedLanguage != run->language())
        return;
    if (editedText)
        setSourceText(*editedText);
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
