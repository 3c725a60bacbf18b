// The file dialog hands over every file the user named: a name typed beside a file selected in
// the list (one the name filter hides, such as a catalogue picked with a text) comes too.
#include "Drellin/Views/Wizard/FilePicker.h"

#include "support/ScratchFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

// Covers the parsing of a typed line by itself, then the real dialog, which a timer operates while
// pickFiles waits for its answer.
class TestFileDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typedNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("one name") << u"release-notes.txt"_s << QStringList{u"release-notes.txt"_s};
        QTest::newRow("quoted names") << u"\"release-notes.txt\" \"Localizable.xcstrings\""_s
                                      << QStringList{u"release-notes.txt"_s, u"Localizable.xcstrings"_s};
        // The folder never receives gone.txt, so that name is dropped, while the existing name
        // after it still comes through.
        QTest::newRow("a name that is not there")
            << u"\"gone.txt\" \"Localizable.xcstrings\""_s << QStringList{u"Localizable.xcstrings"_s};
        QTest::newRow("nothing") << QString() << QStringList{};
    }
    void typedNames()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, files);
        ScratchFolder folder;
        folder.write(u"release-notes.txt"_s, "Notes.\n");
        folder.write(u"Localizable.xcstrings"_s, "{}");
        QList<QUrl> expected;
        // The URLs follow the order of the names in the row, so the comparison checks order as
        // well as content.
        for (const QString &name : files)
            expected.append(QUrl::fromLocalFile(folder.filePath(name)));
        QCOMPARE(FilePicker::typedFiles(typed, QDir(folder.path())), expected);
    }

    void aNameTypedBesideASelectedFileComesToo()
    {
        ScratchFolder folder;
        const QUrl notes = folder.write(u"release-notes.txt"_s, "Notes.\n");
        const QUrl catalogue = folder.write(u"Localizable.xcstrings"_s, "{}");
        QWidget window;
        window.show();

        // The user types both names; the text's row, the only one the filter lists, is selected.
        bool typed = false;
        int ticks = 0;
        QTimer driver;
        // pickFiles returns only once the dialog closes, so the typing and selecting must happen
        // in timer ticks during that call.
        connect(&driver, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog) {
                // At 50 ms a tick, 200 ticks give the dialog about ten seconds to appear.
                if (++ticks > 200)
                    driver.stop();
                return;
            }
            auto *list = dialog->findChild<QListView *>(u"listView"_s);
            // The first tick that finds the dialog only changes the folder; returning lets the
            // list load before a later tick uses it.
            if (!typed) {
                dialog->setDirectory(folder.path());
                typed = true;
                return;
            }
            // An empty list is awaited on the same tick count as the dialog; once that is used up,
            // the steps below run anyway.
            if (list->model()->rowCount(list->rootIndex()) == 0 && ++ticks < 200)
                return;
            // Stopped before any typing, so that a further tick can't enter the names twice.
            driver.stop();
            auto *name = dialog->findChild<QLineEdit *>(u"fileNameEdit"_s);
            name->setFocus();
            QTest::keyClicks(name, u"\"release-notes.txt\" \"Localizable.xcstrings\""_s);
            list->selectionModel()->select(list->model()->index(0, 0, list->rootIndex()),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // Queued, so that this handler returns before the dialog closes.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        });
        driver.start(50);
        const QList<QUrl> picked =
            FilePicker::dialog()->pickFiles(&window, {u"Plain Text and Markdown (*.txt *.md)"_s});
        QVERIFY(typed);
        QCOMPARE(picked, (QList<QUrl>{notes, catalogue}));
    }
};

QTEST_MAIN(TestFileDialog)
#include "tst_FileDialog.moc"
