// The card that offers a run again tells what went out of it, as its export records and files
// stand: how many of its files were not exported whole, and a working file gone from the data
// folder (deleted) as not translated, named. Continue builds that one again from its source, and
// the review and the export step name it as not translated until a retry translates it. A unit
// the user emptied counts as not translated on the card, and stands as it did in the review and
// the export step. Through the real service, its workers and the OpenAI stand-in.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/MessageText.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/SessionRecoverySheet.h"

#include "support/SavedEdits.h"

#include "ResumeFixture.h"
#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;
using namespace ExportTest;
using Constants::Language;
using Constants::WizardStep;

namespace {

// The longest a step of the window's own work (no request to the service) takes on a loaded
// machine, in real time. These waits are real-time deadlines rather than QTRY loops: under load a
// turn of a QTRY loop takes far longer than its step, and one that fails waits twice its timeout
// more, so that a state never reached ended in the watchdog's abort, which names no wait.
constexpr int windowStepMs = 30000;

// What the card's line `name` says once it has read the session's files again (what it said
// until then, when that never comes).
QString factOnceRead(TranslationWizard *wizard, const QString &name, const QString &expected)
{
    const auto said = [wizard, &name] { return ResumeFixture::recoveryFact(wizard, name); };
    return QTest::qWaitFor([&] { return said() == expected; }, windowStepMs) ? expected : said();
}

// What a document's export card says of it: its subtitle and its reason, if it gives one.
QStringList cardSays(ExportCard *row)
{
    if (!row)
        return {};
    const auto *reason = row->findChild<ElidedLabel *>(u"exportCardReason"_s);
    return {row->findChild<QLabel *>(u"exportCardSubtitle"_s)->text(),
            reason && reason->isVisibleTo(row) ? reason->text() : QString()};
}

} // namespace

class TestResumeWhatWentOut : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void theCardAndTheExportStepTellWhatWentOutAndWhatIsGone()
    {
        ParlvaneHarness harness;
        QVERIFY2(ResumeFixture::prepareRunWithoutMemory(harness),
                 "the workers' environment or the OpenAI stand-in was not set up");
        QTemporaryDir folder;
        useExportFolder(folder.path());

        // Two documents into German and French; the German files exported, then a quit.
        QString notesId;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY2(ResumeFixture::runToReview(wizard, {Language::de, Language::fr}),
                     "the run into German and French reached no review");
            ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 4);
            QVERIFY2(step, "the export step showed no four rows");
            for (const QString &name : {u"notes_German.txt"_s, u"guide_German.md"_s}) {
                ExportCard *row = card(*step, name);
                QVERIFY2(row, qPrintable(name));
                WizardTestSupport::click(action(row, u"exportButton"_s));
                QTRY_VERIFY(step->exportedFile(row->item().id()));
            }
            QCOMPARE(step->findChild<QLabel *>(u"exportProgressText"_s)->text(), u"2 of 4 files exported"_s);
            for (const FilePtr &file : wizard->state()->files()) {
                if (file->name() == u"notes.txt"_s)
                    notesId = file->id();
            }
        }

        // The card counts what went out against the run as it stands.
        QString date;
        {
            ResumeFixture::Start start;
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY(wizard->recoverySession());
            date = SessionRecoverySheet::dateText(wizard->recoverySession()->updatedAt);
            const QString expected = u"We found a translated session from "_s + date +
                                     u": 2 of 4 files not exported yet. Would you like to continue where you "
                                     u"left off?"_s;
            QCOMPARE(factOnceRead(wizard, u"recoveryExplanation"_s, expected), expected);
            QCOMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), u"100% Complete"_s);
            QVERIFY(ResumeFixture::recoveryFact(wizard, u"recoveryMissing"_s).isEmpty());
        }

        // The French notes' working file is deleted from the data folder.
        const std::optional<QString> frenchNotes =
            ResumeFixture::sessions().workingFilePath(notesId, Language::fr);
        QVERIFY(frenchNotes && QFile::remove(*frenchNotes));
        ResumeFixture::Start start;
        QVERIFY(start.shown());
        TranslationWizard *wizard = start.wizard();
        QVERIFY(wizard->recoverySession());
        // Its three units of ten are not translated, and it is named.
        const QString expected =
            u"We found an incomplete translation session from "_s + date +
            u": 2 of 4 files not exported yet. Would you like to continue where you left "
            u"off?"_s;
        QCOMPARE(factOnceRead(wizard, u"recoveryExplanation"_s, expected), expected);
        QCOMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), u"70% Complete"_s);
        QCOMPARE(
            ResumeFixture::recoveryFact(wizard, u"recoveryMissing"_s),
            u"\u201Cnotes.txt\u201D (French): its working file is gone from the data folder. It counts as "
            u"not translated; Continue builds it again from its source."_s);
        // Grown by the line, the card stays in the middle.
        const QWidget *sheet = wizard->recoveryLayer()->centred();
        QVERIFY(qAbs(sheet->geometry().center().y() - wizard->recoveryLayer()->rect().center().y()) <= 1);
        WizardTestSupport::grab(start.window.get(), u"recovery-working-file-gone"_s);

        // Continue builds it again from its source, translates nothing, and the review names it.
        const qsizetype requests = harness.recordedRequests().size();
        QVERIFY2(ResumeFixture::continuedIntoReview(wizard), "Continue went to no review");
        QVERIFY(QFileInfo(*frenchNotes).isFile());
        QCOMPARE(harness.recordedRequests().size(), requests);
        auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
        QVERIFY(review);
        const QString reason = TranslationWizard::missingWorkingFileReason();
        QVERIFY2(QTest::qWaitFor([review] { return review->errorLayer()->retryButton()->isVisible(); },
                                 windowStepMs),
                 "the review offered no retry of what was not translated");
        QVERIFY2(review->errorLayer()->messageText()->text().contains(
                     u"\u201Cnotes.txt\u201D (French) was not translated: "_s + reason),
                 qPrintable(review->errorLayer()->messageText()->text()));

        ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 4);
        QVERIFY2(step, "the export step showed no four rows");
        QCOMPARE(step->findChild<QLabel *>(u"exportCountLine"_s)->text(),
                 u"3 translated files ready to download, 1 incomplete"_s);
        ExportCard *gone = card(*step, u"notes_French.txt"_s);
        QVERIFY(gone);
        QCOMPARE(gone->findChild<QLabel *>(u"exportCardSubtitle"_s)->text(),
                 u"Incomplete: 0 of 3 translated units \u2022 FR"_s);
        QCOMPARE(gone->findChild<ElidedLabel *>(u"exportCardReason"_s)->text(),
                 u"Not translated: "_s + reason);
        WizardTestSupport::grab(wizard, u"export-step-working-file-gone"_s);

        // The retry translates it.
        const qsizetype asked = ResumeFixture::requestsNaming(harness, u"Second paragraph here."_s);
        WizardTestSupport::click(action(gone, u"retryButton"_s));
        QVERIFY2(ResumeFixture::reachesReview(wizard), "the retry's run reached no review");
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        QVERIFY(ResumeFixture::requestsNaming(harness, u"Second paragraph here."_s) > asked);
        step = ResumeFixture::nextExportStep(wizard, 4);
        QVERIFY(step);
        QVERIFY(card(*step, u"notes_French.txt"_s)->item().isComplete());
        QCOMPARE(step->findChild<QLabel *>(u"exportCountLine"_s)->text(),
                 u"4 translated files ready to download"_s);
    }

    // The card counts what went out as the export step does, on the saved files as they are at
    // the start: a file moved away or changed by hand since is not exported, and a file that went
    // out incomplete is exported, said apart. Card and step agree after every quit.
    void theCardCountsTheSavedFilesAsTheExportStepDoes()
    {
        ParlvaneHarness harness;
        QVERIFY2(ResumeFixture::prepareRunWithoutMemory(harness),
                 "the workers' environment or the OpenAI stand-in was not set up");
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        useExportFolder(folder.path());
        const auto exportedLine = [](ExportSummaryView *step) {
            return step->findChild<QLabel *>(u"exportProgressText"_s)->text();
        };

        // notes.txt into German loses a unit's translation in the review; it, the German guide
        // and the French notes are exported.
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            TranslationWizard *wizard = start.wizard();
            UnifiedReviewViewModel *review =
                ResumeFixture::reviewAfterRun(start, {Language::de, Language::fr});
            QVERIFY(review);
            const auto found = std::find_if(review->allUnits().cbegin(), review->allUnits().cend(),
                                            [](const XLIFFUnitContext &row) {
                                                return row.targetLanguage() == Language::de &&
                                                       row.originalText.trimmed() == u"Second paragraph here."_s;
                                            });
            QVERIFY(found != review->allUnits().cend());
            QVERIFY(!savedOutcome(
                review->saveTranslation(ResumeFixture::editorUnitOf(*found, Language::de), QString())));
            ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 4);
            QVERIFY2(step, "the export step showed no four rows");
            for (const QString &name : {u"notes_German.txt"_s, u"guide_German.md"_s, u"notes_French.txt"_s}) {
                ExportCard *exported = card(*step, name);
                QVERIFY2(exported, qPrintable(name));
                WizardTestSupport::click(action(exported, u"exportButton"_s));
                QTRY_VERIFY(step->exportedFile(exported->item().id()));
            }
            QCOMPARE(exportedLine(step), u"3 of 4 files exported, 1 incomplete"_s);
        }

        // By hand, the German guide is changed and the French notes are moved away.
        const QString guide = QDir(folder.path()).filePath(u"guide_German.md"_s);
        write(guide, read(guide).toUtf8() + "\nA line of the user's.\n");
        QVERIFY(QFile::rename(QDir(folder.path()).filePath(u"notes_French.txt"_s),
                              QDir(elsewhere.path()).filePath(u"notes_French.txt"_s)));
        const QString said = u": 3 of 4 files not exported yet; 1 exported incomplete. Would you like to continue "
                             u"where you left off?"_s;
        for (int start = 0; start < 2; ++start) {
            ResumeFixture::Start again;
            QVERIFY(again.shown());
            TranslationWizard *wizard = again.wizard();
            QVERIFY(wizard->recoverySession());
            const QString expected = u"We found an incomplete translation session from "_s +
                                     SessionRecoverySheet::dateText(wizard->recoverySession()->updatedAt) + said;
            QCOMPARE(factOnceRead(wizard, u"recoveryExplanation"_s, expected), expected);
            if (start == 0) {
                // Its lines stay whole on a small screen.
                again.window->resize(1280, 800);
                QTRY_COMPARE(wizard->recoveryLayer()->size(), wizard->size());
                WizardTestSupport::grab(wizard->recoveryLayer()->centred(), u"recovery-exported-incomplete"_s);
                for (const char *name : {"recoveryExplanation", "filesFact", "languagesFact", "progressFact"}) {
                    const auto *line = wizard->recoveryLayer()->findChild<QLabel *>(QString::fromLatin1(name));
                    QVERIFY2(line, name);
                    QVERIFY2(line->height() >= line->heightForWidth(line->width()) &&
                                 line->height() >= line->fontMetrics().height(),
                             qPrintable(QString::fromLatin1(name) + u' ' + QString::number(line->height()) + u' ' +
                                        QString::number(line->heightForWidth(line->width()))));
                }
            }
            // The step behind it says the same.
            ResumeFixture::continueOffered(wizard);
            ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 4);
            QVERIFY2(step, "the export step showed no four rows");
            QTRY_COMPARE(exportedLine(step), u"1 of 4 files exported, 1 incomplete"_s);
        }
    }

    // The user empties a translated unit in the review and quits: the card does not count it
    // done, Continue goes to the review without a run, the review and the export step say of it
    // what they said before the quit (not translated, for no reason of the run's), and the export
    // card's retry has it translated.
    void anEmptiedUnitIsNotTranslatedAfterAQuit()
    {
        ParlvaneHarness harness;
        QVERIFY2(ResumeFixture::prepareRunWithoutMemory(harness),
                 "the workers' environment or the OpenAI stand-in was not set up");
        const QString sentence = u"Second paragraph here."_s;
        ResumeFixture::ShownUnits shown;
        QString error;
        QStringList said;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            TranslationWizard *wizard = start.wizard();
            UnifiedReviewViewModel *review = ResumeFixture::reviewAfterRun(start, {Language::de});
            QVERIFY(review);
            const std::optional<XLIFFUnitContext> row = ResumeFixture::rowWithSource(*review, sentence);
            QVERIFY(row);
            QVERIFY(!row->translatedText.trimmed().isEmpty());
            QVERIFY(!savedOutcome(
                review->saveTranslation(ResumeFixture::editorUnitOf(*row, Language::de), QString())));
            shown = ResumeFixture::shownUnits(*review);
            error = ResumeFixture::runError(wizard);
            ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 2);
            QVERIFY(step);
            said = cardSays(card(*step, u"notes_German.txt"_s));
            QCOMPARE(said, (QStringList{u"Incomplete: 2 of 3 translated units \u2022 DE"_s, QString()}));
        }

        ResumeFixture::Start start;
        QVERIFY(start.shown());
        TranslationWizard *wizard = start.wizard();
        QVERIFY(wizard->recoverySession());
        QCOMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), u"80% Complete"_s);
        const qsizetype requests = harness.recordedRequests().size();
        UnifiedReviewViewModel *review = ResumeFixture::continuedReview(wizard);
        QVERIFY(review);
        QCOMPARE(ResumeFixture::shownUnits(*review), shown);
        QCOMPARE(ResumeFixture::runError(wizard), error);
        ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 2);
        QVERIFY(step);
        ExportCard *notes = card(*step, u"notes_German.txt"_s);
        QCOMPARE(cardSays(notes), said);
        QCOMPARE(harness.recordedRequests().size(), requests);

        // The retry asks the model for it.
        WizardTestSupport::click(action(notes, u"retryButton"_s));
        QVERIFY2(ResumeFixture::reachesReview(wizard), "the retry's run reached no review");
        QCOMPARE(ResumeFixture::askedItems(harness, u"translations"_s, u"source"_s, requests),
                 QStringList{sentence});
        step = ResumeFixture::nextExportStep(wizard, 2);
        QVERIFY(step);
        QVERIFY(card(*step, u"notes_German.txt"_s)->item().isComplete());
    }

    // A working file the run cannot use (replaced by garbage, deleted, deleted with the record of
    // units) is not translated, and says so: the card counts and names it, Continue keeps an
    // unreadable one aside and builds it again from its source without sending anything, the
    // review and its export card name it, and every later start's card counts and names it until
    // a retry translates it.
    void aWorkingFileTheRunCannotUseIsNamedUntilItIsTranslated_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("replaced by garbage")
            << u"garbage"_s
            << u"\u201Cnotes.txt\u201D (French): its working file cannot be read. It counts as not "
               u"translated; "
               u"Continue keeps it aside and builds it again from its source."_s
            << true;
        QTest::newRow("deleted")
            << u"deleted"_s
            << u"\u201Cnotes.txt\u201D (French): its working file is gone from the data folder. It counts as "
               u"not translated; Continue builds it again from its source."_s
            << false;
        QTest::newRow("deleted with the record of units")
            << u"deleted with the units"_s
            << u"\u201Cnotes.txt\u201D (French): its working file is gone from the data folder. It counts as "
               u"not translated; Continue builds it again from its source."_s
            << false;
    }

    void aWorkingFileTheRunCannotUseIsNamedUntilItIsTranslated()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        QFETCH(bool, unreadable);
        ParlvaneHarness harness;
        QVERIFY2(ResumeFixture::prepareRunWithoutMemory(harness),
                 "the workers' environment or the OpenAI stand-in was not set up");
        QString notesId;
        QUuid id;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY2(ResumeFixture::runToReview(wizard, {Language::de, Language::fr}),
                     "the run into German and French reached no review");
            id = wizard->sessionRecorder()->sessionId();
            for (const FilePtr &file : wizard->state()->files()) {
                if (file->name() == u"notes.txt"_s)
                    notesId = file->id();
            }
            QVERIFY2(QTest::qWaitFor(
                         [&id] {
                             const std::optional<TranslationSession> stored =
                                 ResumeFixture::storedSession(id);
                             return stored && stored->isTranslated();
                         },
                         windowStepMs),
                     "the session's records never held the run translated");
        }
        const std::optional<QString> frenchNotes =
            ResumeFixture::sessions().workingFilePath(notesId, Language::fr);
        QVERIFY(frenchNotes);
        const QByteArray garbage = "\x89PNG sync conflict, not a working file";
        if (how == u"garbage"_s)
            FileAccess::writeAtomically(*frenchNotes, garbage);
        else
            QVERIFY(QFile::remove(*frenchNotes));
        if (how == u"deleted with the units"_s)
            QVERIFY(QFile::remove(ResumeFixture::sessions().unitsRecordPaths(id).first()));
        const QString reason = unreadable ? TranslationWizard::unreadableWorkingFileReason()
                                          : TranslationWizard::missingWorkingFileReason();
        const QString rebuilt =
            u"\u201Cnotes.txt\u201D (French): its working file was built again from its source and is not "
            u"translated yet."_s;

        // Three units of ten are not translated, at this start and at the next, until a retry.
        for (const QString &named : {told, rebuilt}) {
            ResumeFixture::Start start;
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY(wizard->recoverySession());
            QCOMPARE(factOnceRead(wizard, u"recoveryMissing"_s, named), named);
            QCOMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), u"70% Complete"_s);

            // Continue sends nothing, and the review and the export step name the document.
            const qsizetype requests = harness.recordedRequests().size();
            QVERIFY2(ResumeFixture::continuedIntoReview(wizard), "Continue went to no review");
            if (auto *alert = wizard->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s))
                alert->accept();
            QVERIFY(XLIFFDocument::unitCount(QUrl::fromLocalFile(*frenchNotes)) == 3);
            if (unreadable)
                QCOMPARE(FileAccess::readAll(*frenchNotes + u".unreadable"_s), garbage);
            auto *review = qobject_cast<ReviewContainerView *>(wizard->currentPage());
            QVERIFY(review);
            // The alert on lost records may come after the review step has shown.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             if (auto *alert = wizard->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s);
                                 alert && alert->isVisible())
                                 alert->accept();
                             return review->errorLayer()->retryButton()->isVisible();
                         },
                         windowStepMs),
                     "the review offered no retry of what was not translated");
            QVERIFY2(review->errorLayer()->messageText()->text().contains(
                         u"\u201Cnotes.txt\u201D (French) was not translated: "_s + reason),
                     qPrintable(review->errorLayer()->messageText()->text()));
            // Each of its units stands failed for that reason, from this Continue on.
            UnifiedReviewViewModel *units = ResumeFixture::loadedReview(wizard);
            QVERIFY2(units, "the review loaded no units");
            QStringList failures;
            for (const XLIFFUnitContext &row : units->allUnits()) {
                if (row.file()->name() == u"notes.txt"_s && row.targetLanguage() == Language::fr)
                    failures.append(row.failure);
            }
            QCOMPARE(failures, QStringList(3, reason));
            ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 4);
            QVERIFY2(step, "the export step showed no four rows");
            QCOMPARE(cardSays(card(*step, u"notes_French.txt"_s)),
                     (QStringList{u"Incomplete: 0 of 3 translated units \u2022 FR"_s,
                                  u"Not translated: "_s + reason}));
            QCOMPARE(harness.recordedRequests().size(), requests);
        }
    }
};

QTEST_MAIN(TestResumeWhatWentOut)
#include "tst_ResumeWhatWentOut.moc"
