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

#include <QPointer>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;
using FutureReply::takeResult;
using FutureReply::whenFinished;

// The run is cancelled first and then concluded with a cancellation error. The callback is empty
// because settleRetranslateAll() would set fields and emit signals on an object being destroyed.
// The connection is closed unconditionally here, even with unit requests in flight, unlike in
// invalidateConnectionIfIdle().
FilePreviewViewModel::~FilePreviewViewModel()
{
    // A run still under way when the preview goes away leaves its working file as it was.
    if (m_wholeFileRun) {
        m_wholeFileRun->cancel();
        m_wholeFileRun->conclude(WholeFileJob::cancellationError(), this, [](std::exception_ptr) {});
    }
    m_parlvane->invalidateConnection();
}

void FilePreviewViewModel::refuse(const QString &message)
{
    ConsoleLine::print(message);
    // Replaces whatever error was held before, so only the latest refusal or failure can be seen.
    setError(TranslationErrorType::unknown(message));
}

void FilePreviewViewModel::invalidateConnectionIfIdle()
{
    // endUnitRequest() removes a unit but leaves its language's inner hash in place, possibly
    // empty. Testing whether m_unitRequests itself is empty would therefore report requests that
    // have long ended.
    const bool unitsInFlight = std::any_of(m_unitRequests.cbegin(), m_unitRequests.cend(),
                                           [](const auto &requests) { return !requests.isEmpty(); });
    if (!unitsInFlight && !m_wholeFileRun)
        m_parlvane->invalidateConnection();
}

const QSet<QString> &FilePreviewViewModel::retranslatingUnits() const
{
    // A shared empty set lets this const getter return a reference for a language without marks,
    // without inserting an entry. The returned reference follows later changes of the marks, so a
    // caller that needs a snapshot must copy it.
    static const QSet<QString> none;
    const auto marks = m_retranslatingUnits.constFind(m_selectedLanguage);
    return marks == m_retranslatingUnits.cend() ? none : *marks;
}

const QSet<QString> &FilePreviewViewModel::retranslatedUnits() const
{
    static const QSet<QString> none;
    const auto marks = m_retranslatedUnits.constFind(m_selectedLanguage);
    return marks == m_retranslatedUnits.cend() ? none : *marks;
}

bool FilePreviewViewModel::waitsForKeyring(const QString &unitId) const
{
    // value() yields a default UnitRequest for an unknown language or unit, whose flag is false,
    // so the answer for a unit with no request is "not waiting".
    return m_unitRequests.value(m_selectedLanguage).value(unitId).waitsForKeyring;
}

void FilePreviewViewModel::setUnitMark(QHash<Constants::Language, QSet<QString>> &marks,
                                       Constants::Language language, const QString &unitId, bool marked)
{
    // Marking creates the language's set on demand; unmarking looks it up with find(), so clearing
    // a mark that was never set adds no entry.
    if (marked)
        marks[language].insert(unitId);
    else if (const auto found = marks.find(language); found != marks.end())
        found->remove(unitId);
    // The getters read the selected language's marks only, so a change in another language is
    // stored without a signal.
    if (language != m_selectedLanguage)
        return;
    // The address tells which signal to emit, so callers must pass the member itself, never a copy
    // of it.
    if (&marks == &m_retranslatingUnits)
        Q_EMIT retranslatingUnitsChanged();
    else
        Q_EMIT retranslatedUnitsChanged();
}

void FilePreviewViewModel::cancelUnitRetranslations(Constants::Language language)
{
    // The requests are taken out before any signal goes out, so a slot that asks waitsForKeyring()
    // no longer finds them, and the loop walks a local copy that no slot can change.
    const QHash<QString, UnitRequest> requests = m_unitRequests.take(language);
    for (auto request = requests.cbegin(); request != requests.cend(); ++request) {
        // Set before the reply is cancelled: the key, reply and write callbacks of
        // handleRetranslateUnit() all test this flag and then leave the marks and the error alone.
        request->task->cancel();
        // The client does not write the answer of a cancelled reply.
        QFuture<ParlvaneClient::RetranslationResult> reply = request->reply;
        // cancel() is not const, hence the copy above; copies of a QFuture share one state, so
        // this cancels the request itself.
        reply.cancel();
        setUnitMark(m_retranslatingUnits, language, request.key(), false);
    }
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

    // The run replaces every translation of the working file (and may number its units afresh):
    // an answer for one of its units would only cross it.
    cancelUnitRetranslations(m_selectedLanguage);
    auto run = std::make_shared<WholeFileJob>(m_file, m_selectedLanguage, *workingFile);
    m_wholeFileRun = run;

    setError(std::nullopt);
    // Set before the job starts, so a second call arriving before the timer fires is already
    // ignored.
    setIsRetranslatingAll(true);
    setRetranslationProgress(0);
    setSelectedUnitId(std::nullopt);
    setHoveredUnitId(std::nullopt);
    // The start is deferred to the event loop, so this call returns with the running state already
    // announced. With `this` as context, the timer does nothing once the model is gone.
    QTimer::singleShot(0, this, [this, run] { runRetranslateAll(run); });
}

void FilePreviewViewModel::runRetranslateAll(const std::shared_ptr<WholeFileJob> &run)
{
    // Taken once for the whole run: what the user types later neither reaches the job nor changes
    // what settleRetranslateAll() stores as the source text.
    const std::optional<QString> editedText =
        hasSourceBeenEdited() ? std::optional(m_editedSourceText) : std::nullopt;
    try {
        run->start(
            *m_parlvane, editedText, this,
            [this, run](double progress) {
                // Progress from a run that is no longer the current one is dropped, as it would
                // overwrite values already reset or belonging to a newer run.
                if (m_wholeFileRun == run)
                    setRetranslationProgress(progress);
            },
            [this, run, editedText](std::exception_ptr error) { finishRetranslateAll(run, error, editedText); },
            [this, run](bool waiting) {
                if (m_wholeFileRun == run)
                    setRetranslationWaitsForKeyring(waiting);
            });
    } catch (...) {
        // A start that throws ends the same way as a run that fails later, so the running flag and
        // the progress are reset in one place.
        finishRetranslateAll(run, std::current_exception(), editedText);
    }
}

void FilePreviewViewModel::finishRetranslateAll(const std::shared_ptr<WholeFileJob> &run, std::exception_ptr error,
                                                const std::optional<QString> &editedText)
{
    // The outcome handed back by conclude() decides between success and failure, not the error
    // passed in.
    run->conclude(error, this, [this, run, editedText](std::exception_ptr outcome) {
        settleRetranslateAll(run, outcome, editedText);
    });
}

void FilePreviewViewModel::settleRetranslateAll(const std::shared_ptr<WholeFileJob> &run,
                                                const std::exception_ptr &error,
                                                const std::optional<QString> &editedText)
{
    // Must precede invalidateConnectionIfIdle(), which would otherwise count this finished run as
    // still in flight. The job stays alive through the callback's own copy of `run`.
    m_wholeFileRun.reset();
    setIsRetranslatingAll(false);
    setRetranslationProgress(0);
    setRetranslationWaitsForKeyring(false);
    if (error) {
        ConsoleLine::print(u"Error retranslating all: "_s + TranslationErrorType::printedForm(error));
        setError(TranslationErrorType::classify(error));
        return;
    }

    m_state->noteWorkingFilesChanged();
    invalidateConnectionIfIdle();
    // Uses the run's language, since the user may have selected another one meanwhile.
    m_retranslatedUnits.remove(run->language());
    Q_EMIT retranslatedUnitsChanged();
    if (m_selectedLanguage != run->language())
        return;
    // The translated text becomes the new baseline. With source "A" and edited "B", both are now
    // "B" and hasSourceBeenEdited() is false; had the user typed "C" during the run, it would stay
    // true.
    if (editedText)
        setSourceText(*editedText);
    reloadUnits(true);
}

// MARK: - One unit

void FilePreviewViewModel::handleRetranslateUnit(const QString &unitId, const std::optional<QString> &note)
{
    // Also keeps a second request from overwriting the first one's entry under the same unit id.
    if (retranslatingUnits().contains(unitId))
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
        UnitRetranslation::prepareDocumentUnit(m_file, m_selectedLanguage, *unit, m_sourceLanguage, note);
    if (!prepared) {
        refuse(u"The translation into %1 could not be read, so the unit was not retranslated."_s.arg(
            Constants::name(m_selectedLanguage)));
        return;
    }
    const UnitRetranslationRequest request = std::move(*prepared);
    // Fixed for the life of the request, as the callbacks may run after another language was
    // selected.
    const Constants::Language language = request.targetLanguage;

    setError(std::nullopt);

    const TaskHandlePtr task = std::make_shared<TaskHandle>();
    // A locked keyring holds the request until its user unlocks it: the unit says so meanwhile.
    const QPointer<FilePreviewViewModel> model(this);
    const auto keyGiven = [model, language, unitId, task] {
        if (!model || task->isCancelled())
            return;
        QHash<QString, UnitRequest> &requests = model->m_unitRequests[language];
        // Comparing the task ensures that a late call for an earlier request cannot clear the
        // waiting flag of a newer one for the same unit.
        if (const auto found = requests.find(unitId); found != requests.end() && found->task == task) {
            found->waitsForKeyring = false;
            if (language == model->m_selectedLanguage)
                Q_EMIT model->retranslatingUnitsChanged();
        }
    };
    const UnitRequest sent{task, UnitRetranslation::send(*m_parlvane, request, keyGiven), true};
    // Stored before the marks are set, because their signal may lead a view to ask
    // waitsForKeyring() at once.
    m_unitRequests[language].insert(unitId, sent);
    setUnitMark(m_retranslatingUnits, language, unitId, true);
    setUnitMark(m_retranslatedUnits, language, unitId, false);
    whenFinished(this, sent.reply,
                 [this, request, language, task](QFuture<ParlvaneClient::RetranslationResult> reply) {
                     // A request a whole-file run dropped has been accounted for already.
                     if (task->isCancelled())
                         return;
                     std::exception_ptr error;
                     const std::optional<ParlvaneClient::RetranslationResult> answer = takeResult(reply, error);
                     if (!answer) {
                         endUnitRequest(request, language, {std::nullopt, error, nullptr});
                         return;
                     }
                     // Written in its turn among the working file's writes.
                     UnitRetranslation::write(
                         this, request, *answer,
                         [this, request, language, task](const UnitRetranslation::Written &written) {
                             // Tested again because a whole-file run may have dropped the request
                             // while its write was waiting.
                             if (!task->isCancelled())
                                 endUnitRequest(request, language, written);
                         });
                 });
}

void FilePreviewViewModel::endUnitRequest(const UnitRetranslationRequest &request,
                                          Constants::Language language,
                                          const UnitRetranslation::Written &written)
{
    // The entry was stored under the unit id, so request.key has to equal that id for the request
    // to end.
    m_unitRequests[language].remove(request.key);
    setUnitMark(m_retranslatingUnits, language, request.key, false);
    // A result without a verdict falls through both branches: the unit just stops being marked as
    // in progress, with no error and no reload.
    if (!written.result) {
        UnitRetranslation::printFailure(request.key, written.error);
        setError(TranslationErrorType::classify(written.error));
    } else if (written.verdict) {
        // The file took the answer (one for a source the unit no longer holds is not written, and
        // brings no verdict). No back-translation is asked for: the record keeps the earlier one.
        // The session's record saved next has it.
        setUnitMark(m_retranslatedUnits, language, request.key, true);
        written.verdict->land();
        m_state->noteWorkingFilesChanged();
        // Passing true keeps the source texts, so an edit the user has begun survives the reload.
        reloadUnits(true);
    }
}
