// A flag takes its measures from the flag's advance and draws a kept picture of itself: it must
// ask for the space, and show the pixels, that a plain label with its text and font would.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Components/FlagLabel.h"

#include <QImage>
#include <QLabel>
#include <QtTest>

class TestFlagLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void looksAsAPlainLabelWould_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : {10, 13, 16, 18, 36})
            QTest::addRow("%d px", size) << size;
    }

    void looksAsAPlainLabelWould()
    {
        QFETCH(int, size);
        for (const Constants::Language language : Constants::allLanguages()) {
            FlagLabel flag(language, size);
            QLabel plain(flag.text());
            plain.setFont(flag.font());
            plain.setStyleSheet(flag.styleSheet());
            const QString name = Constants::rawValue(language);
            QVERIFY2(flag.sizeHint() == plain.sizeHint(), qPrintable(name));
            QVERIFY2(flag.minimumSizeHint() == plain.minimumSizeHint(), qPrintable(name));
            // Drawn twice: the second time from the kept picture.
            for (int pass = 0; pass < 2; ++pass) {
                flag.resize(plain.sizeHint());
                plain.resize(plain.sizeHint());
                QVERIFY2(flag.grab().toImage() == plain.grab().toImage(), qPrintable(name));
            }
        }
    }
};

QTEST_MAIN(TestFlagLabel)
#include "tst_FlagLabel.moc"
