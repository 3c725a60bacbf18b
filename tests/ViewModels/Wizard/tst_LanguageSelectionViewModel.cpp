/*
 * Chooses languages through the model and checks both the selection in WizardState and the working
 * files that follow from it. A changed selection makes WorkingFileBuilds write one XLIFF file per
 * document and language in the background and record its path and unit count on the File. Removing
 * a language takes the records away again. The builds finish through the event loop, so the tests
 * wait with QTRY macros on the recorded paths or on the state's preparing flags before they
 * compare anything.
 */
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"

#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"

#include "support/ScratchFolder.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Constants::Language;

// The state is declared first in each test because the builds and the model hold pointers to it.
// Locals are destroyed in reverse order, so it outlives them both.
class TestLanguageSelectionViewModel : public QObject
{
    Q_OBJECT

private:
    ScratchFolder m_folder;

    // Gives an empty string when no path is recorded as well as when the file does not open, so a
    // missing working file fails the caller's text checks and needs no handling of its own.
    static QString workingText(const FilePtr &file, Language language)
    {
        QFile xliff(file->xliffPaths().value(language).toLocalFile());
        return xliff.open(QIODevice::ReadOnly) ? QString::fromUtf8(xliff.readAll()) : QString();
    }

    // Two calls with the same name give two separate File objects over one fixture. The parameters
    // are built here by hand, because these files do not pass through the intake model.
    static FilePtr fixtureFile(const QString &name)
    {
        auto file =
            std::make_shared<File>(name, QUrl::fromLocalFile(TestEnvironment::fixture("intake/" + name)));
        file->configuration()->buildTranslationParameters(file->type());
        return file;
    }

private Q_SLOTS:
    void startsEmptyInDetailedMode()
    {
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        QCOMPARE(model.viewMode(), Constants::ViewMode::detailed);
        QCOMPARE(model.hoveredCard(), std::nullopt);
        QVERIFY(!model.canProceed());
        // Detailed is already the current mode, so setting it again must send no signal.
        QSignalSpy mode(&model, &LanguageSelectionViewModel::viewModeChanged);
        model.setViewMode(Constants::ViewMode::detailed);
        QCOMPARE(mode.count(), 0);
    }

    void presetsOnlyAdd()
    {
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        model.toggleLanguage(Language::fr);
        model.toggleLanguage(Language::ja);
        model.selectEuropeanLanguages();
        // The European preset holds ten languages with French among them. French is not counted
        // twice and Japanese stays: 10 + 1 = 11.
        QCOMPARE(state.selectedLanguages().size(), 11);
        QVERIFY(state.selectedLanguages().contains(Language::ja));

        model.selectAsianLanguages();
        QSignalSpy selection(&state, &WizardState::selectedLanguagesChanged);
        model.selectAsianLanguages(); // nothing new, still one change
        QCOMPARE(selection.count(), 1);
        // Japanese is one of the five Asian languages and was chosen already, so four are new: 11
        // + 4 = 15.
        QCOMPARE(state.selectedLanguages().size(), 15);

        model.selectAllLanguages();
        // All 50 languages can be chosen here because no document is loaded whose own language
        // would be left out.
        QCOMPARE(state.selectedLanguages().size(), 50);
        QVERIFY(model.canProceed());
        model.clearAll();
        QVERIFY(state.selectedLanguages().isEmpty());
    }

    // A document's own language is never chosen for it by a preset: an English (US) text and a
    // German catalogue get every other language, British English included, but neither
    // English (US) nor German.
    void presetsLeaveOutTheDocumentsOwnLanguages()
    {
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        auto notes = fixtureFile("notes.txt");
        // The same text file again: setting its source language to German is enough to make it
        // count as the German document.
        auto catalogue = fixtureFile("notes.txt");
        catalogue->configuration()->setSourceLanguage(Language::de);
        state.setFiles({notes, catalogue});
        model.selectAllLanguages();
        // 50 languages less the two source languages. A language is left out for all documents as
        // soon as it is the source of one of them.
        QCOMPARE(state.selectedLanguages().size(), 48);
        QVERIFY(!state.selectedLanguages().contains(Language::enUS));
        QVERIFY(!state.selectedLanguages().contains(Language::de));
        QVERIFY(state.selectedLanguages().contains(Language::enGB));
        QVERIFY(state.selectedLanguages().contains(Language::frCA));
        // Lets the builds for both documents finish before the selection is cleared, so the second
        // preset starts from a settled state.
        QTRY_VERIFY_WITH_TIMEOUT(!state.isPreparingAny(), 60000);
        model.clearAll();
        model.selectEuropeanLanguages();
        // The European preset's ten languages less German. English (US) is not among the ten, so
        // nothing else drops out.
        QCOMPARE(state.selectedLanguages().size(), 9);
        QVERIFY(!state.selectedLanguages().contains(Language::de));
        QTRY_VERIFY_WITH_TIMEOUT(!state.isPreparingAny(), 60000);
    }

    void removingALanguageDeletesItsWorkingFiles()
    {
        QTemporaryDir folder;
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        auto file = fixtureFile("notes.txt");
        state.appendFile(file);
        // Lies in a temporary folder of the test's own, so its removal below shows that the
        // recorded path decides which file is deleted. An empty file will do, since its content is
        // never read here.
        const QString working = folder.filePath(file->id() + "_de.xliff");
        QFile out(working);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.close();
        // Already built for this file: choosing the language builds nothing anew.
        file->xliffPaths().insert(Language::de, QUrl::fromLocalFile(working));
        // Path and count are entered by hand as a finished build would leave them. The count makes
        // it possible to see below that both records are removed.
        file->xliffUnitCounts().insert(Language::de, 3);
        model.toggleLanguage(Language::de);
        // An unchanged path means that choosing the language kept the recorded file. A working
        // file alone does not count as a translation.
        QCOMPARE(file->xliffPaths().value(Language::de), QUrl::fromLocalFile(working));
        QVERIFY(!model.hasTranslations(Language::de));
        // A run worked on it, and its verdicts were lost with a damaged record: its translations stand.
        file->qualityScores()[Language::de];
        // The line above looks like a mere read, but operator[] inserts an empty entry for German.
        // The presence of that entry is what makes hasTranslations true, even without any scores
        // in it.
        QVERIFY(model.hasTranslations(Language::de));

        // The second toggle removes the language, and with it the file on disk and both records.
        // This happens within the call, so nothing is waited for.
        model.toggleLanguage(Language::de);
        QVERIFY(!QFile::exists(working));
        QVERIFY(!file->xliffPaths().contains(Language::de));
        QVERIFY(!file->xliffUnitCounts().contains(Language::de));
    }

    void buildsWorkingFilesInTheBackground()
    {
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        auto notes = fixtureFile("notes.txt");
        auto guide = fixtureFile("guide.md");
        state.setFiles({notes, guide});
        model.selectAsianLanguages();
        for (const FilePtr &file : {notes, guide}) {
            // Two documents times five Asian languages make ten working files. Each document is
            // waited for on its own, as its five may be finished at another time.
            QTRY_COMPARE_WITH_TIMEOUT(file->xliffPaths().size(), 5, 20000);
            const QUrl path = file->xliffPaths().value(Language::ja);
            // The name is built from the file's id and the language code, so documents that share
            // a name do not overwrite each other's working files.
            QCOMPARE(path.fileName(), file->id() + "_ja.xliff");
            QVERIFY(QFile::exists(path.toLocalFile()));
            QVERIFY(file->xliffUnitCounts().value(Language::ja) >= 1);
        }
        model.clearAll();
        QVERIFY(notes->xliffPaths().isEmpty());
    }

    // A few megabytes take a visible time to convert: the window's loop runs meanwhile, and the
    // file counts as being prepared until its working file is recorded.
    void chosenLanguageIsBuiltAwayFromTheWindow()
    {
        // A line takes about 50 bytes, so some 59,000 lines of two sentences are needed to pass
        // three million bytes. The check for more than 10,000 units at the end is therefore a
        // loose lower bound.
        QByteArray text;
        for (int line = 0; text.size() < 3'000'000; ++line)
            text += "Line " + QByteArray::number(line) + " of a long manual. It has two sentences.\n";
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        auto file = std::make_shared<File>("manual.txt", m_folder.write("manual.txt", text));
        file->configuration()->buildTranslationParameters(file->type());
        state.appendFile(file);
        // Created after the file is added and before the language is chosen, so it sees the start
        // and the end of the preparation, two signals in all.
        QSignalSpy preparing(&state, &WizardState::preparingChanged);

        model.toggleLanguage(Language::de);
        // Empty until the timer has run. Were the file converted inside toggleLanguage, the path
        // would be there by the first pass of the loop and the value would be true.
        std::optional<bool> builtWhenTheLoopRan;
        QTimer::singleShot(0, [&] { builtWhenTheLoopRan = file->xliffPaths().contains(Language::de); });
        // Tests whether the optional holds a value, not the value itself. The next line looks at
        // the value.
        QTRY_VERIFY(builtWhenTheLoopRan);
        QCOMPARE(*builtWhenTheLoopRan, false);
        QVERIFY(state.isPreparing(file->id()));

        QTRY_VERIFY_WITH_TIMEOUT(file->xliffPaths().contains(Language::de), 30000);
        // Checked without a wait, so the end of the preparation must come together with the
        // recording of the path.
        QVERIFY(!state.isPreparing(file->id()));
        QCOMPARE(preparing.count(), 2);
        QCOMPARE(preparing.first().first().toString(), file->id());
        QVERIFY(file->xliffUnitCounts().value(Language::de) > 10000);
    }

    // A catalogue's source language is read in the background; a language chosen before it is
    // known waits for it, with the file shown as being prepared, and is built from the
    // catalogue's own language rather than from its keys.
    void catalogueWorkingFilesWaitForItsSourceLanguage()
    {
        // The key is "greeting" and the German text "Hallo Welt", so the working file's source
        // element shows which of the two the build used.
        const QUrl catalogue = m_folder.write(
            "German.xcstrings",
            R"({"sourceLanguage": "de", "version": "1.0", "strings": {"greeting": {"localizations":
                {"de": {"stringUnit": {"state": "translated", "value": "Hallo Welt"}}}}}})");
        WizardState state;
        FileSelectionViewModel intake(&state);
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        QVERIFY(WizardTestSupport::takeIn(intake, {catalogue}));
        const FilePtr file = state.files().first();
        // Chosen right after the intake, while the catalogue's source language may still be
        // unknown.
        model.toggleLanguage(Language::fr);
        // Read now, before the loop gets to run, because the flag is off again once the file is
        // built. The value is checked at the end, after the outcome itself.
        const bool busyWhileWaiting = state.isPreparing(file->id());

        QTRY_VERIFY_WITH_TIMEOUT(file->xliffPaths().contains(Language::fr), 20000);
        QCOMPARE(file->configuration()->sourceLanguage(), Language::de);
        const QString xliff = workingText(file, Language::fr);
        QVERIFY2(xliff.contains(QStringLiteral("source-language=\"de\"")), qPrintable(xliff));
        QVERIFY2(xliff.contains(QStringLiteral("<source>Hallo Welt</source>")), qPrintable(xliff));
        QVERIFY(busyWhileWaiting);
        QVERIFY(!state.isPreparing(file->id()));
    }

    void lateBuildOfARemovedLanguageIsDropped()
    {
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        auto notes = fixtureFile("notes.txt");
        state.appendFile(notes);
        model.toggleLanguage(Language::it);
        // No event loop runs between the two toggles, so the first build cannot have been recorded
        // yet.
        model.toggleLanguage(Language::it); // removed before the build ran
        // Korean gives the test something to wait for. A missing Italian path means little until
        // the builds have had time to run.
        model.toggleLanguage(Language::ko);
        QTRY_VERIFY_WITH_TIMEOUT(notes->xliffPaths().contains(Language::ko), 20000);
        QVERIFY(!notes->xliffPaths().contains(Language::it));
    }

    void unreadableSourceRecordsNothing()
    {
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        // The unreadable document is added first, so the working file of the second shows that one
        // failure does not hold up the others.
        auto missing = std::make_shared<File>("gone.txt", QUrl::fromLocalFile("/nonexistent/gone.txt"));
        state.appendFile(missing);
        auto notes = fixtureFile("notes.txt");
        state.appendFile(notes);
        model.toggleLanguage(Language::sv);
        QTRY_VERIFY_WITH_TIMEOUT(notes->xliffPaths().contains(Language::sv), 20000);
        QVERIFY(missing->xliffPaths().isEmpty());
    }

    // A file id from a stored run names no working file outside the working-file folder: that
    // file gets none, and the others are built.
    void fileIdThatIsNoPlainNameGetsNoWorkingFile()
    {
        WizardState state;
        WorkingFileBuilds builds(&state);
        LanguageSelectionViewModel model(&state, &builds);
        // The id is the last argument. With "_nl.xliff" added it would give "../Stray_nl.xliff", a
        // path one level above the folder for working files.
        auto stray = std::make_shared<File>("stray.txt",
                                            QUrl::fromLocalFile(TestEnvironment::fixture("intake/notes.txt")),
                                            nullptr, QStringLiteral("../Stray"));
        stray->configuration()->buildTranslationParameters(stray->type());
        auto notes = fixtureFile("notes.txt");
        state.setFiles({stray, notes});
        model.toggleLanguage(Language::nl);
        QTRY_VERIFY_WITH_TIMEOUT(notes->xliffPaths().contains(Language::nl), 20000);
        // Waits until nothing is being prepared, so that the empty list of paths is the final
        // result and not an early look. A refused file must also not stay marked as being
        // prepared.
        QTRY_VERIFY(!state.isPreparingAny());
        QVERIFY(stray->xliffPaths().isEmpty());
        const QString outside = QDir(TranslationSessionManager::shared().xliffDirectory())
                                    .filePath(QStringLiteral("../Stray_nl.xliff"));
        // Looks on disk as well, because a file could have been written there without its path
        // being recorded.
        QVERIFY2(!QFile::exists(outside), qPrintable(outside));
    }
};

// Timers, signals and background builds need an event loop but no window, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(TestLanguageSelectionViewModel)
#include "tst_LanguageSelectionViewModel.moc"
