#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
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
        // Terms are kept without blanks at their ends.
        QTest::newRow("one entry") << QList<GlossaryEntry>{entry(
                                          QStringLiteral(" Cart "),
                                          {{Language::de, QStringLiteral("Warenkorb ")},
                                           {Language::fr, QStringLiteral("Panier")}})}
                                   << heading + QStringLiteral("\nCart -> Warenkorb");
        // Cells pasted from a spreadsheet end in a line break; a term never spans lines.
        QTest::newRow("line breaks")
            << QList<GlossaryEntry>{entry(QStringLiteral("Cart\n"),
                                          {{Language::de, QStringLiteral("Warenkorb\r\n")}}),
                                    entry(QStringLiteral("Shopping\r\ncart"),
                                          {{Language::de, QStringLiteral("Einkaufs\u2028wagen\rvoll")}}),
                                    entry(QStringLiteral("\n"), {{Language::de, QStringLiteral("Leer")}})}
            << heading + QStringLiteral("\nCart -> Warenkorb\nShopping cart -> Einkaufs wagen voll");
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
        // The file holds what the prompt was made of.
        QCOMPARE(GlossaryManager(manager.glossaryFilePath()).formatForPrompt(Language::enUS, Language::de),
                 expected);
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

    void aFileNotReadWholeIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QString>("notice");
        const QByteArray start = R"({"sourceLanguage":"en-US","updatedAt":0,"entries":[)";
        const QByteArray cart =
            R"({"caseSensitive":false,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","note":"",)"
            R"("sourceTerm":"Cart","translations":["de","Warenkorb"]})";
        const QByteArray serbian =
            R"({"caseSensitive":false,"id":"1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",)"
            R"("note":"","sourceTerm":"Sale","translations":["sr","Продаја","de","Verkauf"]})";
        const QByteArray pro =
            R"({"caseSensitive":true,"id":"2F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","note":"",)"
            R"("sourceTerm":"Pro plan","translations":["de","Pro-Tarif"]})";
        QTest::newRow("a language the app does not know")
            << start + cart + ',' + serbian + ',' + pro + "]}" << QStringList{u"Cart"_s, u"Pro plan"_s}
            << u"The glossary file could not be read whole: 1 of its 3 terms could not be read and is not shown."_s;
        QTest::newRow("a term without its note")
            << start + cart +
                   R"(,{"caseSensitive":false,"id":"3F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",)"
                   R"("sourceTerm":"Sale","translations":[]}])"
                   "}"
            << QStringList{u"Cart"_s}
            << u"The glossary file could not be read whole: 1 of its 2 terms could not be read and is not shown."_s;
        QTest::newRow("a source language the app does not know")
            << QByteArray(start).replace("en-US", "sr") + cart + "]}" << QStringList{u"Cart"_s}
            << u"The glossary file could not be read whole: "_s;
        QTest::newRow("cut off") << start + cart.left(40) << QStringList()
                                 << u"The glossary file could not be read whole: "_s;
    }
    void aFileNotReadWholeIsKeptAside()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, loaded);
        QFETCH(QString, notice);
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        FileAccess::writeAtomically(path, text);

        GlossaryManager manager(path);
        QStringList terms;
        for (const GlossaryEntry &stored : manager.loadGlossary().entries)
            terms << stored.sourceTerm;
        QCOMPARE(terms, loaded);
        QVERIFY2(manager.loadNotice().startsWith(notice), qPrintable(manager.loadNotice()));
        QVERIFY(manager.loadNotice().endsWith(
            u"The file as it was is kept as \"%1\"."_s.arg(manager.keptAsidePath())));
        QCOMPARE(FileAccess::readAll(manager.keptAsidePath()), text);
        QCOMPARE(manager.formatForPrompt(Language::enUS, Language::de).contains(u"Cart -> Warenkorb"_s),
                 loaded.contains(u"Cart"_s));

        // The next save writes the readable terms; what could not be read stays aside.
        Glossary changed = manager.loadGlossary();
        changed.entries.append(entry(u"Basket"_s, {}));
        manager.saveGlossary(changed);
        QVERIFY(manager.loadNotice().isEmpty());
        QCOMPARE(GlossaryManager(path).loadGlossary().entries.size(), loaded.size() + 1);
        QCOMPARE(FileAccess::readAll(manager.keptAsidePath()), text);
    }

    void aFileThatCannotBeReadIsNotReplaced()
    {
        // A pipe where the file should be: refused at once, never waited on.
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        GlossaryManager manager(path);
        QVERIFY(manager.loadGlossary().entries.isEmpty());
        QVERIFY2(manager.loadNotice().contains(u"it is a pipe, not a regular file"_s),
                 qPrintable(manager.loadNotice()));
        QVERIFY_THROWS_EXCEPTION(FileAccessError, manager.saveGlossary(Glossary{}));
        QVERIFY(QFileInfo(path).isFile() == false && QFileInfo::exists(path));
        QVERIFY(!QFile::exists(manager.keptAsidePath()));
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
