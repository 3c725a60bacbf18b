// Offering an unfinished session when the wizard first appears, continuing it against the real
// translation service, discarding it, and starting over. The file name is kept short: the
// service's socket lives in a folder named after the test, and socket paths are limited.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/DimmingLayer.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/SessionRecoverySheet.h"
#include "Drellin/Views/Wizard/StepIndicators.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/OwnFileFixtures.h"
#include "support/ParlvaneHarness.h"
#include "support/ScriptedSetupClient.h"
#include "support/StdoutCapture.h"
#include "support/StoredSessions.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QtTest>

#include <unistd.h>

#include <cmath>

// Seeds the session store on disk, opens a main window over it, and checks what the wizard offers,
// restores, removes or leaves alone. The store is one shared object, so init empties its folder
// before each test, and a test writes its sessions before it makes the RecoveryWindow whose
// showing makes the wizard look. The helpers build sessions, working files and user documents
// together with the files a run makes for them, and the checks read the same paths back. The
// card's wording is tested apart from the store, on sessions built in memory. Some files are saved
// or removed on another thread, so SessionRecorder::finishSaves has to come before they are looked
// at.
Q_DECLARE_METATYPE(Constants::Language)

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;
using WizardTestSupport::click;
using WizardTestSupport::grab;

namespace {

// Three minutes, the limit for the whole continued run through the service, from the translating
// step to the review.
constexpr int recoveryTimeoutMs = 180000;

// The same store the wizard reads, so whatever a test leaves in it would be offered to the next
// window.
TranslationSessionManager &store()
{
    return TranslationSessionManager::shared();
}

// Its one file has the id NOTES, which tests use to tie other files to the session. The document
// at /tmp/notes.txt is not made here; only its URL is recorded.
TranslationSession storedSession(bool complete, int daysAgo)
{
    TranslationSession session({{u"NOTES"_s, u"notes.txt"_s, QUrl::fromLocalFile(u"/tmp/notes.txt"_s)}},
                               {Language::de});
    session.isComplete = complete;
    // Days are counted back from now: storedSession(true, 8) was finished and last updated eight
    // days ago.
    session.updatedAt = QDateTime::currentDateTime().addDays(-daysAgo);
    return session;
}

// A working file of one file and language, as a run stored it.
QByteArray workingFile(const QString &original, Language target, const QString &sentence)
{
    // The language codes go in as text: source en-US, and the target by its raw value, such as de.
    XLIFFFile element{original, u"en-US"_s, Constants::rawValue(target), {}, std::nullopt};
    // The unit has an id and the sentence; its two optional parts stay unset, so the sentence is
    // still to be translated.
    element.body.translationUnits.append({u"1"_s, sentence, std::nullopt, std::nullopt});
    return XLIFFDocument({element}).xmlData();
}

// A file that cannot be opened reads as empty. The checks compare with bytes that are not empty,
// so a missing file makes them fail.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A label that is not found gives an empty text, so the comparison fails with both texts shown and
// no null pointer is used.
QString recoveryLabelText(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QString();
}

// A user's document of the run, with what a run made for it.
struct DocumentWithOwnFiles
{
    // Given the id of a session's file, the document counts as recorded by that session. Without
    // one the File has an id of its own, which no stored session names unless the test puts it
    // there.
    DocumentWithOwnFiles(const QString &folder, const QString &name, const std::optional<QString> &id = {})
        : file(std::make_shared<File>(name, QUrl::fromLocalFile(QDir(folder).filePath(name)), nullptr, id))
    {
        // The user's text is written to disk before the run's own files are made for it, so that a
        // clean-up that reaches too far would have something to delete.
        FileAccess::writeAtomically(file->url().toLocalFile(), "The user's own text. It stays.");
        made = OwnFileFixtures::makeOwnFiles(file);
    }
    FilePtr file;
    // The paths of what was made. OwnFileFixtures::existing narrows them to those still on disk:
    // an empty list means that all of it went, the same list that all of it stayed.
    QStringList made;
};

// Makes a file that even its owner cannot remove: a folder without write permission, or for
// root, who ignores that, the immutable attribute. False where neither can be had.
bool makeUnremovable(const QString &path, bool unremovable)
{
    // Removing a file takes write permission on its folder, not on the file, so for an ordinary
    // user it is the folder's permission that changes. This holds up every other file in the
    // folder as well.
    if (::geteuid() != 0) {
        const QString folder = QFileInfo(path).absolutePath();
        const auto write = QFileDevice::WriteOwner;
        // Only the owner's write bit is cleared or set; the folder's other permissions are read
        // first and put back as they were.
        return QFile::setPermissions(folder, unremovable ? QFile::permissions(folder) & ~write
                                                         : QFile::permissions(folder) | write);
    }
    // execute returns the exit code, or a negative number if the program could not be run, so a
    // missing chattr and a file system that refuses the attribute both give false.
    return QProcess::execute(u"chattr"_s, {unremovable ? u"+i"_s : u"-i"_s, path}) == 0;
}

struct RecoveryWindow
{
    // Showing the window is what makes the wizard look at the store, so sessions have to be
    // written before one of these is made.
    RecoveryWindow()
    {
        window = std::make_unique<MainWindow>(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                                              std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The wizard belongs to the window, so the pointer is good only while this object lives.
    TranslationWizard *wizard() const { return window->wizard(); }
    std::unique_ptr<MainWindow> window;
};

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Motion stays on, so the dimming layer may still be there for a moment after the card is
        // answered. The tests wait with QTRY_VERIFY for it to go, while showRecoverySheet() is
        // already false.
        AppAnimation::setReduceMotion(false);
        WizardTestSupport::skipTours();
    }

    void init()
    {
        // The last session saves of the windows of the test before land first.
        SessionRecorder::finishSaves();
        // The folder goes with everything in it and is made again at once, because tests write
        // session files straight into it.
        QDir(store().sessionsDirectory()).removeRecursively();
        QDir().mkpath(store().sessionsDirectory());
    }

    // Each row gives a session's files, languages and progress and the three facts the card should
    // show. The last column tells whether the session counts as translated whole.
    void cardTexts_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("listingFields");
        QTest::addColumn<QList<Language>>("languages");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("filesText");
        QTest::addColumn<QString>("languagesText");
        QTest::addColumn<QString>("progressText");
        QTest::addColumn<bool>("translated");
        // 0.456 is 45.6 percent and is shown as 45. ZH-HANS shows that the script part of a code
        // is upper-cased with the rest.
        QTest::newRow("one file is one, codes upper-cased whole in stored order")
            << 1 << 0 << QList<Language>{Language::de, Language::fr, Language::zhHans} << 0.456 << u"1 File"_s
            << u"3 Languages (DE, FR, ZH-HANS)"_s << u"45% Complete"_s << false;
        // With no languages the brackets stay and are empty, and zero takes the plural: "0 Files".
        QTest::newRow("nothing at all") << 0 << 0 << QList<Language>{} << 0.0 << u"0 Files"_s
                                        << u"0 Languages ()"_s << u"0% Complete"_s << false;
        // 0.999 is shown as 99%, so a session that still lacks something does not read as
        // complete.
        QTest::newRow("the fraction is cut, not rounded")
            << 2 << 0 << QList<Language>{Language::ptBR} << 0.999 << u"2 Files"_s << u"1 Language (PT-BR)"_s
            << u"99% Complete"_s << false;
        QTest::newRow("done") << 2 << 0 << QList<Language>{Language::ja, Language::de} << 1.0 << u"2 Files"_s
                              << u"2 Languages (JA, DE)"_s << u"100% Complete"_s << true;
        // NaN is shown as 0% and counts as not translated. It has to be caught apart, since
        // comparisons with NaN are false and a cast to int would be undefined.
        QTest::newRow("not a number") << 0 << 0 << QList<Language>{} << std::nan("") << u"0 Files"_s
                                      << u"0 Languages ()"_s << u"0% Complete"_s << false;
        // 7.5 would be 750 percent. It is held at 100, and the session counts as translated.
        QTest::newRow("beyond the end") << 0 << 0 << QList<Language>{} << 7.5 << u"0 Files"_s
                                        << u"0 Languages ()"_s << u"100% Complete"_s << true;
        // The App Store texts are one listing with a file for each field, as the export step
        // shows them.
        QTest::newRow("three files and a typed listing are four")
            << 3 << 3 << QList<Language>{Language::de} << 0.5 << u"4 Files"_s << u"1 Language (DE)"_s
            << u"50% Complete"_s << false;
        // Four fields and no other file come to 0 + 1, so the text is "1 File", in the singular.
        QTest::newRow("a listing of four fields alone is one")
            << 0 << 4 << QList<Language>{Language::de} << 1.0 << u"1 File"_s << u"1 Language (DE)"_s
            << u"100% Complete"_s << true;
    }

    void cardTexts()
    {
        QFETCH(int, files);
        QFETCH(int, listingFields);
        QFETCH(QList<Language>, languages);
        QFETCH(double, progress);
        QFETCH(bool, translated);
        TranslationSession session;
        // The ids are the running numbers 0, 1 and so on, which keeps them apart though all the
        // files share a name and a URL.
        for (int i = 0; i < files; ++i)
            session.files.append({QString::number(i), u"f.txt"_s, QUrl::fromLocalFile(u"/tmp/f.txt"_s)});
        // As the intake makes them: a text file of its own for each field.
        for (int i = 0; i < listingFields; ++i) {
            // Field 0 becomes "App Store - Field 0" at /tmp/AppStore-field0-1234.json. The names
            // and paths differ from field to field, so the fields have to be put together as one
            // listing, not taken for copies of one file.
            File field(u"App Store - Field %1"_s.arg(i),
                       QUrl::fromLocalFile(u"/tmp/AppStore-field%1-1234.json"_s.arg(i)));
            // Set before SerializableFile::from takes the field over, so that the stored entry is
            // marked as an App Store text.
            field.setType(Constants::TextMimeType::appStoreConnect);
            session.files.append(SerializableFile::from(field));
        }
        session.selectedLanguages = languages;
        session.progress = progress;
        // QTEST compares with the named column of the current row, which is why these three
        // columns are not fetched above.
        QTEST(SessionRecoverySheet::filesText(session), "filesText");
        QTEST(SessionRecoverySheet::languagesText(session), "languagesText");
        QTEST(SessionRecoverySheet::progressText(session), "progressText");
        // The words agree with the percentage: a session translated whole is not incomplete.
        const QString explanation = SessionRecoverySheet::explanationText(session);
        // The two checks together ask for exactly one of the wordings: "incomplete" below the end,
        // "not been exported" at it.
        QCOMPARE(explanation.contains(u"incomplete"_s), !translated);
        QCOMPARE(explanation.contains(u"not been exported"_s), translated);
    }

    // What the card says of the export follows what went out, counted again against the run.
    void theSentenceFollowsWhatWentOut_data()
    {
        // progress and anyWentOut shape the session; the columns from counted to checking fill the
        // Standing that is handed in with it.
        QTest::addColumn<double>("progress");
        QTest::addColumn<bool>("anyWentOut");
        QTest::addColumn<bool>("counted");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("notExported");
        QTest::addColumn<int>("exportedIncomplete");
        QTest::addColumn<QStringList>("checking");
        // The "D" in these texts stands for the date, which the test puts in, as it depends on
        // when and where the test runs.
        QTest::addColumn<QString>("said");
        // With nothing sent the sentence needs no count, so it is the same although counted is
        // false.
        QTest::newRow("translated, nothing went out")
            << 1.0 << false << false << 0 << 0 << 0 << QStringList()
            << u"We found a translated session from D that has not been exported yet."_s;
        QTest::newRow("translated, most went out")
            << 1.0 << true << true << 12 << 2 << 0 << QStringList()
            << u"We found a translated session from D: 2 of 12 files not exported yet."_s;
        // Nothing is left to export and nothing went out incomplete, so the sentence ends after
        // the date, with no "0 of 12".
        QTest::newRow("translated, every row went out whole")
            << 1.0 << true << true << 12 << 0 << 0 << QStringList()
            << u"We found a translated session from D."_s;
        // The noun follows the total: one row gives "1 of 1 file", where twelve give "2 of 12
        // files".
        QTest::newRow("translated, what went out is out of date")
            << 1.0 << true << true << 1 << 1 << 0 << QStringList()
            << u"We found a translated session from D: 1 of 1 file not exported yet."_s;
        QTest::newRow("incomplete, some went out")
            << 0.5 << true << true << 4 << 3 << 0 << QStringList()
            << u"We found an incomplete translation session from D: 3 of 4 files not exported yet."_s;
        // Where both counts are above zero, the total of 12 is told once, with the first, and the
        // second follows after a semicolon.
        QTest::newRow("incomplete, some went out incomplete")
            << 0.5 << true << true << 12 << 4 << 5 << QStringList()
            << u"We found an incomplete translation session from D: 4 of 12 files not exported yet; 5 "
               u"exported incomplete."_s;
        // With no row left to export, the incomplete count comes first and takes the total itself:
        // "5 of 12 files exported incomplete".
        QTest::newRow("incomplete, all went out, some incomplete")
            << 0.5 << true << true << 12 << 0 << 5 << QStringList()
            << u"We found an incomplete translation session from D: 5 of 12 files exported incomplete."_s;
        // Until the saved files have been looked at, nothing is said of what is exported.
        QTest::newRow("translated, saved files not looked at yet")
            << 1.0 << true << false << 0 << 0 << 0 << QStringList()
            << u"We found a translated session from D; checking its saved files\u2026"_s;
        QTest::newRow("incomplete, saved files not looked at yet")
            << 0.5 << true << false << 0 << 0 << 0 << QStringList()
            << u"We found an incomplete translation session from D; checking its saved files\u2026"_s;
        // A folder that has not answered is named; the rows saved there are not counted until it does.
        QTest::newRow("translated, one folder still checked")
            << 1.0 << true << true << 4 << 2 << 0 << QStringList{u"/mnt/share/out"_s}
            << u"We found a translated session from D: 2 of 4 files not exported yet. Still checking "
               u"\u201C/mnt/share/out\u201D\u2026"_s;
        // No row is counted as not exported, so only the folders follow the date, in the order
        // given. The line break in the second name is shown as U+FFFD, which keeps the sentence on
        // one line.
        QTest::newRow("incomplete, no folder answered yet, one named with a line break")
            << 0.5 << true << true << 2 << 0 << 0 << QStringList{u"/mnt/share/out"_s, u"/mnt/b\nc"_s}
            << u"We found an incomplete translation session from D. Still checking "
               u"\u201C/mnt/share/out\u201D, \u201C/mnt/b\uFFFDc\u201D\u2026"_s;
        // Unlike the translated session with nothing sent, this one is not said to be unexported:
        // "incomplete" is all the card tells.
        QTest::newRow("incomplete, nothing went out")
            << 0.5 << false << false << 0 << 0 << 0 << QStringList()
            << u"We found an incomplete translation session from D."_s;
    }
    void theSentenceFollowsWhatWentOut()
    {
        QFETCH(double, progress);
        QFETCH(bool, anyWentOut);
        QFETCH(bool, counted);
        QFETCH(int, rows);
        QFETCH(int, notExported);
        QFETCH(int, exportedIncomplete);
        QFETCH(QStringList, checking);
        QFETCH(QString, said);
        TranslationSession session;
        session.progress = progress;
        // One row in exports is enough to make the session one from which something went out. The
        // numbers in the sentence come from the Standing: a row of the data may say 12 while the
        // session holds a single export.
        if (anyWentOut) {
            RowExports row;
            row.file = RowExports::Sent{
                RowExports::Outcome::sent, u"/out/notes_German.txt"_s, false, u"00ff"_s, {}, 0, -1, {}};
            session.exports.insert(u"F1-de"_s, row);
        }
        SessionRecoverySheet::Standing standing;
        standing.exportsCounted = counted;
        standing.rows = rows;
        standing.notExported = notExported;
        standing.exportedIncomplete = exportedIncomplete;
        standing.checking = checking;
        // Made by the card's own function from the same moment, so the expected text holds in
        // whatever locale the test runs.
        const QString date = SessionRecoverySheet::dateText(session.updatedAt);
        // "from D" is replaced as a whole, so that a capital D elsewhere in a sentence would stay.
        // The closing question is the same for every row and is added here.
        QCOMPARE(SessionRecoverySheet::explanationText(session, standing),
                 QString(said).replace(u"from D"_s, u"from "_s + date) +
                     u" Would you like to continue where you left off?"_s);
    }

    void cardTellsTheLastUpdateAndReportsEachPressOnce()
    {
        TranslationSession session = storedSession(false, 0);
        // The two dates differ in every part, so a card that showed the creation date would be
        // caught.
        session.createdAt = QDateTime(QDate(2023, 1, 2), QTime(3, 4));
        session.updatedAt = QDateTime(QDate(2024, 5, 6), QTime(7, 8));
        int continued = 0;
        int discarded = 0;
        // The card only reports presses through these two functions. It does not close itself, so
        // both buttons can be tried on one card.
        SessionRecoverySheet card(
            session, [&] { ++continued; }, [&] { ++discarded; });
        const QString explanation = recoveryLabelText(&card, u"recoveryExplanation"_s);
        QCOMPARE(explanation, u"We found an incomplete translation session from "_s +
                                  SessionRecoverySheet::dateText(session.updatedAt) +
                                  u". Would you like to continue where you left off?"_s);
        QVERIFY(!explanation.contains(SessionRecoverySheet::dateText(session.createdAt)));
        // Numeric date and time to the minute.
        const QString shown = SessionRecoverySheet::dateText(session.updatedAt);
        // "7:08" is also found in "07:08", so clocks with and without the leading zero pass; a
        // second colon after it would mean that seconds are shown.
        QVERIFY2(shown.contains(u"7:08"_s) && !shown.contains(u"7:08:"_s), qPrintable(shown));
        QCOMPARE(card.width(), 450);

        // After each press both counts are checked, so a button that reported twice, or reported
        // the other answer, would show.
        click(card.findChild<QAbstractButton *>(u"Discard and Start Fresh"_s));
        QCOMPARE(discarded, 1);
        QCOMPARE(continued, 0);
        click(card.findChild<QAbstractButton *>(u"Continue Translation"_s));
        QCOMPARE(discarded, 1);
        QCOMPARE(continued, 1);
    }

    // Four sessions are stored: finished 8 and 2 days ago, and unfinished 3 and 1 days ago. The
    // first is tidied away, the second stays, and the last is offered.
    void firstAppearanceTidiesTheStoreAndOffersTheNewestUnfinishedSession()
    {
        const TranslationSession oldDone = storedSession(true, 8);
        const TranslationSession recentDone = storedSession(true, 2);
        const TranslationSession olderOpen = storedSession(false, 3);
        TranslationSession newerOpen = storedSession(false, 1);
        // Other languages and progress than storedSession gives, so the facts on the card show
        // that it is this session's card and not the older one's.
        newerOpen.selectedLanguages = {Language::fr, Language::zhHans};
        newerOpen.progress = 0.456;
        for (const TranslationSession &session : {oldDone, recentDone, olderOpen, newerOpen})
            QVERIFY(StoredSessions::write(store(), session));
        // The session's working folder is named after its id. It is made by hand here so that the
        // discard below has something to remove with the record.
        const QString sessionFolder =
            QDir(store().xliffDirectory()).filePath(TranslationSessionManager::idText(newerOpen.id));
        QVERIFY(QDir().mkpath(sessionFolder));

        RecoveryWindow w;
        TranslationWizard *wizard = w.wizard();
        QVERIFY(!QFile::exists(StoredSessions::path(store(), oldDone.id)));
        QVERIFY(QFile::exists(StoredSessions::path(store(), recentDone.id)));
        QVERIFY(wizard->recoverySession());
        // Both unfinished sessions qualify; the one updated 1 day ago wins over the one updated 3
        // days ago.
        QCOMPARE(wizard->recoverySession()->id, newerOpen.id);
        QVERIFY(wizard->showRecoverySheet());
        DimmingLayer *layer = wizard->recoveryLayer();
        QVERIFY(layer && layer->isVisible());
        QCOMPARE(recoveryLabelText(layer, u"filesFact"_s), u"1 File"_s);
        QCOMPARE(recoveryLabelText(layer, u"languagesFact"_s), u"2 Languages (FR, ZH-HANS)"_s);
        QCOMPARE(recoveryLabelText(layer, u"progressFact"_s), u"45% Complete"_s);
        grab(w.window.get(), u"21-recovery-card"_s);

        // The dimmed area takes every click and Control-Return is held back while the card asks.
        auto *settingsButton = wizard->findChild<QWidget *>(u"settingsButton"_s);
        const QPoint overSettings = settingsButton->mapTo(wizard, settingsButton->rect().center());
        // childAt gives the topmost child at the point, so over the settings button it has to be
        // the layer or something on it if clicks are to be held off.
        QWidget *hit = wizard->childAt(overSettings);
        QVERIFY(hit == layer || layer->isAncestorOf(hit));
        // With a file added the wizard could go on, as the next check shows. Otherwise
        // Control-Return would do nothing even without the card, and the check after it would
        // prove nothing.
        wizard->state()->appendFile(std::make_shared<File>(u"a.txt"_s, QUrl::fromLocalFile(u"/tmp/a.txt"_s)));
        QVERIFY(wizard->wizardViewModel()->canProceed());
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::upload);

        // Discard deletes the session with its working folder; the older one is not offered now.
        click(layer->findChild<QAbstractButton *>(u"Discard and Start Fresh"_s));
        QVERIFY(!wizard->showRecoverySheet());
        QVERIFY(!wizard->recoverySession());
        QVERIFY(!QFile::exists(StoredSessions::path(store(), newerOpen.id)));
        QVERIFY(!QFileInfo::exists(sessionFolder));
        // The older unfinished session is passed over but not deleted, so it is still in the
        // store.
        QVERIFY(QFile::exists(StoredSessions::path(store(), olderOpen.id)));
        QTRY_VERIFY(!wizard->findChild<DimmingLayer *>());
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::upload);
        // The same key now moves the wizard on, which shows that it was the card that held it back
        // before.
        QTest::keyClick(w.window.get(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::languages);
    }

    // The record stays on disk in spite of the discard. The user has to be told, and the next
    // window must not offer the session the user has given up.
    void aDiscardThatCannotDeleteIsShownAndTheSessionNotOfferedAgain()
    {
        const TranslationSession session = storedSession(false, 0);
        QVERIFY(StoredSessions::write(store(), session));
        const QString path = StoredSessions::path(store(), session.id);
        // Done after the session is written, since for an ordinary user the whole folder is closed
        // to writing from here on.
        if (!makeUnremovable(path, true))
            QSKIP("no way to make a file that cannot be removed here");
        // Runs on every way out, also when a check fails. Otherwise the record would still be
        // there, beyond removal, when init empties the folder for the next test.
        const auto restore = qScopeGuard([&] { makeUnremovable(path, false); });
        {
            RecoveryWindow w;
            TranslationWizard *wizard = w.wizard();
            // Dereferenced straight away: the one unfinished session in the store has to be on
            // offer at this point.
            QCOMPARE(wizard->recoverySession()->id, session.id);
            click(wizard->recoveryLayer()->findChild<QAbstractButton *>(u"Discard and Start Fresh"_s));
            QVERIFY(!wizard->showRecoverySheet());
            QVERIFY(QFile::exists(path));
            // The failure is shown, naming what was left behind.
            auto *alert = wizard->findChild<QMessageBox *>(u"discardFailedAlert"_s);
            QVERIFY(alert);
            // The alert is found at once but may take a moment to appear, so its visibility is
            // waited for.
            QTRY_VERIFY(alert->isVisible());
            QVERIFY2(alert->informativeText().contains(u"Could not remove"_s) &&
                         alert->informativeText().contains(path),
                     qPrintable(alert->informativeText()));
            QTRY_VERIFY(!wizard->findChild<DimmingLayer *>());
            WizardTestSupport::grabWithDialog(w.window.get(), alert, u"23-recovery-discard-failed"_s);
        }
        // The next start does not offer it again.
        RecoveryWindow again;
        // The record still exists and was never finished, so the discard has to be remembered in
        // some other way than by the file being gone.
        QVERIFY(!again.wizard()->recoverySession());
        QVERIFY(!again.wizard()->findChild<DimmingLayer *>());
    }

    // Sets things a session refers to beside things that none does: a recorded and an orphaned
    // document, the session's folder and a stray one. The first of each pair has to outlive the
    // start, and the second has to go.
    void firstAppearanceRemovesWhatNoSessionOrRunRefersTo()
    {
        const TranslationSession session = storedSession(false, 0);
        QVERIFY(StoredSessions::write(store(), session));
        QTemporaryDir userFolder;
        // Takes the id of the session's own file, which is what ties the files made for it to the
        // session. The orphan gets no such id.
        const DocumentWithOwnFiles recorded(userFolder.path(), u"notes.txt"_s, session.files.first().id);
        const DocumentWithOwnFiles orphan(userFolder.path(), u"orphan.txt"_s);
        const QString sessionFolder =
            QDir(store().xliffDirectory()).filePath(TranslationSessionManager::idText(session.id));
        // Named by a fresh id, so it looks like a session's working folder but belongs to no
        // stored session.
        const QString strayFolder =
            QDir(store().xliffDirectory()).filePath(TranslationSessionManager::idText(QUuid::createUuid()));
        QVERIFY(QDir().mkpath(sessionFolder) && QDir().mkpath(strayFolder));
        // A link among the application's files, named as it names them, leads to a user's file,
        // which is never removed.
        const QString link = SkeletonService::shared().skeletonsDirectory().toLocalFile() + u'/' +
                             TranslationSessionManager::idText(QUuid::createUuid()) + u".txt"_s;
        // It points at the orphan's user file, so a clean-up that followed the link would delete a
        // document of the user.
        QVERIFY(QFile::link(orphan.file->url().toLocalFile(), link));

        RecoveryWindow w;
        QCOMPARE(w.wizard()->recoverySession()->id, session.id);
        QCOMPARE(OwnFileFixtures::existing(orphan.made), QStringList());
        // isSymLink asks about the link itself, where exists would follow it and tell of the file
        // it leads to.
        QVERIFY(!QFileInfo(link).isSymLink());
        QVERIFY(!QFileInfo::exists(strayFolder));
        QCOMPARE(OwnFileFixtures::existing(recorded.made), recorded.made);
        QVERIFY(QFileInfo::exists(sessionFolder));
        // The orphan loses what the run made for it but not the document itself, which is also the
        // link's target.
        QVERIFY(QFileInfo::exists(orphan.file->url().toLocalFile()));
        QVERIFY(QFileInfo::exists(recorded.file->url().toLocalFile()));
    }

    // A record cut short deletes nothing of its run: it is set aside under a name of its own with
    // a console line, its units file stays, and the start-up clean-up keeps the working files and
    // skeletons of every document it or its units file names, also those cut off the record; what
    // nothing names still goes. The card says it was found and cannot be continued. A later start
    // finds it set aside, keeps them again and says so again.
    void aDamagedRecordIsSetAsideAndItsRunKept()
    {
        QTemporaryDir userFolder;
        const DocumentWithOwnFiles first(userFolder.path(), u"notes.txt"_s);
        const DocumentWithOwnFiles second(userFolder.path(), u"guide.md"_s);
        const DocumentWithOwnFiles orphan(userFolder.path(), u"orphan.txt"_s);
        TranslationSession session({{first.file->id(), u"notes.txt"_s, first.file->url()},
                                    {second.file->id(), u"guide.md"_s, second.file->url()}},
                                   {Language::de});
        // The unit belongs to the second document, so the units file names that document even
        // after the record no longer does.
        session.units.append(TranslationUnit(second.file->id(), Language::enUS, Language::de, 0, 0, u"Hi."_s));
        // Saved through the store and not with StoredSessions::write, because the units file
        // beside the record is needed too.
        store().saveSession(session);
        const QString path = StoredSessions::path(store(), session.id);
        const QString units = QDir(store().sessionsDirectory())
                                  .filePath(TranslationSessionManager::idText(session.id) + u".units"_s);
        QVERIFY(QFileInfo::exists(units));
        // Cut short before the second document's id: only the units file names it now.
        QByteArray record = readBytes(path);
        const qsizetype cut = record.indexOf(second.file->id().toLatin1());
        // indexOf gives -1 for an id that is not found, so this fails too if the record does not
        // hold the second id. Otherwise it shows that the first id lies before the cut and stays
        // readable.
        QVERIFY(cut > record.indexOf(first.file->id().toLatin1()));
        record.truncate(cut);
        FileAccess::writeAtomically(path, record);
        const QString setAside = path + u".unreadable"_s;

        // The first start meets the cut record and sets it aside; the second finds only the file
        // already set aside. Everything but the console line has to come out the same in both.
        for (int start = 0; start < 2; ++start) {
            // A new capture for each start, so the text holds what this start printed and nothing
            // from the one before.
            StdoutCapture printed;
            {
                RecoveryWindow w;
                // A damaged session is told of through damagedSession() and is not offered as one
                // to continue, although the layer is shown for both.
                QVERIFY(!w.wizard()->recoverySession());
                QVERIFY(w.wizard()->damagedSession());
                QCOMPARE(w.wizard()->damagedSession()->id, session.id);
                QVERIFY(w.wizard()->recoveryLayer());
                auto *title = w.wizard()->recoveryLayer()->findChild<QLabel *>(u"recoveryTitle"_s);
                QVERIFY(title);
                QCOMPARE(title->text(), u"Session Could Not Be Restored"_s);
            }
            const QString console = printed.text();
            QVERIFY(!QFileInfo::exists(path));
            // The bytes have to equal the cut record, so setting it aside moves it and changes
            // nothing in it.
            QCOMPARE(readBytes(setAside), record);
            QVERIFY(QFileInfo::exists(units));
            QCOMPARE(OwnFileFixtures::existing(first.made), first.made);
            QCOMPARE(OwnFileFixtures::existing(second.made), second.made);
            QCOMPARE(OwnFileFixtures::existing(orphan.made), QStringList());
            // Compared with start == 0, so the line has to be printed at the first start and must
            // be absent at the second.
            QCOMPARE(console.contains(u"Set aside the unreadable session file "_s +
                                      QFileInfo(path).fileName() + u" as "_s + setAside),
                     start == 0);
        }
        // One match after two starts: the second did not set the record aside again under a
        // further name. The pattern's last star would catch such a name as well.
        QCOMPARE(QDir(store().sessionsDirectory()).entryList({u"*.unreadable*"_s}).size(), 1);
    }

    // The only session is finished and recent enough to be kept, so the store is not empty and
    // there is still nothing to offer.
    void noUnfinishedSessionShowsNoCard()
    {
        QVERIFY(StoredSessions::write(store(), storedSession(true, 1)));
        RecoveryWindow w;
        QVERIFY(!w.wizard()->recoverySession());
        QVERIFY(!w.wizard()->showRecoverySheet());
        QVERIFY(!w.wizard()->findChild<DimmingLayer *>());
    }

    // The file ids and the state of the folder decide whether the stored working file can be
    // written. Where it cannot, the restored file must have no path for that language.
    void onlyWorkingFilesWrittenBackGetAPath_data()
    {
        QTest::addColumn<QString>("fileId");
        QTest::addColumn<bool>("folderBlocked");
        QTest::addColumn<bool>("restored");
        QTest::newRow("written back") << u"NOTES"_s << false << true;
        QTest::newRow("working folder taken by a file") << u"NOTES"_s << true << false;
        // Joined to the folder as it stands, this id would put the working file one level above
        // it, so it has to be turned down.
        QTest::newRow("id reaching outside the folder") << u"../NOTES"_s << false << false;
    }

    void onlyWorkingFilesWrittenBackGetAPath()
    {
        QFETCH(QString, fileId);
        QFETCH(bool, folderBlocked);
        QFETCH(bool, restored);
        const QString folder = store().xliffDirectory();
        if (folderBlocked) {
            // A plain file takes the folder's place, so neither the folder can be made nor a file
            // written in it. Opening the blocker for writing is what creates it.
            QVERIFY(QDir(folder).removeRecursively());
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        TranslationSession session = storedSession(false, 0);
        session.files.first().id = fileId;
        // Stored under a key made from the file id and the language. The changed id goes into the
        // key too, so the data is found and only the path is at issue.
        session.xliffData.insert(TranslationSession::xliffDataKey(fileId, Language::de),
                                 workingFile(u"notes.txt"_s, Language::de, u"Hello."_s));
        // A static function, so the restoring can be tested without a window or a card.
        const std::shared_ptr<WizardState> state = TranslationWizard::stateFromSession(session);
        // The folder is put back before the checks, so that a failing one cannot leave the store
        // blocked for later tests.
        if (folderBlocked) {
            QVERIFY(QFile::remove(folder));
            QVERIFY(QDir().mkpath(folder));
        }
        const auto paths = state->files().first()->xliffPaths();
        QCOMPARE(paths.contains(Language::de), restored);
        if (restored)
            QCOMPARE(readBytes(paths.value(Language::de).toLocalFile()),
                     workingFile(u"notes.txt"_s, Language::de, u"Hello."_s));
        // Nothing was written outside the working folder.
        QVERIFY(!QFileInfo::exists(QDir(folder).filePath(u"../NOTES_de.xliff"_s)));
    }

    // The wizard is brought to a state with as much as possible to reset: files, a language, the
    // export step and the settings open. Then restartWizard has to put all of it back without
    // losing the session on offer.
    void restartFromExportShowsAnEmptyUploadStep()
    {
        QVERIFY(StoredSessions::write(store(), storedSession(false, 0)));
        RecoveryWindow w;
        TranslationWizard *wizard = w.wizard();
        const std::optional<TranslationSession> offered = wizard->recoverySession();
        QVERIFY(offered);
        QTemporaryDir userFolder;
        // What the run made for its documents goes with it, unless a recorded session refers to it.
        const DocumentWithOwnFiles document(userFolder.path(), u"a.txt"_s);
        // Has the id of the offered session's file. The restart drops it from the run, but what
        // was made for it has to stay for that session.
        const DocumentWithOwnFiles recorded(userFolder.path(), u"notes.txt"_s, offered->files.first().id);
        const QString userFile = document.file->url().toLocalFile();
        wizard->state()->appendFile(document.file);
        wizard->state()->appendFile(recorded.file);
        // A text the run took in for itself goes with the run; the user's own file stays.
        const QString ownText = QDir(OwnFiles::textsFolder()).filePath(u"AppStore-fields.json"_s);
        FileAccess::writeAtomically(ownText, "App Store fields");
        wizard->state()->appendFile(
            std::make_shared<File>(u"AppStore-fields.json"_s, QUrl::fromLocalFile(ownText)));
        wizard->state()->insertSelectedLanguage(Language::de);
        // Kept to compare addresses: the restart has to put a new state in place, not empty the
        // old one.
        WizardState *oldState = wizard->state();
        wizard->wizardViewModel()->setCurrentStep(WizardStep::exportStep);
        wizard->setShowSettings(true);

        wizard->restartWizard();
        QVERIFY(wizard->state() != oldState);
        QVERIFY(wizard->state()->files().isEmpty());
        // What goes with the run goes on the saving thread.
        SessionRecorder::finishSaves();
        QVERIFY(!QFileInfo::exists(ownText));
        QVERIFY(QFileInfo::exists(userFile));
        QCOMPARE(OwnFileFixtures::existing(document.made), QStringList());
        QCOMPARE(OwnFileFixtures::existing(recorded.made), recorded.made);
        QVERIFY(wizard->state()->selectedLanguages().isEmpty());
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::upload);
        // The view models of the steps have to be handed the new state as well. One that kept the
        // old state would go on showing and changing the run that was dropped.
        QCOMPARE(wizard->fileUploadViewModel()->state(), wizard->state());
        QCOMPARE(wizard->languageSelectionViewModel()->state(), wizard->state());
        QVERIFY(!wizard->showSettings());
        // With no files there is nothing to go on with, so the button is off again.
        QVERIFY(!wizard->findChild<QAbstractButton *>(u"continueButton"_s)->isEnabled());
        QCOMPARE(recoveryLabelText(wizard, u"stepTitle"_s), u"Select Files"_s);
        // The offered session is kept; only discarding forgets it.
        QCOMPARE(wizard->recoverySession()->id, offered->id);
    }

    void continuedSessionIsTranslatedByTheService()
    {
        // Declared before the window, so it is destroyed after it and the service is there for as
        // long as the window uses it.
        ParlvaneHarness harness;
        QVERIFY(WizardTestSupport::prepareRun(harness));

        // Two files and three languages; the guide's Japanese working file was never stored.
        const QList<Language> languages{Language::de, Language::fr, Language::ja};
        TranslationSession session({{u"NOTES"_s, u"notes.txt"_s,
                                     QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/notes.txt"_s))},
                                    {u"GUIDE"_s, u"guide.md"_s,
                                     QUrl::fromLocalFile(TestEnvironment::fixture(u"intake/guide.md"_s))}},
                                   languages);
        session.progress = 0.3;
        // Two files in three languages are six pairs, and leaving out Japanese for the guide
        // stores five. The sentence "Stored sentence of NOTES." names its file, so the final check
        // can tell stored text from text taken out of the source.
        for (const SerializableFile &file : session.files)
            for (Language language : languages)
                if (file.id != u"GUIDE" || language != Language::ja)
                    session.xliffData.insert(
                        TranslationSession::xliffDataKey(file.id, language),
                        workingFile(file.name, language, u"Stored sentence of "_s + file.id + u'.'));
        store().saveSession(session);

        RecoveryWindow w;
        TranslationWizard *wizard = w.wizard();
        QVERIFY(wizard->recoveryLayer());
        QCOMPARE(recoveryLabelText(wizard->recoveryLayer(), u"languagesFact"_s),
                 u"3 Languages (DE, FR, JA)"_s);
        click(wizard->recoveryLayer()->findChild<QAbstractButton *>(u"Continue Translation"_s));
        // The card is taken away before the run is looked at; it may need a moment to go.
        QTRY_VERIFY(!wizard->recoveryLayer());

        // The run is rebuilt from the session: the kind's own per-file settings, the stored working files
        // written back, and only the pair without one left for the run to build.
        WizardState *state = wizard->state();
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::translating);
        QCOMPARE(state->files().size(), 2);
        QCOMPARE(state->selectedLanguages(), (QSet<Language>{Language::de, Language::fr, Language::ja}));
        const FilePtr notes = state->files().at(0);
        const FilePtr guide = state->files().at(1);
        QCOMPARE(notes->id(), u"NOTES"_s);
        QCOMPARE(guide->name(), u"guide.md"_s);
        QVERIFY(!notes->configuration()->translationParameters().isEmpty());
        QCOMPARE(notes->xliffPaths().size(), 3);
        // The guide's Japanese pair had nothing to write back: the run builds it from the source,
        // which may be done by now; what it holds is checked once the run has ended.
        QVERIFY(guide->xliffPaths().contains(Language::de) && guide->xliffPaths().contains(Language::fr));
        // The five pairs that were stored. Each has to point at the store's own path for its file
        // and language and hold the session's bytes unchanged.
        for (const auto &[file, language] : {std::pair{notes, Language::de},
                                             {notes, Language::fr},
                                             {notes, Language::ja},
                                             {guide, Language::de},
                                             {guide, Language::fr}}) {
            const QString path = *store().workingFilePath(file->id(), language);
            QCOMPARE(file->xliffPaths().value(language), QUrl::fromLocalFile(path));
            QCOMPARE(readBytes(path),
                     session.xliffData.value(TranslationSession::xliffDataKey(file->id(), language)));
        }
        // The run goes on under the id of the stored session, so progress is recorded in the same
        // session and not in a second one.
        QCOMPARE(wizard->translationRun()->currentSession()->id, session.id);
        QCOMPARE(recoveryLabelText(wizard, u"stepTitle"_s), u"Translating"_s);
        QVERIFY(!wizard->findChild<QWidget *>(u"backButton"_s)->isVisible());
        // During translation the indicators already mark the review as the current step, although
        // the wizard's own step is translating.
        QVERIFY(wizard->findChild<StepIndicators *>(u"stepIndicators"_s)->isCurrent(WizardStep::review));
        QTRY_VERIFY(!wizard->findChild<DimmingLayer *>());
        grab(w.window.get(), u"22-recovery-continued"_s);

        // The wizard moves to the review by itself when the run ends; nothing is pressed for it.
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  recoveryTimeoutMs);
        TranslationViewModel *run = wizard->translationRun();
        QCOMPARE(run->failedCount(), 0);
        for (const FilePtr &file : state->files()) {
            for (Language language : languages) {
                const QString text =
                    QString::fromUtf8(readBytes(file->xliffPaths().value(language).toLocalFile()));
                // The translations carry their language in brackets, such as "[de] ", so its
                // presence shows that this file went through the service for this language.
                QVERIFY2(text.contains(u'[' + Constants::rawValue(language) + u"] "_s),
                         qPrintable(file->id()));
                // Stored working files were used as they were; the missing one came from the source.
                const bool stored = file != guide || language != Language::ja;
                QCOMPARE(text.contains(u"Stored sentence of "_s + file->id()), stored);
            }
        }
        // A sentence of the guide itself, which shows that the missing working file was built from
        // the source document.
        QVERIFY(QString::fromUtf8(readBytes(guide->xliffPaths().value(Language::ja).toLocalFile()))
                    .contains(u"Install the app."_s));
        // Continuing the session does not clear it: the wizard still has it after the run has
        // ended.
        QCOMPARE(wizard->recoverySession()->id, session.id);
    }
};

QTEST_MAIN(TestRecovery)
#include "tst_Recovery.moc"
