// The glossary editor over a glossary file of its own: adding, editing, searching and deleting
// terms, the source language, a file that cannot be written or not be read whole, rows made
// only for the terms in view, and text from outside shown as text.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Settings/GlossaryEditorView.h"
#include "Drellin/Views/Settings/GlossaryEntryList.h"
#include "Drellin/Views/Settings/GlossaryEntryRow.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using WizardTestSupport::click;

namespace {

// Leaves the id as a new GlossaryEntry has it. The tests that look rows up by id keep the list
// they passed to storeWith and take the ids from there.
GlossaryEntry entry(const QString &term, const QMap<Language, QString> &translations = {},
                    const QString &note = {})
{
    GlossaryEntry made;
    made.sourceTerm = term;
    made.translations = translations;
    made.note = note;
    return made;
}

// Keeps the stored order, so comparing the result checks where the terms stand as well as which
// ones are there.
QStringList terms(const QList<GlossaryEntry> &entries)
{
    QStringList result;
    for (const GlossaryEntry &stored : entries)
        result << stored.sourceTerm;
    return result;
}

// Presses the button whose label is exactly `text`, as a user would to close the question. A
// failed check here returns from this helper alone: the test is marked as failed, but its next
// lines still run.
void answer(QMessageBox *box, const QString &text)
{
    QVERIFY(box && box->isVisible());
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text) {
            button->click();
            return;
        }
    }
    QFAIL(qPrintable(u"no button "_s + text));
}

} // namespace

// Each test drives a shown editor through its buttons and fields, then checks the outcome twice:
// in the editor and in the file. The file is read through a second GlossaryManager on the same
// path, which can know nothing but what was written. Saves run on the store's thread, so a test
// calls finishWrites() or polls with a QTRY macro before it relies on a save. The tests share one
// temporary folder, kept apart by numbered or distinct names.
class TestGlossaryEditor : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is deleted with its contents, so files from earlier
    // tests are still there while later ones run.
    QTemporaryDir m_dir;
    // Raised before it is used: the first path is "g1/glossary.json", the next "g2/glossary.json".
    // No two calls give the same file.
    int m_next{0};
    // Names a path without making its folder. A test that writes the file itself, not through a
    // manager, has to make the folder first.
    QString freshPath() { return m_dir.filePath(u"g%1/glossary.json"_s.arg(++m_next)); }

    // A manager over a file that already holds `entries`.
    std::unique_ptr<GlossaryManager> storeWith(const QList<GlossaryEntry> &entries)
    {
        auto manager = std::make_unique<GlossaryManager>(freshPath());
        // With no entries nothing is saved, so the file does not exist at all. The test of Cancel
        // depends on this: it checks that there is still no file afterwards.
        if (!entries.isEmpty()) {
            Glossary glossary;
            glossary.entries = entries;
            manager->saveGlossary(glossary);
        }
        return manager;
    }

    // The editor is given the manager's address, so the manager has to outlive it. The tests
    // declare the manager first; locals are destroyed in reverse order, so the editor goes before
    // it.
    static std::unique_ptr<GlossaryEditorView> open(GlossaryManager &manager)
    {
        auto editor = std::make_unique<GlossaryEditorView>(Constants::allLanguages(), nullptr, &manager);
        // Shown at once, because the tests check isVisible(), click on widgets and measure
        // positions in the laid-out window.
        editor->show();
        return editor;
    }

private Q_SLOTS:
    // Qt Test runs this once before the first test, so the sizes and positions measured below are
    // those under the application's theme.
    void initTestCase() { AppTheme::apply(*qApp); }

    void addingATermSavesItAndCancelLeavesNothing()
    {
        auto manager = storeWith({});
        auto editor = open(*manager);
        // No file yet: the editor opens on an empty glossary and not on an error.
        QCOMPARE(editor->contentState(), u"empty"_s);
        QCOMPARE(editor->termCountText(), u"0 terms"_s);
        // With nothing stored the source language is U.S. English. The two code points are the
        // regional indicators U and S, which together draw one flag.
        QCOMPARE(editor->findChild<QComboBox *>()->currentText(), u"\U0001F1FA\U0001F1F8 English (U.S.)"_s);
        WizardTestSupport::grab(editor.get(), u"glossary-editor-empty"_s);

        // Add, then Cancel: no blank term anywhere.
        click(editor->findChild<ScaleButton *>(u"addFirstTermButton"_s));
        // The term being added is already a row, with its form open, before anything is stored.
        QCOMPARE(editor->shownRows().size(), 1);
        QVERIFY(editor->shownRows().first()->isEditing());
        click(editor->shownRows().first()->findChild<ScaleButton *>(u"Cancel"_s));
        QCOMPARE(editor->contentState(), u"empty"_s);
        // Cancel must not save even an empty glossary: the file would then exist.
        QVERIFY(!QFile::exists(manager->glossaryFilePath()));
        QVERIFY(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries.isEmpty());

        click(editor->findChild<ScaleButton *>(u"addFirstTermButton"_s));
        GlossaryEntryRow *row = editor->shownRows().first();
        QTest::keyClicks(row->sourceTermField(), u"Cart"_s);
        QTest::keyClicks(row->translationField(Language::de), u"Warenkorb"_s);
        WizardTestSupport::grab(editor.get(), u"glossary-editor-adding"_s);
        click(row->findChild<ScaleButton *>(u"Save"_s));
        // Written on the store's thread: the row closes once it is.
        QVERIFY(editor->editingEntryId());
        // The macro runs the event loop while it polls, so a result coming from the store's thread
        // can be handled. A plain QVERIFY here would look too early.
        QTRY_VERIFY(!editor->editingEntryId());
        QCOMPARE(editor->termCountText(), u"1 term"_s);
        const Glossary stored = GlossaryManager(manager->glossaryFilePath()).loadGlossary();
        QCOMPARE(terms(stored.entries), QStringList{u"Cart"_s});
        QCOMPARE(stored.entries.first().translations.value(Language::de), u"Warenkorb"_s);

        // A new term goes above the others.
        click(editor->findChild<ScaleButton *>(u"addTermButton"_s));
        QTest::keyClicks(editor->shownRows().first()->sourceTermField(), u"Sale"_s);
        click(editor->shownRows().first()->findChild<ScaleButton *>(u"Save"_s));
        // Waits for the write in place of polling. The count is checked soon after with no further
        // wait, so the editor must have taken in the result by the time this returns.
        manager->finishWrites();
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 (QStringList{u"Sale"_s, u"Cart"_s}));
        QCOMPARE(editor->termCountText(), u"2 terms"_s);
        WizardTestSupport::grab(editor.get(), u"glossary-editor"_s);
    }

    // The empty state's hint is read whole: at the editor's one size its label is as tall as its
    // lines, not cut to its one-line height.
    void theEmptyStateShowsItsWholeHint()
    {
        auto manager = storeWith({});
        auto editor = open(*manager);
        // The label's final width and height are known only after the window has been laid out and
        // shown.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        // The editor opens at its smallest size, so the hint has no tighter case than the one
        // measured here.
        QCOMPARE(editor->minimumSize(), editor->size());
        auto *hint = editor->findChild<QLabel *>(u"glossaryEmptyHint"_s);
        QVERIFY(hint && hint->isVisible());
        QCOMPARE(hint->text(), u"Add terms to ensure consistent translations across your projects."_s);
        QVERIFY(hint->width() <= 300);
        // The height the wrapped text needs at the width the label really got, not at its
        // preferred width.
        const int needed = hint->heightForWidth(hint->width());
        QVERIFY2(hint->height() >= needed, qPrintable(u"%1 of %2"_s.arg(hint->height()).arg(needed)));
        // Proves that the text wraps to more than one line. If it fitted on one, the height check
        // above would pass without testing anything.
        QVERIFY(needed > hint->fontMetrics().lineSpacing());
        // Nothing above or below it covers its lines.
        const QRect shown(hint->mapTo(editor.get(), QPoint(0, 0)), hint->size());
        // Both rectangles are in the editor's coordinates, so widgets with different parents can
        // be compared. Ancestors and children of the hint are left out because they overlap it by
        // nature.
        for (auto *other : editor->findChild<QWidget *>(u"glossaryEmptyState"_s)->findChildren<QWidget *>()) {
            if (other != hint && other->isVisible() && !hint->isAncestorOf(other) && !other->isAncestorOf(hint))
                QVERIFY(!QRect(other->mapTo(editor.get(), QPoint(0, 0)), other->size()).intersects(shown));
        }
        WizardTestSupport::grab(editor.get(), u"glossary-editor-empty-hint"_s);
    }

    // Each row gives a query and the terms it should find, in stored order. Together they cover
    // the term, its note and its translations.
    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("nothing typed") << QString() << QStringList{u"Cart"_s, u"Sale price"_s, u"Checkout"_s};
        // Case is ignored, and the match is in the note "Last screen", not in the term "Checkout".
        QTest::newRow("capitals find a note") << u"SCREEN"_s << QStringList{u"Checkout"_s};
        // The query is not trimmed: a blank is found in "Sale price" and in the note "Last
        // screen", while "Cart" has none in its term or its translations.
        QTest::newRow("one blank") << u" "_s << QStringList{u"Sale price"_s, u"Checkout"_s};
        // "korb" is inside the German "Warenkorb", though the source language is English.
        QTest::newRow("a translation, whatever its language") << u"korb"_s << QStringList{u"Cart"_s};
        QTest::newRow("no match") << u"zzz"_s << QStringList();
    }
    void search()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        auto manager =
            storeWith({entry(u"Cart"_s, {{Language::de, u"Warenkorb"_s}, {Language::fr, QString()}}),
                       entry(u"Sale price"_s), entry(u"Checkout"_s, {}, u"Last screen"_s)});
        auto editor = open(*manager);
        QTest::keyClicks(editor->findChild<QLineEdit *>(u"glossarySearchField"_s), query);
        QCOMPARE(terms(editor->filteredEntries()), found);
        // Holds because three closed rows fit in view at once. In a longer list shownRows() is
        // shorter than filteredEntries().
        QCOMPARE(editor->shownRows().size(), found.size());
        // A search without a match has a state of its own, apart from "empty", which stands for a
        // glossary without terms.
        QCOMPARE(editor->contentState(), found.isEmpty() ? u"noResults"_s : u"list"_s);
        // The count is of every term, not of those found.
        QCOMPARE(editor->termCountText(), u"3 terms"_s);
    }

    // Opening a second form drops what was typed in the first: "Carts" is never saved, while
    // "Sales", saved with its button, is.
    void editingOneRowClosesTheOther()
    {
        const QList<GlossaryEntry> stored{entry(u"Cart"_s), entry(u"Sale"_s)};
        auto manager = storeWith(stored);
        auto editor = open(*manager);
        auto *list = editor->findChild<GlossaryEntryList *>();
        // The form is taller than the sheet: the other term is scrolled to, as the user does.
        const auto rowOf = [&](int index) {
            // rowFor() gives null for a term scrolled out of view, so the scrolling has to come
            // first. The row is looked up again on each call because scrolling can remove rows and
            // make new ones.
            list->scrollToEntry(stored.at(index).id);
            return editor->rowFor(stored.at(index).id);
        };
        click(rowOf(0)->findChild<ScaleButton *>(u"editTermButton"_s));
        QTest::keyClicks(rowOf(0)->sourceTermField(), u"s"_s);
        click(rowOf(1)->findChild<ScaleButton *>(u"editTermButton"_s));
        QVERIFY(!rowOf(0)->isEditing());
        QVERIFY(rowOf(1)->isEditing());
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 (QStringList{u"Cart"_s, u"Sale"_s}));
        QTest::keyClicks(rowOf(1)->sourceTermField(), u"s"_s);
        click(rowOf(1)->findChild<ScaleButton *>(u"Save"_s));
        manager->finishWrites();
        // The first term shows that the abandoned edit did not slip in with this save: it would
        // read "Carts" here.
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 (QStringList{u"Cart"_s, u"Sales"_s}));
    }

    // Counts the row widgets that exist against those in view as the list is opened, scrolled,
    // searched and edited. One row may exist out of view: the one being edited.
    void rowsAreMadeOnlyForTheTermsInView()
    {
        QList<GlossaryEntry> many;
        for (int i = 0; i < 2000; ++i)
            many.append(entry(u"Term %1"_s.arg(i), {{Language::de, u"Begriff %1"_s.arg(i)}},
                              i % 2 ? u"Note %1"_s.arg(i) : QString()));
        auto manager = storeWith(many);
        auto editor = open(*manager);
        auto *list = editor->findChild<GlossaryEntryList *>();
        const auto madeRows = [&] {
            // A row dropped with deleteLater() stays a child of the editor until its delete event
            // is handled. Handling those events first leaves only live rows in the count.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return editor->findChildren<GlossaryEntryRow *>().size();
        };
        const auto shownTerms = [&] {
            QStringList shown;
            for (GlossaryEntryRow *row : editor->shownRows())
                shown << row->entry().sourceTerm;
            return shown;
        };
        // The rows in view fill it, in order, and are the only ones made.
        const QStringList top = shownTerms();
        // The exact number depends on font and style, so a range is checked: from 4 to 11 rows out
        // of 2000 terms. On failure the terms shown are printed.
        QVERIFY2(top.size() >= 4 && top.size() < 12, qPrintable(top.join(u", "_s)));
        QCOMPARE(top.mid(0, 3), (QStringList{u"Term 0"_s, u"Term 1"_s, u"Term 2"_s}));
        // The last row reaches the lower edge of the viewport to within 20 pixels, or passes it,
        // so no larger gap is left below the rows.
        QVERIFY(editor->shownRows().last()->geometry().bottom() >= list->viewport()->height() - 20);
        QCOMPARE(madeRows(), top.size());
        WizardTestSupport::grab(editor.get(), u"glossary-editor-many"_s);

        // The end of the list, by the scroll bar: the last term ends where the list does.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCOMPARE(shownTerms().last(), u"Term 1999"_s);
        // QRect::bottom() is the last pixel inside, so 1 is added to get the edge. With a viewport
        // 400 high, bottom() has to be 379: an edge at 380 and 20 pixels of space below.
        QCOMPARE(editor->shownRows().last()->geometry().bottom() + 1 + 20, list->viewport()->height());
        QCOMPARE(madeRows(), editor->shownRows().size());

        // Searching and clearing the search make rows only for what they show.
        auto *search = editor->findChild<QLineEdit *>(u"glossarySearchField"_s);
        // Finds one term: the note "Note 1999" and the translation "Begriff 1999" do not contain
        // "term 1999".
        QTest::keyClicks(search, u"term 1999"_s);
        QCOMPARE(shownTerms(), QStringList{u"Term 1999"_s});
        QCOMPARE(madeRows(), 1);
        search->clear();
        // The list was at its end before the search, yet clearing the search brings back the first
        // rows, not the old scroll position.
        QCOMPARE(shownTerms(), top);
        QCOMPARE(madeRows(), top.size());

        // The row being edited keeps what was typed while it is scrolled away.
        click(editor->rowFor(many.at(0).id)->findChild<ScaleButton *>(u"editTermButton"_s));
        // The form opens with the term selected.
        QTest::keyClick(editor->rowFor(many.at(0).id)->sourceTermField(), Qt::Key_End);
        QTest::keyClicks(editor->rowFor(many.at(0).id)->sourceTermField(), u"s"_s);
        list->scrollToEntry(many.last().id);
        // The row is out of view, so it cannot be looked up, although its widget still exists, as
        // the next count shows.
        QVERIFY(!editor->rowFor(many.at(0).id));
        // The extra one is the row being edited. Were it deleted like the others, the typed text
        // would be lost with its field.
        QCOMPARE(madeRows(), editor->shownRows().size() + 1);
        list->scrollToEntry(many.at(0).id);
        GlossaryEntryRow *editing = editor->rowFor(many.at(0).id);
        QCOMPARE(editing->sourceTermField()->text(), u"Term 0s"_s);
        click(editing->findChild<ScaleButton *>(u"Save"_s));
        manager->finishWrites();
        QCOMPARE(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries.first().sourceTerm,
                 u"Term 0s"_s);
        // An edited term keeps its place in the list, unlike a new one, which goes to the top.
        QCOMPARE(shownTerms().mid(0, 2), (QStringList{u"Term 0s"_s, u"Term 1"_s}));
    }

    void tabbingThroughAFormKeepsTheFieldInView()
    {
        auto manager = storeWith({entry(u"Cart"_s)});
        auto editor = open(*manager);
        auto *list = editor->findChild<GlossaryEntryList *>();
        editor->activateWindow();
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the loop below sends its keys to that widget.
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        GlossaryEntryRow *row = editor->shownRows().first();
        click(row->findChild<ScaleButton *>(u"editTermButton"_s));
        // The Tab presses are counted from this field, so the focus has to start here.
        row->sourceTermField()->setFocus();
        // Past the source term, through every language, to the note.
        for (int field = 0; field <= int(Constants::allLanguages().size()); ++field)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The loop presses Tab once more than there are languages. For 50 languages that is 51:
        // one to reach the first translation, 49 to reach the last, and one to the note.
        QCOMPARE(QApplication::focusWidget(), row->noteField());
        // In the viewport's coordinates, so that a field scrolled out of view falls outside the
        // viewport's rectangle.
        const QRect shown(row->noteField()->mapTo(list->viewport(), QPoint(0, 0)), row->noteField()->size());
        QVERIFY2(list->viewport()->rect().contains(shown),
                 qPrintable(u"%1 %2"_s.arg(shown.top()).arg(shown.bottom())));
        WizardTestSupport::grab(editor.get(), u"glossary-editor-tabbed"_s);
        // Still there once the sheet has settled.
        QCOMPARE(
            QRect(row->noteField()->mapTo(list->viewport(), QPoint(0, 0)), row->noteField()->size()).top(),
            shown.top());
    }

    void aChangeTouchesOnlyItsRows()
    {
        auto manager = storeWith({entry(u"Cart"_s, {{Language::de, u"Warenkorb"_s}}),
                                  entry(u"Sale"_s, {{Language::de, u"Verkauf"_s}}),
                                  entry(u"Checkout"_s, {{Language::de, u"Kasse"_s}})});
        auto editor = open(*manager);
        // A row drawn again from the start has chips of its own; one left alone keeps them.
        const auto chipOf = [&](int index) {
            // A QPointer turns null when its widget is destroyed, so a new chip that happens to
            // get the old one's address is not taken for it.
            return QPointer<QWidget>(
                editor->shownRows().at(index)->findChild<QWidget *>(u"translationChip"_s));
        };
        const QPointer<QWidget> cart = chipOf(0);
        const QPointer<QWidget> sale = chipOf(1);
        const auto othersUntouched = [&] {
            // Chips waiting for deletion would still be found and keep their pointers set.
            // Handling the delete events first makes a redrawn row show up as changed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return cart && sale && chipOf(0) == cart && chipOf(1) == sale;
        };

        // The last term is edited, so the others stay in view above its form.
        GlossaryEntryRow *checkout = editor->shownRows().at(2);
        click(checkout->findChild<ScaleButton *>(u"editTermButton"_s));
        // Typed after the stored "Kasse", which gives "Kassenbereich".
        QTest::keyClicks(checkout->translationField(Language::de), u"nbereich"_s);
        click(checkout->findChild<ScaleButton *>(u"Save"_s));
        manager->finishWrites();
        // The same row pointer is used after the save: the row is updated in place and not
        // replaced, and it is used again for the deletion.
        QCOMPARE(checkout->chipTexts(), QStringList{u"de Kassenbereich"_s});
        QVERIFY(othersUntouched());

        // Changes the glossary but none of its terms, so no row has a reason to be drawn again.
        editor->selectSourceLanguage(Language::enGB);
        manager->finishWrites();
        QVERIFY(othersUntouched());

        click(checkout->findChild<ScaleButton *>(u"deleteTermButton"_s));
        answer(editor->deleteConfirmation(), u"Delete"_s);
        manager->finishWrites();
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 (QStringList{u"Cart"_s, u"Sale"_s}));
        QCOMPARE(editor->shownRows().size(), 2);
        QVERIFY(othersUntouched());
    }

    // Line breaks pasted into a field stay there until Save, which folds them. Markup is kept as
    // typed and shown as plain characters.
    void pastedLineBreaksAreFoldedAndMarkupStaysText()
    {
        auto manager = storeWith({entry(u"<b>Pro</b> plan"_s)});
        auto editor = open(*manager);
        click(editor->findChild<ScaleButton *>(u"addTermButton"_s));
        GlossaryEntryRow *row = editor->shownRows().first();
        // Cells copied from a spreadsheet end in a line break.
        const auto paste = [](QLineEdit *field, const QString &text) {
            // Goes through the real clipboard and the paste shortcut, so the field handles the
            // text as it would a user's paste.
            QGuiApplication::clipboard()->setText(text);
            QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
        };
        paste(row->sourceTermField(), u"Cart\n"_s);
        // The field still holds the line break, so the clean term checked below comes from saving
        // and not from the paste.
        QCOMPARE(row->sourceTermField()->text(), u"Cart\n"_s);
        paste(row->translationField(Language::de), u"Waren\r\nkorb\r\n"_s);
        click(row->findChild<ScaleButton *>(u"Save"_s));
        manager->finishWrites();

        const GlossaryEntry stored =
            GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries.first();
        QCOMPARE(stored.sourceTerm, u"Cart"_s);
        // "Waren\r\nkorb\r\n" becomes "Waren korb": the break inside turns into one blank, not
        // two, and the one at the end is dropped.
        QCOMPARE(stored.translations.value(Language::de), u"Waren korb"_s);
        // The other term, "<b>Pro</b> plan", has no German translation and is left out of the
        // prompt.
        QCOMPARE(manager->formatForPrompt(Language::enUS, Language::de),
                 u"GLOSSARY (use these exact translations for the following terms):\nCart -> Waren korb"_s);
        QCOMPARE(editor->rowFor(stored.id)->findChild<QLabel *>(u"glossaryTerm"_s)->text(), u"Cart"_s);

        // Only line breaks make no term.
        click(editor->findChild<ScaleButton *>(u"addTermButton"_s));
        paste(editor->shownRows().first()->sourceTermField(), u"\r\n"_s);
        // Folded, "\r\n" leaves nothing, so it counts as a blank term and Save stays off.
        QVERIFY(!editor->shownRows().first()->findChild<ScaleButton *>(u"Save"_s)->isEnabled());
        click(editor->shownRows().first()->findChild<ScaleButton *>(u"Cancel"_s));

        // The question names the term as typed, markup and all.
        click(editor->shownRows().at(1)->findChild<ScaleButton *>(u"deleteTermButton"_s));
        // "Cart" was added on top, so the term with markup is now at index 1.
        QMessageBox *box = editor->deleteConfirmation();
        QCOMPARE(box->text(), u"Delete \"<b>Pro</b> plan\"? This cannot be undone."_s);
        // Left to guess the format, QMessageBox could take the tags for rich text and show a bold
        // "Pro" in place of the stored term.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        WizardTestSupport::grabWithDialog(editor.get(), box, u"glossary-editor-delete-markup"_s);
        answer(box, u"Cancel"_s);
    }

    void aGlossaryNotReadWholeIsSaidAndKept()
    {
        const QString path = freshPath();
        // The file is written directly below, so its folder has to be there first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // The second entry has no "note", unlike the first, and is the one that is not read.
        // Translations are stored as a flat list in which each language is followed by its text.
        const QByteArray text =
            R"({"sourceLanguage":"en-US","updatedAt":0,"entries":[)"
            R"({"caseSensitive":false,"id":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","note":"",)"
            R"("sourceTerm":"Cart","translations":["de","Warenkorb"]},)"
            R"({"caseSensitive":false,"id":"1F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0",)"
            R"("sourceTerm":"Sale","translations":["de","Verkauf"]}]})";
        FileAccess::writeAtomically(path, text);
        GlossaryManager manager(path);
        auto editor = open(manager);
        QCOMPARE(terms(editor->glossary().entries), QStringList{u"Cart"_s});
        QCOMPARE(editor->termCountText(), u"1 term"_s);
        QVERIFY(editor->findChild<QWidget *>(u"glossarySaveError"_s)->isVisible());
        QVERIFY2(
            editor->notice().startsWith(u"The glossary file could not be read whole: 1 of its 2 terms"_s),
            qPrintable(editor->notice()));
        // The notice tells the user where the untouched copy of the file is.
        QVERIFY(editor->notice().contains(manager.keptAsidePath()));
        WizardTestSupport::grab(editor.get(), u"glossary-editor-not-read-whole"_s);

        click(editor->findChild<ScaleButton *>(u"addTermButton"_s));
        QTest::keyClicks(editor->shownRows().first()->sourceTermField(), u"Basket"_s);
        click(editor->shownRows().first()->findChild<ScaleButton *>(u"Save"_s));
        manager.finishWrites();
        // This save replaces the file with the terms that were read plus the new one; "Sale" is no
        // longer in it.
        QCOMPARE(terms(GlossaryManager(path).loadGlossary().entries), (QStringList{u"Basket"_s, u"Cart"_s}));
        // The copy is still the original byte for byte after that save, so the term that could not
        // be read is not lost.
        QCOMPARE(FileAccess::readAll(manager.keptAsidePath()), text);
    }

    void deletingAsksFirst()
    {
        // The form does not save a blank term, but a file can hold one. It still has to be listed,
        // and deleted like the others.
        auto manager = storeWith({entry(QString()), entry(u"Cart"_s)});
        auto editor = open(*manager);
        click(editor->shownRows().at(0)->findChild<ScaleButton *>(u"deleteTermButton"_s));
        QCOMPARE(editor->deleteConfirmation()->windowTitle(), u"Delete Entry"_s);
        QCOMPARE(editor->deleteConfirmation()->text(), u"Delete \"\"? This cannot be undone."_s);
        answer(editor->deleteConfirmation(), u"Cancel"_s);
        // Cancel leaves both terms in place, so the next click has to ask again.
        QCOMPARE(editor->glossary().entries.size(), 2);

        click(editor->shownRows().at(0)->findChild<ScaleButton *>(u"deleteTermButton"_s));
        WizardTestSupport::grabWithDialog(editor.get(), editor->deleteConfirmation(),
                                          u"glossary-editor-delete"_s);
        answer(editor->deleteConfirmation(), u"Delete"_s);
        manager->finishWrites();
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 QStringList{u"Cart"_s});
        // With the blank term gone, "Cart" has moved up to index 0.
        click(editor->shownRows().at(0)->findChild<ScaleButton *>(u"deleteTermButton"_s));
        answer(editor->deleteConfirmation(), u"Delete"_s);
        manager->finishWrites();
        // Deleting the last term leads back to the same state as a glossary that never had any.
        QCOMPARE(editor->contentState(), u"empty"_s);
        QCOMPARE(editor->termCountText(), u"0 terms"_s);
    }

    void theSourceLanguageIsSavedWhenChosen()
    {
        auto manager = storeWith({entry(u"Cart"_s)});
        auto editor = open(*manager);
        auto *picker = editor->findChild<QComboBox *>(u"sourceLanguagePicker"_s);
        QCOMPARE(picker->count(), 50);
        // The time stamp shows whether the file was saved again, even when nothing else in it
        // would differ.
        const QDateTime before = GlossaryManager(manager->glossaryFilePath()).loadGlossary().updatedAt;
        // Already the stored language, so choosing it is no change and the time stamp must stay.
        editor->selectSourceLanguage(Language::enUS);
        QCOMPARE(GlossaryManager(manager->glossaryFilePath()).loadGlossary().updatedAt, before);
        editor->selectSourceLanguage(Language::de);
        manager->finishWrites();
        QCOMPARE(GlossaryManager(manager->glossaryFilePath()).loadGlossary().sourceLanguage, Language::de);
        QCOMPARE(picker->currentIndex(), int(Constants::allLanguages().indexOf(Language::de)));
    }

    // A change made while a save is being written starts from that save: both reach the file.
    void aChangeWhileASaveIsWrittenKeepsIt()
    {
        const QList<GlossaryEntry> stored{entry(u"Cart"_s), entry(u"Sale"_s)};
        auto manager = storeWith(stored);
        auto editor = open(*manager);
        click(editor->findChild<ScaleButton *>(u"addTermButton"_s));
        QTest::keyClicks(editor->shownRows().first()->sourceTermField(), u"Basket"_s);
        // Nothing waits for this save: the deletion below is meant to be asked for while it may
        // still be under way.
        click(editor->shownRows().first()->findChild<ScaleButton *>(u"Save"_s));
        // The open form can push the other terms out of view, and a row exists only once its term
        // is scrolled to.
        editor->findChild<GlossaryEntryList *>()->scrollToEntry(stored.at(1).id);
        QVERIFY(editor->rowFor(stored.at(1).id));
        click(editor->rowFor(stored.at(1).id)->findChild<ScaleButton *>(u"deleteTermButton"_s));
        answer(editor->deleteConfirmation(), u"Delete"_s);
        manager->finishWrites();
        // Had the deletion started from the terms as first loaded, it would have written "Cart"
        // alone and lost "Basket".
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 (QStringList{u"Basket"_s, u"Cart"_s}));
        QCOMPARE(terms(editor->glossary().entries), (QStringList{u"Basket"_s, u"Cart"_s}));
        QVERIFY(!editor->editingEntryId());
        QCOMPARE(editor->termCountText(), u"2 terms"_s);
    }

    void closingWaitsForTheSaveBeingWritten_data()
    {
        QTest::addColumn<bool>("writable");
        QTest::newRow("written") << true;
        QTest::newRow("cannot be written") << false;
    }
    // The sheet closes once the save asked for before is written; one that fails keeps it open
    // to say why, with the term as typed.
    void closingWaitsForTheSaveBeingWritten()
    {
        QFETCH(bool, writable);
        std::unique_ptr<GlossaryManager> manager;
        if (writable) {
            manager = storeWith({});
        } else {
            // The glossary's folder is a plain file: nothing can be written below it.
            const QString blocker = m_dir.filePath(u"closing-blocker"_s);
            QVERIFY(FileAccess::writeAsNew(blocker, "not a folder"));
            // The manager takes a path it cannot write to without complaint; the failure shows up
            // when a save is tried.
            manager = std::make_unique<GlossaryManager>(blocker + u"/glossary.json"_s);
        }
        auto editor = open(*manager);
        // Set up before the close button is clicked, so the signal cannot be missed.
        QSignalSpy finished(editor.get(), &QDialog::finished);
        click(editor->findChild<ScaleButton *>(u"addFirstTermButton"_s));
        GlossaryEntryRow *row = editor->shownRows().first();
        QTest::keyClicks(row->sourceTermField(), u"Cart"_s);
        click(row->findChild<ScaleButton *>(u"Save"_s));
        click(editor->findChild<ScaleButton *>(u"closeGlossaryButton"_s));
        // The click on close is remembered, not obeyed at once: the sheet stays until the outcome
        // of the save is known.
        QVERIFY(editor->isVisible());
        if (writable) {
            // Runs the event loop until the signal comes, or fails after the spy's default
            // timeout.
            QVERIFY(finished.wait());
            QVERIFY(!editor->isVisible());
            QCOMPARE(editor->result(), int(QDialog::Accepted));
            QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                     QStringList{u"Cart"_s});
            return;
        }
        QTRY_VERIFY(editor->saveError().startsWith(u"The glossary could not be saved: "_s));
        QVERIFY(editor->isVisible());
        // The failed save also cancels the pending close; the user has to ask for it again.
        QVERIFY(finished.isEmpty());
        QVERIFY(row->isEditing());
        QCOMPARE(row->sourceTermField()->text(), u"Cart"_s);
        // Closed again, with nothing being written, it closes at once.
        click(editor->findChild<ScaleButton *>(u"closeGlossaryButton"_s));
        // It closes although the form is still open with an unsaved term: closing waits for a
        // write, not for an edit.
        QVERIFY(!editor->isVisible());
    }

    // Covers both kinds of change with a file that cannot be written: a new term, whose form stays
    // open, and a new source language, which goes back to the old one.
    void aFailedSaveKeepsWhatWasTyped()
    {
        // The glossary's folder is a plain file: nothing can be written below it.
        QFile blocker(m_dir.filePath(u"blocker"_s));
        // Opening for writing creates an empty plain file where the glossary's folder would have
        // to be. Its name differs from the one in the closing test because both lie in the same
        // temporary folder.
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        GlossaryManager manager(m_dir.filePath(u"blocker/glossary.json"_s));
        auto editor = open(manager);
        click(editor->findChild<ScaleButton *>(u"addFirstTermButton"_s));
        GlossaryEntryRow *row = editor->shownRows().first();
        QTest::keyClicks(row->sourceTermField(), u"Cart"_s);
        click(row->findChild<ScaleButton *>(u"Save"_s));
        // Said once the write has failed on the store's thread.
        QTRY_VERIFY(editor->saveError().startsWith(u"The glossary could not be saved: "_s));
        QVERIFY(editor->findChild<QWidget *>(u"glossarySaveError"_s)->isVisible());
        QVERIFY(row->isEditing());
        QCOMPARE(row->sourceTermField()->text(), u"Cart"_s);
        // A term whose save failed is not counted: it exists in the open form alone.
        QCOMPARE(editor->termCountText(), u"0 terms"_s);
        WizardTestSupport::grab(editor.get(), u"glossary-editor-save-failed"_s);

        editor->selectSourceLanguage(Language::fr);
        // The editor's glossary does not take the new language ahead of the write.
        QCOMPARE(editor->glossary().sourceLanguage, Language::enUS);
        // The picker may show French until the failure comes back, so its return to U.S. English
        // is waited for.
        QTRY_COMPARE(editor->findChild<QComboBox *>()->currentIndex(),
                     int(Constants::allLanguages().indexOf(Language::enUS)));
        QCOMPARE(editor->glossary().sourceLanguage, Language::enUS);
    }
};

// Builds the QApplication that initTestCase() hands to the theme, then runs the tests. The class
// with Q_OBJECT is declared in a .cpp file, so the generated .moc file has to be included after
// it.
QTEST_MAIN(TestGlossaryEditor)
#include "tst_GlossaryEditor.moc"
