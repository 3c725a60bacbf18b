#include "Drellin/Models/File.h"
#include "Drellin/Utilities/TranslationParameters/AdditionalContextTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/DomainTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/ToneTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/XcStringsTranslationParameter.h"
#include "support/StdoutCapture.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::TextMimeType;

Q_DECLARE_METATYPE(std::optional<Constants::TextMimeType>)

namespace {

// Runs `body` with standard output sent to a file and gives back what it printed.
template <typename Body> QString printedBy(Body body)
{
    StdoutCapture capture;
    body();
    return capture.text();
}

QStringList classNames(const TranslationParameterList &parameters)
{
    QStringList names;
    for (const auto &parameter : parameters)
        names.append(QString::fromLatin1(parameter->metaObject()->className()));
    return names;
}

} // namespace

class TestFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kindFromExtension_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<TextMimeType>>("kind");
        QTest::newRow(".MD") << u"/docs/README.MD"_s << std::optional(TextMimeType::markdown);
        QTest::newRow(".markdown") << u"/docs/notes.markdown"_s << std::optional(TextMimeType::markdown);
        QTest::newRow(".Txt") << u"/docs/a.Txt"_s << std::optional(TextMimeType::plain);
        QTest::newRow(".xcstrings") << u"/app/Localizable.xcstrings"_s
                                    << std::optional(TextMimeType::xcstrings);
        QTest::newRow(".json") << u"/tmp/doc.json"_s << std::optional<TextMimeType>();
        QTest::newRow(".rtf") << u"/docs/a.rtf"_s << std::optional<TextMimeType>();
        QTest::newRow("no extension") << u"/docs/README"_s << std::optional<TextMimeType>();
    }

    void kindFromExtension()
    {
        QFETCH(QString, path);
        QFETCH(std::optional<TextMimeType>, kind);
        QCOMPARE(File(u"f"_s, QUrl::fromLocalFile(path)).type(), kind);
    }

    void explicitKindOverridesExtension()
    {
        File doc(u"Doc"_s, QUrl::fromLocalFile(u"/tmp/doc.json"_s));
        doc.setType(TextMimeType::googleDoc);
        QCOMPARE(doc.type(), TextMimeType::googleDoc);

        File text(u"a.txt"_s, QUrl::fromLocalFile(u"/tmp/a.txt"_s));
        text.setType(TextMimeType::appStoreConnect);
        text.setType(std::nullopt);
        QCOMPARE(text.type(), TextMimeType::plain);
    }

    void equalityIsByUrl()
    {
        const QUrl url = QUrl::fromLocalFile(u"/tmp/a.txt"_s);
        const File first(u"one"_s, url, nullptr, u"ID-1"_s);
        QVERIFY(first == File(u"two"_s, url, nullptr, u"ID-2"_s));
        QVERIFY(!(first == File(u"one"_s, QUrl::fromLocalFile(u"/tmp/b.txt"_s), nullptr, u"ID-1"_s)));
    }

    void newFileDefaults()
    {
        const File a(u"a"_s, QUrl::fromLocalFile(u"/tmp/a.txt"_s));
        const File b(u"b"_s, QUrl::fromLocalFile(u"/tmp/b.txt"_s));
        QCOMPARE(a.id().size(), 36);
        QCOMPARE(a.id(), a.id().toUpper());
        QVERIFY(a.id() != b.id());
        QVERIFY(a.configuration() != b.configuration());
        QCOMPARE(a.configuration()->sourceLanguage(), Constants::Language::enUS);
        QVERIFY(a.configuration()->targetLanguages().isEmpty());
        QVERIFY(a.configuration()->translationParameters().isEmpty());
        QVERIFY(!a.googleDocId());
    }

    void contentAndSize()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"hello.txt"_s);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("Gr\xc3\xbc\xc3\x9f"
                  "e\n");
        out.close();

        const File file(u"hello.txt"_s, QUrl::fromLocalFile(path));
        std::optional<QString> content;
        std::optional<qint64> size;
        const QString printed = printedBy([&] {
            content = file.content();
            size = file.size();
        });
        QCOMPARE(printed, QString());
        QCOMPARE(content, u"Grüße\n"_s);
        QCOMPARE(size, 8);

        // Read anew on every access.
        QVERIFY(out.open(QIODevice::Append));
        out.write("more");
        out.close();
        QCOMPARE(file.content(), u"Grüße\nmore"_s);
    }

    void contentFailuresPrintOneLineEachTime()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(u"latin1.txt"_s);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("caf\xe9");
        out.close();

        const File file(u"latin1.txt"_s, QUrl::fromLocalFile(path));
        std::optional<QString> first = u"x"_s;
        std::optional<QString> second = u"x"_s;
        const QString printed = printedBy([&] {
            first = file.content();
            second = file.content();
        });
        QVERIFY(!first && !second);
        const QStringList lines = printed.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(u"Error getting file content: "_s));
        QVERIFY(lines.at(1).startsWith(u"Error getting file content: "_s));
    }

    void missingFile()
    {
        const File file(u"gone"_s, QUrl::fromLocalFile(u"/nonexistent/lirn/gone.txt"_s));
        std::optional<QString> content = u"x"_s;
        std::optional<qint64> size = 1;
        const QString printed = printedBy([&] {
            content = file.content();
            size = file.size();
        });
        QVERIFY(!content && !size);
        const QStringList lines = printed.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).startsWith(u"Error getting file content: "_s));
        QVERIFY(lines.at(1).startsWith(u"Error getting file size: "_s));
    }

    void parametersBySourceKind_data()
    {
        QTest::addColumn<std::optional<TextMimeType>>("kind");
        QTest::addColumn<QStringList>("classes");
        const QStringList common{u"ToneTranslationParameter"_s, u"DomainTranslationParameter"_s,
                                 u"AdditionalContextTranslationParameter"_s};
        QTest::newRow("plain") << std::optional(TextMimeType::plain)
                               << QStringList{u"ToneTranslationParameter"_s, u"DomainTranslationParameter"_s,
                                              u"TokenUnitTranslationParameter"_s,
                                              u"AdditionalContextTranslationParameter"_s};
        QTest::newRow("xcstrings") << std::optional(TextMimeType::xcstrings)
                                   << (QStringList{u"XcStringsTranslationParameter"_s} + common);
        QTest::newRow("markdown") << std::optional(TextMimeType::markdown) << common;
        QTest::newRow("googleDoc") << std::optional(TextMimeType::googleDoc) << common;
        QTest::newRow("appStoreConnect") << std::optional(TextMimeType::appStoreConnect) << common;
        QTest::newRow("none") << std::optional<TextMimeType>() << common;
    }

    void parametersBySourceKind()
    {
        QFETCH(std::optional<TextMimeType>, kind);
        QFETCH(QStringList, classes);
        Configuration configuration;
        configuration.buildTranslationParameters(kind);
        QCOMPARE(classNames(configuration.translationParameters()), classes);
        for (const auto &parameter : configuration.translationParameters()) {
            QCOMPARE(parameter->selectedIndex(), 0);
            QCOMPARE(parameter->textValue(), QString());
        }
    }

    void rebuildingGivesFreshParameters()
    {
        Configuration configuration;
        configuration.buildTranslationParameters(TextMimeType::plain);
        const auto firstTone = configuration.firstParameter<ToneTranslationParameter>();
        firstTone->setSelectedIndex(1);
        configuration.buildTranslationParameters(TextMimeType::plain);
        const auto secondTone = configuration.firstParameter<ToneTranslationParameter>();
        QVERIFY(secondTone != firstTone);
        QCOMPARE(secondTone->promptSegment(), u"tone: neutral"_s);
        QVERIFY(!configuration.firstParameter<XcStringsTranslationParameter>());
    }

    void targetLanguagesAreReplaced()
    {
        using Constants::Language;
        Configuration configuration;
        configuration.setTargetLanguages({Language::de, Language::fr});
        configuration.setTargetLanguages({Language::ja});
        QCOMPARE(configuration.targetLanguages(), QSet<Language>{Language::ja});
        configuration.setTargetLanguages({});
        QVERIFY(configuration.targetLanguages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFile)
#include "tst_File.moc"
