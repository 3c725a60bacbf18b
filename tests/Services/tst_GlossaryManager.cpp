/*
 * Checks the glossary store against real files in a temporary folder: what it loads, the prompt
 * text it builds, and what a save leaves on disk. A test usually saves through one manager and
 * then opens a second one on the same path, which has nothing in memory and so shows what the file
 * itself holds; the second manager also plays the person editing the file by hand. Tests of
 * damaged files write raw bytes and follow them to the copy kept aside and the notice. Tests that
 * run both at once and in the background go through one helper, so the same checks hold for both
 * ways of saving.
 */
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

// Sets just the term and its translations; the id, the note and the rest keep the values a new
// entry starts with.
GlossaryEntry entry(const QString &term, const QMap<Language, QString> &translations)
{
    GlossaryEntry made;
    made.sourceTerm = term;
    made.translations = translations;
    return made;
}

// Has no line break at its end, because the expected texts add each term as "\nterm ->
// translation". A prompt without terms lacks this line too.
const QString heading = QStringLiteral("GLOSSARY (use these exact translations for the following terms):");

} // namespace

class TestGlossaryManager : public QObject
{
    Q_OBJECT

private:
    // The folder and all files in it are removed when the test object goes.
    QTemporaryDir m_dir;
    int m_next{0};
    // Gives each call its own folder, g1, g2 and so on, so no test meets another's file or kept
    // copies. The folder itself is not created here: a test that writes the file without the store
    // must call mkpath first.
    QString freshPath() { return m_dir.filePath(QStringLiteral("g%1/glossary.json").arg(++m_next)); }

    // Saves as the store's callers do: at once, or in the background until the store has taken
    // the write in; throws what the save failed with.
    static Glossary saved(GlossaryManager &manager, const Glossary &glossary, bool inBackground)
    {
        // The direct save throws by itself, so both branches look the same to a caller that
        // expects an exception.
        if (!inBackground)
            return manager.saveGlossary(glossary);
        QObject context;
        // The outer optional says whether the callback has run, the inner one whether the save
        // failed. After a successful save the outer one has a value and the inner one is empty; a
        // single optional could not tell that from still waiting.
        std::optional<std::optional<LirnError>> told;
        // The copy is handed back before the outcome is known. Tests that compare it with the file
        // therefore check that this early answer already matches what is written later.
        const Glossary copy = manager.saveGlossaryInBackground(
            glossary, &context,
            [&told](const Glossary &, const std::optional<LirnError> &failure) { told = failure; });
        // qWaitFor keeps the event loop running so that the callback can arrive, for at most 30
        // seconds. Running out of time is thrown, since QVERIFY returns without a value and cannot
        // be used in a function that returns a Glossary.
        if (!QTest::qWaitFor([&told] { return told.has_value(); }, 30000))
            throw LirnError(u"test"_s, 1, u"the save was never told"_s);
        // The first star reaches the inner optional, the second the error in it.
        if (*told)
            throw **told;
        return copy;
    }

private Q_SLOTS:
    void withoutAFileEveryLoadReadsTheDiskAgain()
    {
        // Neither the file nor its folder exists yet. Loading then gives an empty glossary with
        // en-US as its source language instead of an error.
        GlossaryManager manager(freshPath());
        const Glossary first = manager.loadGlossary();
        QCOMPARE(first.sourceLanguage, Language::enUS);
        QVERIFY(first.entries.isEmpty());

        // Written by someone else after the first miss: the second load finds it.
        Glossary stored;
        stored.entries = {entry(QStringLiteral("Cart"), {{Language::de, QStringLiteral("Warenkorb")}})};
        // Saving through a separate manager leaves the first one unaware of the change. If it had
        // remembered the empty result, the load below would still give no entries instead of one.
        GlossaryManager(manager.glossaryFilePath()).saveGlossary(stored);
        QCOMPARE(manager.loadGlossary().entries.size(), 1);
    }

    // Each row gives the stored entries and the whole text expected for a prompt from en-US to de.
    void promptBlock_data()
    {
        QTest::addColumn<QList<GlossaryEntry>>("entries");
        QTest::addColumn<QString>("expected");
        // Three entries drop out for three reasons: no German translation, an empty one, and an
        // empty term. With none left the result is empty, without even the heading.
        QTest::newRow("no entry applies")
            << QList<GlossaryEntry>{entry(QStringLiteral("Cart"), {{Language::fr, QStringLiteral("Panier")}}),
                                    entry(QStringLiteral("Sale"), {{Language::de, QString()}}),
                                    entry(QString(), {{Language::de, QStringLiteral("Leer")}})}
            << QString();
        // The no-break space U+00A0 counts as blank, alone or next to ordinary blanks and tabs.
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
        // Entries are neither merged by term nor sorted: both translations of "Sale" appear in the
        // order stored, and "Cart" between them is skipped because it has no German.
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
        // Asks the manager that has just saved; the comparison after it asks a new one that has to
        // read the file. Both must give the same text, so trimming and joining of lines may not
        // depend on where the entries came from.
        QCOMPARE(manager.formatForPrompt(Language::enUS, Language::de), expected);
        // The file holds what the prompt was made of.
        QCOMPARE(GlossaryManager(manager.glossaryFilePath()).formatForPrompt(Language::enUS, Language::de),
                 expected);
    }

    void savingStampsTheCopyAndWritesTheFileForm()
    {
        GlossaryManager manager(freshPath());
        Glossary glossary;
        // A date far in the past, so that a stamp left as it was cannot pass for a new one.
        glossary.updatedAt = QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        glossary.entries = {entry(QStringLiteral("Cart"), {{Language::de, QStringLiteral("Warenkorb")},
                                                           {Language::fr, QStringLiteral("Panier")}})};
        // One second of slack allows for a stamp stored without its fraction. With the clock at
        // 10:00:05.7 the limit is 10:00:04.7, and a stamp cut to 10:00:05 still passes.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        manager.saveGlossary(glossary);
        // The stamp goes on the store's copy; the caller's glossary keeps its old date.
        QCOMPARE(glossary.updatedAt, QDateTime(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC));
        QVERIFY(manager.loadGlossary().updatedAt >= before);

        QFile file(manager.glossaryFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // JSON strings escape line breaks, so a raw one in the file means that it is laid out over
        // several lines and can be edited by hand.
        QVERIFY(text.contains('\n'));
        const QJsonObject object = QJsonDocument::fromJson(text).object();
        // QJsonObject::keys() returns the keys sorted, so this checks which keys there are, not
        // their order in the file.
        QCOMPARE(object.keys(), (QStringList{QStringLiteral("entries"), QStringLiteral("sourceLanguage"),
                                             QStringLiteral("updatedAt")}));
        const QJsonObject stored = object.value(QStringLiteral("entries")).toArray().first().toObject();
        // Translations are stored as one flat list in which language codes and texts alternate, so
        // two translations make four elements.
        QCOMPARE(stored.value(QStringLiteral("translations")).toArray().size(), 4);
        // QUuid writes lower-case digits, while the file holds the id in upper case and without
        // braces.
        QCOMPARE(stored.value(QStringLiteral("id")).toString(),
                 glossary.entries.first().id.toString(QUuid::WithoutBraces).toUpper());

        GlossaryManager reread(manager.glossaryFilePath());
        // Compares the entries alone, because the saved copy has a newer date than the glossary
        // passed in.
        QCOMPARE(reread.loadGlossary().entries, glossary.entries);
    }

    void aFileNotReadWholeIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("loaded");
        QTest::addColumn<QString>("notice");
        // Leaves the object and its list of entries open. Rows add terms and close both with "]}",
        // except the one that is cut off.
        const QByteArray start = R"({"sourceLanguage":"en-US","updatedAt":0,"entries":[)";
        const QByteArray cart =
            R"({"caseSensitive":false,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","note":"",)"
            R"("sourceTerm":"Cart","translations":["de","Warenkorb"]})";
        // The unknown code "sr" comes before "de", so the reader must step over its text as well
        // to find the German pair after it.
        const QByteArray serbian =
            R"({"caseSensitive":false,"id":"1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",)"
            R"("note":"","sourceTerm":"Sale","translations":["sr","Продаја","de","Verkauf"]})";
        const QByteArray pro =
            R"({"caseSensitive":true,"id":"2F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","note":"",)"
            R"("sourceTerm":"Pro plan","translations":["de","Pro-Tarif"]})";
        // Only the translation into it is dropped; the term and its other translations stay.
        QTest::newRow("a language the app does not know")
            << start + cart + ',' + serbian + ',' + pro + "]}" << QStringList{u"Cart"_s, u"Sale"_s, u"Pro plan"_s}
            << u"The glossary file could not be read whole: 1 translation into a language the app does not know is not shown."_s;
        // The second term is dropped whole for want of its note, and its "xx" and "yy"
        // translations are not counted again: the notice speaks of one translation, not three.
        QTest::newRow("an unknown language and a term without its note")
            << start + serbian + ',' +
                   R"({"caseSensitive":false,"id":"3F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",)"
                   R"("sourceTerm":"Sale","translations":["xx","a","yy","b"]}])"
                   "}"
            << QStringList{u"Sale"_s}
            << u"The glossary file could not be read whole: 1 of its 2 terms could not be read and is not shown; 1 translation into a language the app does not know is not shown."_s;
        QTest::newRow("a term without its note")
            << start + cart +
                   R"(,{"caseSensitive":false,"id":"3F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",)"
                   R"("sourceTerm":"Sale","translations":[]}])"
                   "}"
            << QStringList{u"Cart"_s}
            << u"The glossary file could not be read whole: 1 of its 2 terms could not be read and is not shown."_s;
        // Replaces the code in a copy, so the other rows keep en-US. Only the beginning of the
        // notice is fixed here, as the test compares with startsWith.
        QTest::newRow("a source language the app does not know")
            << QByteArray(start).replace("en-US", "sr") + cart + "]}" << QStringList{u"Cart"_s}
            << u"The glossary file could not be read whole: "_s;
        // The first 40 bytes of the term end inside its id, so the text is not valid JSON and no
        // term can be recovered.
        QTest::newRow("cut off") << start + cart.left(40) << QStringList()
                                 << u"The glossary file could not be read whole: "_s;
    }
    void aFileNotReadWholeIsKeptAside()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, loaded);
        QFETCH(QString, notice);
        const QString path = freshPath();
        // The bytes are written without the store, so the folder has to be made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        FileAccess::writeAtomically(path, text);

        GlossaryManager manager(path);
        QStringList terms;
        for (const GlossaryEntry &stored : manager.loadGlossary().entries)
            terms << stored.sourceTerm;
        QCOMPARE(terms, loaded);
        // The notice begins with the reason and ends with the place of the kept copy; the two
        // checks leave open what stands between them.
        QVERIFY2(manager.loadNotice().startsWith(notice), qPrintable(manager.loadNotice()));
        QVERIFY(manager.loadNotice().endsWith(
            u"The file as it was is kept as \"%1\"."_s.arg(manager.keptAsidePath())));
        QCOMPARE(FileAccess::readAll(manager.keptAsidePath()), text);
        // The prompt must follow the loaded terms both ways: a term that was read appears with its
        // German text, and one that was dropped does not.
        QCOMPARE(manager.formatForPrompt(Language::enUS, Language::de).contains(u"Cart -> Warenkorb"_s),
                 loaded.contains(u"Cart"_s));
        QCOMPARE(manager.formatForPrompt(Language::enUS, Language::de).contains(u"Sale -> Verkauf"_s),
                 loaded.contains(u"Sale"_s));

        // The next save writes the readable terms; what could not be read stays aside.
        Glossary changed = manager.loadGlossary();
        // A term without translations never reaches a prompt but is still stored, so it counts
        // below.
        changed.entries.append(entry(u"Basket"_s, {}));
        manager.saveGlossary(changed);
        // The file is whole again after the save, so there is nothing left to report, yet the kept
        // copy stays where it was.
        QVERIFY(manager.loadNotice().isEmpty());
        // With three readable terms the file now holds four; for the file that was cut off it
        // holds just the new one.
        QCOMPARE(GlossaryManager(path).loadGlossary().entries.size(), loaded.size() + 1);
        QCOMPARE(FileAccess::readAll(manager.keptAsidePath()), text);
    }

    // Each broken file is kept under a name of its own; no kept copy is ever written over, an
    // older version's "glossary.corrupt.json" included. The same bytes again make no new copy.
    void everyKeptAsideCopyHasANameOfItsOwn()
    {
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QString older = QFileInfo(path).dir().filePath(u"glossary.corrupt.json"_s);
        FileAccess::writeAtomically(older, "kept by an older version");
        QStringList copies;
        // The three texts differ from each other, so each of them needs a copy of its own.
        const QList<QByteArray> broken{R"({"sourceLanguage":"en-US","entries":[)", "{cut off", "[1, 2"};
        for (const QByteArray &bytes : broken) {
            FileAccess::writeAtomically(path, bytes);
            // A new manager in each round remembers nothing of the earlier ones, so a free name
            // has to be found from what is already in the folder.
            GlossaryManager manager(path);
            manager.loadGlossary();
            QVERIFY(!manager.keptAsidePath().isEmpty());
            QVERIFY(!copies.contains(manager.keptAsidePath()));
            QVERIFY(manager.loadNotice().contains(manager.keptAsidePath()));
            copies << manager.keptAsidePath();
        }
        // Compared only after the last round, so that a later copy written over an earlier one
        // would show.
        for (qsizetype i = 0; i < broken.size(); ++i)
            QCOMPARE(FileAccess::readAll(copies.at(i)), broken.at(i));
        QCOMPARE(FileAccess::readAll(older), QByteArray("kept by an older version"));

        // The path still holds the last broken text. A manager that has never seen it must settle
        // on the copy already there.
        GlossaryManager again(path);
        again.loadGlossary();
        QCOMPARE(again.keptAsidePath(), copies.last());
        // Three copies and the older file make four; a fifth would mean the same bytes had been
        // kept twice.
        QCOMPARE(QFileInfo(path).dir().entryList({u"glossary.corrupt*"_s}).size(), broken.size() + 1);
    }

    void aSaveKeepsWhatWasWrittenToTheFileMeanwhile_data()
    {
        QTest::addColumn<bool>("inBackground");
        QTest::newRow("at once") << false;
        QTest::newRow("in the background") << true;
    }
    // Terms added to the file by hand while the app runs survive the app's next save, and so
    // do hand changes to terms the app left as they were. A term removed in the app stays removed.
    void aSaveKeepsWhatWasWrittenToTheFileMeanwhile()
    {
        QFETCH(bool, inBackground);
        GlossaryManager manager(freshPath());
        Glossary first;
        first.entries = {entry(u"Cart"_s, {{Language::de, u"Warenkorb"_s}}),
                         entry(u"Sale"_s, {{Language::de, u"Verkauf"_s}}),
                         entry(u"Old"_s, {{Language::de, u"Alt"_s}})};
        // This save sets the common starting point: the later one can tell what the app changed
        // and what was changed by hand by comparing both with it.
        saved(manager, first, inBackground);
        Glossary inTheApp = manager.loadGlossary();

        // By hand: "Sale" changed, "Pro plan" added.
        Glossary byHand = inTheApp;
        // Both glossaries are copied from the same loaded one, so the terms they share keep their
        // ids.
        byHand.entries[1].translations[Language::de] = u"Angebot"_s;
        byHand.entries.append(entry(u"Pro plan"_s, {{Language::de, u"Pro-Tarif"_s}}));
        GlossaryManager(manager.glossaryFilePath()).saveGlossary(byHand);

        // In the app: "Cart" changed, "Old" removed, "Basket" added.
        inTheApp.entries[0].translations[Language::de] = u"Einkaufswagen"_s;
        inTheApp.entries.removeAt(2);
        inTheApp.entries.append(entry(u"Basket"_s, {{Language::de, u"Korb"_s}}));
        const Glossary copy = saved(manager, inTheApp, inBackground);

        // "Cart" has the app's change, "Sale" the one made by hand because the app left it alone,
        // and "Old" stays removed. The app's terms come first in its own order, and "Pro plan"
        // follows at the end.
        const QString expected = heading + u"\nCart -> Einkaufswagen\nSale -> Angebot\nBasket -> Korb"
                                           u"\nPro plan -> Pro-Tarif"_s;
        QCOMPARE(GlossaryManager(manager.glossaryFilePath()).formatForPrompt(Language::enUS, Language::de),
                 expected);
        // The returned copy, the file and the manager's memory must agree after the merge; a
        // caller that kept showing its own entries would lack "Pro plan".
        QCOMPARE(copy.entries, GlossaryManager(manager.glossaryFilePath()).loadGlossary().entries);
        QCOMPARE(manager.loadGlossary().entries, copy.entries);
        QVERIFY(manager.loadNotice().isEmpty());

        // A hand edit that broke the file: its readable terms are kept too, the file as it was
        // is kept aside, and the user is told.
        const QByteArray broken = FileAccess::readAll(manager.glossaryFilePath()).replace("\"de\"", "\"xx\"");
        FileAccess::writeAtomically(manager.glossaryFilePath(), broken);
        Glossary next = manager.loadGlossary();
        next.entries.append(entry(u"Shop"_s, {{Language::de, u"Laden"_s}}));
        // The four merged terms and "Shop" make five, so terms found both in memory and in the
        // damaged file are not doubled.
        QCOMPARE(saved(manager, next, inBackground).entries.size(), 5);
        QVERIFY2(manager.loadNotice().contains(u"into a language the app does not know"_s),
                 qPrintable(manager.loadNotice()));
        QCOMPARE(FileAccess::readAll(manager.keptAsidePath()), broken);
    }

    void aFileThatCannotBeReadIsNotReplaced()
    {
        // A pipe where the file should be: refused at once, never waited on.
        const QString path = freshPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Opening a pipe for reading normally blocks until someone opens it for writing, so a
        // store that did not look at the kind of file first would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        GlossaryManager manager(path);
        QVERIFY(manager.loadGlossary().entries.isEmpty());
        QVERIFY2(manager.loadNotice().contains(u"it is a pipe, not a regular file"_s),
                 qPrintable(manager.loadNotice()));
        // The save must fail rather than put a new file in the place of something the store could
        // not read.
        QVERIFY_THROWS_EXCEPTION(FileAccessError, manager.saveGlossary(Glossary{}));
        QVERIFY(QFileInfo(path).isFile() == false && QFileInfo::exists(path));
        // Nothing was read, so there is nothing to keep aside.
        QVERIFY(!QFile::exists(manager.keptAsidePath()));
    }

    // Uses the same two rows, at once and in the background.
    void aFailedSaveKeepsTheFormerGlossary_data() { aSaveKeepsWhatWasWrittenToTheFileMeanwhile_data(); }
    void aFailedSaveKeepsTheFormerGlossary()
    {
        QFETCH(bool, inBackground);
        GlossaryManager manager(freshPath());
        Glossary first;
        first.entries = {entry(QStringLiteral("Cart"), {{Language::de, QStringLiteral("Warenkorb")}})};
        manager.saveGlossary(first);
        // A folder where the file's temporary sibling would go makes the write fail.
        QVERIFY(QFile::remove(manager.glossaryFilePath()));
        // mkpath fails where a regular file has the name, which is why the file is removed first.
        QVERIFY(QDir().mkpath(manager.glossaryFilePath()));
        Glossary second;
        // The helper throws the failure told to the callback, so one check serves both ways of
        // saving.
        QVERIFY_THROWS_EXCEPTION(LirnError, saved(manager, second, inBackground));
        // The glossary that failed to save has no entries, so a count of one shows that the
        // manager still holds the former one.
        QCOMPARE(manager.loadGlossary().entries.size(), 1);
    }

    // Saves asked for in the background are written one after another in the order asked for:
    // each is told in turn, the file and the cache keep the last, and a store that ends (as the
    // application does when it quits) first writes what it was asked to.
    void backgroundSavesAreWrittenInOrderAndBeforeTheStoreEnds()
    {
        const QString path = freshPath();
        // Declared outside the block below, so it outlives the store and is still there while the
        // store finishes its last write.
        QObject context;
        QStringList told;
        // Notes the failure's description in place of the term, so a failed save shows up as a
        // difference in the list. The copy must have at least one entry.
        const auto note = [&told](const Glossary &copy, const std::optional<LirnError> &failure) {
            told << (failure ? failure->description() : copy.entries.first().sourceTerm);
        };
        const QStringList asked{u"Cart"_s, u"Basket"_s, u"Trolley"_s};
        {
            GlossaryManager manager(path);
            for (const QString &term : asked) {
                Glossary glossary;
                glossary.entries = {entry(term, {{Language::de, term}})};
                // The copy comes back at once with the term just asked for, even if earlier saves
                // are still waiting to be written.
                QCOMPARE(
                    manager.saveGlossaryInBackground(glossary, &context, note).entries.first().sourceTerm,
                    term);
            }
            // Keeps the event loop running until all three callbacks have come; the order of the
            // list is the order of the writes.
            QTRY_COMPARE(told, asked);
            QCOMPARE(manager.formatForPrompt(Language::enUS, Language::de),
                     heading + u"\nTrolley -> Trolley"_s);
            QCOMPARE(GlossaryManager(path).loadGlossary().entries.first().sourceTerm, u"Trolley"_s);

            // A glossary of thousands of terms, still being written when the store ends.
            Glossary large;
            for (int i = 0; i < 5000; ++i)
                large.entries.append(entry(u"Term %1"_s.arg(i), {{Language::de, u"Begriff %1"_s.arg(i)}}));
            manager.saveGlossaryInBackground(large, &context, note);
        }
        // The manager was destroyed just after the save was asked for, so finding all 5000 terms
        // shows that its end waited for the write.
        QCOMPARE(GlossaryManager(path).loadGlossary().entries.size(), 5000);
        // Still the three earlier names: the last save is written, but its callback has not been
        // called.
        QCOMPARE(told, asked);
    }
};

// Creates an application object without a GUI; the waiting tests need its event loop.
QTEST_GUILESS_MAIN(TestGlossaryManager)
#include "tst_GlossaryManager.moc"
