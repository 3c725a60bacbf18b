#include "Drellin/Services/GlossaryManager.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using Constants::Language;

namespace {

GlossaryEntry entry(const QString &term, const QMap<Language, QString> &translations)
{
    GlossaryEntry made;
    made.sourceTerm = term;
    made.translations = translations;
    return made;
}

const QString heading = QStringLiteral("GLOSSARY (use these exact translations for the following terms):");

} // namespace

class TestGlossaryManager : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_next{0};
    QString freshPath() { return m_dir.filePath(QStringLiteral("g%1/glossary.json").arg(++m_next)); }

private Q_SLOTS:
    void withoutAFileEveryLoadReadsTheDiskAgain()
    {
        GlossaryManager manager(freshPath());
        const Glossary first = manager.loadGlossary();
        QCOMPARE(first.sourceLanguage, Language::enUS);
        QVERIFY(first.entries.isEmpty());

        // Written by someone else after the first miss: the second load finds it.
        Glossary stored;
        stored.entries = {entry(QStringLiteral("Cart"), {{Language::de, QStringLiteral("Warenkorb")}})};
        GlossaryManager(manager.glossaryFilePath()).saveGlossary(stored);
        QCOMPARE(manager.loadGlossary().entries.size(), 1);
    }

    void promptBlock_data()
    {
        QTest::addColumn<QList<GlossaryEntry>>("entries");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no entry applies")
            << QList<GlossaryEntry>{entry(QStringLiteral("Cart"), {{Language::fr, QStringLiteral("Panier")}}),
                                    entry(QStringLiteral("Sale"), {{Language::de, QString()}}),
                                    entry(QString(), {{Language::de, QStringLiteral("Leer")}})}
            << QString();
        QTest::newRow("blank term or translation")
            << QList<GlossaryEntry>{entry(QStringLiteral(" \t\u00a0"),
                                          {{Language::de, QStringLiteral("Leer")}}),
                                    entry(QStringLiteral("Cart"),
                                          {{Language::de, QStringLiteral("\u00a0 ")}})}
            << QString();
        QTest::newRow("one entry") << QList<GlossaryEntry>{entry(
                                          QStringLiteral(" Cart "),
                                          {{Language::de, QStringLiteral("Warenkorb ")},
                                           {Language::fr, QStringLiteral("Panier")}})}
                                   << heading + QStringLiteral("\n Cart  -> Warenkorb ");
        QTest::newRow("same term twice, stored order")
            << QList<GlossaryEntry>{entry(QStringLiteral("Sale"),
                                          {{Language::de, QStringLiteral("Verkauf")}}),
                                    entry(QStringLiteral("Cart"), {{Language::fr, QStringLiteral("Panier")}}),
                                    entry(QStringLiteral("Sale"),
                                          {{Language::de, QStringLiteral("Angebot")}})}
            << heading + QStringLiteral("\nSale -> Verkauf\nSale -> Angebot");
    }

    void promptBlock()
    {
        QFETCH(QList<GlossaryEntry>, entries);
        QFETCH(QString, expected);
        GlossaryManager manager(freshPath());
        Glossary glossary;
        glossary.entries = entries;
        manager.saveGlossary(glossary);
        QCOMPARE(manager.formatForPrompt(Language::enUS, Language::de), expected);
    }

    void savingStampsTheCopyAndWritesTheFileForm()
    {
        GlossaryManager manager(freshPath());
        Glossary glossary;
        glossary.updatedAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        glossary.entries = {entry(QStringLiteral("Cart"), {{Language::de, QStringLiteral("Warenkorb")},
                                                           {Language::fr, QStringLiteral("Panier")}})};
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        manager.saveGlossary(glossary);
        QCOMPARE(glossary.updatedAt, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
        QVERIFY(manager.loadGlossary().updatedAt >= before);

        QFile file(manager.glossaryFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        QCOMPARE(object.keys(), (QStringList{QStringLiteral("entries"), QStringLiteral("sourceLanguage"),
                                             QStringLiteral("updatedAt")}));
        const QJsonObject stored = object.value(QStringLiteral("entries")).toArray().first().toObject();
        QCOMPARE(stored.value(QStringLiteral("translations")).toArray().size(), 4);
        QCOMPARE(stored.value(QStringLiteral("id")).toString(),
                 glossary.entries.first().id.toString(QUuid::WithoutBraces).toUpper());

        GlossaryManager reread(manager.glossaryFilePath());
        QCOMPARE(reread.loadGlossary().entries, glossary.entries);
    }

    void aFileWithAnUnknownLanguageLoadsEmpty()
    {
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            R"({"entries":[{"caseSensitive":false,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","note":"",)"
            R"("sourceTerm":"Cart","translations":["xx-YY","Wagen"]}],"sourceLanguage":"en-US","updatedAt":0})");
        file.close();
        GlossaryManager manager(path);
        QVERIFY(manager.loadGlossary().entries.isEmpty());
        QCOMPARE(manager.formatForPrompt(Language::enUS, Language::de), QString());
    }

    void aFailedSaveKeepsTheFormerGlossary()
    {
        GlossaryManager manager(freshPath());
        Glossary first;
        first.entries = {entry(QStringLiteral("Cart"), {{Language::de, QStringLiteral("Warenkorb")}})};
        manager.saveGlossary(first);
        // A folder where the file's temporary sibling would go makes the write fail.
        QVERIFY(QFile::remove(manager.glossaryFilePath()));
        QVERIFY(QDir().mkpath(manager.glossaryFilePath()));
        Glossary second;
        QVERIFY_THROWS_EXCEPTION(LirnError, manager.saveGlossary(second));
        QCOMPARE(manager.loadGlossary().entries.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestGlossaryManager)
#include "tst_GlossaryManager.moc"
