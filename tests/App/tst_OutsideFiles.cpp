// Every way a file from outside comes in, fed the files that used to hang or exhaust the
// application: each call returns at once and the outcome names the reason.
#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/TextDocumentConversion.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/FileUploadViewModel.h"
#include "Drellin/Views/Feedback/FeedbackView.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/FileUploadAndConfigView.h"

#include "support/ScratchFolder.h"
#include "support/StdoutCapture.h"
#include "support/WizardTestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QThreadPool>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

enum class Kind { pipe, linkToZero, hugeFile, folder, unreadable, invalidUtf8 };
enum class Entry {
    intakeDialog,
    drop,
    uploadModel,
    catalogueCheck,
    feedbackDrop,
    sessionRestore,
    sourceRead
};

struct EntryInfo
{
    Entry entry;
    const char *name;
    const char *extension;
};

const QList<EntryInfo> entries{
    {Entry::intakeDialog, "file dialog intake", "txt"},
    {Entry::drop, "drop on the upload screen", "txt"},
    {Entry::uploadModel, "upload model", "txt"},
    {Entry::catalogueCheck, "catalogue language", "xcstrings"},
    {Entry::feedbackDrop, "feedback drop", "png"},
    {Entry::sessionRestore, "session restore", "json"},
    {Entry::sourceRead, "source read for translation", "txt"},
};

const QList<std::pair<Kind, const char *>> kinds{
    {Kind::pipe, "named pipe"},
    {Kind::linkToZero, "link to /dev/zero"},
    {Kind::hugeFile, "300 MB file"},
    {Kind::folder, "folder x.txt"},
    {Kind::unreadable, "unreadable file"},
    {Kind::invalidUtf8, "invalid UTF-8"},
};

// The words the outcome must hold; empty where the file is taken in as the screens describe.
QString expectedReason(Entry entry, Kind kind)
{
    switch (kind) {
    case Kind::pipe:
        return u"it is a pipe, not a regular file"_s;
    case Kind::linkToZero:
        return u"it is a device, not a regular file"_s;
    case Kind::hugeFile:
        return u"it is 300 MB, more than the"_s;
    case Kind::folder:
        // The sessions folder lists files only, so a folder there is no session at all.
        return entry == Entry::sessionRestore ? QString() : u"it is a folder, not a file"_s;
    case Kind::unreadable:
        return u"Permission denied"_s;
    case Kind::invalidUtf8:
        switch (entry) {
        case Entry::feedbackDrop:
            return u"it is not a picture"_s;
        case Entry::sessionRestore:
            return u"Skipping unreadable session file"_s;
        case Entry::sourceRead:
            return u"the text is not valid UTF-8"_s;
        default:
            // Taken in; the text is decoded when it is translated (the source read above).
            return QString();
        }
    }
    return QString();
}

void make(Kind kind, const QString &path)
{
    switch (kind) {
    case Kind::pipe:
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        break;
    case Kind::linkToZero:
        QVERIFY(QFile::link(u"/dev/zero"_s, path));
        break;
    case Kind::hugeFile: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(qint64(300) << 20)); // sparse: no disk is used
        break;
    }
    case Kind::folder:
        QVERIFY(QDir().mkpath(path));
        break;
    case Kind::unreadable: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("private words");
        file.close();
        QVERIFY(file.setPermissions(QFileDevice::WriteOwner));
        break;
    }
    case Kind::invalidUtf8: {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("caf\xe9 au lait\xff\n");
        break;
    }
    }
}

QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

// Pool threads have ended and what they handed back has been delivered.
void settle()
{
    QTRY_COMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QCoreApplication::processEvents();
}

} // namespace

class TestOutsideFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyEntryPointAnswersAtOnceWithTheReason_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("extension");
        for (const EntryInfo &info : entries) {
            for (const auto &[kind, kindName] : kinds) {
                QTest::addRow("%s, %s", info.name, kindName)
                    << int(info.entry) << int(kind) << QString::fromLatin1(info.extension);
            }
        }
    }

    void everyEntryPointAnswersAtOnceWithTheReason()
    {
        QFETCH(int, entry);
        QFETCH(int, kind);
        QFETCH(QString, extension);
        const auto where = Entry(entry);
        const auto what = Kind(kind);
        if (what == Kind::unreadable && ::geteuid() == 0)
            QSKIP("a file without read permission stays readable for root");

        ScratchFolder folder;
        TranslationSessionManager sessions(folder.filePath(u"support"_s));
        const QString directory =
            where == Entry::sessionRestore ? sessions.sessionsDirectory() : folder.path();
        const QString path = QDir(directory).filePath(u"x."_s + extension);
        make(what, path);
        if (QTest::currentTestFailed())
            return;
        const QUrl url = QUrl::fromLocalFile(path);
        const QString reason = expectedReason(where, what);

        StdoutCapture out;
        QString outcome;
        bool accepted = false;
        switch (where) {
        case Entry::intakeDialog: {
            WizardState state;
            FileSelectionViewModel model(&state);
            auto picker = std::make_shared<FixedFilePicker>(QList<QUrl>{url});
            FileSelectionAndConfigurationView screen(&model, picker);
            screen.show();
            model.setShowImporter(true);
            QTRY_COMPARE(picker->calls, 1);
            accepted = state.files().size() == 1;
            outcome = labelText(&screen, u"refusedFilesLine"_s);
            settle();
            break;
        }
        case Entry::drop: {
            FileUploadViewModel model;
            FileUploadAndConfigView screen(&model, std::make_shared<FixedFilePicker>(QList<QUrl>{}));
            screen.show();
            QMimeData mime;
            mime.setUrls({url});
            QDragEnterEvent enter(screen.rect().center(), Qt::CopyAction, &mime, Qt::LeftButton,
                                  Qt::NoModifier);
            QApplication::sendEvent(&screen, &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent drop(QPointF(screen.rect().center()), Qt::CopyAction, &mime, Qt::LeftButton,
                            Qt::NoModifier);
            QApplication::sendEvent(&screen, &drop);
            QVERIFY(drop.isAccepted());
            QTRY_VERIFY(model.files().size() == 1 || model.refusedFilesMessage());
            accepted = model.files().size() == 1;
            outcome = labelText(&screen, u"refusedFilesLine"_s);
            break;
        }
        case Entry::uploadModel: {
            FileUploadViewModel model;
            model.addFiles({url});
            accepted = model.files().size() == 1;
            if (accepted)
                QCOMPARE(model.files().first().content, QString());
            outcome = model.refusedFilesMessage().value_or(QString());
            break;
        }
        case Entry::catalogueCheck: {
            QCOMPARE(XcStringsXLIFFStrategy::detectSourceLanguage(url), std::nullopt);
            WizardState state;
            FileSelectionViewModel model(&state);
            model.addFiles({url});
            settle();
            accepted = state.files().size() == 1;
            if (accepted)
                QCOMPARE(state.files().first()->configuration()->sourceLanguage(), Constants::Language::enUS);
            outcome = model.refusedFilesMessage().value_or(QString());
            break;
        }
        case Entry::feedbackDrop: {
            FeedbackView view(std::nullopt, {});
            QVERIFY(view.handleDrop({{FeedbackView::DroppedItem::Kind::fileURL, url}}));
            settle();
            QVERIFY(view.droppedImages().isEmpty());
            outcome = out.text();
            break;
        }
        case Entry::sessionRestore:
            QCOMPARE(sessions.loadIncompleteSession(), std::nullopt);
            outcome = out.text();
            break;
        case Entry::sourceRead:
            try {
                TextDocumentConversion::readNormalizedText(url);
                accepted = true;
            } catch (const FileAccessError &error) {
                outcome = error.description();
            }
            break;
        }

        if (reason.isEmpty()) {
            QVERIFY2(outcome.isEmpty(), qPrintable(outcome));
            return;
        }
        QVERIFY2(!accepted, "a file that cannot be read was taken in");
        QVERIFY2(outcome.contains(reason), qPrintable(outcome));
        // The message names the file it is about.
        QVERIFY2(outcome.contains(u"x."_s + extension), qPrintable(outcome));
    }

    void theLimitOfEachUseIsNamedWhenRefused_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("documentTaken");
        QTest::addColumn<bool>("pictureTaken");
        QTest::newRow("at the picture limit") << (qint64(32) << 20) << true << true;
        QTest::newRow("a byte past it") << (qint64(32) << 20) + 1 << true << false;
        QTest::newRow("at the document limit") << (qint64(64) << 20) << true << false;
        QTest::newRow("a byte past it") << (qint64(64) << 20) + 1 << false << false;
    }

    void theLimitOfEachUseIsNamedWhenRefused()
    {
        QFETCH(qint64, size);
        QFETCH(bool, documentTaken);
        QFETCH(bool, pictureTaken);
        ScratchFolder folder;
        const QString path = folder.filePath(u"sized.txt"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        const auto document = FileAccess::refusalOf(QUrl::fromLocalFile(path), FileAccess::documentLimit);
        const auto picture = FileAccess::refusalOf(QUrl::fromLocalFile(path), FileAccess::pictureLimit);
        QCOMPARE(!document, documentTaken);
        QCOMPARE(!picture, pictureTaken);
        if (document)
            QVERIFY2(document->contains(u"more than the 64 MB allowed for a document to translate"_s),
                     qPrintable(*document));
        if (picture)
            QVERIFY2(picture->contains(u"more than the 32 MB allowed for a picture"_s), qPrintable(*picture));
    }
};

QTEST_MAIN(TestOutsideFiles)
#include "tst_OutsideFiles.moc"
