// The review worked from the keyboard alone: Tab reaches the list of files and units and the
// document, each showing where the keyboard is; the arrows move in them and Return opens what
// they point at as a click does; the unit is edited, saved and asked to be retranslated in its
// sheet, and once the sheet has gone the keyboard is back where it was.
#include "ReviewScreenFixture.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QtTest>

using namespace ReviewScreenFixture;
using namespace Qt::StringLiterals;

namespace {

// The sidebar's keyboard row, by the id of its item.
QString keyboardRow(const ReviewScreenFixture::Screen &screen)
{
    return screen.sidebar().list()->currentIndex().data(SidebarListModel::ItemIdRole).toString();
}

} // namespace

class TestReviewKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(true);
        WizardTestSupport::skipTours();
        // Nothing is sent to be translated back: the sheet's save is what is looked at.
        Settings::updateShared([](Settings &settings) { settings.backtranslationEnabled = false; });
    }

    void theListIsWorkedFromTheKeyboard()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        QWidget *window = screen->view.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QListView *list = screen->sidebar().list();
        screen->sidebar().searchField()->setFocus(Qt::TabFocusReason);
        QVERIFY(tabUntil([list](QWidget *focus) { return focus == list; }));
        WizardTestSupport::grab(window, u"review-keys-list"_s);
        QCOMPARE(keyboardRow(*screen), headerId(screen->run->notes));

        // Every document is reached with Down and shown with Return.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(keyboardRow(*screen), headerId(screen->run->guide));
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(screen->model().selectedFileId(), XLIFFUnitContext::fileIdOf(*screen->run->guide));
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(screen->model().selectedFileId(), XLIFFUnitContext::fileIdOf(*screen->run->strings));
        // The catalogue opens into its units, and the keyboard's row stays on its header.
        QTRY_VERIFY(screen->sidebar().listModel()->rowCount() > 6);
        QCOMPARE(keyboardRow(*screen), headerId(screen->run->strings));

        QTest::keyClick(list, Qt::Key_Down);
        const QString unitId = keyboardRow(*screen);
        const SidebarItem *row = screen->item(unitId);
        QVERIFY(row && row->unit());
        const XLIFFUnitContext unit = row->unit()->unit;
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(screen->view->unitSheet() && screen->view->unitSheet()->isVisible());
        TranslationUnitSheetView *sheet = screen->view->unitSheet();
        QCOMPARE(screen->model().selectedUnitId(), std::optional(unit.xliffUnitId()));
        QTRY_COMPARE(QApplication::activeWindow(), sheet);

        // Asked to be retranslated: the dialog comes and goes by keys, and the keyboard is back
        // on the sheet's button.
        QVERIFY(tabUntil([sheet](QWidget *focus) { return focus == sheet->retranslateButton(); }));
        QTest::keyClick(sheet->retranslateButton(), Qt::Key_Space);
        QTRY_VERIFY(sheet->retranslateDialog() && sheet->retranslateDialog()->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), sheet->retranslateDialog());
        // It opens on Cancel; the note above is a Shift-Tab away, ringed, and opens with Space.
        RetranslateDialog *card = sheet->retranslateDialog();
        QCOMPARE(QApplication::focusWidget(), card->cancelButton());
        QTest::keyClick(card->cancelButton(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), card->disclosureButton());
        QVERIFY(WizardTestSupport::showsFocusRing(card->disclosureButton()));
        card->disclosureButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(card->disclosureButton(), Qt::Key_Space);
        QVERIFY(card->showComments());
        QTRY_COMPARE(QApplication::focusWidget(), card->noteEditor());
        QTest::keyClicks(card->noteEditor(), u"Formal"_s);
        QCOMPARE(card->note(), u"Formal"_s);
        WizardTestSupport::grab(card, u"review-keys-retranslation-note"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet->retranslateDialog());
        QTRY_COMPARE(QApplication::focusWidget(), sheet->retranslateButton());
        QVERIFY(screen->model().retranslatingUnits().isEmpty());

        // Edited and saved with Done.
        QVERIFY(tabUntil([sheet](QWidget *focus) { return focus == sheet->translationEditor(); }));
        const QString edited = sheet->translationText() + u" ok"_s;
        sheet->translationEditor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(sheet->translationEditor(), u" ok"_s);
        QVERIFY(tabUntil([sheet](QWidget *focus) { return focus == sheet->doneButton(); }));
        QTest::keyClick(sheet->doneButton(), Qt::Key_Space);
        QTRY_VERIFY(!screen->view->unitSheet());
        QTRY_COMPARE(screen->unitWithSource(unit.originalText)->translatedText, edited);

        // The keyboard is back on its row, ringed.
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QCOMPARE(keyboardRow(*screen), unitId);
        WizardTestSupport::grab(window, u"review-keys-list-after-sheet"_s);
        QVERIFY(WizardTestSupport::showsFocusRing(list));
    }

    void theDocumentIsWorkedFromTheKeyboard()
    {
        const auto screen = openScreen();
        QVERIFY(screen);
        QWidget *window = screen->view.get();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        TranslationTextView *text = &screen->text();
        screen->sidebar().searchField()->setFocus(Qt::TabFocusReason);
        QVERIFY(tabUntil([text](QWidget *focus) { return focus == text; }));

        // The arrows point at the units in turn, as the pointer does.
        const QList<UnitRange> ranges = text->unitRanges();
        QVERIFY(ranges.size() >= 3);
        for (const qsizetype unit : {0, 1, 2}) {
            QTest::keyClick(text, Qt::Key_Down);
            QCOMPARE(text->hoveredUnitId(), std::optional(ranges.at(unit).unitId));
        }
        QTest::keyClick(text, Qt::Key_Up);
        QCOMPARE(text->hoveredUnitId(), std::optional(ranges.at(1).unitId));
        WizardTestSupport::grab(window, u"review-keys-document"_s);

        QTest::keyClick(text, Qt::Key_Return);
        QTRY_VERIFY(screen->view->unitSheet() && screen->view->unitSheet()->isVisible());
        QCOMPARE(screen->model().selectedUnitId(), std::optional(ranges.at(1).unitId));
        QTRY_COMPARE(QApplication::activeWindow(), screen->view->unitSheet());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!screen->view->unitSheet());
        QCOMPARE(screen->model().selectedUnitId(), std::nullopt);

        QTRY_COMPARE(QApplication::focusWidget(), text);
        QVERIFY(WizardTestSupport::showsFocusRing(text));
    }
};

QTEST_MAIN(TestReviewKeys)
#include "tst_ReviewKeys.moc"
