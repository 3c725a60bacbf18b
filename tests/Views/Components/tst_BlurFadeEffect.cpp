#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"

#include "support/PainterWarnings.h"

#include <QScreen>
#include <QtTest>

using namespace Qt::StringLiterals;

// A layer fading in or out (the tour's card, the recovery sheet, the blur behind it) holding a
// button that was pressed once, so that it carries an effect of its own.
class TestBlurFadeEffect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppAnimation::setReduceMotion(false); }

    // A layer whose fade is at rest (the first frame of a fade out, the start of a blur) and one
    // half faded: the button is on screen in each frame, and no painter complains.
    void aButtonWithItsOwnEffectIsDrawnInsideAFadingLayer_data()
    {
        QTest::addColumn<qreal>("layerOpacity");
        QTest::addColumn<bool>("held");
        QTest::newRow("layer at rest, button pressed before") << 1.0 << false;
        QTest::newRow("layer at rest, button held down") << 1.0 << true;
        QTest::newRow("layer half faded, button pressed before") << 0.5 << false;
    }

    void aButtonWithItsOwnEffectIsDrawnInsideAFadingLayer()
    {
        QFETCH(qreal, layerOpacity);
        QFETCH(bool, held);
        const QColor layerFill(0x20, 0x20, 0x20);
        const QColor buttonFill(Qt::red);
        RoundedBox window(layerFill, Qt::transparent, 0);
        window.resize(300, 200);
        auto *layer = new RoundedBox(layerFill, Qt::transparent, 0, &window);
        layer->setGeometry(20, 20, 260, 160);
        auto *button = new ScaleButton(layer);
        button->setLook({buttonFill, Qt::transparent, 0});
        button->setGeometry(80, 60, 100, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        QVERIFY(button->graphicsEffect());
        if (!held) {
            QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
            QTRY_COMPARE(button->currentScale(), 1.0);
        } else {
            QTRY_COMPARE(button->currentScale(), 0.97);
        }
        auto *fade = new BlurFadeEffect(layer);
        fade->setOpacity(layerOpacity);
        layer->setGraphicsEffect(fade);

        PainterWarnings warnings;
        window.repaint();
        QCOMPARE(warnings.lines(), QStringList());
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        const QColor centre = shown.pixelColor(button->mapTo(&window, button->rect().center()));
        QVERIFY2(centre.red() > 100 && centre.green() < 60, qPrintable(centre.name()));
        if (held)
            QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }
};

QTEST_MAIN(TestBlurFadeEffect)
#include "tst_BlurFadeEffect.moc"
