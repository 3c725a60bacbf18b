/*
 * Checks the review step's file list and the single card in it, on real widgets. The tests build
 * files in memory, hand them to a card or to a whole list, and read the result back through the
 * object names of the child widgets. Tests of a single card never show it, so they ask for
 * visibility relative to the card; tests of the list show the window, because the order of the
 * cards is read from their laid-out positions. Clicks are checked through callbacks that record
 * the selected files and count the exports.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Wizard/Review/FileCard.h"
#include "Drellin/Views/Wizard/Review/FileListView.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::TextMimeType;
using WizardTestSupport::click;
using WizardTestSupport::grab;

namespace {

using UnitCounts = QMap<Language, int>;

// Nothing is written to disk: the paths under /documents and /xliff only fill the file's maps.
// Languages and unit counts are set independently, so a test can give a file ten languages and no
// counts.
FilePtr makeFile(const QString &name, std::optional<TextMimeType> type, const QList<Language> &languages,
                 UnitCounts unitCounts = {})
{
    auto file = std::make_shared<File>(name, QUrl::fromLocalFile(u"/documents/"_s + name));
    // Without a type the file keeps whatever its constructor gave it, which is the state the "no
    // kind" row tests.
    if (type)
        file->setType(type);
    for (const Language language : languages)
        file->xliffPaths().insert(language,
                                  QUrl::fromLocalFile(u"/xliff/"_s + Constants::rawValue(language)));
    file->setXliffUnitCounts(unitCounts);
    return file;
}

// Gives an empty string for a hidden QLabel as well as for a missing one, so a test that must tell
// the two apart has to look for the widget itself. Visibility is asked relative to the card, since
// isVisible() is false for every child of a card that was never shown.
QString text(QWidget *card, const QString &name)
{
    if (auto *label = card->findChild<QLabel *>(name))
        return label->isVisibleTo(card) ? label->text() : QString();
    if (auto *elided = card->findChild<ElidedLabel *>(name))
        return elided->text();
    return QString();
}

QStringList flags(QWidget *card)
{
    QStringList shown;
    // The tags come in the order findChildren returns the flags, and the tests compare that order
    // too, not just the set of languages.
    for (QLabel *flag : card->findChildren<QLabel *>(u"flag"_s))
        shown << flag->property("language").toString();
    return shown;
}

} // namespace

class TestFileListView : public QObject
{
    Q_OBJECT

private:
    // Both callbacks capture this, so a Screen has to stay where it was built. The recorded values
    // are declared before the view, so they exist before the view can call back and outlive it on
    // destruction.
    struct Screen
    {
        explicit Screen(QList<FilePtr> files)
            : view(
                  files, {Language::de, Language::fr}, [this](const FilePtr &file) { selected.append(file); },
                  [this] { ++exports; })
        {
            view.resize(1000, 700);
            view.show();
        }
        QList<FilePtr> selected;
        int exports{0};
        FileListView view;

        QList<FileCard *> cards() const
        {
            // findChildren follows the object tree, not the picture, so the cards are sorted by
            // their y position. This needs the window to have been shown and laid out, as the
            // constructor does.
            QList<FileCard *> found = view.findChildren<FileCard *>();
            std::sort(found.begin(), found.end(), [](FileCard *a, FileCard *b) { return a->y() < b->y(); });
            return found;
        }
    };

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // With no files the export button must still be visible, enabled and working: one click gives
    // exactly one export and selects nothing.
    void emptyListStillExports()
    {
        Screen screen({});
        QVERIFY(screen.cards().isEmpty());
        auto *exportButton = screen.view.findChild<QAbstractButton *>(u"exportTranslationsButton"_s);
        QVERIFY(exportButton->isVisible());
        QVERIFY(exportButton->isEnabled());
        QCOMPARE(exportButton->text(), u"Export Translations"_s);
        click(exportButton);
        QCOMPARE(screen.exports, 1);
        QVERIFY(screen.selected.isEmpty());
        grab(&screen.view, "file-list-01-empty");
    }

    void cardShowsTheKindOfItsFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<TextMimeType>>("type");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shownName");
        // A plain text file keeps its .json ending; only the Google Doc rows expect it to be
        // dropped.
        QTest::newRow("plain") << "Report.json" << std::optional(TextMimeType::plain) << "doc.text"
                               << "Plain Text"
                               << "Report.json";
        QTest::newRow("markdown") << "guide.md" << std::optional(TextMimeType::markdown) << "doc.richtext"
                                  << "Markdown"
                                  << "guide.md";
        QTest::newRow("google doc") << "Report.json" << std::optional(TextMimeType::googleDoc) << "globe"
                                    << "Google Doc"
                                    << "Report";
        // Every ".json" is taken out, not just the last one: "a.json.b.json" is shown as "a.b".
        QTest::newRow("google doc, .json twice")
            << "a.json.b.json" << std::optional(TextMimeType::googleDoc) << "globe"
            << "Google Doc"
            << "a.b";
        QTest::newRow("catalogue") << "Localizable.xcstrings" << std::optional(TextMimeType::xcstrings)
                                   << "gearshape"
                                   << "XCStrings"
                                   << "Localizable.xcstrings";
        // This kind has no symbol or label of its own on the card and looks the same as a file
        // without a kind.
        QTest::newRow("app store") << "description.json" << std::optional(TextMimeType::appStoreConnect)
                                   << "doc"
                                   << "Text"
                                   << "description.json";
        QTest::newRow("no kind") << "notes.rtf" << std::optional<TextMimeType>() << "doc"
                                 << "Text"
                                 << "notes.rtf";
    }

    void cardShowsTheKindOfItsFile()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<TextMimeType>, type);
        QFETCH(QString, symbol);
        QFETCH(QString, label);
        QFETCH(QString, shownName);
        FileCard card(makeFile(name, type, {}), {}, {});
        QCOMPARE(card.findChild<QWidget *>(u"typeIcon"_s)->findChild<SymbolView *>()->name(), symbol);
        QCOMPARE(text(&card, u"typeLabel"_s), label);
        QCOMPARE(text(&card, u"fileName"_s), shownName);
    }

    void cardCountsLanguagesAndUnits_data()
    {
        QTest::addColumn<QList<Language>>("languages");
        QTest::addColumn<UnitCounts>("units");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QString>("more");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("unitText");
        QTest::newRow("none") << QList<Language>{} << UnitCounts{} << QStringList{} << QString()
                              << u"0 languages"_s << QString();
        QTest::newRow("one") << QList<Language>{Language::ja} << UnitCounts{{Language::ja, 37}}
                             << QStringList{u"ja"_s} << QString() << u"1 language"_s << u"37 units"_s;
        // The languages go in as zh-Hant, de, en-US and must come out sorted by tag. Each has one
        // unit, yet the card says "1 unit" and not 3: the counts are not added up over the
        // languages.
        QTest::newRow("order by tag")
            << QList<Language>{Language::zhHant, Language::de, Language::enUS}
            << UnitCounts{{Language::zhHant, 1}, {Language::de, 1}, {Language::enUS, 1}}
            << QStringList{u"de"_s, u"en-US"_s, u"zh-Hant"_s} << QString() << u"3 languages"_s
            << u"1 unit"_s;
        // At most eight flags are drawn. Sorted by tag, the last two of the ten are zh-Hans and
        // zh-Hant, which become "+2", while the language count still says 10. Without unit counts
        // there is no unit text.
        QTest::newRow("ten") << QList<Language>{Language::ptPT,   Language::ptBR, Language::enUS,
                                                Language::enGB,   Language::enAU, Language::zhHant,
                                                Language::zhHans, Language::fr,   Language::de,
                                                Language::ar}
                             << UnitCounts{} << QStringList{u"ar"_s,    u"de"_s, u"en-AU"_s, u"en-GB"_s,
                                                            u"en-US"_s, u"fr"_s, u"pt-BR"_s, u"pt-PT"_s}
                             << u"+2"_s << u"10 languages"_s << QString();
    }

    void cardCountsLanguagesAndUnits()
    {
        QFETCH(QList<Language>, languages);
        QFETCH(UnitCounts, units);
        QFETCH(QStringList, flags);
        QFETCH(QString, more);
        QFETCH(QString, count);
        QFETCH(QString, unitText);
        // The card is given German alone as its language list, but the expected numbers follow the
        // languages the file has working files for, up to ten.
        FileCard card(makeFile(u"a.txt"_s, TextMimeType::plain, languages, units), {Language::de}, {});
        // The fetched variable hides the helper of the same name, hence the leading colons.
        QCOMPARE(::flags(&card), flags);
        QCOMPARE(card.findChild<QWidget *>(u"flags"_s)->isVisibleTo(&card), !flags.isEmpty());
        QCOMPARE(text(&card, u"moreFlags"_s), more);
        QCOMPARE(text(&card, u"languageCount"_s), count);
        QCOMPARE(text(&card, u"unitCount"_s), unitText);
        // text() returns an empty string for a hidden label as well, so this checks that without
        // counts the label is not created at all.
        QCOMPARE(card.findChild<QLabel *>(u"unitCount"_s) != nullptr, !unitText.isEmpty());
    }

    void clickingACardSelectsItsFile()
    {
        const FilePtr first = makeFile(u"first.txt"_s, TextMimeType::plain, {Language::de, Language::fr},
                                       {{Language::de, 12}, {Language::fr, 12}});
        const FilePtr second =
            makeFile(u"Quarterly Report.json"_s, TextMimeType::googleDoc,
                     {Language::ja, Language::ko, Language::it, Language::esES, Language::nl, Language::sv,
                      Language::da, Language::fi, Language::pl, Language::he},
                     {{Language::ja, 240}});
        const FilePtr third = makeFile(u"Localizable.xcstrings"_s, TextMimeType::xcstrings, {});
        Screen screen({first, second, third});
        QCOMPARE(screen.cards().size(), 3);
        QCOMPARE(screen.cards().at(1)->file(), second);
        // The first card is never clicked, so a click that landed on the wrong card would show up
        // in the recorded list, which must hold exactly the second and third file in click order.
        click(screen.cards().at(1));
        click(screen.cards().at(2));
        QCOMPARE(screen.selected, (QList<FilePtr>{second, third}));
        QCOMPARE(screen.exports, 0);
        grab(&screen.view, "file-list-02-cards");
    }
};

// Creates the QApplication that the widgets and qApp need before any slot runs. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestFileListView)
#include "tst_FileListView.moc"
