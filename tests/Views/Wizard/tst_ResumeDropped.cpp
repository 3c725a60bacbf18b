// A window that goes in the middle of a run, without the run ending: the next start continues
// the run and translates only what was left.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Components/CountLabel.h"

#include "ResumeFixture.h"

#include <QApplication>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

class TestResumeDropped : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void aWindowDroppedMidRunIsContinuedWithWhatWasLeft()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        QUuid sessionId;
        QString firstSentence;
        QString firstId;
        QString secondSentence;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY(ResumeFixture::chooseDocumentsAndLanguages(wizard, {Language::de}));
            const FilePtr first = wizard->state()->files().at(0);
            const FilePtr second = wizard->state()->files().at(1);
            firstSentence = ResumeFixture::sentenceOf(first);
            firstId = first->id();
            secondSentence = ResumeFixture::sentenceOf(second);
            // The second document's sentences are never answered: the run stops in its second job.
            QVERIFY(harness.control(QJsonObject{
                {u"failures"_s, QJsonArray{QJsonObject{{u"hang"_s, true}, {u"marker"_s, secondSentence}}}}}));
            wizard->goForward();
            sessionId = wizard->sessionRecorder()->sessionId();
            // The first document is done and recorded while the second is being translated.
            QTRY_VERIFY_WITH_TIMEOUT(
                ResumeFixture::allUnitsAre(sessionId, first->id(), UnitTranslationState::completed),
                ResumeFixture::runTimeoutMs);
            QVERIFY(ResumeFixture::allUnitsAre(sessionId, second->id(), UnitTranslationState::pending));
            QVERIFY(wizard->translationRun()->isTranslating());
            // The window goes without its run ending.
        }
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));

        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        QCOMPARE(wizard->recoverySession()->id, sessionId);
        const QString cardProgress = ResumeFixture::recoveryFact(wizard, u"progressFact"_s);
        QVERIFY(cardProgress != u"100% Complete"_s);
        const std::optional<TranslationSession> before = ResumeFixture::storedSession(sessionId);
        QVERIFY(before);
        const qsizetype firstUnits = std::count_if(
            before->units.cbegin(), before->units.cend(),
            [&](const TranslationUnit &unit) { return unit.fileId == firstId; });
        QVERIFY(firstUnits > 0 && firstUnits < before->units.size());
        // The continued run's answers wait, so that its screen can be read before they come.
        QVERIFY(harness.control(QJsonObject{{u"hold"_s, true}}));
        ResumeFixture::continueOffered(wizard);
        QCOMPARE(wizard->wizardViewModel()->currentStep(), WizardStep::translating);
        // The screen counts the whole run, as the card did: the first document is done.
        TranslationViewModel *continued = wizard->translationRun();
        QTRY_VERIFY_WITH_TIMEOUT(continued->inProgressCount() > 0, ResumeFixture::runTimeoutMs);
        QCOMPARE(continued->totalCount(), before->units.size());
        QCOMPARE(continued->completedCount(), firstUnits);
        QCOMPARE(QString::number(continued->percentageComplete()) + u"% Complete"_s, cardProgress);
        auto *shown = wizard->currentPage()->findChild<CountLabel *>(u"totalUnits"_s);
        QVERIFY(shown);
        QTRY_COMPARE(shown->value(), before->units.size());
        QVERIFY(harness.control(QJsonObject{{u"hold"_s, false}}));
        QTRY_COMPARE_WITH_TIMEOUT(wizard->wizardViewModel()->currentStep(), WizardStep::review,
                                  ResumeFixture::runTimeoutMs);
        QCOMPARE(wizard->translationRun()->failedCount(), 0);
        // Only what was left was sent: the second document, not the first one again.
        QVERIFY(ResumeFixture::requestsNaming(harness, secondSentence) > 0);
        QCOMPARE(ResumeFixture::requestsNaming(harness, firstSentence), 0);
        for (const FilePtr &file : wizard->state()->files())
            QVERIFY2(ResumeFixture::textOf(file->xliffPaths().value(Language::de)).contains(u"[de] "_s),
                     qPrintable(file->name()));
        const std::optional<TranslationSession> recorded = ResumeFixture::storedSession(sessionId);
        QVERIFY(recorded && recorded->isTranslated() && !recorded->isComplete);
    }
};

QTEST_MAIN(TestResumeDropped)
#include "tst_ResumeDropped.moc"
