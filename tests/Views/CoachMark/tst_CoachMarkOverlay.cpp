/*
 * Tests the guided tour's overlay: where it places its card, which elements it can light up, and
 * how it handles clicks. The placement test calls a static function with plain numbers; the others
 * build a window through a shared fixture, whose tour steps drive the overlay. Moves of the tour
 * take effect at once in its own state, while the card, the spotlight and the final hiding may be
 * animated, so these are mostly awaited with the QTRY macros.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkCard.h"
#include "Drellin/Views/CoachMark/CoachMarkOverlay.h"
#include "Drellin/Views/Components/ScaleButton.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using WizardTestSupport::click;

// Lets the optional rectangle travel through a QTest data column.
Q_DECLARE_METATYPE(std::optional<QRectF>)

namespace {

// A screen of 1280 by 900 with marked buttons, one of them hidden and one id marked twice.
struct Host
{
    Host()
    {
        window.resize(1280, 900);
        first = button(u"first"_s, QRect(40, 100, 200, 40));
        second = button(u"second"_s, QRect(540, 700, 200, 60));
        // An explicit hide() outlasts the window's later show(), so this button stays off screen
        // although it is marked.
        button(u"hidden"_s, QRect(10, 10, 10, 10))->hide();
        button(u"twice"_s, QRect(100, 300, 50, 50));
        later = button(u"twice"_s, QRect(900, 300, 60, 60));
        // No widget is marked "missing", so the second step exercises a card without a spotlight.
        tour = new CoachMarkTourViewModel(u"test"_s,
                                          {{u"first"_s, u"One"_s, u"The first card."_s},
                                           {u"missing"_s, u"Two"_s, u"Its element is not on screen."_s},
                                           {u"second"_s, u"Three"_s, u"The last card."_s}},
                                          &window);
        // Created after the buttons, so it starts above them in the window's stacking order.
        overlay = new CoachMarkOverlay(tour, &window);
        window.show();
    }
    // The button belongs to the window, which deletes it; its geometry is in window coordinates,
    // which lets the tests compare it directly with the collected marks.
    QPushButton *button(const QString &anchor, const QRect &geometry)
    {
        auto *result = new QPushButton(anchor, &window);
        result->setGeometry(geometry);
        coachMarkAnchor(result, anchor);
        return result;
    }
    // Looks the label up by object name. The name must exist in the card, since the result is
    // dereferenced without a check.
    QString cardText(const QString &name) const { return overlay->card()->findChild<QLabel *>(name)->text(); }
    QAbstractButton *cardButton(const QString &name) const
    {
        return overlay->card()->findChild<QAbstractButton *>(name);
    }
    // What a click at this point of the screen lands on.
    QWidget *hitAt(const QPoint &point) const { return window.childAt(point); }

    QWidget window;
    QPushButton *first{nullptr};
    QPushButton *second{nullptr};
    QPushButton *later{nullptr};
    CoachMarkTourViewModel *tour{nullptr};
    CoachMarkOverlay *overlay{nullptr};
};

} // namespace

class TestCoachMarkOverlay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Motion stays on, so the tests meet the animated changes and have to wait for their end.
        AppAnimation::setReduceMotion(false);
    }

    // The expected centres follow from a card of 340 by 200, thus 170 and 100 from centre to edge,
    // and a gap of 20 to the spotlight and to the window's sides.
    void cardPosition_data()
    {
        QTest::addColumn<std::optional<QRectF>>("spotlight");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QPointF>("centre");
        const QSizeF window(1280, 900);
        QTest::newRow("no spotlight: the middle") << std::optional<QRectF>() << window << QPointF(640, 450);
        // Centred under the element at x 140 the card would start at -30, so it goes beside it:
        // 240 + 20 + 170 = 430, at the element's middle height.
        QTest::newRow("near the left side: beside it")
            << std::optional<QRectF>(QRectF(QPointF(40, 100), QPointF(240, 140))) << window
            << QPointF(430, 120);
        // The card's centre lies at 140 + 20 + 100 = 260, under the element's middle.
        QTest::newRow("room below") << std::optional<QRectF>(QRectF(QPointF(540, 100), QPointF(740, 140)))
                                    << window << QPointF(640, 260);
        // Below, the card would end at 760 + 20 + 200 = 980, past 900; above, its centre is 700 -
        // 20 - 100 = 580.
        QTest::newRow("no room below: above")
            << std::optional<QRectF>(QRectF(QPointF(540, 700), QPointF(740, 760))) << window
            << QPointF(640, 580);
        // The element leaves no room above or below, so the card goes to the right: 300 + 20 + 170
        // = 490.
        QTest::newRow("tall element: to its right")
            << std::optional<QRectF>(QRectF(QPointF(0, 0), QPointF(300, 900))) << window << QPointF(490, 450);
        // To the right the card would leave the window, so it goes to the left: 980 - 20 - 170 =
        // 790.
        QTest::newRow("tall element at the right edge: to its left")
            << std::optional<QRectF>(QRectF(QPointF(980, 0), QPointF(1280, 900))) << window
            << QPointF(790, 450);
        QTest::newRow("near the right side: beside it on the left")
            << std::optional<QRectF>(QRectF(QPointF(1100, 300), QPointF(1260, 340))) << window
            << QPointF(910, 320);
        // Beside the element the card would reach x 400, the very edge of the window, with no gap
        // left. Below it, the element's middle of 20 is raised to the smallest allowed centre, 20
        // + 170 = 190.
        QTest::newRow("no room beside it either: below")
            << std::optional<QRectF>(QRectF(QPointF(0, 100), QPointF(40, 140))) << QSizeF(400, 900)
            << QPointF(190, 260);
        // The card with its gaps needs 240 of height but has 200: the lower bound is 120 and the
        // upper one 200 - 100 - 20 = 80. The bounds cross, and 80 is taken.
        QTest::newRow("tall element in a low window: the upper bound wins")
            << std::optional<QRectF>(QRectF(QPointF(0, 0), QPointF(100, 150))) << QSizeF(1280, 200)
            << QPointF(290, 80);
        // Where the card would leave the window, its buttons could not be reached and the tour
        // could not end: it stays inside, over the element.
        QTest::newRow("tall element as wide as the window: over it, inside the window")
            << std::optional<QRectF>(QRectF(QPointF(24, 210), QPointF(1246, 814))) << window
            << QPointF(190, 450);
        // Below, the card would end at 390 + 20 + 200 = 610, past 600. Above, its centre would be
        // 100 - 20 - 100 = -20, which is raised to 120.
        QTest::newRow("no room below in a short window: above, inside the window")
            << std::optional<QRectF>(QRectF(QPointF(540, 100), QPointF(740, 390))) << QSizeF(1280, 600)
            << QPointF(640, 120);
    }

    void cardPosition()
    {
        QFETCH(std::optional<QRectF>, spotlight);
        QFETCH(QSizeF, size);
        // QTEST fetches the expected value from the "centre" column itself, so that column has no
        // QFETCH.
        QTEST(CoachMarkOverlay::cardPosition(spotlight, size), "centre");
    }

    void anchorsAreTheShownMarkedElements()
    {
        Host host;
        const CoachMarkAnchorKey::Value anchors = host.overlay->anchors();
        QCOMPARE(anchors.value(u"first"_s), QRectF(40, 100, 200, 40));
        QVERIFY(!anchors.contains(u"hidden"_s));
        // Marked twice: the later one wins.
        QCOMPARE(anchors.value(u"twice"_s), QRectF(host.later->geometry()));
    }

    void aPartOfAWidgetIsMarkedWhileItIsShown()
    {
        Host host;
        auto *panel = new QWidget(&host.window);
        panel->setGeometry(300, 400, 200, 100);
        panel->show();
        std::optional<QRect> part = QRect(10, 20, 50, 30);
        // The callback captures the variable by reference, so the assignments below change what it
        // reports without marking the panel again.
        coachMarkAnchor(panel, u"part"_s, [&part] { return part; });
        // The part is given in the panel's own coordinates and collected in the window's: 300 + 10
        // and 400 + 20.
        QCOMPARE(host.overlay->anchors().value(u"part"_s), QRectF(310, 420, 50, 30));
        // Asked afresh each time the marks are collected.
        part = QRect(0, 0, 200, 10);
        QCOMPARE(host.overlay->anchors().value(u"part"_s), QRectF(300, 400, 200, 10));
        // An empty optional withdraws the mark although the panel itself is still shown.
        part.reset();
        QVERIFY(!host.overlay->anchors().contains(u"part"_s));
        // A hidden widget's parts are not on screen either.
        part = QRect(10, 20, 50, 30);
        panel->hide();
        QVERIFY(!host.overlay->anchors().contains(u"part"_s));
    }

    void aTourShowsCardsAndTakesEveryClick()
    {
        Host host;
        const QPoint onFirst = host.first->geometry().center();
        QVERIFY(!host.overlay->isVisible());
        QCOMPARE(host.hitAt(onFirst), host.first);

        host.tour->start();
        QVERIFY(host.overlay->isVisible());
        // The spotlight is the element's rectangle grown by 8 on each side: 40 - 8 = 32 and 200 +
        // 16 = 216.
        QCOMPARE(host.overlay->spotlightRect(), std::optional<QRectF>(QRectF(32, 92, 216, 56)));
        // The spotlight's right edge at 248, the gap of 20 and half the card's width. The first
        // card is in place at once, so nothing is awaited here.
        QCOMPARE(host.overlay->cardCentre(), QPointF(248 + 20 + 170, 120));
        QCOMPARE(host.cardText(u"coachMarkCounter"_s), u"Step 1 of 3"_s);
        QCOMPARE(host.cardText(u"coachMarkTitle"_s), u"One"_s);
        QVERIFY(!host.cardButton(u"coachMarkBack"_s)->isVisible());
        QVERIFY(host.cardButton(u"coachMarkNext"_s)->findChild<QLabel *>()->text() == u"Next");
        // Inside the spotlight too, the click ends on the overlay.
        QSignalSpy pressed(host.first, &QAbstractButton::clicked);
        QWidget *hit = host.hitAt(onFirst);
        QCOMPARE(hit, host.overlay);
        // QTest delivers the click straight to the widget it is given, so the widget under the
        // point has to be looked up first; otherwise the test would not show who receives it.
        QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, host.overlay->mapFrom(&host.window, onFirst));
        QCOMPARE(pressed.size(), 0);

        // An element that is not on screen: no spotlight, the card in the middle.
        click(host.cardButton(u"coachMarkNext"_s));
        QCOMPARE(host.tour->currentIndex(), 1);
        QTRY_COMPARE(host.overlay->cardCentre(), QPointF(640, 450));
        QVERIFY(!host.overlay->spotlightRect());
        QVERIFY(host.cardButton(u"coachMarkBack"_s)->isVisible());
        {
            // Back and Next share one line, inside the card's margin.
            CoachMarkCard *card = host.overlay->card();
            const auto inCard = [card](QWidget *button) {
                return QRect(button->mapTo(card, QPoint(0, 0)), button->size());
            };
            const QRect back = inCard(host.cardButton(u"coachMarkBack"_s));
            const QRect next = inCard(host.cardButton(u"coachMarkNext"_s));
            QCOMPARE(back.center().y(), next.center().y());
            QVERIFY(card->rect().adjusted(20, 20, -20, -20).contains(back));
            QVERIFY(card->rect().adjusted(20, 20, -20, -20).contains(next));
            // Pressed once, the Next button is still drawn where it lies, in the brand colour.
            auto *nextButton = qobject_cast<ScaleButton *>(host.cardButton(u"coachMarkNext"_s));
            // The click above started the button's press animation; the pixel is read only after
            // the button is back at full size.
            QTRY_COMPARE(nextButton->currentScale(), 1.0);
            const QPoint inFill = nextButton->mapTo(&host.window, QPoint(6, nextButton->height() / 2));
            QTRY_COMPARE(host.window.grab().toImage().pixelColor(inFill), BrandColors::brandPrimary());
        }
        click(host.cardButton(u"coachMarkBack"_s));
        QCOMPARE(host.tour->currentIndex(), 0);
        // Two steps on from index 0 lead to the last card, where the Next button reads "Finish".
        host.tour->next();
        host.tour->next();
        QCOMPARE(host.cardText(u"coachMarkCounter"_s), u"Step 3 of 3"_s);
        QCOMPARE(host.cardButton(u"coachMarkNext"_s)->findChild<QLabel *>()->text(), u"Finish"_s);
        // The spotlight's top is 700 - 8 = 692; the card sits above it by the gap and half its
        // height, as there is no room below.
        QTRY_COMPARE(host.overlay->cardCentre(), QPointF(640, 692 - 20 - 100));

        click(host.cardButton(u"coachMarkNext"_s));
        QVERIFY(!host.tour->isActive());
        QVERIFY(host.tour->hasCompleted());
        // The tour is over at once, but the overlay may still be fading, so its hiding is awaited
        // before the click test is repeated.
        QTRY_VERIFY(!host.overlay->isVisible());
        QCOMPARE(host.hitAt(onFirst), host.first);
    }

    void skipEndsTheTourOnAnyCard()
    {
        Host host;
        // Clears the flag first, so that the check at the end speaks for the skip and not for an
        // earlier completion.
        host.tour->setHasCompleted(false);
        host.tour->start();
        host.tour->next();
        click(host.cardButton(u"Skip Tour"_s));
        QVERIFY(!host.tour->isActive());
        QVERIFY(host.tour->hasCompleted());
        QTRY_VERIFY(!host.overlay->isVisible());
    }

    void theSpotlightFollowsItsElement()
    {
        Host host;
        host.tour->start();
        host.first->move(60, 500);
        // No call tells the overlay of the move; it has to notice by itself. The new rectangle is
        // again 8 larger on each side: 60 - 8 = 52 and 500 - 8 = 492.
        QTRY_COMPARE(host.overlay->spotlightRect(), std::optional<QRectF>(QRectF(52, 492, 216, 56)));
        host.window.resize(1000, 700);
        QCOMPARE(host.overlay->size(), QSize(1000, 700));
        host.tour->next();
        // The second step has no element, so the card goes to the middle of the resized window,
        // 1000 / 2 and 700 / 2.
        QTRY_COMPARE(host.overlay->cardCentre(), QPointF(500, 350));
    }
};

QTEST_MAIN(TestCoachMarkOverlay)
#include "tst_CoachMarkOverlay.moc"
