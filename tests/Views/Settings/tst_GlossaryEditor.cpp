// The glossary editor over a glossary file of its own: adding, editing, searching and deleting
// terms, the source language, and a file that cannot be written.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/GlossaryManager.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Settings/GlossaryEditorView.h"
#include "Drellin/Views/Settings/GlossaryEntryRow.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using WizardTestSupport::click;

namespace {

GlossaryEntry entry(const QString &term, const QMap<Language, QString> &translations = {},
                    const QString &note = {})
{
    GlossaryEntry made;
    made.sourceTerm = term;
    made.translations = translations;
    made.note = note;
    return made;
}

QStringList terms(const QList<GlossaryEntry> &entries)
{
    QStringList result;
    for (const GlossaryEntry &stored : entries)
        result << stored.sourceTerm;
    return result;
}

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

class TestGlossaryEditor : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_next{0};
    QString freshPath() { return m_dir.filePath(u"g%1/glossary.json"_s.arg(++m_next)); }

    // A manager over a file that already holds `entries`.
    std::unique_ptr<GlossaryManager> storeWith(const QList<GlossaryEntry> &entries)
    {
        auto manager = std::make_unique<GlossaryManager>(freshPath());
        if (!entries.isEmpty()) {
            Glossary glossary;
            glossary.entries = entries;
            manager->saveGlossary(glossary);
        }
        return manager;
    }

    static std::unique_ptr<GlossaryEditorView> open(GlossaryManager &manager)
    {
        auto editor = std::make_unique<GlossaryEditorView>(Constants::allLanguages(), nullptr, &manager);
        editor->show();
        return editor;
    }

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void addingATermSavesItAndCancelLeavesNothing()
    {
        auto manager = storeWith({});
        auto editor = open(*manager);
        QCOMPARE(editor->contentState(), u"empty"_s);
        QCOMPARE(editor->termCountText(), u"0 terms"_s);
        QCOMPARE(editor->findChild<QComboBox *>()->currentText(), u"\U0001F1FA\U0001F1F8 English (U.S.)"_s);
        WizardTestSupport::grab(editor.get(), u"glossary-editor-empty"_s);

        // Add, then Cancel: no blank term anywhere.
        click(editor->findChild<ScaleButton *>(u"addFirstTermButton"_s));
        QCOMPARE(editor->shownRows().size(), 1);
        QVERIFY(editor->shownRows().first()->isEditing());
        click(editor->shownRows().first()->findChild<ScaleButton *>(u"Cancel"_s));
        QCOMPARE(editor->contentState(), u"empty"_s);
        QVERIFY(!QFile::exists(manager->glossaryFilePath()));
        QVERIFY(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries.isEmpty());

        click(editor->findChild<ScaleButton *>(u"addFirstTermButton"_s));
        GlossaryEntryRow *row = editor->shownRows().first();
        QTest::keyClicks(row->sourceTermField(), u"Cart"_s);
        QTest::keyClicks(row->translationField(Language::de), u"Warenkorb"_s);
        WizardTestSupport::grab(editor.get(), u"glossary-editor-adding"_s);
        click(row->findChild<ScaleButton *>(u"Save"_s));
        QVERIFY(!editor->editingEntryId());
        QCOMPARE(editor->termCountText(), u"1 term"_s);
        const Glossary stored = GlossaryManager(manager->glossaryFilePath()).loadGlossary();
        QCOMPARE(terms(stored.entries), QStringList{u"Cart"_s});
        QCOMPARE(stored.entries.first().translations.value(Language::de), u"Warenkorb"_s);

        // A new term goes above the others.
        click(editor->findChild<ScaleButton *>(u"addTermButton"_s));
        QTest::keyClicks(editor->shownRows().first()->sourceTermField(), u"Sale"_s);
        click(editor->shownRows().first()->findChild<ScaleButton *>(u"Save"_s));
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 (QStringList{u"Sale"_s, u"Cart"_s}));
        QCOMPARE(editor->termCountText(), u"2 terms"_s);
        WizardTestSupport::grab(editor.get(), u"glossary-editor"_s);
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("nothing typed") << QString() << QStringList{u"Cart"_s, u"Sale price"_s, u"Checkout"_s};
        QTest::newRow("capitals find a note") << u"SCREEN"_s << QStringList{u"Checkout"_s};
        QTest::newRow("one blank") << u" "_s << QStringList{u"Sale price"_s, u"Checkout"_s};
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
        QCOMPARE(editor->shownRows().size(), found.size());
        QCOMPARE(editor->contentState(), found.isEmpty() ? u"noResults"_s : u"list"_s);
        // The count is of every term, not of those found.
        QCOMPARE(editor->termCountText(), u"3 terms"_s);
    }

    void editingOneRowClosesTheOther()
    {
        auto manager = storeWith({entry(u"Cart"_s), entry(u"Sale"_s)});
        auto editor = open(*manager);
        QList<GlossaryEntryRow *> rows = editor->shownRows();
        click(rows.at(0)->findChild<ScaleButton *>(u"editTermButton"_s));
        QTest::keyClicks(rows.at(0)->sourceTermField(), u"s"_s);
        click(rows.at(1)->findChild<ScaleButton *>(u"editTermButton"_s));
        QVERIFY(!rows.at(0)->isEditing());
        QVERIFY(rows.at(1)->isEditing());
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 (QStringList{u"Cart"_s, u"Sale"_s}));
        QTest::keyClicks(rows.at(1)->sourceTermField(), u"s"_s);
        click(rows.at(1)->findChild<ScaleButton *>(u"Save"_s));
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 (QStringList{u"Cart"_s, u"Sales"_s}));
    }

    void deletingAsksFirst()
    {
        auto manager = storeWith({entry(QString()), entry(u"Cart"_s)});
        auto editor = open(*manager);
        click(editor->shownRows().at(0)->findChild<ScaleButton *>(u"deleteTermButton"_s));
        QCOMPARE(editor->deleteConfirmation()->windowTitle(), u"Delete Entry"_s);
        QCOMPARE(editor->deleteConfirmation()->text(), u"Delete \"\"? This cannot be undone."_s);
        answer(editor->deleteConfirmation(), u"Cancel"_s);
        QCOMPARE(editor->glossary().entries.size(), 2);

        click(editor->shownRows().at(0)->findChild<ScaleButton *>(u"deleteTermButton"_s));
        WizardTestSupport::grabWithDialog(editor.get(), editor->deleteConfirmation(),
                                          u"glossary-editor-delete"_s);
        answer(editor->deleteConfirmation(), u"Delete"_s);
        QCOMPARE(terms(GlossaryManager(manager->glossaryFilePath()).loadGlossary().entries),
                 QStringList{u"Cart"_s});
        click(editor->shownRows().at(0)->findChild<ScaleButton *>(u"deleteTermButton"_s));
        answer(editor->deleteConfirmation(), u"Delete"_s);
        QCOMPARE(editor->contentState(), u"empty"_s);
        QCOMPARE(editor->termCountText(), u"0 terms"_s);
    }

    void theSourceLanguageIsSavedWhenChosen()
    {
        auto manager = storeWith({entry(u"Cart"_s)});
        auto editor = open(*manager);
        auto *picker = editor->findChild<QComboBox *>(u"sourceLanguagePicker"_s);
        QCOMPARE(picker->count(), 50);
        const QDateTime before = GlossaryManager(manager->glossaryFilePath()).loadGlossary().updatedAt;
        editor->selectSourceLanguage(Language::enUS);
        QCOMPARE(GlossaryManager(manager->glossaryFilePath()).loadGlossary().updatedAt, before);
        editor->selectSourceLanguage(Language::de);
        QCOMPARE(GlossaryManager(manager->glossaryFilePath()).loadGlossary().sourceLanguage, Language::de);
        QCOMPARE(picker->currentIndex(), int(Constants::allLanguages().indexOf(Language::de)));
    }

    void aFailedSaveKeepsWhatWasTyped()
    {
        // The glossary's folder is a plain file: nothing can be written below it.
        QFile blocker(m_dir.filePath(u"blocker"_s));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        GlossaryManager manager(m_dir.filePath(u"blocker/glossary.json"_s));
        auto editor = open(manager);
        click(editor->findChild<ScaleButton *>(u"addFirstTermButton"_s));
        GlossaryEntryRow *row = editor->shownRows().first();
        QTest::keyClicks(row->sourceTermField(), u"Cart"_s);
        click(row->findChild<ScaleButton *>(u"Save"_s));
        QVERIFY(editor->saveError().startsWith(u"The glossary could not be saved: "_s));
        QVERIFY(editor->findChild<QWidget *>(u"glossarySaveError"_s)->isVisible());
        QVERIFY(row->isEditing());
        QCOMPARE(row->sourceTermField()->text(), u"Cart"_s);
        QCOMPARE(editor->termCountText(), u"0 terms"_s);
        WizardTestSupport::grab(editor.get(), u"glossary-editor-save-failed"_s);

        editor->selectSourceLanguage(Language::fr);
        QCOMPARE(editor->glossary().sourceLanguage, Language::enUS);
        QCOMPARE(editor->findChild<QComboBox *>()->currentIndex(),
                 int(Constants::allLanguages().indexOf(Language::enUS)));
    }
};

QTEST_MAIN(TestGlossaryEditor)
#include "tst_GlossaryEditor.moc"
