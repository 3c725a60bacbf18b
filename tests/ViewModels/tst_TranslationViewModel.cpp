#include "Drellin/Models/XLIFFUnitEdit.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/Wizard/LanguageSelectionViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "ViewModels/ScriptedParlvane.h"
#include "support/HeldWrites.h"
#include "support/SavedEdits.h"
#include "support/WorkingFileFixtures.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using Language = Constants::Language;
using WorkingFileFixtures::fileWithWorkingFile;

namespace {

QString workingFolder()
{
    return TranslationSessionManager::shared().xliffDirectory();
}

struct Run
{
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    WorkingFileBuilds builds{state.get()};
    LanguageSelectionViewModel languages{state.get(), &builds};
    std::shared_ptr<ScriptedParlvane> client{std::make_shared<ScriptedParlvane>()};
    int completions{0};
    int cancels{0};
    std::unique_ptr<TranslationViewModel> model;

    Run()
    {
        model = std::make_unique<TranslationViewModel>(
            state, &builds, client, [this] { ++completions; }, [this] { ++cancels; }, [] {});
    }
};

// A file of `name` in `folder` holding a text of about `bytes` that takes a visible time to
// convert; `last` ends it.
FilePtr longText(const QTemporaryDir &folder, const QString &name, qsizetype bytes,
                 const QByteArray &last = {})
{
    QByteArray text;
    for (int line = 0; text.size() < bytes; ++line)
        text += "Line " + QByteArray::number(line) + " of a long manual. It has two sentences.\n";
    FileAccess::writeAtomically(folder.filePath(name), text + last);
    return std::make_shared<File>(name, QUrl::fromLocalFile(folder.filePath(name)));
}

} // namespace

class TestTranslationViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void countersFollowSuccessFailureAndReports()
    {
        Run run;
        const FilePtr a = fileWithWorkingFile(u"A"_s, 10);
        const FilePtr b = fileWithWorkingFile(u"B"_s, 20);
        run.state->setFiles({a, b});
        run.state->setSelectedLanguages({Language::de});

        run.model->startTranslation();
        run.model->startTranslation(); // ignored while running
        QVERIFY(run.model->isTranslating());
        QTRY_COMPARE(run.client->calls.size(), 1);
        QCOMPARE(run.client->calls.at(0).totalUnits, 10);
        QVERIFY(!run.client->calls.at(0).skipTranslationMemory);
        QCOMPARE(run.model->pendingCount(), 20);
        QCOMPARE(run.model->inProgressCount(), 10);
        QCOMPARE(run.model->completedCount(), 0);
        QVERIFY(run.model->translationStartTime().has_value());
        QCOMPARE(run.model->allSourceTexts().size(), 30);
        QCOMPARE(run.model->allSourceTexts().first(), u"Sentence 0 of A."_s);

        // A report is applied on a later turn of the event loop.
        run.client->calls.at(0).onProgress(4, 10);
        QCOMPARE(run.model->completedCount(), 0);
        QTRY_COMPARE(run.model->completedCount(), 4);
        QCOMPARE(run.model->progress(), 4.0 / 30.0);
        QCOMPARE(run.model->inProgressCount(), 6);
        QCOMPARE(run.model->pendingCount(), 20);
        QCOMPARE(run.model->estimatedTimeRemaining(), std::optional(u"Less than a minute remaining"_s));
        QCOMPARE(run.model->percentageComplete(), 13);

        run.client->succeed(0);
        QTRY_COMPARE(run.client->calls.size(), 2);
        QCOMPARE(run.model->completedCount(), 10);
        QCOMPARE(run.model->progress(), 10.0 / 30.0);
        QCOMPARE(run.model->inProgressCount(), 20);
        QCOMPARE(run.model->pendingCount(), 0);

        QSignalSpy stateErrors(run.state.get(), &WizardState::translationErrorChanged);
        run.client->fail(1, LirnError(u"Parlvane.PythonHelperError"_s, 6, u"OpenAI returned 429 Too Many"_s));
        QTRY_COMPARE(run.completions, 1);
        QCOMPARE(run.model->failedCount(), 20);
        QCOMPARE(run.model->completedCount(), 10);
        QCOMPARE(run.model->inProgressCount(), 0);
        QCOMPARE(run.model->pendingCount(), 0);
        QCOMPARE(run.model->progress(), 1.0);
        QCOMPARE(run.model->percentageComplete(), 33);
        QVERIFY(!run.model->isTranslating());
        QVERIFY(!run.model->estimatedTimeRemaining().has_value());
        QCOMPARE(run.model->translationError(),
                 TranslationErrorType(TranslationErrorType::Kind::rateLimited)
                     .followedBy(
                         u"\u201CB.txt\u201D (German) was not translated: OpenAI returned 429 Too Many"_s));
        QCOMPARE(run.state->translationError(), run.model->translationError());
        QCOMPARE(stateErrors.size(), 1);
        QCOMPARE(run.client->invalidations, 1);
        QCOMPARE(run.cancels, 0);
        // The marquee's texts are not kept past the run: the review does not show them.
        QVERIFY(run.model->allSourceTexts().isEmpty());

        // Retrying runs only the job that failed; the error is cleared first. Its marquee shows
        // the texts it sends again: those of the job it runs.
        run.model->retryFailedUnits();
        QVERIFY(!run.model->translationError().has_value());
        QTRY_COMPARE(run.client->calls.size(), 3);
        QCOMPARE(run.client->calls.at(2).file, b);
        QCOMPARE(run.model->allSourceTexts().size(), 20);
        QCOMPARE(run.model->pendingCount(), 0);
        QCOMPARE(run.model->inProgressCount(), 20);
        run.client->succeed(2);
        QTRY_COMPARE(run.completions, 2);
        QCOMPARE(run.model->completedCount(), 20);
        QCOMPARE(run.model->failedCount(), 0);
        QCOMPARE(run.model->percentageComplete(), 100);
    }

    // A run whose jobs fail for several reasons shows each class once, the one the user must act
    // on first: a rejected key is not hidden behind the time-outs that came after it. Each job
    // that failed is named with what happened to it, in the worker's words.
    void severalFailuresShowEachClassOnce()
    {
        Run run;
        const QList<FilePtr> files{fileWithWorkingFile(u"A"_s, 2), fileWithWorkingFile(u"B"_s, 2),
                                   fileWithWorkingFile(u"C"_s, 2)};
        run.state->setFiles(files);
        run.state->setSelectedLanguages({Language::de});
        run.model->startTranslation();
        const LirnError timedOut(u"Parlvane.PythonHelperError"_s, 2,
                                 u"Python helper error: The model did not answer within 120 seconds"_s);
        const QList<LirnError> failures{
            timedOut, LirnError(u"Parlvane.PythonHelperError"_s, 4, u"OpenAI rejected the API key"_s),
            timedOut};
        for (qsizetype index = 0; index < failures.size(); ++index) {
            QTRY_COMPARE(run.client->calls.size(), index + 1);
            run.client->fail(index, failures.at(index));
        }
        QTRY_COMPARE(run.completions, 1);
        QVERIFY(run.model->translationError());
        QCOMPARE(run.model->translationError()->kind(), TranslationErrorType::Kind::apiKey);
        QCOMPARE(
            run.model->translationError()->message(),
            TranslationErrorType(TranslationErrorType::Kind::apiKey).message() +
                u"\n\n\u201CA.txt\u201D (German) was not translated: The model did not answer within 120 "
                u"seconds\n\u201CB.txt\u201D (German) was not translated: OpenAI rejected the API key\n"
                u"\u201CC.txt\u201D (German) was not translated: The model did not answer within 120 seconds"_s);
        QVERIFY(run.model->translationError()->showSettingsButton());
        QCOMPARE(run.state->translationError(), run.model->translationError());
    }

    void jobWithoutWorkingFileFailsAndRunGoesOn()
    {
        Run run;
        const FilePtr a = fileWithWorkingFile(u"C"_s, 5);
        const FilePtr b = fileWithWorkingFile(u"D"_s, 5);
        run.state->setFiles({a, b});
        run.state->setSelectedLanguages({Language::de});
        run.model->startTranslation();
        QTRY_COMPARE(run.client->calls.size(), 1);
        // The second file loses its working file while the first job runs.
        b->xliffPaths().remove(Language::de);
        run.client->succeed(0);
        QTRY_COMPARE(run.completions, 1);
        QCOMPARE(run.client->calls.size(), 1);
        QCOMPARE(run.model->completedCount(), 5);
        QCOMPARE(run.model->failedCount(), 5);
        QCOMPARE(run.model->translationError()->kind(), TranslationErrorType::Kind::unknown);
    }

    void cancelStopsTheRunWhereItIs()
    {
        Run run;
        run.state->setFiles({fileWithWorkingFile(u"E"_s, 3), fileWithWorkingFile(u"F"_s, 3)});
        run.state->setSelectedLanguages({Language::de});
        run.model->startTranslation();
        QTRY_COMPARE(run.client->calls.size(), 1);

        QCOMPARE(run.model->allSourceTexts().size(), 6);
        run.model->cancelTranslation();
        QCOMPARE(run.cancels, 1);
        QCOMPARE(run.client->invalidations, 1);
        QVERIFY(!run.model->isTranslating());
        QVERIFY(!run.model->translationTask());
        QVERIFY(run.model->allSourceTexts().isEmpty());

        // The reply of the job in flight changes nothing and starts no further job.
        run.client->succeed(0);
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QCOMPARE(run.client->calls.size(), 1);
        QCOMPARE(run.model->completedCount(), 0);
        QCOMPARE(run.model->inProgressCount(), 3);
        QCOMPARE(run.completions, 0);
        QCOMPARE(run.client->invalidations, 1);

        // Cancelling an idle model still closes the connection and calls back.
        run.model->cancelTranslation();
        QCOMPARE(run.cancels, 2);
        QCOMPARE(run.client->invalidations, 2);
    }

    void runWithoutJobsCompletesWithCountersUntouched()
    {
        Run run;
        run.state->setFiles({fileWithWorkingFile(u"G"_s, 3)});
        QSignalSpy counts(run.model.get(), &TranslationViewModel::pendingCountChanged);
        run.model->startTranslation();
        QTRY_COMPARE(run.completions, 1);
        QCOMPARE(run.model->progress(), 1.0);
        QVERIFY(!run.model->isTranslating());
        QVERIFY(run.model->allSourceTexts().isEmpty());
        QVERIFY(!run.model->translationStartTime().has_value());
        QCOMPARE(counts.size(), 0);
        QCOMPARE(run.client->invalidations, 1);
    }

    void buildsMissingWorkingFiles()
    {
        QTemporaryDir sources;
        const auto writeSource = [&](const QString &name, const QByteArray &text) {
            QFile file(sources.filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(text);
            return QUrl::fromLocalFile(file.fileName());
        };
        const auto plain =
            std::make_shared<File>(u"plain.txt"_s, writeSource(u"plain.txt"_s, "  Hello there.  Bye now.\n"));
        const auto empty = std::make_shared<File>(u"empty.txt"_s, writeSource(u"empty.txt"_s, ""));
        const auto missing =
            std::make_shared<File>(u"gone.txt"_s, QUrl::fromLocalFile(sources.filePath(u"gone.txt"_s)));
        // A recorded path outside the working folder is not trusted.
        const QUrl outside = writeSource(u"elsewhere.xliff"_s, "not xliff");
        plain->xliffPaths().insert(Language::fr, outside);

        Run run;
        run.state->setFiles({plain, empty, missing});
        run.state->setSelectedLanguages({Language::de, Language::fr});
        run.model->startTranslation();
        QTRY_COMPARE(run.client->calls.size(), 1);

        for (const Language language : {Language::de, Language::fr}) {
            const QUrl expected = QUrl::fromLocalFile(workingFolder() + u'/' + plain->id() + u'_' +
                                                      Constants::rawValue(language) + u".xliff"_s);
            QCOMPARE(plain->xliffPaths().value(language), expected);
            QCOMPARE(plain->xliffUnitCounts().value(language), 2);
        }
        QVERIFY(empty->xliffPaths().isEmpty() && empty->xliffUnitCounts().isEmpty());
        QVERIFY(missing->xliffPaths().isEmpty());
        QCOMPARE(run.model->allSourceTexts(),
                 QStringList({u"Hello there."_s, u"Bye now."_s, u"Hello there."_s, u"Bye now."_s}));
        QCOMPARE(run.client->calls.at(0).totalUnits, 2);
        QCOMPARE(run.model->pendingCount(), 2);
    }

    // A file whose source language is still being read is waited for, then built once with
    // that language, though the languages step asked for it before the run did.
    void waitsForFilesStillBeingPrepared()
    {
        QTemporaryDir sources;
        FileAccess::writeAtomically(sources.filePath(u"hallo.txt"_s), "Hallo Welt. Bis bald.\n");
        const auto file =
            std::make_shared<File>(u"hallo.txt"_s, QUrl::fromLocalFile(sources.filePath(u"hallo.txt"_s)));

        Run run;
        run.state->setFiles({file});
        run.state->setDetectingSourceLanguage(file->id(), true);
        run.languages.toggleLanguage(Language::fr);
        run.model->startTranslation();
        for (int turn = 0; turn < 20; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(file->xliffPaths().isEmpty());
        QVERIFY(run.client->calls.isEmpty());
        QVERIFY(run.state->isPreparing(file->id()));

        file->configuration()->setSourceLanguage(Language::de);
        run.state->setDetectingSourceLanguage(file->id(), false);
        QTRY_COMPARE(run.client->calls.size(), 1);
        QVERIFY(!run.state->isPreparing(file->id()));
        QFile working(file->xliffPaths().value(Language::fr).toLocalFile());
        QVERIFY(working.open(QIODevice::ReadOnly));
        QVERIFY(working.readAll().contains(R"(source-language="de")"));
    }

    // A few megabytes whose working file the languages step did not leave behind: the run
    // builds it itself, and the window's loop runs meanwhile.
    void missingWorkingFileIsBuiltAwayFromTheWindow()
    {
        QTemporaryDir sources;
        Run run;
        const FilePtr file = longText(sources, u"manual.txt"_s, 3'000'000);
        run.state->setFiles({file});
        run.state->setSelectedLanguages({Language::de});
        run.model->startTranslation();
        std::optional<bool> builtWhenTheLoopRan;
        QTimer::singleShot(0, [&] { builtWhenTheLoopRan = file->xliffPaths().contains(Language::de); });
        QTRY_VERIFY(builtWhenTheLoopRan);
        QCOMPARE(*builtWhenTheLoopRan, false);

        QTRY_COMPARE_WITH_TIMEOUT(run.client->calls.size(), 1, 30000);
        QVERIFY(file->xliffUnitCounts().value(Language::de) > 10000);
        QCOMPARE(run.client->calls.at(0).totalUnits, file->xliffUnitCounts().value(Language::de));
    }

    // The user cancels while the run builds a working file and removes that language: nothing
    // of it is recorded or left in the working folder, so the review does not show it.
    void cancelledRunRecordsNoWorkingFileOfARemovedLanguage()
    {
        QTemporaryDir sources;
        Run run;
        const FilePtr file = longText(sources, u"manual.txt"_s, 3'000'000);
        run.state->setFiles({file});
        run.state->setSelectedLanguages({Language::de});
        run.model->startTranslation();
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(run.state->isPreparing(file->id()));
        run.model->cancelTranslation();
        QCOMPARE(run.cancels, 1);
        run.languages.toggleLanguage(Language::de);

        QTRY_VERIFY_WITH_TIMEOUT(run.builds.isSettled(), 30000);
        QVERIFY(!run.state->isPreparing(file->id()));
        QVERIFY(file->xliffPaths().isEmpty());
        QVERIFY(file->xliffUnitCounts().isEmpty());
        QVERIFY(QDir(workingFolder()).entryList(QDir::Files).filter(file->id()).isEmpty());
        QVERIFY(run.client->calls.isEmpty());
    }

    // A build of the cancelled run that fails after the next run has started is not named in
    // that run's error: the next run is into French only.
    void lateFailureOfACancelledRunIsNotNamedInTheNext()
    {
        QTemporaryDir sources;
        Run run;
        // Invalid UTF-8 at the end: the conversion fails only once it has read the whole text.
        const FilePtr broken = longText(sources, u"broken.txt"_s, 8'000'000, "\xff\n");
        run.state->setFiles({broken});
        run.state->setSelectedLanguages({Language::de});
        run.model->startTranslation();
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        run.model->cancelTranslation();
        run.languages.toggleLanguage(Language::de);
        run.languages.toggleLanguage(Language::fr);
        run.model->startTranslation();

        QTRY_COMPARE_WITH_TIMEOUT(run.completions, 1, 30000);
        QVERIFY(run.model->translationError());
        const QString message = run.model->translationError()->message();
        QVERIFY2(message.contains(u"\u201Cbroken.txt\u201D (French) was not translated: "_s),
                 qPrintable(message));
        QVERIFY2(!message.contains(u"German"_s), qPrintable(message));
        QCOMPARE(message.count(u"\u201Cbroken.txt\u201D"_s), 1);
    }

    void aFileLeftOutIsNamedAndRunAgainByARetry()
    {
        QTemporaryDir sources;
        const auto source = [&](const QString &name) { return QUrl::fromLocalFile(sources.filePath(name)); };
        FileAccess::writeAtomically(sources.filePath(u"plain.txt"_s), "Hello there.\n");
        FileAccess::writeAtomically(sources.filePath(u"utf16.txt"_s), QByteArray("\xff\xfeH\0i\0\n\0", 8));
        const auto plain = std::make_shared<File>(u"plain.txt"_s, source(u"plain.txt"_s));
        const auto utf16 = std::make_shared<File>(u"utf16.txt"_s, source(u"utf16.txt"_s));
        // Deleted after it was taken in.
        const auto gone = std::make_shared<File>(u"gone.txt"_s, source(u"gone.txt"_s));

        Run run;
        run.state->setFiles({plain, utf16, gone});
        run.state->setSelectedLanguages({Language::de});
        run.model->startTranslation();
        QTRY_COMPARE(run.client->calls.size(), 1);
        run.client->succeed(0);
        QTRY_COMPARE(run.completions, 1);
        QCOMPARE(run.model->completedCount(), 1);
        // The run does not end as a success: it names each file it left out, and why.
        QVERIFY(run.model->translationError());
        QCOMPARE(run.model->translationError()->kind(), TranslationErrorType::Kind::unknown);
        const QString message = run.model->translationError()->message();
        QVERIFY2(message.contains(u"\u201Cutf16.txt\u201D (German) was not translated: "_s) &&
                     message.contains(u"the text is not valid UTF-8"_s),
                 qPrintable(message));
        QVERIFY2(message.contains(u"\u201Cgone.txt\u201D (German) was not translated: "_s),
                 qPrintable(message));
        QVERIFY2(!message.contains(u"plain.txt"_s), qPrintable(message));
        QCOMPARE(run.state->translationError(), run.model->translationError());

        // A retry builds the files left out again and runs only their jobs.
        FileAccess::writeAtomically(sources.filePath(u"gone.txt"_s), "Back again.\n");
        run.model->retryFailedUnits();
        QTRY_COMPARE(run.client->calls.size(), 2);
        QCOMPARE(run.client->calls.at(1).file, gone);
        run.client->succeed(1);
        QTRY_COMPARE(run.completions, 2);
        QVERIFY(run.model->translationError());
        QVERIFY(run.model->translationError()->message().contains(u"utf16.txt"_s));
        QVERIFY(!run.model->translationError()->message().contains(u"gone.txt"_s));
    }

    // The user writes the translation of the one unit an earlier run failed, and retries while
    // the save still waits among the working files' writes: the run counts what the file holds
    // once the save is in it, so no job is sent for a unit that needs nothing, and the tiles
    // count every unit done.
    void aSaveStillQueuedWhenARunStartsIsCounted()
    {
        Run run;
        const FilePtr file = fileWithWorkingFile(u"Q"_s, 3);
        QVERIFY(file);
        const QUrl workingFile = file->xliffPaths().value(Language::de);
        File::UnitScores verdicts;
        for (const QString &unitId : {u"u0"_s, u"u1"_s}) {
            QCOMPARE(XLIFFUnitEdit::apply(
                         workingFile.toLocalFile(), unitId,
                         [](XLIFFTranslationUnit &unit) { unit.target = u"[de] "_s + unit.source; }),
                     XLIFFUnitEdit::Outcome::changed);
            verdicts.insert(unitId, UnitQualityScore(unitId, 9, {}, {}, 1));
        }
        UnitQualityScore failed(u"u2"_s, -1, {}, {}, 1);
        failed.failure = u"The model's reply was cut off"_s;
        verdicts.insert(failed.unitId, failed);
        file->qualityScores().insert(Language::de, verdicts);
        run.state->setFiles({file});
        run.state->setSelectedLanguages({Language::de});

        UnifiedReviewViewModel review(run.state);
        auto held = std::make_unique<HeldWrites>();
        const UnifiedReviewViewModel::Save save =
            review.saveTranslation({u"u2"_s, file, Language::de, workingFile}, u"Satz 2, von Hand."_s);
        const quint64 queued = WorkingFileWrites::shared().ticket();
        run.model->retryFailedUnits();
        // The run reads the working file behind the save, or (read without it) has read it.
        QTRY_VERIFY(WorkingFileWrites::shared().ticket() > queued || !run.model->allSourceTexts().isEmpty());
        held.reset();
        QCOMPARE(savedOutcome(save), UnifiedReviewViewModel::SaveFailure());
        QTRY_VERIFY(run.completions == 1 || !run.client->calls.isEmpty());
        QCOMPARE(run.client->calls.size(), 0);
        QVERIFY(!run.model->translationError());
        QCOMPARE(run.model->completedCount(), 3);
        QCOMPARE(run.model->failedCount(), 0);
        QCOMPARE(run.model->progress(), 1.0);
    }

    void remainingTime_data()
    {
        QTest::addColumn<double>("remaining");
        QTest::addColumn<QString>("expected");
        QTest::newRow("59.9 s") << 59.9 << u"Less than a minute remaining"_s;
        QTest::newRow("60 s") << 60.0 << u"~1 min remaining"_s;
        QTest::newRow("61 s") << 61.0 << u"~2 min remaining"_s;
        QTest::newRow("3599 s") << 3599.0 << u"~60 min remaining"_s;
        QTest::newRow("3600 s") << 3600.0 << u"~1 hr 0 min remaining"_s;
        QTest::newRow("5400 s") << 5400.0 << u"~1 hr 30 min remaining"_s;
        QTest::newRow("7190 s") << 7190.0 << u"~1 hr 60 min remaining"_s;
    }

    void remainingTime()
    {
        QFETCH(double, remaining);
        QFETCH(QString, expected);
        // One of two units done: the remaining unit takes as long as the elapsed time.
        QCOMPARE(TranslationViewModel::remainingTimeText(remaining, 1, 2), std::optional(expected));
    }

    void noRemainingTimeWithoutProgress()
    {
        QCOMPARE(TranslationViewModel::remainingTimeText(10.0, 0, 5), std::nullopt);
        QCOMPARE(TranslationViewModel::remainingTimeText(10.0, 5, 5), std::nullopt);
        QCOMPARE(TranslationViewModel::remainingTimeText(std::nullopt, 1, 5), std::nullopt);
    }

    void notifiesOnlyOnChangeButSessionAlways()
    {
        Run run;
        QSignalSpy errors(run.model.get(), &TranslationViewModel::translationErrorChanged);
        QSignalSpy sessions(run.model.get(), &TranslationViewModel::currentSessionChanged);
        run.model->setTranslationError(TranslationErrorType::unknown(u"x"_s));
        run.model->setTranslationError(TranslationErrorType::unknown(u"x"_s));
        run.model->setCurrentSession(std::nullopt);
        run.model->setCurrentSession(std::nullopt);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(sessions.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestTranslationViewModel)
#include "tst_TranslationViewModel.moc"
