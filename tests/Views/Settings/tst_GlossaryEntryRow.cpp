// One glossary term, shown and being edited.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Settings/GlossaryEntryRow.h"

#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using Translations = QMap<Language, QString>;

namespace {

GlossaryEntry rowEntry(const QString &term, const Translations &translations = {}, const QString &note = {})
{
    GlossaryEntry made;
    made.sourceTerm = term;
    made.translations = translations;
    made.note = note;
    return made;
}

ScaleButton *button(const GlossaryEntryRow &row, const QString &name)
{
    return row.findChild<ScaleButton *>(name);
}

} // namespace

class TestGlossaryEntryRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void chips_data()
    {
        QTest::addColumn<Translations>("translations");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("none") << Translations{} << QStringList();
        QTest::newRow("only empty texts")
            << Translations{{Language::de, QString()}, {Language::fr, QString()}} << QStringList();
        QTest::newRow("by code, not by name")
            << Translations{{Language::ja, u"カート"_s},
                            {Language::de, u"Warenkorb"_s},
                            {Language::frCA, u"Panier"_s},
                            {Language::esES, u"Carrito"_s}}
            << QStringList{u"de Warenkorb"_s, u"es-ES Carrito"_s, u"fr-CA Panier"_s, u"ja カート"_s};
        QTest::newRow("six give four and +2")
            << Translations{{Language::de, u"a"_s}, {Language::fr, u"b"_s}, {Language::it, u"c"_s},
                            {Language::nl, u"d"_s}, {Language::sv, u"e"_s}, {Language::enGB, u"f"_s}}
            << QStringList{u"de a"_s, u"en-GB f"_s, u"fr b"_s, u"it c"_s, u"+2"_s};
        QTest::newRow("six with one empty give four and +1")
            << Translations{{Language::de, u"a"_s}, {Language::fr, QString()}, {Language::it, u"c"_s},
                            {Language::nl, u"d"_s}, {Language::sv, u"e"_s},    {Language::enGB, u"f"_s}}
            << QStringList{u"de a"_s, u"en-GB f"_s, u"it c"_s, u"nl d"_s, u"+1"_s};
    }
    void chips()
    {
        QFETCH(Translations, translations);
        QFETCH(QStringList, chips);
        GlossaryEntryRow row(rowEntry(u"Cart"_s, translations), false, Constants::allLanguages());
        QCOMPARE(row.chipTexts(), chips);
        QCOMPARE(row.findChildren<QWidget *>(u"translationChip"_s).size(), chips.size());
        if (chips.size() == 5) {
            row.resize(660, row.sizeHint().height());
            WizardTestSupport::grab(&row, u"glossary-row"_s);
        }
    }

    void termAndNote_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty term") << QString() << QString() << u"Untitled"_s;
        QTest::newRow("spaces are a term") << u"   "_s << QString() << u"   "_s;
        QTest::newRow("with a note") << u"Cart"_s << u"Checkout screen"_s << u"Cart"_s;
    }
    void termAndNote()
    {
        QFETCH(QString, term);
        QFETCH(QString, note);
        QFETCH(QString, shown);
        GlossaryEntryRow row(rowEntry(term, {}, note), false, Constants::allLanguages());
        row.show();
        QCOMPARE(row.findChild<QLabel *>(u"glossaryTerm"_s)->text(), shown);
        QCOMPARE(row.findChild<QLabel *>(u"glossaryNote"_s)->isVisible(), !note.isEmpty());
    }

    void onlyADoubleClickAsksToEdit()
    {
        GlossaryEntryRow row(rowEntry(u"Cart"_s), false, Constants::allLanguages());
        row.resize(660, 60);
        row.show();
        QSignalSpy edit(&row, &GlossaryEntryRow::editRequested);
        QSignalSpy remove(&row, &GlossaryEntryRow::deleteRequested);
        const QPoint blank(row.width() / 2, row.height() / 2);
        QTest::mouseClick(&row, Qt::LeftButton, {}, blank);
        QCOMPARE(edit.count(), 0);
        QTest::mouseDClick(&row, Qt::LeftButton, {}, blank);
        QCOMPARE(edit.count(), 1);
        WizardTestSupport::click(button(row, u"editTermButton"_s));
        QCOMPARE(edit.count(), 2);
        WizardTestSupport::click(button(row, u"deleteTermButton"_s));
        QCOMPARE(remove.count(), 1);
        QVERIFY(!row.isEditing());
    }

    void saveNeedsMoreThanBlanks_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces and tabs") << u" \t "_s << false;
        QTest::newRow("non-breaking spaces") << u"\u00a0\u00a0"_s << false;
        QTest::newRow("a word between spaces") << u"  Cart "_s << true;
    }
    void saveNeedsMoreThanBlanks()
    {
        QFETCH(QString, term);
        QFETCH(bool, enabled);
        GlossaryEntry stored = rowEntry(QString());
        stored.caseSensitive = true;
        GlossaryEntryRow row(stored, true, Constants::allLanguages());
        row.show();
        QSignalSpy saved(&row, &GlossaryEntryRow::saveRequested);
        QTest::keyClicks(row.sourceTermField(), term);
        QCOMPARE(button(row, u"Save"_s)->isEnabled(), enabled);
        button(row, u"Save"_s)->click();
        QCOMPARE(saved.count(), enabled ? 1 : 0);
        if (enabled) {
            const auto handed = saved.first().first().value<GlossaryEntry>();
            QCOMPARE(handed.sourceTerm, term);
            QCOMPARE(handed.id, stored.id);
            QVERIFY(handed.caseSensitive);
        }
    }

    void editingWorksOnACopy()
    {
        GlossaryEntry stored = rowEntry(u"Cart"_s, {{Language::ja, u"カート"_s}}, u"Checkout"_s);
        GlossaryEntryRow row(stored, false, Constants::allLanguages());
        row.resize(660, 900);
        row.show();
        row.setEditing(true);
        QVERIFY(row.sourceTermField()->isVisible());
        QCOMPARE(row.translationField(Language::ja)->text(), u"カート"_s);
        // The form lays out every language, two a row, in catalogue order.
        const auto *grid = row.findChild<QGridLayout *>();
        QCOMPARE(grid->rowCount(), 25);
        QCOMPARE(grid->itemAtPosition(0, 0)->widget()->findChild<QLineEdit *>()->placeholderText(),
                 u"Arabic"_s);
        QCOMPARE(grid->itemAtPosition(24, 1)->widget()->findChild<QLineEdit *>()->placeholderText(),
                 u"Vietnamese"_s);
        WizardTestSupport::grab(&row, u"glossary-row-editing"_s);

        QTest::keyClicks(row.translationField(Language::de), u"Korb"_s);
        row.translationField(Language::de)->selectAll();
        QTest::keyClick(row.translationField(Language::de), Qt::Key_Backspace);
        QTest::keyClicks(row.noteField(), u" flow"_s);
        QCOMPARE(row.editedEntry().translations.value(Language::de, u"absent"_s), QString());
        QCOMPARE(row.editedEntry().note, u"Checkout flow"_s);
        QCOMPARE(row.entry(), stored);

        // Cancelled edits are gone when editing starts again.
        row.setEditing(false);
        row.setEditing(true);
        QCOMPARE(row.editedEntry(), stored);
        QCOMPARE(row.noteField()->text(), u"Checkout"_s);
        QCOMPARE(row.translationField(Language::de)->text(), QString());
    }
};

QTEST_MAIN(TestGlossaryEntryRow)
#include "tst_GlossaryEntryRow.moc"
