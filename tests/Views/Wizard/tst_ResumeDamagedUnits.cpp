// A run quit from its review whose record of units was cut short before the next start (a full
// disk, a crash of the machine): Continue keeps the damaged record under a name of its own, says
// that the scores could not be restored, and sends no unit that has a translation again.
#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"

#include "ResumeFixture.h"

#include <QApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

QString damagedUnitsPath(const QUuid &id, const QString &suffix = {})
{
    return QDir(ResumeFixture::sessions().sessionsDirectory())
        .filePath(TranslationSessionManager::idText(id) + u".units"_s + suffix);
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
        QUuid id;
        {
            ResumeFixture::Start start(ResumeFixture::twoDocuments());
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            QVERIFY(ResumeFixture::runToReview(wizard, {Language::de}));
            id = wizard->sessionRecorder()->sessionId();
            // The record holds the run's end: the unit it could not translate failed.
            const auto recordsTheFailure = [&id] {
                const std::optional<TranslationSession> stored = ResumeFixture::storedSession(id);
                return stored && std::any_of(stored->units.cbegin(), stored->units.cend(), [](const TranslationUnit &unit) {
                           return unit.state == UnitTranslationState::failed;
                       });
            };
            QTRY_VERIFY_WITH_TIMEOUT(recordsTheFailure(), ResumeFixture::runTimeoutMs);
        }
        // The record of units is cut short, as a write that never ended leaves it.
        QFile units(damagedUnitsPath(id));
        QVERIFY(units.open(QIODevice::ReadOnly));
        const QByteArray damaged = units.readAll().chopped(40);
        units.close();
        FileAccess::writeAtomically(units.fileName(), damaged);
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
        QFile aside(damagedUnitsPath(id, u".unreadable"_s));
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), damaged);
        QTRY_VERIFY_WITH_TIMEOUT(ResumeFixture::storedSession(id) && !ResumeFixture::storedSession(id)->units.isEmpty(),
                                 30000);
    }
};

QTEST_MAIN(TestResumeDamagedUnits)
#include "tst_ResumeDamagedUnits.moc"
