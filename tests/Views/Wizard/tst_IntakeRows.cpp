#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"

#include "support/ScratchFolder.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int pickedFiles = 120;

QString pageName(int index)
{
    return u"page-%1.txt"_s.arg(index, 3, 10, QLatin1Char('0'));
}

// The intake's rows from the top of the list down.
QList<QWidget *> intakeRowsInOrder(QWidget *screen)
{
    QList<QWidget *> rows = screen->findChildren<QWidget *>(u"fileRow"_s);
    std::sort(rows.begin(), rows.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    return rows;
}

QStringList intakeRowNames(QWidget *screen)
{
    QStringList names;
    for (QWidget *row : intakeRowsInOrder(screen))
        names.append(row->findChild<ElidedLabel *>(u"fileName"_s)->text());
    return names;
}

// Scrolls to the end of the list as a reader would, until it grows no more.
void scrollToTheEnd(QWidget *screen)
{
    QScrollBar *bar = screen->findChild<QScrollArea *>(u"intakeScroll"_s)->verticalScrollBar();
    for (int turn = 0; turn < pickedFiles; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (bar->value() == bar->maximum() && turn > 0)
            return;
        bar->setValue(bar->maximum());
    }
}

// A screen with a hundred and twenty small files taken in.
struct ManyFiles
{
    ManyFiles()
    {
        QList<QUrl> urls;
        for (int index = 0; index < pickedFiles; ++index) {
            urls.append(folder.write(pageName(index), "Page " + QByteArray::number(index) + " of the guide.\n"));
            names.append(pageName(index));
        }
        screen.resize(1100, 700);
        screen.show();
        model.addFiles(urls);
    }
    ScratchFolder folder;
    QStringList names;
    WizardState state;
    FileSelectionViewModel model{&state};
    FileSelectionAndConfigurationView screen{&model, std::make_shared<FixedFilePicker>(QList<QUrl>{})};
};

// The row of the file of that name, once it is made.
QWidget *intakeRowNamed(QWidget *screen, const QString &name)
{
    for (QWidget *row : intakeRowsInOrder(screen)) {
        if (row->findChild<ElidedLabel *>(u"fileName"_s)->text() == name)
            return row;
    }
    return nullptr;
}

enum class RemovedBy : quint8 { space, returnKey, click };

} // namespace

Q_DECLARE_METATYPE(RemovedBy)

class TestIntakeRows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    // Rows are made for what is in view first; every file still has its row, in order, with its
    // preview, once the list is scrolled to it.
    void everyFileHasItsRowWhenScrolledTo()
    {
        ManyFiles intake;
        QTRY_COMPARE(intake.state.files().size(), qsizetype(pickedFiles));
        QCOMPARE(intake.screen.findChild<QLabel *>(u"fileCountLine"_s)->text(), u"120 files ready"_s);
        const QStringList first = intakeRowNames(&intake.screen);
        QVERIFY2(first.size() < pickedFiles / 2, qPrintable(QString::number(first.size())));
        QCOMPARE(first, intake.names.mid(0, first.size()));

        scrollToTheEnd(&intake.screen);
        QCOMPARE(intakeRowNames(&intake.screen), intake.names);
        QWidget *last = intakeRowsInOrder(&intake.screen).last();
        QTRY_COMPARE(last->findChild<QLabel *>(u"filePreview"_s)->text(), u"Page 119 of the guide. "_s);
    }

    // A removed file's row goes, whether it was made or not; the other rows stay as they were.
    void aRemovedFileLeavesNoRow_data()
    {
        QTest::addColumn<int>("removed");
        QTest::newRow("a file in view") << 0;
        QTest::newRow("a file below the view") << pickedFiles - 1;
    }

    void aRemovedFileLeavesNoRow()
    {
        QFETCH(int, removed);
        ManyFiles intake;
        QTRY_COMPARE(intake.state.files().size(), qsizetype(pickedFiles));
        const QPointer<QWidget> second = intakeRowsInOrder(&intake.screen).at(1);

        intake.model.removeFile(intake.state.files().at(removed)->id());
        QCOMPARE(intake.screen.findChild<QLabel *>(u"fileCountLine"_s)->text(), u"119 files ready"_s);
        scrollToTheEnd(&intake.screen);
        QStringList expected = intake.names;
        expected.removeAt(removed);
        QTRY_COMPARE(intakeRowNames(&intake.screen), expected);
        QVERIFY(second);
        QCOMPARE(intakeRowsInOrder(&intake.screen).at(removed == 0 ? 0 : 1), second.data());
    }

    // A file removed with its row's ✕ leaves the keyboard in the list, where it was: on the row
    // that takes its place, on the one before when it was the last, on the upload card when no
    // row is left; the list stays scrolled where it was. Return presses the ✕ as Space does, and
    // a click's removal marks no focus.
    void removingAFileKeepsTheKeyboardInTheList_data()
    {
        QTest::addColumn<int>("removed");
        QTest::addColumn<RemovedBy>("by");
        QTest::addColumn<QString>("focused");
        QTest::newRow("in the middle, Space") << 30 << RemovedBy::space << pageName(31);
        QTest::newRow("in the middle, Return") << 30 << RemovedBy::returnKey << pageName(31);
        QTest::newRow("in the middle, a click") << 30 << RemovedBy::click << pageName(31);
        QTest::newRow("the last one") << pickedFiles - 1 << RemovedBy::space << pageName(pickedFiles - 2);
    }
    void removingAFileKeepsTheKeyboardInTheList()
    {
        QFETCH(int, removed);
        QFETCH(RemovedBy, by);
        QFETCH(QString, focused);
        ManyFiles intake;
        QTRY_COMPARE(intake.state.files().size(), qsizetype(pickedFiles));
        intake.screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&intake.screen));
        auto *scroll = intake.screen.findChild<QScrollArea *>(u"intakeScroll"_s);
        // Every row made: the one aimed at is scrolled to as Tab would.
        scrollToTheEnd(&intake.screen);
        QWidget *row = nullptr;
        QTRY_VERIFY((row = intakeRowNamed(&intake.screen, pageName(removed))));
        auto *remove = row->findChild<QAbstractButton *>(u"removeButton"_s);
        remove->setFocus(Qt::TabFocusReason);
        scroll->ensureWidgetVisible(remove);
        const int scrolled = scroll->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);

        switch (by) {
        case RemovedBy::space:
            QTest::keyClick(remove, Qt::Key_Space);
            break;
        case RemovedBy::returnKey:
            QTest::keyClick(remove, Qt::Key_Return);
            break;
        case RemovedBy::click:
            WizardTestSupport::click(remove);
            break;
        }
        QCOMPARE(intake.state.files().size(), qsizetype(pickedFiles - 1));
        QWidget *next = intakeRowNamed(&intake.screen, focused);
        QVERIFY(next);
        auto *head = next->findChild<ScaleButton *>(u"fileRowHead"_s);
        QCOMPARE(QApplication::focusWidget(), head);
        QCOMPARE(head->showsFocusMark(), by != RemovedBy::click);
        // In view, and the list did not go back to its top.
        QTRY_VERIFY(QRect(head->mapTo(scroll->viewport(), QPoint(0, 0)), head->size())
                        .intersects(scroll->viewport()->rect()));
        QVERIFY(scroll->verticalScrollBar()->value() > 0);
        QVERIFY(std::abs(scroll->verticalScrollBar()->value() - scrolled) < scroll->viewport()->height());
        WizardTestSupport::grab(&intake.screen,
                                u"intake-removed-"_s +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

        // Paging keys pressed on a row scroll the list, which takes no stop of its own.
        QCOMPARE(scroll->focusPolicy(), Qt::NoFocus);
        const int before = scroll->verticalScrollBar()->value();
        QTest::keyClick(head, by == RemovedBy::space ? Qt::Key_PageUp : Qt::Key_PageDown);
        QVERIFY(scroll->verticalScrollBar()->value() != before);
    }

    void removingTheOnlyFileLeavesTheKeyboardOnTheUploadCard()
    {
        ScratchFolder folder;
        WizardState state;
        FileSelectionViewModel model{&state};
        FileSelectionAndConfigurationView screen{&model, std::make_shared<FixedFilePicker>(QList<QUrl>{})};
        screen.resize(1100, 700);
        screen.show();
        screen.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&screen));
        model.addFiles({folder.write(u"only.txt"_s, "The only page.\n")});
        QTRY_COMPARE(state.files().size(), qsizetype(1));
        QWidget *row = nullptr;
        QTRY_VERIFY((row = intakeRowNamed(&screen, u"only.txt"_s)));
        auto *remove = row->findChild<QAbstractButton *>(u"removeButton"_s);
        remove->setFocus(Qt::TabFocusReason);
        QTest::keyClick(remove, Qt::Key_Return);
        QVERIFY(state.files().isEmpty());
        QCOMPARE(QApplication::focusWidget(), screen.findChild<QWidget *>(u"uploadFilesCard"_s));
    }
};

QTEST_MAIN(TestIntakeRows)
#include "tst_IntakeRows.moc"
