#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"

#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Constants::Language;

class TestLanguageSelectionViewModel : public QObject
{
    Q_OBJECT

private:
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
        LanguageSelectionViewModel model(&state);
        QCOMPARE(model.viewMode(), Constants::ViewMode::detailed);
        QCOMPARE(model.hoveredCard(), std::nullopt);
        QVERIFY(!model.canProceed());
        QSignalSpy mode(&model, &LanguageSelectionViewModel::viewModeChanged);
        model.setViewMode(Constants::ViewMode::detailed);
        QCOMPARE(mode.count(), 0);
    }

    void presetsOnlyAdd()
    {
        WizardState state;
        LanguageSelectionViewModel model(&state);
        model.toggleLanguage(Language::fr);
        model.toggleLanguage(Language::ja);
        model.selectEuropeanLanguages();
        QCOMPARE(state.selectedLanguages().size(), 11);
        QVERIFY(state.selectedLanguages().contains(Language::ja));

        model.selectAsianLanguages();
        QSignalSpy selection(&state, &WizardState::selectedLanguagesChanged);
        model.selectAsianLanguages(); // nothing new, still one change
        QCOMPARE(selection.count(), 1);
        QCOMPARE(state.selectedLanguages().size(), 15);

        model.selectAllLanguages();
        QCOMPARE(state.selectedLanguages().size(), 50);
        QVERIFY(model.canProceed());
        model.clearAll();
        QVERIFY(state.selectedLanguages().isEmpty());
    }

    void removingALanguageDeletesItsWorkingFiles()
    {
        QTemporaryDir folder;
        WizardState state;
        LanguageSelectionViewModel model(&state);
        auto file = fixtureFile("notes.txt");
        state.appendFile(file);
        const QString working = folder.filePath(file->id() + "_de.xliff");
        QFile out(working);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.close();
        // Already built for this file: choosing the language builds nothing anew.
        file->xliffPaths().insert(Language::de, QUrl::fromLocalFile(working));
        file->xliffUnitCounts().insert(Language::de, 3);
        file->qualityScores()[Language::de];
        model.toggleLanguage(Language::de);
        QCOMPARE(file->xliffPaths().value(Language::de), QUrl::fromLocalFile(working));
        QVERIFY(!model.hasTranslations(Language::de));

        model.toggleLanguage(Language::de);
        QVERIFY(!QFile::exists(working));
        QVERIFY(!file->xliffPaths().contains(Language::de));
        QVERIFY(!file->xliffUnitCounts().contains(Language::de));
    }

    void buildsWorkingFilesInTheBackground()
    {
        WizardState state;
        LanguageSelectionViewModel model(&state);
        auto notes = fixtureFile("notes.txt");
        auto guide = fixtureFile("guide.md");
        state.setFiles({notes, guide});
        model.selectAsianLanguages();
        for (const FilePtr &file : {notes, guide}) {
            QTRY_COMPARE_WITH_TIMEOUT(file->xliffPaths().size(), 5, 20000);
            const QUrl path = file->xliffPaths().value(Language::ja);
            QCOMPARE(path.fileName(), file->id() + "_ja.xliff");
            QVERIFY(QFile::exists(path.toLocalFile()));
            QVERIFY(file->xliffUnitCounts().value(Language::ja) >= 1);
        }
        model.clearAll();
        QVERIFY(notes->xliffPaths().isEmpty());
    }

    void lateBuildOfARemovedLanguageIsDropped()
    {
        WizardState state;
        LanguageSelectionViewModel model(&state);
        auto notes = fixtureFile("notes.txt");
        state.appendFile(notes);
        model.toggleLanguage(Language::it);
        model.toggleLanguage(Language::it); // removed before the build ran
        model.toggleLanguage(Language::ko);
        QTRY_VERIFY_WITH_TIMEOUT(notes->xliffPaths().contains(Language::ko), 20000);
        QVERIFY(!notes->xliffPaths().contains(Language::it));
    }

    void unreadableSourceRecordsNothing()
    {
        WizardState state;
        LanguageSelectionViewModel model(&state);
        auto missing = std::make_shared<File>("gone.txt", QUrl::fromLocalFile("/nonexistent/gone.txt"));
        state.appendFile(missing);
        auto notes = fixtureFile("notes.txt");
        state.appendFile(notes);
        model.toggleLanguage(Language::sv);
        QTRY_VERIFY_WITH_TIMEOUT(notes->xliffPaths().contains(Language::sv), 20000);
        QVERIFY(missing->xliffPaths().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestLanguageSelectionViewModel)
#include "tst_LanguageSelectionViewModel.moc"
