// The run started again in the same window, after a cancel or after going back from the review to
// add a language: what the earlier run translated stays, with its verdicts, and only the rest is
// sent, through the real service.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Wizard/TranslationView.h"

#include "ResumeFixture.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

// The requests of one task the OpenAI stand-in answered.
qsizetype requestsOfTask(ParlvaneHarness &harness, const QString &task)
{
    qsizetype count = 0;
    for (const QJsonValue &request : harness.recordedRequests())
        count += request[u"task"_s].toString() == task;
    return count;
}

FilePtr documentNamed(TranslationWizard *wizard, const QString &name)
{
    for (const FilePtr &file : wizard->state()->files()) {
        if (file->name() == name)
            return file;
    }
    return nullptr;
}

// The units of a document's working file that have a translation.
qsizetype translatedUnits(const FilePtr &file, Language language)
{
    qsizetype translated = 0;
    const XLIFFDocument document = XLIFFDocument::read(file->xliffPaths().value(language));
    for (const XLIFFTranslationUnit &unit : document.files.first().body.translationUnits)
        translated += unit.target.has_value();
    return translated;
}

qsizetype unitsOf(const FilePtr &file, Language language)
{
    return XLIFFDocument::read(file->xliffPaths().value(language)).files.first().body.translationUnits.size();
}

} // namespace

class TestRunAgain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    // Cancelled from the screen with two of the notes' three units done, and started again: the
    // question says the two are kept, they are, and the new run translates and judges the third
    // and the guide, nothing more.
    void startingAgainAfterACancelSendsOnlyWhatWasLeft()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        // The notes' last sentence is never answered: the first job waits there, its other units
        // finished.
        const QString unanswered = u"Second paragraph here."_s;
        QVERIFY(ResumeFixture::leaveUnanswered(harness, unanswered));
        ResumeFixture::Start start(ResumeFixture::twoDocuments());
        QVERIFY(start.shown());
        TranslationWizard *wizard = start.wizard();
        QVERIFY(ResumeFixture::chooseDocumentsAndLanguages(wizard, {Language::de}));
        wizard->goForward();
        TranslationViewModel *run = wizard->translationRun();
        QTRY_COMPARE_WITH_TIMEOUT(run->completedCount(), 2, ResumeFixture::runTimeoutMs);
        // Cancelled as the user cancels: the question says what is kept, and it is.
        auto *screen = qobject_cast<TranslationView *>(wizard->currentPage());
        QVERIFY(screen);
        WizardTestSupport::click(screen->findChild<QAbstractButton *>(u"cancelButton"_s));
        Question *question = nullptr;
        QTRY_VERIFY((question = screen->findChild<Question *>(u"cancelTranslationAlert"_s)) &&
                    question->isVisible());
        QVERIFY2(question->text().contains(u"translations are kept"_s), qPrintable(question->text()));
        QVERIFY2(question->text().contains(u"only what is missing"_s), qPrintable(question->text()));
        QVERIFY2(!question->text().contains(u"lost"_s), qPrintable(question->text()));
        WizardTestSupport::click(question->riskyButton());
        QTRY_COMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::languages);

        // The cancelled job keeps what it finished, with the verdicts.
        const FilePtr notes = documentNamed(wizard, u"notes.txt"_s);
        const FilePtr guide = documentNamed(wizard, u"guide.md"_s);
        QVERIFY(notes && guide);
        QTRY_COMPARE(translatedUnits(notes, Language::de), 2);
        QTRY_COMPARE(notes->qualityScores().value(Language::de).size(), 2);
        // What the cancelled run still had under way ends before the next one starts.
        harness.killWorkers();
        QVERIFY(harness.waitUntilQuiet(60000));
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));

        wizard->goForward();
        run = wizard->translationRun();
        // The kept units count as done from the start.
        QTRY_VERIFY_WITH_TIMEOUT(run->inProgressCount() > 0, ResumeFixture::runTimeoutMs);
        const qsizetype units = unitsOf(notes, Language::de) + unitsOf(guide, Language::de);
        QCOMPARE(run->totalCount(), units);
        QVERIFY2(run->completedCount() >= 2, qPrintable(QString::number(run->completedCount())));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        QCOMPARE(run->completedCount(), units);
        QVERIFY(!run->translationError());

        const QStringList sent = harness.translatedSources();
        QCOMPARE(sent.size(), units - 2);
        QVERIFY(sent.contains(unanswered));
        QVERIFY(!sent.contains(u"Hello world."_s));
        QCOMPARE(requestsOfTask(harness, u"judgments"_s), units - 2);
        for (const FilePtr &file : {notes, guide}) {
            QCOMPARE(translatedUnits(file, Language::de), unitsOf(file, Language::de));
            const File::UnitScores verdicts = file->qualityScores().value(Language::de);
            QCOMPARE(verdicts.size(), unitsOf(file, Language::de));
            for (const UnitQualityScore &verdict : verdicts)
                QCOMPARE(verdict.score, 9);
        }
    }

    // From the review of a finished run, back to the languages to add French: the question says
    // the translations are kept, and the next run sends French alone; German keeps its
    // translations, the user's edit among them, and its verdicts.
    void addingALanguageFromTheReviewSendsOnlyThatLanguage()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        ResumeFixture::Start start(ResumeFixture::twoDocuments());
        QVERIFY(start.shown());
        TranslationWizard *wizard = start.wizard();
        QVERIFY(ResumeFixture::runToReview(wizard, {Language::de}));
        const qsizetype units = harness.translatedSources().size();
        QVERIFY(units > 0);
        UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        const XLIFFUnitContext row = review->allUnits().last();
        const QString edit = u"Von Hand verbessert."_s;
        const UnifiedReviewViewModel::EditorUnit edited{row.xliffUnitId(), row.file(), row.targetLanguage(),
                                                        row.file()->xliffPaths().value(row.targetLanguage())};
        review->saveTranslation(edited, edit);
        QTRY_VERIFY(ResumeFixture::textOf(edited.workingFile).contains(edit));

        WizardTestSupport::click(wizard->findChild<QAbstractButton *>(u"backButton"_s));
        Question *question = nullptr;
        QTRY_VERIFY((question = wizard->findChild<Question *>(u"leaveReviewAlert"_s)) && question->isVisible());
        QVERIFY2(question->text().contains(u"translations are kept"_s), qPrintable(question->text()));
        QVERIFY2(!question->text().contains(u"lost"_s), qPrintable(question->text()));
        // Units the user emptied are missing, and the next run leaves them so.
        QVERIFY2(question->text().contains(u"except the units you emptied, which stay empty"_s),
                 qPrintable(question->text()));
        WizardTestSupport::click(question->riskyButton());
        QTRY_COMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::languages);
        auto *languages = qobject_cast<LanguageSelectionView *>(wizard->currentPage());
        QVERIFY(languages);
        WizardTestSupport::click(languages->itemFor(Language::fr));
        QTRY_VERIFY(!wizard->state()->isPreparingAny());
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));

        wizard->goForward();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        TranslationViewModel *run = wizard->translationRun();
        QCOMPARE(run->completedCount(), 2 * units);
        QCOMPARE(run->totalCount(), 2 * units);
        // French alone was translated and judged.
        QCOMPARE(harness.translatedSources().size(), units);
        QCOMPARE(requestsOfTask(harness, u"judgments"_s), units);
        QCOMPARE(ResumeFixture::requestsNaming(harness, u"[de] "_s), 0);
        QVERIFY(ResumeFixture::textOf(edited.workingFile).contains(edit));
        for (const FilePtr &file : wizard->state()->files()) {
            for (const Language language : {Language::de, Language::fr}) {
                QCOMPARE(translatedUnits(file, language), unitsOf(file, language));
                QCOMPARE(file->qualityScores().value(language).size(), unitsOf(file, language));
            }
        }
    }
};

QTEST_MAIN(TestRunAgain)
#include "tst_RunAgain.moc"
