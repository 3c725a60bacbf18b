// A run quit from its review whose record of units was cut short before the next start (a full
// disk, a crash of the machine): Continue keeps the damaged record under a name of its own, says
// that the scores could not be restored, and sends no unit that has a translation again. Discard
// at a later start removes the run's files, what was set aside among them.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/FileAccess.h"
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
            const std::optional<TranslationSession> stored = ResumeFixture::storedSession(id);
            return stored &&
                   std::any_of(stored->units.cbegin(), stored->units.cend(), [](const TranslationUnit &unit) {
                       return unit.state == UnitTranslationState::failed;
                   });
        };
        if (!QTest::qWaitFor(recordsTheFailure, ResumeFixture::runTimeoutMs))
            return {};
    }
    // The record of units is cut short, as a write that never ended leaves it.
    QFile units(damagedUnitsPath(id));
    if (!units.open(QIODevice::ReadOnly))
        return {};
    const QByteArray cut = units.readAll().chopped(40);
    units.close();
    FileAccess::writeAtomically(units.fileName(), cut);
    if (damaged)
        *damaged = cut;
    return id;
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
        QFile aside(damagedUnitsPath(id, u".unreadable"_s));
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
        QVERIFY(QFileInfo::exists(damagedUnitsPath(id, u".unreadable"_s)));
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
        const QString idText = TranslationSessionManager::idText(id);
        QStringList left = QDir(ResumeFixture::sessions().sessionsDirectory())
                               .entryList({idText + u".*"_s}, QDir::AllEntries | QDir::Hidden | QDir::System);
        left.removeAll(idText + u".lock"_s);
        QCOMPARE(left, QStringList());
    }
};

QTEST_MAIN(TestResumeDamagedUnits)
#include "tst_ResumeDamagedUnits.moc"
