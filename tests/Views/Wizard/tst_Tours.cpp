// The wizard's guided tours: when each starts (after the recovery card), what it points at, and
// how it lies over the translating screen. The file name is kept short: the service's socket
// lives in a folder named after the test, and socket paths are limited.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkCard.h"
#include "Drellin/Views/CoachMark/CoachMarkOverlay.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/LanguageSelectionView.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"
#include "Platform/NotificationCenter.h"
#include "Platform/UserDefaults.h"

#include "support/PainterWarnings.h"
#include "support/ParlvaneHarness.h"
#include "support/ScriptedSetupClient.h"
#include "support/StoredSessions.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/Review/ReviewScreenFixture.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;
using WizardTestSupport::click;
using WizardTestSupport::grab;

namespace {

constexpr int tourTimeoutMs = 180000;

void setCompleted(const QString &tourID, bool completed)
{
    UserDefaults::standard().setBool(CoachMarkTourViewModel::completionKey(tourID), completed);
}

struct Window
{
    explicit Window(QList<QUrl> picked = {})
    {
        window = std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                                              std::make_shared<FixedFilePicker>(std::move(picked)));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    TranslationWizard *wizard() const { return window->wizard(); }
    CoachMarkOverlay *overlay() const { return wizard()->tourOverlay(); }
    QString cardCounter() const
    {
        return overlay()->card()->findChild<QLabel *>(u"coachMarkCounter"_s)->text();
    }
    // The rectangle of a wizard element (or of a part of it) in the overlay, grown as the
    // spotlight is.
    std::optional<QRectF> spotlightAround(const QWidget *element, std::optional<QRect> part = {}) const
    {
        const QRect area = part.value_or(element->rect());
        const QRectF bounds(area.translated(element->mapTo(wizard(), QPoint(0, 0))));
        const qreal pad = CoachMarkOverlay::spotlightPadding;
        return bounds.adjusted(-pad, -pad, pad, pad);
    }
    std::optional<QRectF> spotlightAround(const QString &name) const
    {
        return spotlightAround(wizard()->findChild<QWidget *>(name));
    }
    // The shown element a screen marked for the tours with `id`, if any.
    QWidget *marked(const QString &id) const
    {
        for (QWidget *element : wizard()->findChildren<QWidget *>())
            if (element->property("coachMarkAnchor").toString() == id && element->isVisible())
                return element;
        return nullptr;
    }
    void next() const { click(overlay()->card()->findChild<QAbstractButton *>(u"coachMarkNext"_s)); }
    void addFile() const
    {
        wizard()->state()->appendFile(std::make_shared<File>(
            u"a.txt"_s, QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/notes.txt"_s))));
    }
    std::unique_ptr<MainWindow> window;
};

} // namespace

class TestTours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(false);
    }

    void init()
    {
        UserDefaults defaults = UserDefaults::standard();
        for (const QString &id : CoachMarkTourViewModel::builtInTourIDs())
            defaults.remove(CoachMarkTourViewModel::completionKey(id));
        // The last session saves of the windows of the test before land first.
        SessionRecorder::finishSaves();
        QDir(TranslationSessionManager::shared().sessionsDirectory()).removeRecursively();
        QDir().mkpath(TranslationSessionManager::shared().sessionsDirectory());
    }

    void firstAppearanceStartsTheUploadTourOnce()
    {
        {
            Window w;
            TranslationWizard *wizard = w.wizard();
            QVERIFY(wizard->uploadTour()->isActive());
            QCOMPARE(w.overlay()->tourViewModel(), wizard->uploadTour());
            QVERIFY(w.overlay()->isVisible());
            QCOMPARE(w.cardCounter(), u"Step 1 of 6"_s);
            QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"stepIndicators"_s));
            grab(w.window.get(), u"41-tour-upload"_s);

            // The intake screen's two source cards come next, then the footer's Settings button.
            w.next();
            QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"uploadFilesCard"_s));
            w.next();
            QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"appStoreConnectCard"_s));
            w.next();
            QCOMPARE(w.cardCounter(), u"Step 4 of 6"_s);
            QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"settingsButton"_s));
            grab(w.window.get(), u"42-tour-settings-button"_s);
            click(w.overlay()->card()->findChild<QAbstractButton *>(u"Skip Tour"_s));
            QVERIFY(wizard->uploadTour()->hasCompleted());
            QTRY_VERIFY(!w.overlay()->isVisible());
        }
        // Finished once, it does not start by itself again.
        Window again;
        QVERIFY(!again.wizard()->uploadTour()->isActive());
        QVERIFY(!again.overlay()->isVisible());
    }

    void theFirstTourWaitsUntilTheCardOfTheStartIsAnswered_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("answer");
        QTest::newRow("recovery card") << false << u"Discard and Start Fresh"_s;
        QTest::newRow("damaged-session card") << true << u"Keep for Now"_s;
    }

    // A start that finds a session (a data folder copied to a new machine, say) shows its card
    // alone: the first tour comes once the card is answered.
    void theFirstTourWaitsUntilTheCardOfTheStartIsAnswered()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, answer);
        const TranslationSession session({{u"F"_s, u"f.txt"_s, QUrl::fromLocalFile(u"/tmp/f.txt"_s)}},
                                         {Language::de});
        QVERIFY(StoredSessions::write(TranslationSessionManager::shared(), session));
        if (damaged)
            QVERIFY(QFile::resize(StoredSessions::path(TranslationSessionManager::shared(), session.id), 20));
        Window w;
        TranslationWizard *wizard = w.wizard();
        QVERIFY(wizard->recoveryLayer() && wizard->recoveryLayer()->isVisible());
        QVERIFY(!wizard->uploadTour()->isActive());
        QVERIFY(!w.overlay()->isVisible());
        auto *button = wizard->recoveryLayer()->findChild<QAbstractButton *>(answer);
        QVERIFY(button);
        click(button);
        QTRY_VERIFY(!wizard->recoveryLayer());
        QVERIFY(wizard->uploadTour()->isActive());
        QTRY_VERIFY(w.overlay()->isVisible());
        QCOMPARE(w.cardCounter(), u"Step 1 of 6"_s);
    }

    void eachStepStartsItsTourAfterAMoment()
    {
        setCompleted(u"upload"_s, true);
        Window w;
        TranslationWizard *wizard = w.wizard();
        QVERIFY(!w.overlay()->isVisible());
        w.addFile();
        wizard->goForward();
        QCOMPARE(wizard->activeTour(), wizard->languagesTour());
        QVERIFY(!wizard->languagesTour()->isActive());
        QTRY_VERIFY(wizard->languagesTour()->isActive());
        QTRY_VERIFY(w.overlay()->isVisible());
        QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"quickSelectButtons"_s));
        grab(w.window.get(), u"44-tour-languages"_s);
        w.next();
        QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"viewModeToggle"_s));
        click(w.overlay()->card()->findChild<QAbstractButton *>(u"Skip Tour"_s));
        QVERIFY(wizard->languagesTour()->hasCompleted());

        // Leaving a step at once still starts the tour of the step that was entered; it shows
        // when that step is shown again.
        wizard->wizardViewModel()->setCurrentStep(WizardStep::exportStep);
        wizard->wizardViewModel()->setCurrentStep(WizardStep::languages);
        QCOMPARE(w.overlay()->tourViewModel(), wizard->languagesTour());
        QTRY_VERIFY(wizard->exportTour()->isActive());
        QTRY_VERIFY(!w.overlay()->isVisible());
        wizard->wizardViewModel()->setCurrentStep(WizardStep::exportStep);
        QCOMPARE(w.overlay()->tourViewModel(), wizard->exportTour());
        QTRY_VERIFY(w.overlay()->isVisible());
        QCOMPARE(w.cardCounter(), u"Step 1 of 2"_s);
    }

    void reviewAndExportToursPointAtTheirScreens()
    {
        setCompleted(u"upload"_s, true);
        PainterWarnings warnings;
        Window w;
        TranslationWizard *wizard = w.wizard();
        // The catalogue comes first: the review opens it, so its units have rows in the sidebar.
        const std::unique_ptr<ReviewScreenFixture::Run> run = ReviewScreenFixture::open();
        wizard->state()->setFiles({run->strings, run->notes, run->guide});
        wizard->state()->setSelectedLanguages(run->state->selectedLanguages());
        wizard->wizardViewModel()->setCurrentStep(WizardStep::review);
        auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
        QVERIFY(review);
        QTRY_VERIFY(wizard->reviewTour()->isActive());
        QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(review->sidebar()));

        // The first unit row is drawn by the list; the spotlight finds it all the same.
        w.next();
        ReviewSidebar *sidebar = review->sidebar();
        const auto firstUnit = [sidebar] {
            for (const SidebarItem &item : sidebar->listModel()->items())
                if (item.unit())
                    return item.id();
            return QString();
        };
        QTRY_VERIFY(!firstUnit().isEmpty());
        QTRY_COMPARE(w.overlay()->spotlightRect(),
                     w.spotlightAround(sidebar->list()->viewport(), sidebar->rowRect(firstUnit())));
        grab(w.window.get(), u"47-tour-review-first-unit"_s);

        // The preview's toggles have a spotlight while the preview shows them.
        for (const QString &id : {u"reviewLanguagePicker"_s, u"reviewQualityHighlights"_s}) {
            w.next();
            QTRY_COMPARE(w.overlay()->spotlightRect(),
                         w.marked(id) ? w.spotlightAround(w.marked(id)) : std::optional<QRectF>());
        }
        w.next();
        QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(review->exportButton()));
        QCOMPARE(w.cardCounter(), u"Step 5 of 5"_s);
        w.next();
        QVERIFY(wizard->reviewTour()->hasCompleted());

        // On to export: its tour points at the cards, then at "Start New Translation".
        QTRY_VERIFY(!w.overlay()->isVisible());
        click(review->exportButton());
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::exportStep);
        auto *exportStep = qobject_cast<ExportSummaryView *>(wizard->currentPage());
        QVERIFY(exportStep);
        QTRY_VERIFY(wizard->exportTour()->isActive());
        QTRY_VERIFY(!exportStep->exportItems().isEmpty());
        QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"exportCards"_s));
        // The cards fill the window; the card lies over them, where its buttons can be reached.
        QTRY_VERIFY(w.overlay()->rect().contains(w.overlay()->card()->geometry()));
        grab(w.window.get(), u"48-tour-export"_s);
        w.next();
        QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"startNewTranslation"_s));

        // The last "Next" ends the tour, and the card fades out over the export step.
        w.next();
        QVERIFY(wizard->exportTour()->hasCompleted());
        QTRY_VERIFY(!w.overlay()->isVisible());
        // Every frame on the way was drawn whole: the fading layers held the card's pressed buttons.
        QCOMPARE(warnings.lines(), QStringList());
    }

    void restartedToursShowOverTheTranslatingScreen()
    {
        WizardTestSupport::skipTours();
        ParlvaneHarness harness;
        // Answers held back keep the run going while the tour is looked at, however slow the machine.
        QVERIFY(WizardTestSupport::prepareRun(harness));
        QVERIFY(harness.control({{u"hold"_s, true}}));
        Window w;
        TranslationWizard *wizard = w.wizard();
        w.addFile();
        wizard->goForward();
        auto *languages = qobject_cast<LanguageSelectionView *>(wizard->currentPage());
        click(languages->itemFor(Language::de));
        QTRY_VERIFY(wizard->state()->files().first()->xliffPaths().contains(Language::de));
        wizard->goForward();
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::translating);
        QCOMPARE(wizard->activeTour(), wizard->uploadTour());
        QTRY_VERIFY(wizard->translationRun()->isTranslating());

        // The settings page's "Restart Tour" resets every tour and asks for the tour of the step.
        NotificationCenter::defaultCenter().post(CoachMarkTourViewModel::startCoachMarkTour);
        QTRY_VERIFY(wizard->uploadTour()->isActive());
        for (const QString &id : CoachMarkTourViewModel::builtInTourIDs())
            QCOMPARE(UserDefaults::standard().boolean(CoachMarkTourViewModel::completionKey(id)),
                     std::optional<bool>(false));
        QVERIFY(wizard->translationRun()->isTranslating());
        QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"stepIndicators"_s));
        // The card is built long before it first shows; its text still gets its full height.
        auto *description = w.overlay()->card()->findChild<QLabel *>(u"coachMarkDescription"_s);
        QCOMPARE(description->height(), description->heightForWidth(description->width()));
        grab(w.window.get(), u"46-tour-over-translating"_s);
        // Cards for elements of other steps show without a spotlight; the header's have one.
        for (bool expected : {false, false, false, true}) {
            wizard->uploadTour()->next();
            QTRY_COMPARE(w.overlay()->spotlightRect().has_value(), expected);
        }
        QTRY_COMPARE(w.overlay()->spotlightRect(), w.spotlightAround(u"feedbackButton"_s));
        wizard->uploadTour()->next();
        QTRY_VERIFY(!w.overlay()->spotlightRect());
        QVERIFY(wizard->translationRun()->isTranslating());
        QVERIFY(harness.control({{u"hold"_s, false}}));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review, tourTimeoutMs);
    }
};

QTEST_MAIN(TestTours)
#include "tst_Tours.moc"
