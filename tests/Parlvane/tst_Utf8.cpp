#include "Parlvane/Utf8.h"

#include <QBuffer>
#include <QTest>

class tst_Utf8 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A file is read a megabyte at a time: a character across two slices is whole, one cut short
    // at the very end is not.
    void textOfAFileIsCheckedSliceBySlice_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        const QByteArray filler((1 << 20) - 1, 'a');
        const QByteArray euro("\xe2\x82\xac");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("plain") << QByteArray("<target>Grüße</target>\n") << true;
        QTest::newRow("a character across two slices") << filler + euro + "\n" << true;
        QTest::newRow("a character ending the file") << filler + euro << true;
        QTest::newRow("a stray byte in the second slice") << filler + euro + "\xff" + "b" << false;
        QTest::newRow("a character cut short at the end") << filler + euro.left(2) << false;
        QTest::newRow("a character cut short in the middle") << QByteArray("a\xe2\x82z") << false;
    }

    void textOfAFileIsCheckedSliceBySlice()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QBuffer file(&bytes);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(parlvane::isUtf8Text(file), valid);
    }
};

QTEST_GUILESS_MAIN(tst_Utf8)
#include "tst_Utf8.moc"
