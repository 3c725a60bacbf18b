// The application's own controls show where the keyboard is: the theme's focus mark runs along
// their edge while they hold focus that came from the keyboard (or was given to them), and is
// absent otherwise, also after a click.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/IconButton.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/TextButton.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/SwitchToggle.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QtTest>

using namespace BrandColors;

namespace {

// A new value also needs a case in makeControl and a row in the test's data, or it is not tested.
enum class MarkedControl : quint8 { accentButton, greyButton, bareButton, iconButton, switchToggle };

// Builds the control with fixed looks; the parent given here takes ownership.
QAbstractButton *makeControl(MarkedControl kind, QWidget *parent)
{
    switch (kind) {
    case MarkedControl::accentButton:
        return TextButton::make(QStringLiteral("Continue Translation"),
                                {14, QFont::DemiBold, Qt::white, brandPrimary(), 12, {24, 12, 24, 12}},
                                parent);
    case MarkedControl::greyButton:
        return TextButton::make(QStringLiteral("Discard and Start Fresh"),
                                {14, QFont::DemiBold, white(0.6), white(0.1), 12, {16, 12, 16, 12}}, parent);
    case MarkedControl::bareButton:
        return new ReviewButton(
            {{}, 0, QStringLiteral("Dismiss"), 13, QFont::DemiBold, 0, QMargins(40, 14, 40, 14)}, Qt::white,
            {}, parent);
    case MarkedControl::iconButton:
        return new IconButton(QStringLiteral("xmark"), white(0.6), white(0.1), parent);
    case MarkedControl::switchToggle:
        return new SwitchToggle(parent);
    }
    // Reached only by a value outside the enumeration, as each listed kind returns above.
    return nullptr;
}

// Whether the middle of each of the control's four edges is drawn in the focus mark's colour.
bool edgesMarked(QWidget *control)
{
    const QImage picture = control->grab().toImage();
    const QColor mark = Theme::focusMarkColour();
    // Each channel may differ by up to 23, so a slightly blended edge still counts: a mark channel
    // of 100 accepts 77 to 123.
    const auto near = [&mark](const QColor &colour) {
        return qAbs(colour.red() - mark.red()) < 24 && qAbs(colour.green() - mark.green()) < 24 &&
               qAbs(colour.blue() - mark.blue()) < 24;
    };
    const int w = picture.width();
    const int h = picture.height();
    // The points lie one pixel in from each edge, at its middle, away from rounded corners. All
    // four must match, so a false result means that at least one edge lacks the mark, not that
    // every edge does.
    return near(picture.pixelColor(1, h / 2)) && near(picture.pixelColor(w - 2, h / 2)) &&
           near(picture.pixelColor(w / 2, 1)) && near(picture.pixelColor(w / 2, h - 2));
}

} // namespace

// Needed for the enumeration to serve as a data column. The macro specialises a Qt template and so
// has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(MarkedControl)

class TestFocusMark : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // The edges are read right after each change of focus without waiting, so motion is kept
        // down.
        AppAnimation::setReduceMotion(true);
    }

    void keyboardFocusIsMarked_data()
    {
        QTest::addColumn<MarkedControl>("kind");
        QTest::newRow("button on the accent") << MarkedControl::accentButton;
        QTest::newRow("grey button") << MarkedControl::greyButton;
        QTest::newRow("button without a fill") << MarkedControl::bareButton;
        QTest::newRow("symbol button") << MarkedControl::iconButton;
        QTest::newRow("switch") << MarkedControl::switchToggle;
    }
    void keyboardFocusIsMarked()
    {
        QFETCH(MarkedControl, kind);
        QWidget window;
        window.setStyleSheet(QStringLiteral("background: %1;").arg(grey(0.11).name()));
        auto *row = new QHBoxLayout(&window);
        // Gives Tab a place to start from. It is created before the control, and Qt's default tab
        // order follows creation, so one Tab leads from here to the control.
        auto *before = TextButton::make(QStringLiteral("Before"), {}, &window);
        QAbstractButton *control = makeControl(kind, &window);
        row->addWidget(before);
        row->addWidget(control);
        window.show();
        window.activateWindow();
        // Keyboard focus takes effect only in an active window; without this wait the focus checks
        // could fail by chance.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        before->setFocus(Qt::OtherFocusReason);
        QVERIFY(!edgesMarked(control));
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), control);
        QVERIFY(edgesMarked(control));
        // The mark has to leave the old control together with the focus.
        QVERIFY(!edgesMarked(before));
        // The picture's name comes from the data row with blanks replaced, for example
        // "focus-mark-grey-button".
        WizardTestSupport::grab(&window,
                                QStringLiteral("focus-mark-") +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

        // Focus that a click gives shows no mark; the keyboard brings it back.
        before->setFocus(Qt::OtherFocusReason);
        // Focus was moved away first, so that the click really brings it; clicking a control that
        // already has focus would give it no new reason.
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), control);
        QVERIFY(!edgesMarked(control));
        // Going back and then forward by key makes the control receive its focus from the keyboard
        // again.
        QTest::keyClick(control, Qt::Key_Backtab);
        QTest::keyClick(before, Qt::Key_Tab);
        QVERIFY(edgesMarked(control));
    }
};

QTEST_MAIN(TestFocusMark)
#include "tst_FocusMark.moc"
