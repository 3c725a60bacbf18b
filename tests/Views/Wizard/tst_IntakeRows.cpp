#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"

#include "support/ScratchFolder.h"
#include "support/WizardTestSupport.h"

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

} // namespace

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
};

QTEST_MAIN(TestIntakeRows)
#include "tst_IntakeRows.moc"
