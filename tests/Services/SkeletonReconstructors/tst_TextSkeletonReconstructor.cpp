#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"

#include <QBuffer>
#include <QtTest>

namespace {

XLIFFTranslationUnit textUnit(const QString &id, const QString &source,
                          std::optional<QString> target = std::nullopt)
{
    return XLIFFTranslationUnit{id, source, std::move(target), std::nullopt};
}

} // namespace

class TestTextSkeletonReconstructor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void placeholderIsTheIdBetweenMarks()
    {
        QCOMPARE(TextSkeletonReconstructor::placeholder(QStringLiteral("3")), QStringLiteral("%%%3%%%"));
        QCOMPARE(TextSkeletonReconstructor::placeholder(QStringLiteral("description:1.2")),
                 QStringLiteral("%%%description:1.2%%%"));
    }

    void reconstruct_data()
    {
        QTest::addColumn<QString>("skeleton");
        QTest::addColumn<QList<XLIFFTranslationUnit>>("units");
        QTest::addColumn<bool>("useSource");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<UnitRange>>("ranges");

        const QList<XLIFFTranslationUnit> one{textUnit("1", "there", QStringLiteral("dort"))};
        QTest::newRow("target") << "Hello %%%1%%% world" << one << false << "Hello dort world"
                                << QList{UnitRange{"1", 6, 4}};
        QTest::newRow("source") << "Hello %%%1%%% world" << one << true << "Hello there world"
                                << QList{UnitRange{"1", 6, 5}};
        QTest::newRow("no target shows source")
            << "%%%1%%%." << QList{textUnit("1", "s")} << false << "s." << QList{UnitRange{"1", 0, 1}};
        // A blank target is no translation: the source stands in its place, as where there is none.
        QTest::newRow("empty target shows source") << "a%%%1%%%b" << QList{textUnit("1", "s", QString())}
                                                   << false << "asb" << QList{UnitRange{"1", 1, 1}};
        QTest::newRow("blank target shows source")
            << "a%%%1%%%b" << QList{textUnit("1", "s", QStringLiteral(" \n"))} << false << "asb"
            << QList{UnitRange{"1", 1, 1}};
        QTest::newRow("empty source and target remove the placeholder")
            << "a%%%1%%%b" << QList{textUnit("1", "", QString())} << false << "ab" << QList<UnitRange>{};
        QTest::newRow("no placeholders") << "plain" << one << false << "plain" << QList<UnitRange>{};
        QTest::newRow("no units") << "%%%1%%% %%%2%%%" << QList<XLIFFTranslationUnit>{} << false
                                  << "%%%1%%% %%%2%%%" << QList<UnitRange>{};
        QTest::newRow("empty skeleton") << "" << one << false << "" << QList<UnitRange>{};
        QTest::newRow("emoji counts two")
            << "%%%1%%% %%%2%%%" << QList{textUnit("1", "\U0001F600!"), textUnit("2", "x")} << true << "\U0001F600! x"
            << QList{UnitRange{"1", 0, 3}, UnitRange{"2", 4, 1}};
        QTest::newRow("missing unit keeps its placeholder")
            << "%%%1%%%|%%%2%%%|%%%3%%%" << QList{textUnit("1", "a"), textUnit("3", "c")} << true << "a|%%%2%%%|c"
            << QList{UnitRange{"1", 0, 1}, UnitRange{"3", 10, 1}};
        QTest::newRow("same id twice: the first takes the only placeholder")
            << "%%%1%%%." << QList{textUnit("1", "a"), textUnit("1", "b")} << true << "a."
            << QList{UnitRange{"1", 0, 1}};
        QTest::newRow("translation holding another unit's placeholder")
            << "%%%1%%% %%%2%%%" << QList{textUnit("1", "a", QStringLiteral("see %%%2%%%")), textUnit("2", "b")}
            << false << "see %%%2%%% b" << QList{UnitRange{"1", 0, 11}, UnitRange{"2", 12, 1}};
        QTest::newRow("units out of skeleton order get exact ranges")
            << "%%%1%%%-%%%2%%%" << QList{textUnit("2", "bb"), textUnit("1", "aaa")} << true << "aaa-bb"
            << QList{UnitRange{"2", 4, 2}, UnitRange{"1", 0, 3}};
        QTest::newRow("percent signs next to a placeholder")
            << "50%%%%1%%%%" << QList{textUnit("1", "x")} << true << "50%x%" << QList{UnitRange{"1", 3, 1}};
    }

    void reconstruct()
    {
        QFETCH(QString, skeleton);
        QFETCH(QList<XLIFFTranslationUnit>, units);
        QFETCH(bool, useSource);
        QFETCH(QString, text);
        QFETCH(QList<UnitRange>, ranges);
        const TextRangeMapping mapping = TextSkeletonReconstructor::reconstruct(skeleton, units, useSource);
        QCOMPARE(mapping.fullText, text);
        QCOMPARE(mapping.unitRanges, ranges);
    }

    // The document written piece by piece is, byte for byte, the filled skeleton (translations,
    // sources where there are none) in the document's line ends and with its byte-order mark,
    // a document of several pieces' size included.
    void writtenDocumentIsTheFilledTextInItsForm_data()
    {
        reconstruct_data();
        QString skeleton;
        QList<XLIFFTranslationUnit> units;
        for (int index = 0; skeleton.size() < 1 << 20; ++index) {
            const QString id = QString::number(index);
            skeleton += TextSkeletonReconstructor::placeholder(id) + (index % 3 ? QStringLiteral(" ") : QStringLiteral("\n\n"));
            units.append(textUnit(id, QStringLiteral("Satz \U0001F600 %1").arg(index),
                                  index % 5 ? std::optional<QString>(QStringLiteral("\u00DCbersetzt\n%1 \U0001F600").arg(index))
                                            : std::nullopt));
        }
        QTest::newRow("several megabytes") << skeleton << units << false << QString() << QList<UnitRange>{};
    }

    void writtenDocumentIsTheFilledTextInItsForm()
    {
        QFETCH(QString, skeleton);
        QFETCH(QList<XLIFFTranslationUnit>, units);
        const QString filled = TextSkeletonReconstructor::reconstruct(skeleton, units, false).fullText;
        const auto translations = TextSkeletonReconstructor::Translations::of(units);
        for (const QString &lineEnd : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
            for (const bool byteOrderMark : {false, true}) {
                QByteArray written;
                QBuffer buffer(&written);
                buffer.open(QIODevice::WriteOnly);
                TextSkeletonReconstructor::writeDocument({skeleton, lineEnd, byteOrderMark}, translations, buffer);
                QCOMPARE(written, TextSkeletonReconstructor::withLineEnd(filled, lineEnd, byteOrderMark).toUtf8());
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestTextSkeletonReconstructor)
#include "tst_TextSkeletonReconstructor.moc"
