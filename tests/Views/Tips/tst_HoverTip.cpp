/*
 * Drives the tips that open when the pointer rests on a control, and checks the catalogue they are
 * taken from. Most interaction tests build a fresh window of buttons, feed a button made-up enter
 * and leave events, and read the state and popover back from the tip attached to it. The path they
 * follow runs from hidden through waiting to shown, with leaving as a grace time for tips that
 * have a link and suppressed after a click. States that need a timer are waited for, while the
 * others are compared at once. The last test looks for the same tips on the wizard's real language
 * page.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/Utilities/FeatureTip.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Tips/FeatureTipPopover.h"
#include "Drellin/Views/Tips/HoverTip.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using State = HoverTip::State;
using WizardTestSupport::enter;
using WizardTestSupport::leave;

namespace {

// A window with a control whose tip has no link, one whose tip has a link, and another control.
struct Controls
{
    Controls()
    {
        window.resize(800, 500);
        // Both controls with tips sit at y = 300 in a window 500 high, which leaves 300 pixels
        // above them for a bubble whose arrow points down.
        plain = control(u"plain"_s, FeatureTip::retranslate(), QPoint(100, 300));
        linked = control(u"linked"_s, FeatureTip::qualityHighlights(), QPoint(400, 300));
        elsewhere = new QPushButton(u"elsewhere"_s, &window);
        elsewhere->move(600, 50);
        // Shown only after the buttons exist: a child added to a window already on screen stays
        // hidden until it is shown itself.
        window.show();
    }
    QPushButton *control(const QString &name, const FeatureTip &tip, const QPoint &position)
    {
        // The window is the button's parent and deletes it, so the plain pointers kept below need
        // no cleanup.
        auto *button = new QPushButton(name, &window);
        button->move(position);
        hoverTip(button, tip, Qt::BottomEdge);
        return button;
    }
    static HoverTip *tip(QWidget *control) { return HoverTip::of(control); }

    QWidget window;
    QPushButton *plain{nullptr};
    QPushButton *linked{nullptr};
    QPushButton *elsewhere{nullptr};
};

} // namespace

class TestHoverTip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Set once before the first test, so that every case runs under the same motion setting.
        AppAnimation::setReduceMotion(false);
    }

    void catalogueHoldsTheTenTips()
    {
        const auto page = [](const QString &path) {
            // Wrapped in an optional to match the type of learnMoreURL, so rows with and without a
            // link go through one comparison.
            return std::optional<QUrl>(FeatureTip::documentationPage(path));
        };
        const std::optional<QUrl> none;
        // Each row holds a reference to its tip, not a copy, so the tips must outlive this list.
        const QList<std::tuple<const FeatureTip &, QString, QString, QString, std::optional<QUrl>>> rows{
            {FeatureTip::needsWorkFilter(), u"needsWorkFilter"_s, u"Filter Low-Quality Translations"_s,
             u"exclamationmark.triangle"_s,
             page(u"/how-to-inspect-translation-quality#filtering-low-quality-translations"_s)},
            {FeatureTip::originalText(), u"originalText"_s, u"View & Edit Original Text"_s, u"sidebar.left"_s,
             page(u"/how-to-view-and-edit-original-text"_s)},
            {FeatureTip::retranslate(), u"retranslate"_s, u"Retranslate"_s, u"arrow.clockwise"_s, none},
            {FeatureTip::europeanLanguages(), u"europeanLanguages"_s, u"European Languages"_s,
             u"globe.europe.africa"_s, none},
            {FeatureTip::asianLanguages(), u"asianLanguages"_s, u"Asian Languages"_s,
             u"globe.asia.australia"_s, none},
            {FeatureTip::allLanguages(), u"allLanguages"_s, u"All Languages"_s, u"globe"_s, none},
            {FeatureTip::qualityInspection(), u"qualityInspection"_s, u"Inspect Translation Quality"_s,
             u"sparkle.magnifyingglass"_s, page(u"/how-to-inspect-translation-quality"_s)},
            {FeatureTip::qualityHighlights(), u"qualityHighlights"_s, u"Quality Highlights"_s,
             u"paintbrush"_s, page(u"/how-to-inspect-translation-quality#quality-highlights"_s)},
            {FeatureTip::viewModeCompact(), u"viewModeCompact"_s, u"Compact View"_s, u"rectangle.grid.3x2"_s,
             none},
            {FeatureTip::viewModeDetailed(), u"viewModeDetailed"_s, u"Detailed View"_s,
             u"rectangle.grid.1x2"_s, none},
        };
        // A failed QCOMPARE returns from the test, so the first mismatch hides those in later
        // rows.
        for (const auto &[tip, id, title, icon, link] : rows) {
            QCOMPARE(tip.id, id);
            QCOMPARE(tip.title, title);
            QCOMPARE(tip.icon, icon);
            QCOMPARE(tip.learnMoreURL, link);
        }
    }

    void messagesAreTheCatalogues()
    {
        QCOMPARE(FeatureTip::qualityInspection().message,
                 u"Shows the quality score and accuracy check for the unit you hover or select. Each "
                 u"translation is "
                 u"scored 1\u201310 and back-translated for verification."_s);
        QCOMPARE(FeatureTip::europeanLanguages().message, u"Selects Spanish (Spain & Mexico), French (France "
                                                          u"& Canada), German, Italian, Portuguese (Brazil "
                                                          u"& Portugal), Danish, and Norwegian."_s);
        QVERIFY(!FeatureTip::allLanguages().message.isEmpty());
    }

    void passingAcrossQuicklyNeverOpens()
    {
        Controls c;
        HoverTip *tip = Controls::tip(c.plain);
        enter(c.plain);
        // Compared without waiting: the tip has to be waiting as soon as the pointer is in, before
        // any delay has run.
        QCOMPARE(tip->state(), State::waiting);
        leave(c.plain);
        // Nothing is left pending that could open it later.
        QCOMPARE(tip->state(), State::hidden);
        QVERIFY(!tip->popover());
    }

    void restingOpensAndLeavingClosesAtOnceWithoutALink()
    {
        Controls c;
        HoverTip *tip = Controls::tip(c.plain);
        enter(c.plain);
        // QTRY_COMPARE keeps the event loop turning until the state matches or its timeout ends,
        // so the test need not know the opening delay.
        QTRY_COMPARE(tip->state(), State::shown);
        FeatureTipPopover *popover = tip->popover();
        QVERIFY(popover && popover->isVisible());
        QCOMPARE(popover->width(), FeatureTipPopover::contentWidth);
        QVERIFY(!popover->findChild<QLabel *>(u"learnMore"_s));
        // The arrow on the bottom edge points down at the control below the bubble.
        QVERIFY(popover->geometry().bottom() <= c.plain->geometry().top());
        leave(c.plain);
        QCOMPARE(tip->state(), State::hidden);
        QVERIFY(!tip->popover());
    }

    void aLinkKeepsTheTipOpenLongEnoughToReachIt()
    {
        Controls c;
        HoverTip *tip = Controls::tip(c.linked);
        enter(c.linked);
        QTRY_COMPARE(tip->state(), State::shown);
        auto *link = tip->popover()->findChild<QLabel *>(u"learnMore"_s);
        // The null check comes first, since findChild returns null when the tip has no such label.
        QVERIFY(link && link->text().contains(
                            FeatureTip::qualityHighlights().learnMoreURL->toString(QUrl::FullyEncoded)));
        QVERIFY(link->text().contains(u">Learn more<"_s));

        leave(c.linked);
        // Unlike a tip without a link, this one is not hidden when the pointer goes. The wait on
        // the next line lets the grace time run out.
        QCOMPARE(tip->state(), State::leaving);
        QTRY_COMPARE(tip->state(), State::hidden);

        // Into the tip within the grace time: it stays until the pointer leaves the tip.
        enter(c.linked);
        QTRY_COMPARE(tip->state(), State::shown);
        leave(c.linked);
        // No wait may come between leaving the control and entering the tip, or the grace time
        // could end and take the popover with it.
        enter(tip->popover());
        QCOMPARE(tip->state(), State::shown);
        leave(tip->popover());
        // Leaving the tip itself gives no second grace time: it is hidden at once.
        QCOMPARE(tip->state(), State::hidden);

        // Back onto the control within the grace time: it stays open.
        enter(c.linked);
        QTRY_COMPARE(tip->state(), State::shown);
        leave(c.linked);
        enter(c.linked);
        QCOMPARE(tip->state(), State::shown);
    }

    void aClickClosesTheTipUntilThePointerHasLeft()
    {
        Controls c;
        HoverTip *tip = Controls::tip(c.plain);
        // The spy has to be connected before the click, as it records only later signals. One
        // record shows that the click still reached the button.
        QSignalSpy clicked(c.plain, &QAbstractButton::clicked);
        enter(c.plain);
        QTRY_COMPARE(tip->state(), State::shown);
        QTest::mouseClick(c.plain, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(tip->state(), State::suppressed);
        QVERIFY(!tip->popover());
        // Leaving is what lifts the suppression: the state goes back to hidden, and the next enter
        // starts waiting again.
        leave(c.plain);
        QCOMPARE(tip->state(), State::hidden);
        enter(c.plain);
        QCOMPARE(tip->state(), State::waiting);
    }

    void aClickElsewhereClosesItForGood()
    {
        Controls c;
        HoverTip *tip = Controls::tip(c.plain);
        enter(c.plain);
        QTRY_COMPARE(tip->state(), State::shown);
        // No leave is sent to the plain control first, so the click on the other button is what
        // closes the tip.
        QTest::mouseClick(c.elsewhere, Qt::LeftButton);
        QVERIFY(!tip->popover());
        // The pointer still rests on the control, yet nothing reopens it.
        QCOMPARE(tip->state(), State::suppressed);
    }

    void longMessagesWrapWithinTheWidth()
    {
        QWidget window;
        window.resize(800, 600);
        FeatureTip shortTip{u"s"_s, u"Short"_s, u"One line."_s, u"globe"_s, std::nullopt};
        // A copy with only the message changed, so a difference in height comes from the text
        // alone.
        FeatureTip longTip = shortTip;
        // The sentence is 59 characters with its trailing space, so four of them make 236.
        longTip.message =
            QString(u"A message long enough to need several lines in the bubble. "_s).repeated(4);
        // Declared after their parent window, so both popovers are destroyed first and the window
        // does not delete objects on the stack.
        FeatureTipPopover small(shortTip, Qt::BottomEdge, &window);
        FeatureTipPopover tall(longTip, Qt::BottomEdge, &window);
        QCOMPARE(tall.width(), FeatureTipPopover::contentWidth);
        // The margin asks for real extra lines, not a rounding difference: if the short one were
        // 80 high, the long one would need at least 121.
        QVERIFY(tall.height() > small.height() + 40);
    }

    void languageScreenShowsItsTips()
    {
        WizardTestSupport::skipTours();
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        // The picker above hands over no files, so the document goes straight into the wizard's
        // state. Nothing here creates it on disk.
        wizard->state()->appendFile(std::make_shared<File>(u"a.txt"_s, QUrl::fromLocalFile(u"/tmp/a.txt"_s)));
        wizard->goForward();
        QWidget *page = wizard->currentPage();
        // Pairs the object name a control is looked up by with the id of the tip it should carry.
        const QList<std::pair<QString, QString>> tips{{u"European Languages"_s, u"europeanLanguages"_s},
                                                      {u"Asian Languages"_s, u"asianLanguages"_s},
                                                      {u"All Languages"_s, u"allLanguages"_s},
                                                      {u"Compact"_s, u"viewModeCompact"_s},
                                                      {u"Detailed"_s, u"viewModeDetailed"_s}};
        for (const auto &[control, id] : tips) {
            HoverTip *tip = HoverTip::of(page->findChild<QWidget *>(control));
            // Names the control in the failure message, which a plain check inside a loop would
            // not.
            QVERIFY2(tip, qPrintable(control));
            QCOMPARE(tip->tip().id, id);
            QCOMPARE(tip->arrowEdge(), Qt::BottomEdge);
        }
        QWidget *european = page->findChild<QWidget *>(u"European Languages"_s);
        WizardTestSupport::grab(&window, u"44-languages-before-tip"_s);
        enter(european);
        // The second picture must wait for the popover, since entering only starts the delay.
        QTRY_VERIFY(HoverTip::of(european)->popover());
        WizardTestSupport::grab(&window, u"45-tip-european-languages"_s);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included after it, or the meta-object is undefined when linking.
QTEST_MAIN(TestHoverTip)
#include "tst_HoverTip.moc"
