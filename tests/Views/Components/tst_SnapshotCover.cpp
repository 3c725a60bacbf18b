#include "Drellin/Views/Components/Motion.h"

#include <QPainter>
#include <QtTest>

namespace {

// A screen that counts how often it is painted.
class CountedPage : public QWidget
{
public:
    using QWidget::QWidget;
    int paints{0};

protected:
    void paintEvent(QPaintEvent *) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }
};

} // namespace

// The picture a step transition plays on, laid over the new screen.
class TestSnapshotCover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppAnimation::setReduceMotion(false); }

    // A cover on a background of its own hides the screen below, which is then not painted at
    // every frame; a cover without one lets it show through.
    void theScreenBelowIsPaintedOnlyWhenItShowsThrough_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("painted");
        QTest::newRow("on the window's grey") << QColor::fromRgbF(0.11f, 0.11f, 0.11f) << false;
        QTest::newRow("on nothing") << QColor(Qt::transparent) << true;
    }

    void theScreenBelowIsPaintedOnlyWhenItShowsThrough()
    {
        QFETCH(QColor, background);
        QFETCH(bool, painted);
        QWidget window;
        window.resize(400, 300);
        auto *page = new CountedPage(&window);
        page->setGeometry(window.rect());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto *cover = new SnapshotCover(background, &window);
        cover->setGeometry(page->geometry());
        cover->setPicture(page->grab());
        cover->show();
        cover->raise();
        page->paints = 0;
        for (qreal t : {0.2, 0.4, 0.6, 0.8}) {
            cover->setState(t, 10 * (1 - t));
            cover->repaint();
        }
        QCOMPARE(page->paints > 0, painted);
    }
};

QTEST_MAIN(TestSnapshotCover)
#include "tst_SnapshotCover.moc"
