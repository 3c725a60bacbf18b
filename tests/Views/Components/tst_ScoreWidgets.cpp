/*
 * Checks how a quality score out of ten turns into a band, a label, a colour and lit dots. Each
 * test has a table slot that lists scores with the expected result, and the test slot runs once
 * per row. The first pair of slots checks the band lookup and the single dot together, the second
 * the row of ten dots. Both tables go outside the range 0 to 10 on either side.
 */
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Components/ScoreDot.h"
#include "Drellin/Views/Components/ScoreDots.h"

#include <QtTest>

class TestScoreWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void bands_data()
    {
        QTest::addColumn<qint64>("score");
        // Held as an int, so a mismatch in QCOMPARE prints both band numbers.
        QTest::addColumn<int>("band");
        QTest::addColumn<QString>("label");
        QTest::newRow("negative is red") << qint64(-1) << int(ScoreBand::red) << QStringLiteral("Poor");
        QTest::newRow("0") << qint64(0) << int(ScoreBand::red) << QStringLiteral("Poor");
        QTest::newRow("4") << qint64(4) << int(ScoreBand::red) << QStringLiteral("Poor");
        QTest::newRow("5") << qint64(5) << int(ScoreBand::orange) << QStringLiteral("Needs Work");
        QTest::newRow("6") << qint64(6) << int(ScoreBand::orange) << QStringLiteral("Needs Work");
        QTest::newRow("7") << qint64(7) << int(ScoreBand::yellow) << QStringLiteral("Good");
        QTest::newRow("8") << qint64(8) << int(ScoreBand::yellow) << QStringLiteral("Good");
        QTest::newRow("9") << qint64(9) << int(ScoreBand::green) << QStringLiteral("Excellent");
        QTest::newRow("10") << qint64(10) << int(ScoreBand::green) << QStringLiteral("Excellent");
        // Too high a score is not held at the top band: 10 is green, 11 drops back to red.
        QTest::newRow("11 is red again") << qint64(11) << int(ScoreBand::red) << QStringLiteral("Poor");
    }
    void bands()
    {
        QFETCH(qint64, score);
        QFETCH(int, band);
        QFETCH(QString, label);
        QCOMPARE(int(ScoreBands::band(score)), band);
        QCOMPARE(ScoreBands::label(score), label);
        // The widget dot and a score text share the band's colour.
        ScoreDot dot(score);
        QCOMPARE(dot.toolTip(), QStringLiteral("Score: %1/10").arg(score));
        QCOMPARE(dot.size(), QSize(8, 8));
        // The middle is taken from the grabbed image, not from the widget's size of 8, because a
        // grab on a scaled display has more pixels than the widget.
        QImage image = dot.grab().toImage();
        QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2).rgb(),
                 ScoreBands::colour(score).rgb());
    }

    void dotsLightAsManyAsTheScore_data()
    {
        QTest::addColumn<qint64>("score");
        QTest::addColumn<int>("lit");
        QTest::newRow("negative") << qint64(-3) << 0;
        QTest::newRow("zero") << qint64(0) << 0;
        QTest::newRow("four") << qint64(4) << 4;
        QTest::newRow("nine") << qint64(9) << 9;
        QTest::newRow("ten") << qint64(10) << 10;
        // The count stops at ten, yet the colour still comes from 11 itself, which the band table
        // puts in red.
        QTest::newRow("eleven") << qint64(11) << 10;
    }
    void dotsLightAsManyAsTheScore()
    {
        QFETCH(qint64, score);
        QFETCH(int, lit);
        ScoreDots dots(score);
        QCOMPARE(dots.size(), QSize(116, 8));
        // Dots count from 1. For a score of 4, dots 1 to 4 have the score's colour and dots 5 to
        // 10 are white at 15% opacity.
        for (int index = 1; index <= 10; ++index) {
            const QColor expected =
                index <= lit ? ScoreBands::colour(score) : QColor::fromRgbF(1, 1, 1, 0.15f);
            QCOMPARE(dots.dotColour(index), expected);
        }
    }
};

QTEST_MAIN(TestScoreWidgets)
#include "tst_ScoreWidgets.moc"
