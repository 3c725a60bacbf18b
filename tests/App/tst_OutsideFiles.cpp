// Every way a file from outside comes in, fed the files that used to hang or exhaust the
// application: each call returns at once and the outcome names the reason.
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/TextDocumentConversion.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/FileUploadViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/Feedback/FeedbackView.h"
#include "Drellin/Views/Wizard/FileSelectionAndConfigurationView.h"
#include "Drellin/Views/Wizard/FileUploadAndConfigView.h"

#include "ViewModels/ScriptedParlvane.h"
#include "support/ScratchFolder.h"
#include "support/StdoutCapture.h"
#include "support/WizardTestSupport.h"

#include <QDir>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

enum class Kind {
    pipe,
    linkToZero,
    hugeFile,
    folder,
    unreadable,
    invalidUtf8,
    utf16WithMark,
    utf16WithoutMark,
    entityExpansion
};
enum class Entry {
    intakeDialog,
    drop,
    uploadModel,
    catalogueCheck,
    feedbackDrop,
    sessionRestore,
    sourceRead,
    reviewLoad,
    runUnitCount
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
    {Entry::reviewLoad, "working file read for the review", "xliff"},
    {Entry::runUnitCount, "working file counted for the run", "xliff"},
};

const QList<std::pair<Kind, const char *>> kinds{
    {Kind::pipe, "named pipe"},
    {Kind::linkToZero, "link to /dev/zero"},
    {Kind::hugeFile, "400 MB file"},
    {Kind::folder, "folder x.txt"},
    {Kind::unreadable, "unreadable file"},
    {Kind::invalidUtf8, "invalid UTF-8"},
    {Kind::utf16WithMark, "UTF-16 text with a byte-order mark"},
    {Kind::utf16WithoutMark, "UTF-16 text without a byte-order mark"},
    {Kind::entityExpansion, "one 100,000-character entity referenced 2,000 times"},
};

bool isWorkingFileEntry(Entry entry)
{
    return entry == Entry::reviewLoad || entry == Entry::runUnitCount;
}

// The upload screen beside the wizard takes in any text and shows what it could decode.
bool isUploadScreenEntry(Entry entry)
{
    return entry == Entry::drop || entry == Entry::uploadModel;
}

// Texts in another encoding come from outside; a declared entity only matters to the reader of
// working files.
bool applies(Entry entry, Kind kind)
{
    switch (kind) {
    case Kind::utf16WithMark:
    case Kind::utf16WithoutMark:
        return !isWorkingFileEntry(entry) && !isUploadScreenEntry(entry);
    case Kind::entityExpansion:
        return isWorkingFileEntry(entry);
    default:
        return true;
    }
}

// The words the outcome must hold; empty where the file is taken in as the screens describe.
QString expectedReason(Entry entry, Kind kind)
{
    if (isWorkingFileEntry(entry)) {
        switch (kind) {
        case Kind::invalidUtf8:
            // Not XML at all: the reader says so, and the counter finds no unit in it.
            return entry == Entry::reviewLoad ? u"is not valid XML"_s : u"holds no units it can read"_s;
        case Kind::entityExpansion:
            return u"may not hold a document type declaration"_s;
        default:
            break;
        }
    }
    switch (kind) {
    case Kind::pipe:
        return u"it is a pipe, not a regular file"_s;
    case Kind::linkToZero:
        return u"it is a device, not a regular file"_s;
    case Kind::hugeFile:
        return u"\" is 400 MB; "_s;
    case Kind::folder:
        // The sessions folder lists files only, so a folder there is no session at all.
        return entry == Entry::sessionRestore ? QString() : u"it is a folder, not a file"_s;
    case Kind::unreadable:
        return u"Permission denied"_s;
    case Kind::invalidUtf8:
    case Kind::utf16WithMark:
    case Kind::utf16WithoutMark:
        switch (entry) {
        case Entry::feedbackDrop:
            return u"it is not a picture"_s;
        case Entry::sessionRestore:
            return u"Skipping unreadable session file"_s;
        case Entry::sourceRead:
            // Without a mark, UTF-16 of plain letters is valid UTF-8 holding NUL characters: the
            // intake refuses it, the converter has no reason to.
            return kind == Kind::utf16WithoutMark ? QString() : u"the text is not valid UTF-8"_s;
        case Entry::drop:
        case Entry::uploadModel:
            // Taken in; the text is decoded when it is translated (the source read above).
            return QString();
        default:
            // The intake reads the start of every text and refuses one it could not use.
            return kind == Kind::utf16WithoutMark ? u"NUL characters, so it is binary or UTF-16"_s
                                                  : u"the text is not valid UTF-8"_s;
        }
    case Kind::entityExpansion:
        break;
    }
    return QString();
}

// A 106 KB working file declaring one 100,000-character entity and referring to it 2,000 times:
// expanded, its one unit would hold 200 million characters.
QByteArray entityExpansionFile()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xliff [<!ENTITY big \"" +
           QByteArray(100000, 'a') +
           "\">]>\n<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">"
           "<file original=\"x.txt\" source-language=\"en-US\" target-language=\"de\" datatype=\"plaintext\">"
           "<body><trans-unit id=\"1\"><source>" +
           QByteArray("&big;").repeated(2000) + "</source></trans-unit></body></file></xliff>\n";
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
        QVERIFY(file.resize(qint64(400) << 20)); // sparse: no disk is used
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
    case Kind::invalidUtf8:
    case Kind::utf16WithMark:
    case Kind::utf16WithoutMark:
    case Kind::entityExpansion: {
        const QByteArray utf16 = QByteArray("H\0e\0l\0l\0o\0\n\0", 12);
        const QByteArray bytes = kind == Kind::invalidUtf8        ? QByteArray("caf\xe9 au lait\xff\n")
                                 : kind == Kind::utf16WithMark    ? "\xff\xfe" + utf16
                                 : kind == Kind::utf16WithoutMark ? utf16
                                                                  : entityExpansionFile();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        break;
    }
    }
}

// Lets a reader that is wrongly waiting on the pipe go on: it sees the end of the file.
void releasePipe(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0)
        ::close(fd);
}

// A working file of one unit, as a run writes it.
QString readableWorkingFile(const QString &folder)
{
    XLIFFFile element{u"x.xliff"_s, u"en-US"_s, u"de"_s, {}, std::nullopt};
    element.body.translationUnits.append({u"1"_s, u"Hello."_s, u"Hallo."_s, std::nullopt});
    const QString path = QDir(folder).filePath(u"readable_de.xliff"_s);
    FileAccess::writeAtomically(path, XLIFFDocument({element}).xmlData());
    return path;
}

QString labelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label && label->isVisibleTo(root) ? label->text() : QString();
}

// Pool threads have ended and what they handed back has been delivered.
void settle()
{
    QTRY_COMPARE(workPool()->activeThreadCount(), 0);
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
                if (!applies(info.entry, kind))
                    continue;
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
        // The run reads working files only from the store's working folder.
        const QString directory = where == Entry::sessionRestore ? sessions.sessionsDirectory()
                                  : where == Entry::runUnitCount
                                      ? TranslationSessionManager::shared().xliffDirectory()
                                      : folder.path();
        const QString path = QDir(directory).filePath(u"x."_s + extension);
        make(what, path);
        const auto tidy = qScopeGuard([&] {
            if (what == Kind::pipe)
                releasePipe(path);
            settle();
            if (where == Entry::runUnitCount) {
                QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                if (!QFile::remove(path))
                    QDir(path).removeRecursively();
            }
        });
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
            QSignalSpy takenIn(&model, &FileSelectionViewModel::pickTakenIn);
            model.setShowImporter(true);
            QTRY_COMPARE(picker->calls, 1);
            QTRY_COMPARE(takenIn.size(), 1);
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
            QVERIFY(WizardTestSupport::takeIn(model, {url}));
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
        case Entry::reviewLoad: {
            // The review names the working file it could not read and shows the others.
            const auto file =
                std::make_shared<File>(u"x.xliff"_s, QUrl::fromLocalFile(u"/nonexistent/x.txt"_s));
            file->xliffPaths().insert(Constants::Language::fr, url);
            file->xliffPaths().insert(Constants::Language::de,
                                      QUrl::fromLocalFile(readableWorkingFile(folder.path())));
            std::optional<ReviewUnitLoader::Loaded> loaded;
            QObject context;
            ReviewUnitLoader::load(&context, {file}, {},
                                   [&](ReviewUnitLoader::Loaded result) { loaded = std::move(result); });
            QTRY_VERIFY(loaded);
            QCOMPARE(loaded->rows.size(), 1);
            QCOMPARE(loaded->rows.first().originalText, u"Hello."_s);
            accepted = loaded->unreadable.isEmpty();
            for (const ReviewUnitLoader::UnreadableFile &unreadable : std::as_const(loaded->unreadable))
                outcome += unreadable.message();
            break;
        }
        case Entry::runUnitCount: {
            // No count was recorded, so the run reads the working file to list its job; one it
            // cannot use is named and the run does not end as a success.
            auto state = std::make_shared<WizardState>();
            const auto file =
                std::make_shared<File>(u"x.xliff"_s, QUrl::fromLocalFile(u"/nonexistent/x.txt"_s));
            file->xliffPaths().insert(Constants::Language::de, url);
            state->setFiles({file});
            state->setSelectedLanguages({Constants::Language::de});
            auto client = std::make_shared<ScriptedParlvane>();
            int completions = 0;
            WorkingFileBuilds builds(state.get());
            TranslationViewModel run(
                state, &builds, client, [&] { ++completions; }, [] {}, [] {});
            run.startTranslation();
            QTRY_COMPARE(completions, 1);
            QCOMPARE(client->calls.size(), 0);
            accepted = !run.translationError();
            if (run.translationError())
                outcome = run.translationError()->message();
            break;
        }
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

    // A file too large is refused with what is wrong: its size and the limit of its use.
    void theLimitOfEachUseIsNamedWhenRefused_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("document");
        QTest::addColumn<QString>("picture");
        QTest::newRow("at the picture limit") << (qint64(32) << 20) << QString() << QString();
        QTest::newRow("a byte past it")
            << (qint64(32) << 20) + 1 << QString() << u"is 32.1 MB; pictures up to 32 MB are taken"_s;
        QTest::newRow("at the document limit")
            << (qint64(64) << 20) << QString() << u"is 64 MB; pictures up to 32 MB are taken"_s;
        QTest::newRow("a byte past it")
            << (qint64(64) << 20) + 1 << u"is 64.1 MB; texts up to 64 MB are taken"_s
            << u"is 64.1 MB; pictures up to 32 MB are taken"_s;
        QTest::newRow("70 MB") << (qint64(70) << 20) << u"is 70 MB; texts up to 64 MB are taken"_s
                               << u"is 70 MB; pictures up to 32 MB are taken"_s;
    }

    void theLimitOfEachUseIsNamedWhenRefused()
    {
        QFETCH(qint64, size);
        QFETCH(QString, document);
        QFETCH(QString, picture);
        ScratchFolder folder;
        const QString path = folder.filePath(u"sized.txt"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        file.close();
        const auto refusal = [&path](const QString &reason) {
            return reason.isEmpty() ? std::nullopt : std::optional(u"\"%1\" %2"_s.arg(path, reason));
        };
        QCOMPARE(FileAccess::refusalOf(QUrl::fromLocalFile(path), FileAccess::documentLimit),
                 refusal(document));
        QCOMPARE(FileAccess::refusalOf(QUrl::fromLocalFile(path), FileAccess::pictureLimit),
                 refusal(picture));
    }
};

QTEST_MAIN(TestOutsideFiles)
#include "tst_OutsideFiles.moc"
