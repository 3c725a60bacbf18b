/*
 * Feeds the upload step's model with real files and checks the records it keeps and how often it
 * signals a change. A test writes files to the scratch folder, passes their URLs to addFiles, and
 * reads the result from files() and from a QSignalSpy. Models are built anew inside the tests, so
 * what the tests share is the folder on disk. Where a spy is created matters: it counts from that
 * line on, so setup calls placed before it stay out of the count. Slots ending in _data supply the
 * rows for the test of the same name.
 */
#include "Drellin/ViewModels/Wizard/FileUploadViewModel.h"

#include "support/ScratchFolder.h"
#include "support/StdoutCapture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

#include <unistd.h>

using Constants::Domain;
using Constants::TokenUnit;
using Constants::Tone;

class TestFileUploadViewModel : public QObject
{
    Q_OBJECT

private:
    ScratchFolder m_folder;

    // Returns the URL that addFiles takes. Used inside a braced list, the call writes the file
    // before addFiles starts, so the model finds it on disk.
    QUrl write(const QString &name, const QByteArray &bytes) { return m_folder.write(name, bytes); }

    // Keeps the model's order and any duplicates, so one comparison with a QStringList checks
    // which files are present, how many there are and in what order.
    static QStringList names(const FileUploadViewModel &model)
    {
        QStringList result;
        for (const UploadedFile &file : model.files())
            result << file.name;
        return result;
    }

    // The settings a newly added file must start with. A change of the defaults has to be made
    // here and in the test of updateConfig, which spells out the domain and token unit again.
    static const FileConfig initialConfig()
    {
        return FileConfig(Tone::neutral, Domain::general, TokenUnit::sentence);
    }

private Q_SLOTS:
    // The last suffix decides, whatever its case: "draft.txt.bak" contains ".txt" but ends in
    // "bak" and is refused, while "NOTES.TXT" is accepted.
    void takesInOnlyTxtFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("lower case") << "notes.txt" << true;
        QTest::newRow("capitals") << "NOTES.TXT" << true;
        QTest::newRow("mixed case") << "Story.Txt" << true;
        QTest::newRow("markdown") << "readme.md" << false;
        QTest::newRow("no extension") << "README" << false;
        QTest::newRow("backup of a text file") << "draft.txt.bak" << false;
        QTest::newRow("catalogue") << "Localizable.xcstrings" << false;
    }

    void takesInOnlyTxtFiles()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        // The text is 12 + 1 + 12 = 25 bytes with the line break, which is the size expected
        // below. It is plain ASCII, so bytes and characters agree.
        const QUrl url = write(name, "Hello there.\nSecond line.");
        FileUploadViewModel model;
        QSignalSpy files(&model, &FileUploadViewModel::filesChanged);
        model.addFiles({url});
        QCOMPARE(files.count(), taken ? 1 : 0);
        QCOMPARE(model.files().size(), taken ? 1 : 0);
        // A refused file leaves the list empty, and first() may not be called on an empty list.
        if (!taken)
            return;
        const UploadedFile &file = model.files().first();
        QCOMPARE(file.name, name);
        QCOMPARE(file.size, 25);
        QCOMPARE(file.type, QStringLiteral("text/plain"));
        // Checked straight after addFiles without running an event loop, so the record must be
        // complete when the call returns.
        QCOMPARE(file.progress, 1.0);
        QCOMPARE(file.url, url);
        QCOMPARE(file.content, QStringLiteral("Hello there.\nSecond line."));
        QCOMPARE(file.config, initialConfig());
        // 32 hexadecimal digits and 4 hyphens make 36 characters, so the id carries no braces. The
        // next two checks ask for upper case and for text that parses as a UUID, which length
        // alone would not prove.
        QCOMPARE(file.id.size(), 36);
        QCOMPARE(file.id, file.id.toUpper());
        QVERIFY(!QUuid::fromString(file.id).isNull());
    }

    void appendsABatchInOrderWithOneNotification()
    {
        FileUploadViewModel model;
        model.addFiles({write("first.txt", "1")});
        // Created after the first file is in, so the count of 1 below belongs to the batch of four
        // URLs alone.
        QSignalSpy files(&model, &FileUploadViewModel::filesChanged);
        model.addFiles(
            {write("b.txt", "b"), write("skip.md", "m"), write("c.txt", "c"), write("d.TXT", "d")});
        QCOMPARE(files.count(), 1);
        QCOMPARE(names(model), (QStringList{"first.txt", "b.txt", "c.txt", "d.TXT"}));

        // A batch that adds nothing must stay silent, whether all its files are refused or it is
        // empty. The count therefore remains 1 and the list remains at 1 + 3 = 4 records.
        model.addFiles({write("only.md", "m"), write("notes", "n")});
        model.addFiles({});
        QCOMPARE(files.count(), 1);
        QCOMPARE(model.files().size(), 4);
    }

    // Records are not merged by URL. The id tells the two apart, which is why removal and
    // configuration go by id.
    void sameFileTwiceGivesTwoRecords()
    {
        const QUrl url = write("twice.txt", "same");
        FileUploadViewModel model;
        model.addFiles({url, url});
        QCOMPARE(model.files().size(), 2);
        QCOMPARE(model.files().at(0).url, model.files().at(1).url);
        QVERIFY(model.files().at(0).id != model.files().at(1).id);
    }

    // In the first row 0xE9 opens a three-byte sequence but a space follows, and 0xFF never occurs
    // in UTF-8. The second row stops after two bytes of a three-byte sequence.
    void unreadableTextKeepsTheRecordWithEmptyContent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("invalid UTF-8") << QByteArray("caf\xe9 au lait\xff");
        QTest::newRow("truncated sequence") << QByteArray("abc\xe2\x82");
    }

    // Bytes that are not valid UTF-8 are a different case from a file that cannot be opened: the
    // record stays, nothing is printed, and the size still counts the raw bytes, 5 for "abc" and
    // the two bytes after it.
    void unreadableTextKeepsTheRecordWithEmptyContent()
    {
        QFETCH(QByteArray, bytes);
        FileUploadViewModel model;
        StdoutCapture out;
        model.addFiles({write("latin1.txt", bytes)});
        QCOMPARE(model.files().size(), 1);
        QCOMPARE(model.files().first().content, QString());
        QCOMPARE(model.files().first().size, bytes.size());
        QCOMPARE(out.text(), QString());
    }

    // The reasons are the system's own error texts. They are looked for inside the message, so its
    // other wording may change.
    void filesThatCannotBeReadAreNamedAndLeftOut_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "gone.txt"
                                 << "No such file or directory";
        QTest::newRow("unreadable") << "locked.txt"
                                    << "Permission denied";
    }

    void filesThatCannotBeReadAreNamedAndLeftOut()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        if (name == u"locked.txt") {
            // Root may read a file whatever its permission bits say, so the error this row needs
            // would not occur.
            if (::geteuid() == 0)
                QSKIP("a file without read permission stays readable for root");
            QFile::setPermissions(write(name, "secret text").toLocalFile(), QFileDevice::WriteOwner);
        }
        FileUploadViewModel model;
        StdoutCapture out;
        QSignalSpy files(&model, &FileUploadViewModel::filesChanged);
        // The failing file comes first, so finding kept.txt in the list shows that a failure does
        // not end the batch.
        model.addFiles({QUrl::fromLocalFile(m_folder.filePath(name)), write("kept.txt", "Kept.")});
        const QString printed = out.text();
        QCOMPARE(names(model), QStringList{"kept.txt"});
        QCOMPARE(files.count(), 1);
        // With no message set, the empty string fails the next check in the ordinary way, without
        // reading an empty optional.
        const QString message = model.refusedFilesMessage().value_or(QString());
        QVERIFY2(message.contains(name) && message.contains(reason), qPrintable(message));
        QCOMPARE(printed, message + u'\n');
        // A batch without failures clears the message left by the one before.
        model.addFiles({write("next.txt", "Next.")});
        QCOMPARE(model.refusedFilesMessage(), std::nullopt);
    }

    // The folder's name passes the suffix rule, so a check of the name alone would let it in.
    void folderNamedLikeATextFileIsNotTakenIn()
    {
        QVERIFY(QDir(m_folder.path()).mkpath("chapters.txt"));
        FileUploadViewModel model;
        QSignalSpy files(&model, &FileUploadViewModel::filesChanged);
        model.addFiles({QUrl::fromLocalFile(m_folder.filePath("chapters.txt"))});
        QVERIFY(model.files().isEmpty());
        QCOMPARE(files.count(), 0);
    }

    // An empty list blocks the step, and so does one file just short of 1.0, here at 0.999.
    // Removing that file through modifyFiles lets the step proceed again.
    void canProceedNeedsEveryFileComplete()
    {
        FileUploadViewModel model;
        QVERIFY(!model.canProceed());
        model.addFiles({write("a.txt", "a"), write("b.txt", "b")});
        QVERIFY(model.canProceed());
        // A copy: changing it leaves the model as it was until setFiles hands it back.
        QList<UploadedFile> files = model.files();
        files[1].progress = 0.999;
        model.setFiles(files);
        QVERIFY(!model.canProceed());
        model.modifyFiles([](QList<UploadedFile> &list) { list.removeLast(); });
        QVERIFY(model.canProceed());
    }

    // setFiles compares and stays silent for an equal list. modifyFiles signals even when its
    // function changes nothing, which takes the count from 1 to 2.
    void assignmentNotifiesOnlyOnChange()
    {
        FileUploadViewModel model;
        model.addFiles({write("a.txt", "a")});
        QSignalSpy files(&model, &FileUploadViewModel::filesChanged);
        model.setFiles(model.files());
        QCOMPARE(files.count(), 0);
        QList<UploadedFile> changed = model.files();
        changed.first().config.domain = Domain::technical;
        model.setFiles(changed);
        QCOMPARE(files.count(), 1);
        model.modifyFiles([](QList<UploadedFile> &) {});
        QCOMPARE(files.count(), 2);

        QSignalSpy dragging(&model, &FileUploadViewModel::isDraggingChanged);
        QSignalSpy expanded(&model, &FileUploadViewModel::expandedFileIdChanged);
        QSignalSpy importer(&model, &FileUploadViewModel::showImporterChanged);
        // The second round sets the same three values again, so a count of 1 for each property
        // means the repeat was ignored.
        for (int round = 0; round < 2; ++round) {
            model.setIsDragging(true);
            model.setExpandedFileId(QStringLiteral("A"));
            model.setShowImporter(true);
        }
        QCOMPARE(dragging.count(), 1);
        QCOMPARE(expanded.count(), 1);
        QCOMPARE(importer.count(), 1);
        model.setExpandedFileId(std::nullopt);
        QCOMPARE(expanded.count(), 2);
    }

    void removingClosesOnlyTheOpenRow()
    {
        FileUploadViewModel model;
        model.addFiles({write("a.txt", "a"), write("b.txt", "b"), write("c.txt", "c")});
        // The ids are copied before anything is removed, because positions shift: after b is gone,
        // c stands at index 1.
        const QString a = model.files().at(0).id, b = model.files().at(1).id;
        model.setExpandedFileId(a);
        model.removeFile(b);
        QCOMPARE(names(model), (QStringList{"a.txt", "c.txt"}));
        QCOMPARE(model.expandedFileId(), std::optional(a));

        // An id that matches nothing removes nothing, yet filesChanged is still sent once.
        QSignalSpy files(&model, &FileUploadViewModel::filesChanged);
        model.removeFile(QStringLiteral("no-such-id"));
        QCOMPARE(files.count(), 1);
        QCOMPARE(model.files().size(), 2);
        QCOMPARE(model.expandedFileId(), std::optional(a));

        model.removeFile(a);
        QCOMPARE(names(model), QStringList{"c.txt"});
        QCOMPARE(model.expandedFileId(), std::nullopt);
    }

    // Appending a copy of the first record gives a, b, a with one id used twice. Removal must take
    // both and leave b.
    void removingTakesEveryRecordWithTheId()
    {
        FileUploadViewModel model;
        model.addFiles({write("a.txt", "a"), write("b.txt", "b")});
        QList<UploadedFile> files = model.files();
        files.append(files.first());
        model.setFiles(files);
        model.removeFile(files.first().id);
        QCOMPARE(names(model), QStringList{"b.txt"});
    }

    void updateConfigChangesOneFieldOfOneFile()
    {
        FileUploadViewModel model;
        model.addFiles({write("a.txt", "a"), write("b.txt", "b")});
        // The records as they were, so whole records can be compared and a change to any field but
        // the tone would show.
        const QList<UploadedFile> before = model.files();
        QSignalSpy files(&model, &FileUploadViewModel::filesChanged);
        model.updateConfig(before.at(1).id, [](FileConfig &config) { config.tone = Tone::friendly; });
        QCOMPARE(files.count(), 1);
        QCOMPARE(model.files().at(0), before.at(0));
        UploadedFile expected = before.at(1);
        expected.config.tone = Tone::friendly;
        QCOMPARE(model.files().at(1), expected);
        QCOMPARE(model.files().at(1).config,
                 FileConfig(Tone::friendly, Domain::general, TokenUnit::sentence));

        // Unlike removeFile, updateConfig with an unknown id does nothing at all: the function is
        // not called and no signal is sent.
        bool called = false;
        model.updateConfig(QStringLiteral("no-such-id"), [&](FileConfig &) { called = true; });
        QVERIFY(!called);
        QCOMPARE(files.count(), 1);
    }
};

// Runs on a QCoreApplication, since no test opens a window. The moc output is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFileUploadViewModel)
#include "tst_FileUploadViewModel.moc"
