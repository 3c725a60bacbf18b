#pragma once

// Runs that end without the user finishing them (the window quits, goes, or its process is
// killed) and their next start: the window, the run through the real service, and what the
// session store recorded.
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/Views/Components/DimmingLayer.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ParlvaneHarness.h"
#include "support/ScriptedSetupClient.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace ResumeFixture {

inline constexpr int runTimeoutMs = 180000;

inline TranslationSessionManager &sessions()
{
    return TranslationSessionManager::shared();
}

// The application's window as a start makes it, with a file dialog that answers `picked`.
struct Start
{
    explicit Start(const QList<QUrl> &picked = {})
        : window(std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                                              std::make_shared<FixedFilePicker>(picked)))
    {
        window->show();
    }
    // The window goes as at the application's end, which then finishes the session saves. A
    // save that never ends is named here rather than left to the watchdog, which names no wait.
    ~Start()
    {
        window.reset();
        if (!TranslationSessionManager::savingThread()->waitForDone(60000))
            qFatal("The session's saves did not end within a minute of the window's end");
        SessionRecorder::finishSaves();
    }
    Start(const Start &) = delete;
    Start &operator=(const Start &) = delete;
    bool shown() const { return QTest::qWaitForWindowExposed(window.get()); }
    TranslationWizard *wizard() const { return window->wizard(); }
    std::unique_ptr<MainWindow> window;
};

// notes.txt and guide.md, as the file dialog hands them over.
inline QList<QUrl> twoDocuments()
{
    return {QUrl::fromLocalFile(TestEnvironment::fixture(QStringLiteral("intake/notes.txt"))),
            QUrl::fromLocalFile(TestEnvironment::fixture(QStringLiteral("intake/guide.md")))};
}

// A sentence of each of those documents.
inline QString sentenceOf(const FilePtr &file)
{
    return file->name() == QLatin1String("guide.md") ? QStringLiteral("Install the app.")
                                                     : QStringLiteral("Hello world.");
}

// The listing of a calm notes app typed into the intake: description, keywords and promotional
// text, three App Store fields.
inline void typeListing(TranslationWizard *wizard)
{
    FileSelectionViewModel *intake = wizard->fileUploadViewModel();
    intake->startAppStoreConnectImport();
    intake->setAppStoreDescription(QStringLiteral("A calm notes app."));
    intake->setAppStoreKeywords(QStringLiteral("notes"));
    intake->setAppStorePromotionalText(QStringLiteral("Now faster."));
    intake->confirmAppStoreConnectInput();
}

// `reached`; when false, the test fails saying which `state` its wait never reached: the steps
// below say only whether they got there.
inline bool reachedOrSaid(bool reached, const char *state)
{
    return reached || QTest::qVerify(false, "reached", state, __FILE__, __LINE__);
}

// Chooses the languages on the languages step the wizard shows, as a user does, and waits for
// their working files.
inline bool pickLanguages(TranslationWizard *wizard, const QList<Constants::Language> &languages)
{
    auto *page = qobject_cast<LanguageSelectionView *>(wizard->currentPage());
    if (!reachedOrSaid(page, "the wizard showed no languages step"))
        return false;
    for (Constants::Language language : languages)
        WizardTestSupport::click(page->itemFor(language));
    return reachedOrSaid(QTest::qWaitFor([wizard] { return !wizard->state()->isPreparingAny(); }),
                         "the working files of the languages chosen were not all built");
}

// Waits until the wizard shows its review, as a run through the service gets there; false when it
// does not within the run's time.
inline bool reachesReview(TranslationWizard *wizard)
{
    return reachedOrSaid(
        QTest::qWaitFor(
            [wizard] { return wizard->wizardViewModel()->currentStep() == Constants::WizardStep::review; },
            runTimeoutMs),
        "the run reached no review");
}

// Starts the run of the languages chosen and waits until it lands in its review.
inline bool runChosenToReview(TranslationWizard *wizard)
{
    wizard->goForward();
    return reachesReview(wizard);
}

// Takes the documents in and chooses the languages, as a user does, and waits for their working
// files; the run starts with goForward().
inline bool chooseDocumentsAndLanguages(TranslationWizard *wizard,
                                        const QList<Constants::Language> &languages)
{
    WizardTestSupport::click(
        wizard->currentPage()->findChild<QAbstractButton *>(QStringLiteral("uploadFilesCard")));
    if (!reachedOrSaid(QTest::qWaitFor([wizard] { return wizard->state()->files().size() == 2; }),
                       "the intake did not take both documents in"))
        return false;
    wizard->goForward();
    return pickLanguages(wizard, languages);
}

// Takes the documents in, chooses the languages and runs, until the run lands in its review.
inline bool runToReview(TranslationWizard *wizard, const QList<Constants::Language> &languages)
{
    return chooseDocumentsAndLanguages(wizard, languages) && runChosenToReview(wizard);
}

// Types the listing into a fresh start and runs it into the languages, until its review.
inline bool runListingToReview(TranslationWizard *wizard, const QList<Constants::Language> &languages)
{
    typeListing(wizard);
    wizard->goForward();
    return pickLanguages(wizard, languages) && runChosenToReview(wizard);
}

// A run against the real service whose requests show what was sent: nothing comes from the
// translation memory, which earlier runs of the same process filled.
inline bool prepareRunWithoutMemory(ParlvaneHarness &harness)
{
    if (!WizardTestSupport::prepareRun(harness))
        return false;
    Settings::updateShared([](Settings &settings) { settings.translationMemoryEnabled = false; });
    return true;
}

// The stand-in never answers the translation of `source` (as an item's source, not as the
// context of another): its job waits there, its other units finished.
inline bool leaveUnanswered(ParlvaneHarness &harness, const QString &source)
{
    return harness.control(QJsonObject{
        {QStringLiteral("failures"),
         QJsonArray{QJsonObject{{QStringLiteral("hang"), true},
                                {QStringLiteral("marker"), QString(QStringLiteral("\\\"source\\\": \\\"") + source)},
                                {QStringLiteral("task"), QStringLiteral("translations")}}}}});
}

inline std::optional<TranslationSession> storedSession(const QUuid &id)
{
    for (TranslationSession session : sessions().loadAllSessions()) {
        if (session.id == id) {
            sessions().loadUnits(session);
            return session;
        }
    }
    return std::nullopt;
}

// The file of the session's records that ends in `suffix` (".units", ".changes").
inline QString recordPath(const QUuid &id, const QString &suffix)
{
    return QDir(sessions().sessionsDirectory()).filePath(TranslationSessionManager::idText(id) + suffix);
}

// What a crash in the last append, an interrupted copy or a hand at the data folder leaves of the
// session's records: "last line cut", "larger cut", "last line removed", "units file missing".
inline void damageRecords(const QString &how, const QUuid &id)
{
    const QString changes = recordPath(id, QStringLiteral(".changes"));
    const QByteArray bytes = FileAccess::readAll(changes);
    if (how == QLatin1String("units file missing")) {
        QVERIFY(QFile::remove(recordPath(id, QStringLiteral(".units"))));
        return;
    }
    qsizetype kept = bytes.size() - 60;
    if (how == QLatin1String("larger cut"))
        kept = bytes.size() / 2;
    else if (how == QLatin1String("last line removed"))
        kept = bytes.lastIndexOf('\n', bytes.size() - 2) + 1;
    QVERIFY(kept > bytes.indexOf('\n'));
    FileAccess::writeAtomically(changes, bytes.first(kept));
}

// True when the session records a unit that `holds`.
inline bool recordsAUnit(const QUuid &id, const std::function<bool(const TranslationUnit &)> &holds)
{
    const std::optional<TranslationSession> session = storedSession(id);
    return session && std::any_of(session->units.cbegin(), session->units.cend(), holds);
}

// True when the session records units of the document and every one of them is in `state`.
inline bool allUnitsAre(const QUuid &id, const QString &fileId, UnitTranslationState state)
{
    const std::optional<TranslationSession> session = storedSession(id);
    if (!session)
        return false;
    bool any = false;
    for (const TranslationUnit &unit : session->units) {
        if (unit.fileId != fileId)
            continue;
        if (unit.state != state)
            return false;
        any = true;
    }
    return any;
}

// The review's model once it has loaded its units; none when the review does not show.
inline UnifiedReviewViewModel *loadedReview(TranslationWizard *wizard)
{
    auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
    if (!review)
        return nullptr;
    UnifiedReviewViewModel *model = &review->viewModel();
    if (!QTest::qWaitFor([model] { return !model->isLoadingUnits() && !model->allUnits().isEmpty(); }, 30000))
        return nullptr;
    return model;
}

// The review's row of the unit whose source is `source` (of the document named `document`, when
// given); none when the review shows none.
inline std::optional<XLIFFUnitContext> rowWithSource(const UnifiedReviewViewModel &review,
                                                     const QString &source, const QString &document = {})
{
    for (const XLIFFUnitContext &row : review.allUnits()) {
        if (row.originalText.trimmed() == source && (document.isEmpty() || row.file()->name() == document))
            return row;
    }
    return std::nullopt;
}

// The unit of a review row in `language`, as the review's editors name it.
inline UnifiedReviewViewModel::EditorUnit editorUnitOf(const XLIFFUnitContext &row,
                                                       Constants::Language language)
{
    return {row.xliffUnitId(), row.file(), language, row.file()->xliffPaths().value(language)};
}

// The requests the OpenAI stand-in answered whose body holds `text`.
inline qsizetype requestsNaming(ParlvaneHarness &harness, const QString &text)
{
    const QJsonArray requests = harness.recordedRequests();
    return std::count_if(requests.begin(), requests.end(), [&text](const QJsonValue &request) {
        const QJsonObject body = request.toObject().value(QStringLiteral("body")).toObject();
        return QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact)).contains(text);
    });
}

// The items of the stand-in's requests of one task, from `first` on: their field `key`.
inline QStringList askedItems(ParlvaneHarness &harness, const QString &task, const QString &key, qsizetype first)
{
    QStringList items;
    const QJsonArray requests = harness.recordedRequests();
    for (qsizetype i = first; i < requests.size(); ++i) {
        const QJsonObject request = requests.at(i).toObject();
        if (request.value(QStringLiteral("task")).toString() != task)
            continue;
        const QJsonArray messages = request.value(QStringLiteral("body"))[QStringLiteral("messages")].toArray();
        const QJsonObject payload =
            QJsonDocument::fromJson(messages.last()[QStringLiteral("content")].toString().toUtf8()).object();
        for (const QJsonValue &item : payload.value(QStringLiteral("items")).toArray())
            items.append(item[key].toString().trimmed());
    }
    return items;
}

// The export step the wizard shows next, once its rows are loaded; none when they do not load.
inline ExportSummaryView *nextExportStep(TranslationWizard *wizard, qsizetype rows)
{
    wizard->goForward();
    auto *step = qobject_cast<ExportSummaryView *>(wizard->currentPage());
    if (!step || !QTest::qWaitFor([step, rows] { return step->exportItems().size() == rows; }, 30000))
        return nullptr;
    return step;
}

inline QString recoveryFact(TranslationWizard *wizard, const QString &name)
{
    auto *label = wizard->recoveryLayer() ? wizard->recoveryLayer()->findChild<QLabel *>(name) : nullptr;
    return label ? label->text() : QString();
}

// Presses Continue on the card and waits until the session's units have been read and the card
// has gone.
inline void continueOffered(TranslationWizard *wizard)
{
    WizardTestSupport::click(
        wizard->recoveryLayer()->findChild<QAbstractButton *>(QStringLiteral("Continue Translation")));
    // A real-time deadline: a QTRY loop that fails waits twice its timeout more, and under load
    // each of its turns takes far longer than its step.
    QVERIFY2(QTest::qWaitFor([wizard] { return !wizard->recoveryLayer(); }, 30000),
             "Continue never ended: the card stayed");
}

// Continues the run the start offers: true when Continue took it into its review at once, without
// a run.
inline bool continuedIntoReview(TranslationWizard *wizard)
{
    if (!wizard->recoverySession())
        return false;
    continueOffered(wizard);
    return wizard->wizardViewModel()->currentStep() == Constants::WizardStep::review;
}

// The review Continue took the offered run into at once, once it has loaded its units; none
// otherwise.
inline UnifiedReviewViewModel *continuedReview(TranslationWizard *wizard)
{
    return continuedIntoReview(wizard) ? loadedReview(wizard) : nullptr;
}

// The review of a run into `languages` of the documents the start's file dialog hands over, once
// it has loaded its units; none when the run does not get there.
inline UnifiedReviewViewModel *reviewAfterRun(Start &start, const QList<Constants::Language> &languages)
{
    return start.shown() && runToReview(start.wizard(), languages) ? loadedReview(start.wizard()) : nullptr;
}

// What the run's error says; empty when it has none.
inline QString runError(TranslationWizard *wizard)
{
    const std::optional<TranslationErrorType> error = wizard->state()->translationError();
    return error ? error->message() : QString();
}

// The files of the session left in its folder, but for the lock of the window that offered it.
inline QStringList sessionFilesLeft(const QUuid &id)
{
    const QString idText = TranslationSessionManager::idText(id);
    QStringList left =
        QDir(sessions().sessionsDirectory())
            .entryList({idText + QStringLiteral(".*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    left.removeAll(idText + QStringLiteral(".lock"));
    return left;
}

inline QString textOf(const QUrl &url)
{
    QFile file(url.toLocalFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// What the review shows of one unit, beside its place.
struct Shown
{
    QString translation;
    qint64 score;
    QString feedback;
    QString reasoning;
    QString backTranslation;
    QString failure;

    bool operator==(const Shown &) const = default;
};

using ShownUnits = QMap<QString, Shown>;

inline ShownUnits shownUnits(const UnifiedReviewViewModel &review)
{
    ShownUnits shown;
    for (const XLIFFUnitContext &row : review.allUnits()) {
        shown.insert(
            row.file()->name() + u'/' + Constants::rawValue(row.targetLanguage()) + u'/' + row.xliffUnitId(),
            {row.translatedText, row.score, row.feedback, row.reasoning, row.backTranslation, row.failure});
    }
    return shown;
}

} // namespace ResumeFixture
