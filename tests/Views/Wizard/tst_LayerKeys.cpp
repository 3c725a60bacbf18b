// A card or a tour that covers the wizard holds the keyboard while it shows: the focus starts
// on its main button, Tab and Shift-Tab go round its own buttons, nothing below (the intake's
// buttons, the wizard's Control-Return) can be reached, Return presses the main button and
// Escape does what the layer's way out does.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkCard.h"
#include "Drellin/Views/CoachMark/CoachMarkOverlay.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/SessionRecoverySheet.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"
#include "Platform/UserDefaults.h"

#include "support/ScriptedSetupClient.h"
#include "support/StoredSessions.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

enum class CoveringLayer : quint8 { none, recoveryCard, tour };

// What each key ends in.
enum class Outcome : quint8 { continued, nextStep, skipped };

QUrl notesFile()
{
    return QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/notes.txt"_s));
}

// A session left unfinished for the next start to offer; one whose file is cut short when damaged.
bool storeSession(bool damaged)
{
    const TranslationSession session({{u"F"_s, u"f.txt"_s, notesFile()}}, {Language::de});
    const TranslationSessionManager &store = TranslationSessionManager::shared();
    return StoredSessions::write(store, session) &&
           (!damaged || QFile::resize(StoredSessions::path(store, session.id), 20));
}

} // namespace

Q_DECLARE_METATYPE(CoveringLayer)
Q_DECLARE_METATYPE(Outcome)

class TestLayerKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(true);
    }

    void init()
    {
        // The last session saves of the windows of the test before land first.
        SessionRecorder::finishSaves();
        const TranslationSessionManager &store = TranslationSessionManager::shared();
        QDir(store.sessionsDirectory()).removeRecursively();
        QDir().mkpath(store.sessionsDirectory());
    }

    void aCoveringLayerHoldsTheKeyboard_data()
    {
        QTest::addColumn<CoveringLayer>("layer");
        QTest::addColumn<int>("key");
        QTest::addColumn<Outcome>("outcome");
        QTest::newRow("recovery card, Return")
            << CoveringLayer::recoveryCard << int(Qt::Key_Return) << Outcome::continued;
        // The card has no close: Escape gives the answer that loses nothing.
        QTest::newRow("recovery card, Escape")
            << CoveringLayer::recoveryCard << int(Qt::Key_Escape) << Outcome::continued;
        QTest::newRow("tour, Return") << CoveringLayer::tour << int(Qt::Key_Return) << Outcome::nextStep;
        QTest::newRow("tour, Enter") << CoveringLayer::tour << int(Qt::Key_Enter) << Outcome::nextStep;
        QTest::newRow("tour, Escape") << CoveringLayer::tour << int(Qt::Key_Escape) << Outcome::skipped;
    }
    void aCoveringLayerHoldsTheKeyboard()
    {
        QFETCH(CoveringLayer, layer);
        QFETCH(int, key);
        QFETCH(Outcome, outcome);
        UserDefaults defaults = UserDefaults::standard();
        for (const QString &id : CoachMarkTourViewModel::builtInTourIDs())
            defaults.setBool(CoachMarkTourViewModel::completionKey(id), layer != CoveringLayer::tour);
        if (layer == CoveringLayer::recoveryCard)
            QVERIFY(StoredSessions::write(
                TranslationSessionManager::shared(),
                TranslationSession({{u"F"_s, u"f.txt"_s, notesFile()}}, {Language::de})));

        auto picker = std::make_shared<FixedFilePicker>(QList<QUrl>{notesFile()});
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}), picker);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TranslationWizard *wizard = window.wizard();
        // A file is in, so Control-Return would go on to the languages step.
        wizard->state()->appendFile(std::make_shared<File>(u"notes.txt"_s, notesFile()));
        QVERIFY(wizard->wizardViewModel()->canProceed());

        // The recovery card's layer goes once answered.
        const QPointer<ClickShield> shield = layer == CoveringLayer::tour
                                                 ? static_cast<ClickShield *>(wizard->tourOverlay())
                                                 : wizard->recoveryLayer();
        QVERIFY(shield);
        QTRY_VERIFY(shield->isVisible());
        QAbstractButton *main = layer == CoveringLayer::tour
                                    ? wizard->tourOverlay()->card()->nextButton()
                                    : shield->findChild<SessionRecoverySheet *>()->continueButton();
        QTRY_COMPARE(QApplication::focusWidget(), main);
        // What Return or Space would press is marked from the start.
        const auto marked = [](QWidget *focus) {
            auto *button = qobject_cast<ScaleButton *>(focus);
            return button && button->showsFocusMark();
        };
        QVERIFY(marked(main));

        // Tab and Shift-Tab go round the layer's own buttons, never below it, and the mark goes
        // with the focus.
        QSet<QWidget *> reached;
        for (const Qt::Key step :
             {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab, Qt::Key_Backtab}) {
            QWidget *left = QApplication::focusWidget();
            QTest::keyClick(left, step);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(focus && shield->isAncestorOf(focus), focus ? qPrintable(focus->objectName()) : "none");
            QVERIFY(marked(focus));
            QVERIFY(left == focus || !marked(left));
            if (reached.isEmpty())
                WizardTestSupport::grab(&window,
                                        QStringLiteral("layer-keys-focus-moved-") +
                                            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
            reached.insert(focus);
        }
        QCOMPARE(reached.size(), 2); // the tour's first card has no Back
        QCOMPARE(QApplication::focusWidget(), main);
        // The wizard's shortcut waits.
        QTest::keyClick(main, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::upload);
        QCOMPARE(picker->calls, 0);
        QVERIFY(shield->isVisible());

        QTest::keyClick(main, Qt::Key(key));
        if (outcome != Outcome::nextStep) {
            // Answered, the layer lets go of the keyboard at once: a second key while it fades
            // out cannot answer again.
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(!focus || !shield || !shield->isAncestorOf(focus));
        }
        switch (outcome) {
        case Outcome::continued:
            QTRY_VERIFY(!wizard->showRecoverySheet());
            QCOMPARE(wizard->state()->files().size(), 1);
            QCOMPARE(wizard->state()->files().first()->id(), u"F"_s);
            QVERIFY(wizard->recoverySession());
            break;
        case Outcome::nextStep:
            QCOMPARE(wizard->uploadTour()->currentIndex(), 1);
            QVERIFY(shield->isVisible());
            QCOMPARE(QApplication::focusWidget(), main);
            break;
        case Outcome::skipped:
            QVERIFY(!wizard->uploadTour()->isActive());
            QVERIFY(wizard->uploadTour()->hasCompleted());
            break;
        }
        if (outcome != Outcome::nextStep)
            QTRY_VERIFY(!shield || !shield->isVisible());
    }

    // Return presses the button that shows the ring, and the card opens with it on the answer
    // that loses nothing. Once the card has gone, the keyboard goes on from the step's first
    // control, which shows its ring.
    void returnPressesTheRingedButtonOfACard_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("toDiscard");
        QTest::newRow("recovery card, Continue") << false << false;
        QTest::newRow("recovery card, Discard") << false << true;
        QTest::newRow("damaged session, Keep for Now") << true << false;
        QTest::newRow("damaged session, Discard") << true << true;
    }
    void returnPressesTheRingedButtonOfACard()
    {
        QFETCH(bool, damaged);
        QFETCH(bool, toDiscard);
        WizardTestSupport::skipTours();
        QVERIFY(storeSession(damaged));
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TranslationWizard *wizard = window.wizard();
        const QPointer<DimmingLayer> card = wizard->recoveryLayer();
        QVERIFY(card);
        QTRY_VERIFY(card->isVisible());
        QAbstractButton *safe = card->findChild<SessionRecoverySheet *>()->continueButton();
        QAbstractButton *discard = card->findChild<QAbstractButton *>(u"Discard and Start Fresh"_s);
        QVERIFY(discard);
        QTRY_COMPARE(QApplication::focusWidget(), safe);
        QVERIFY(qobject_cast<ScaleButton *>(safe)->showsFocusMark());
        if (toDiscard) {
            QTest::keyClick(safe, Qt::Key_Backtab);
            QCOMPARE(QApplication::focusWidget(), discard);
            QVERIFY(qobject_cast<ScaleButton *>(discard)->showsFocusMark());
            QVERIFY(!qobject_cast<ScaleButton *>(safe)->showsFocusMark());
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!wizard->showRecoverySheet());
        // Only Discard lets the session go.
        if (damaged)
            QCOMPARE(bool(TranslationSessionManager::shared().damagedSession()), !toDiscard);
        else
            QCOMPARE(bool(wizard->recoverySession()), !toDiscard);
        QCOMPARE(wizard->state()->files().isEmpty(), damaged || toDiscard);

        QTRY_VERIFY(!card);
        // A continued run goes on until it ends, here on a service that cannot translate, and its
        // review opens on the card that says so, which takes the keyboard: it is looked at then.
        if (!damaged && !toDiscard) {
            QTRY_VERIFY(wizard->translationRun() && !wizard->translationRun()->isTranslating());
            QTRY_VERIFY([wizard] {
                auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
                return review && review->errorLayer() && review->errorLayer()->isVisible() &&
                       review->errorLayer()->isAncestorOf(QApplication::focusWidget());
            }());
        }
        QWidget *page = wizard->currentPage();
        QTRY_VERIFY(page->isAncestorOf(QApplication::focusWidget()));
        // A continued run may open on a card of its own, which then has the keyboard.
        if (damaged || toDiscard)
            QCOMPARE(QApplication::focusWidget(), WizardTestSupport::firstTabStop(page));
        WizardTestSupport::grab(
            &window, u"card-answered-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(WizardTestSupport::showsFocusRing(QApplication::focusWidget()));
    }

    // Control-Q quits while a card or a tour covers the wizard, as it does without one.
    void controlQQuitsOverALayer_data()
    {
        QTest::addColumn<CoveringLayer>("layer");
        QTest::newRow("no layer") << CoveringLayer::none;
        QTest::newRow("recovery card") << CoveringLayer::recoveryCard;
        QTest::newRow("tour") << CoveringLayer::tour;
    }
    void controlQQuitsOverALayer()
    {
        QFETCH(CoveringLayer, layer);
        UserDefaults defaults = UserDefaults::standard();
        for (const QString &id : CoachMarkTourViewModel::builtInTourIDs())
            defaults.setBool(CoachMarkTourViewModel::completionKey(id), layer != CoveringLayer::tour);
        if (layer == CoveringLayer::recoveryCard)
            QVERIFY(storeSession(false));
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        TranslationWizard *wizard = window.wizard();
        if (layer != CoveringLayer::none) {
            const QPointer<ClickShield> shield = layer == CoveringLayer::tour
                                                     ? static_cast<ClickShield *>(wizard->tourOverlay())
                                                     : wizard->recoveryLayer();
            QVERIFY(shield);
            QTRY_VERIFY(shield->holdsKeyboard());
        }
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &window, Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestLayerKeys)
#include "tst_LayerKeys.moc"
