// A run quit from its review whose record of units was cut short before the next start (a full
// disk, a crash of the machine): Continue keeps the damaged record under a name of its own, says
// that the scores could not be restored, and sends no unit that has a translation again, nor
// does a later run of the same window. Discard at a later start removes the run's files, what was
// set aside among them.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/Question.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"

#include "ResumeFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

// Cuts the session's record of units short, as a write that never ended leaves it; gives what
// is left of it.
QByteArray cutUnitsRecord(const QUuid &id)
{
    const QString path = ResumeFixture::recordPath(id, u".units"_s);
    const QByteArray damaged = FileAccess::readAll(path).chopped(40);
    FileAccess::writeAtomically(path, damaged);
    return damaged;
}

// Runs notes.txt and guide.md into German, quits, and cuts the record of units short: the session's
// id.
QUuid runAndDamageTheUnits(QByteArray *damaged = nullptr)
{
    QUuid id;
    {
        ResumeFixture::Start start(ResumeFixture::twoDocuments());
        if (!start.shown())
            return {};
        TranslationWizard *wizard = start.wizard();
        if (!ResumeFixture::runToReview(wizard, {Language::de}))
            return {};
        id = wizard->sessionRecorder()->sessionId();
        // The record holds the run's end: the unit it could not translate failed.
        const auto recordsTheFailure = [&id] {
            return ResumeFixture::recordsAUnit(
                id, [](const TranslationUnit &unit) { return unit.state == UnitTranslationState::failed; });
        };
        if (!QTest::qWaitFor(recordsTheFailure, ResumeFixture::runTimeoutMs))
            return {};
    }
    const QByteArray cut = cutUnitsRecord(id);
    if (damaged)
        *damaged = cut;
    return id;
}

// Back from the review to the languages step, past the question whether to leave the review.
bool backToTheLanguages(TranslationWizard *wizard)
{
    WizardTestSupport::click(wizard->findChild<QAbstractButton *>(u"backButton"_s));
    Question *question = nullptr;
    if (!QTest::qWaitFor([&] {
            return (question = wizard->findChild<Question *>(u"leaveReviewAlert"_s)) && question->isVisible();
        }))
        return false;
    WizardTestSupport::click(question->riskyButton());
    return QTest::qWaitFor(
        [wizard] { return wizard->wizardViewModel()->currentStep() == WizardStep::languages; });
}

// Back from the review to the languages step, where `language` is added, and on through its run to
// the review again.
bool addLanguageFromTheReview(TranslationWizard *wizard, Language language)
{
    return backToTheLanguages(wizard) && ResumeFixture::pickLanguages(wizard, {language}) &&
           ResumeFixture::runChosenToReview(wizard);
}

// Continues the offered run into its review, which every unit reaches translated and none failed,
// with nothing sent.
bool continueToAFullReview(TranslationWizard *wizard, ParlvaneHarness &harness)
{
    const qsizetype requestsBefore = harness.recordedRequests().size();
    if (!wizard->recoverySession())
        return false;
    ResumeFixture::continueOffered(wizard);
    if (!QTest::qWaitFor([wizard] { return wizard->wizardViewModel()->currentStep() == WizardStep::review; },
                         ResumeFixture::runTimeoutMs))
        return false;
    UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
    if (!review)
        return false;
    for (const XLIFFUnitContext &row : review->allUnits()) {
        if (row.translatedText.isEmpty() || !row.failure.isEmpty()) {
            qWarning() << "not translated:" << row.file()->name() << row.xliffUnitId() << row.failure;
            return false;
        }
    }
    return !wizard->translationRun()->translationError() && wizard->translationRun()->failedCount() == 0 &&
           harness.recordedRequests().size() == requestsBefore;
}

} // namespace

class TestResumeDamagedUnits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void damagedRecordIsKeptAndNoTranslatedUnitIsSentAgain()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"Then open"_s}}}}}));
        QByteArray damaged;
        const QUuid id = runAndDamageTheUnits(&damaged);
        QVERIFY(!id.isNull());
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray()}}));
        const qsizetype requestsBefore = harness.recordedRequests().size();

        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        ResumeFixture::continueOffered(wizard);
        // The window says what was lost.
        QTRY_VERIFY(wizard->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s));
        QVERIFY(wizard->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s)->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        // Only the unit that had no translation was asked for again.
        QCOMPARE(ResumeFixture::askedItems(harness, u"translations"_s, u"source"_s, requestsBefore), QStringList{u"Install the app. Then open it."_s});
        UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        for (const XLIFFUnitContext &row : review->allUnits())
            QVERIFY2(!row.translatedText.isEmpty(), qPrintable(row.xliffUnitId()));

        // The damaged record is kept as it was, under a name of its own, and the session records
        // its units afresh beside it.
        SessionRecorder::finishSaves();
        QFile aside(ResumeFixture::recordPath(id, u".units.unreadable"_s));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);
        QTRY_VERIFY_WITH_TIMEOUT(ResumeFixture::storedSession(id) && !ResumeFixture::storedSession(id)->units.isEmpty(),
                                 30000);
    }

    // The record set aside at Continue kept every file of the run from removal; Discard at the
    // next start removes them all, the working files with the user's text and the set-aside
    // record among them.
    void discardAfterADamagedRecordRemovesEveryFileOfTheRun()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        QVERIFY(harness.control(
            QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"Then open"_s}}}}}));
        const QUuid id = runAndDamageTheUnits();
        QVERIFY(!id.isNull());
        QStringList workingFiles;
        {
            ResumeFixture::Start again;
            QVERIFY(again.shown());
            ResumeFixture::continueOffered(again.wizard());
            QTRY_VERIFY(again.wizard()->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s));
            QTRY_COMPARE_WITH_TIMEOUT(again.wizard()->wizardViewModel()->currentStep(), WizardStep::review,
                                      ResumeFixture::runTimeoutMs);
            for (const FilePtr &file : again.wizard()->state()->files())
                workingFiles.append(file->xliffPaths().value(Language::de).toLocalFile());
        }
        QVERIFY(QFileInfo::exists(ResumeFixture::recordPath(id, u".units.unreadable"_s)));
        QCOMPARE(workingFiles.size(), 2);

        ResumeFixture::Start third;
        QVERIFY(third.shown());
        TranslationWizard *wizard = third.wizard();
        QVERIFY(wizard->recoverySession());
        for (const QString &path : std::as_const(workingFiles))
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        WizardTestSupport::click(
            wizard->recoveryLayer()->findChild<QAbstractButton *>(u"Discard and Start Fresh"_s));
        QTRY_VERIFY(!wizard->recoveryLayer());
        for (const QString &path : std::as_const(workingFiles))
            QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
        // Nothing of the session is left but the lock of the window that offered it.
        QCOMPARE(ResumeFixture::sessionFilesLeft(id), QStringList());
    }

    // A finished run into Czech and French whose record of units was cut, continued: its
    // translations stand without their scores. Back from the review to add Hungarian, the next
    // run pays for Hungarian alone, as Continue did for nothing: no kept unit is judged or
    // back-translated again.
    void addingALanguageAfterLostScoresSendsOnlyThatLanguage()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        Settings::updateShared([](Settings &settings) { settings.backtranslationEnabled = true; });
        QUuid id;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY(ResumeFixture::runToReview(wizard, {Language::cs, Language::fr}));
            id = wizard->sessionRecorder()->sessionId();
            const auto recordsTheEnd = [&id] {
                const std::optional<TranslationSession> stored = ResumeFixture::storedSession(id);
                return stored && stored->isTranslated();
            };
            QTRY_VERIFY_WITH_TIMEOUT(recordsTheEnd(), ResumeFixture::runTimeoutMs);
        }
        QVERIFY(!cutUnitsRecord(id).isEmpty());
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));

        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        ResumeFixture::continueOffered(wizard);
        QMessageBox *alert = nullptr;
        QTRY_VERIFY((alert = wizard->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s)));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        QCOMPARE(harness.recordedRequests().size(), 0);
        alert->accept();

        QVERIFY(backToTheLanguages(wizard));
        auto *languages = qobject_cast<LanguageSelectionView *>(wizard->currentPage());
        QVERIFY(languages);
        // Czech's translations stand without their scores: removing it still asks before its
        // working files go, and Return keeps it.
        WizardTestSupport::click(languages->itemFor(Language::cs));
        QMessageBox *remove = nullptr;
        QTRY_VERIFY((remove = languages->findChild<QMessageBox *>(u"removeTranslationsAlert"_s)) &&
                    remove->isVisible());
        WizardTestSupport::pressReturn(remove);
        QTRY_VERIFY(!languages->findChild<QMessageBox *>(u"removeTranslationsAlert"_s));
        QVERIFY(wizard->state()->selectedLanguages().contains(Language::cs));
        WizardTestSupport::click(languages->itemFor(Language::hu));
        QTRY_VERIFY(!wizard->state()->isPreparingAny());

        wizard->goForward();
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        qsizetype hungarianUnits = 0;
        for (const FilePtr &file : wizard->state()->files())
            hungarianUnits += XLIFFDocument::read(file->xliffPaths().value(Language::hu))
                                  .files.first()
                                  .body.translationUnits.size();
        QVERIFY(hungarianUnits > 0);
        // Each task was asked for the Hungarian units alone, each once.
        const struct
        {
            QString task;
            QString key;
        } tasks[] = {{u"translations"_s, u"source"_s},
                     {u"judgments"_s, u"translation"_s},
                     {u"backtranslations"_s, u"text"_s}};
        for (const auto &[task, key] : tasks) {
            const QStringList asked = ResumeFixture::askedItems(harness, task, key, 0);
            QVERIFY2(asked.size() == hungarianUnits, qPrintable(task + u": "_s + asked.join(u" | "_s)));
            if (task != u"translations"_s) {
                for (const QString &item : asked)
                    QVERIFY2(item.contains(u"[hu] "_s), qPrintable(task + u": "_s + item));
            }
        }
        TranslationViewModel *run = wizard->translationRun();
        QCOMPARE(run->completedCount(), run->totalCount());
        QVERIFY(!run->translationError());
    }

    // A run into German to which French was added, quit, whose records were then not left whole:
    // the working files hold every translation, and so every unit stands translated on Continue
    // and on every later one, nothing is sent, nothing counted failed and every document can be
    // exported. What was truly lost is named once; what could be read is shown.
    void translationsStandWhenTheRecordsAreNotWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("last line cut") << u"last line cut"_s << QStringList{u"French"_s};
        QTest::newRow("larger cut") << u"larger cut"_s << QStringList{u"French"_s};
        QTest::newRow("last line removed") << u"last line removed"_s << QStringList{u"French"_s};
        QTest::newRow("units file missing")
            << u"units file missing"_s << QStringList{u"German"_s, u"French"_s};
    }

    void translationsStandWhenTheRecordsAreNotWhole()
    {
        QFETCH(QString, how);
        QFETCH(QStringList, named);
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        QUuid id;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY(ResumeFixture::runToReview(wizard, {Language::de}));
            QVERIFY(addLanguageFromTheReview(wizard, Language::fr));
            id = wizard->sessionRecorder()->sessionId();
            const auto recordsTheEnd = [&id] {
                const std::optional<TranslationSession> stored = ResumeFixture::storedSession(id);
                return stored && stored->isTranslated() && stored->selectedLanguages.size() == 2;
            };
            QTRY_VERIFY_WITH_TIMEOUT(recordsTheEnd(), ResumeFixture::runTimeoutMs);
        }
        const QByteArray changes = FileAccess::readAll(ResumeFixture::recordPath(id, u".changes"_s));
        ResumeFixture::damageRecords(how, id);
        if (QTest::currentTestFailed())
            return;

        {
            ResumeFixture::Start again;
            QVERIFY(again.shown());
            QVERIFY(continueToAFullReview(again.wizard(), harness));
            auto *alert = again.wizard()->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s);
            QVERIFY(alert);
            const QString said = alert->informativeText();
            for (const QString &language : {u"German"_s, u"French"_s})
                QVERIFY2(said.contains(u" ("_s + language + u')') == named.contains(language),
                         qPrintable(said));
            // What could be read is shown: the languages not named keep every score.
            UnifiedReviewViewModel *review = ResumeFixture::loadedReview(again.wizard());
            for (const XLIFFUnitContext &row : review->allUnits()) {
                if (!named.contains(Constants::name(row.targetLanguage())))
                    QVERIFY2(row.score >= 0, qPrintable(row.xliffUnitId()));
            }
            alert->accept();
        }
        // The record that was not whole is kept aside, as it was.
        if (how == u"units file missing"_s) {
            QVERIFY(QFileInfo::exists(ResumeFixture::recordPath(id, u".changes.unreadable"_s)));
            QCOMPARE(FileAccess::readAll(ResumeFixture::recordPath(id, u".changes.unreadable"_s)), changes);
        }

        ResumeFixture::Start third;
        QVERIFY(third.shown());
        TranslationWizard *wizard = third.wizard();
        QVERIFY(continueToAFullReview(wizard, harness));
        QVERIFY(!wizard->findChild<QMessageBox *>(u"unitsNotRestoredAlert"_s));
        ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 4);
        QVERIFY(step);
        for (const ReviewTranslationExportItem &item : step->exportItems())
            QVERIFY2(item.isComplete(), qPrintable(item.id()));
    }
};

QTEST_MAIN(TestResumeDamagedUnits)
#include "tst_ResumeDamagedUnits.moc"
