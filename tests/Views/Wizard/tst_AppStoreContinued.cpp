// App Store texts typed into a run, translated through the real service, and continued after a
// normal quit: the texts the application made stay in its data folder, so that the continued run
// saves them to a file, pushes them (to a stand-in of App Store Connect) and adds a language.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/SessionRecorder.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/Views/Wizard/ExportSummaryView.h"

#include "support/AppStoreStandIn.h"
#include "support/FakeHttpServer.h"
#include "support/TestECKey.h"

#include "ResumeFixture.h"
#include "Views/Wizard/ExportFixture.h"

#include <QApplication>
#include <QMessageBox>

using namespace Qt::StringLiterals;
using namespace ExportTest;
using Constants::Language;
using Constants::WizardStep;

class TestAppStoreContinued : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_api{u"fake_appstore.py"_s};
    TestECKey m_key;

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
        QVERIFY2(startAppStoreStandIn(m_api), qPrintable(m_api.errorString()));
    }

    void aTypedListingExportsPushesAndTakesALanguageAfterAQuit()
    {
        ParlvaneHarness harness;
        QVERIFY(ResumeFixture::prepareRunWithoutMemory(harness));
        QTemporaryDir folder;
        useExportFolder(folder.path());
        useStandInCredentials(m_key.pem(), u"app-1"_s);
        routeEditableGermanListing(m_api, u"app-1"_s);

        QStringList texts;
        {
            // A fresh start: the listing typed in, translated into German, then a normal quit.
            ResumeFixture::Start start;
            QVERIFY(start.shown());
            TranslationWizard *wizard = start.wizard();
            ResumeFixture::typeListing(wizard);
            QCOMPARE(wizard->state()->files().size(), 3);
            for (const FilePtr &file : wizard->state()->files()) {
                texts.append(file->url().toLocalFile());
                QVERIFY2(texts.last().startsWith(OwnFiles::textsFolder() + u'/'), qPrintable(texts.last()));
                QCOMPARE(QFileInfo(texts.last()).permissions() & 0x0077, QFileDevice::Permissions());
            }
            wizard->goForward();
            QVERIFY(ResumeFixture::pickLanguages(wizard, {Language::de}));
            QVERIFY(ResumeFixture::runChosenToReview(wizard));
        }
        // The process ends: what it kept in its temporary folder goes with it.
        QVERIFY(QDir(FileAccess::privateTextFolder()).removeRecursively());
        for (const QString &path : std::as_const(texts))
            QVERIFY2(QFileInfo::exists(path), qPrintable(path));

        // The next start continues the run; its start-up clean-up keeps the texts a session names.
        ResumeFixture::Start again;
        QVERIFY(again.shown());
        TranslationWizard *wizard = again.wizard();
        QVERIFY(wizard->recoverySession());
        // The card counts the listing as the export step does, one document, and the run it
        // offers is translated, as its 100% says.
        QCOMPARE(ResumeFixture::recoveryFact(wizard, u"filesFact"_s), u"1 File"_s);
        QCOMPARE(ResumeFixture::recoveryFact(wizard, u"progressFact"_s), u"100% Complete"_s);
        const QString explanation = ResumeFixture::recoveryFact(wizard, u"recoveryExplanation"_s);
        QVERIFY2(!explanation.contains(u"incomplete"_s), qPrintable(explanation));
        WizardTestSupport::grab(again.window.get(), u"recovery-typed-listing"_s);
        QVERIFY(ResumeFixture::continuedIntoReview(wizard));
        ExportSummaryView *step = ResumeFixture::nextExportStep(wizard, 1);
        QVERIFY(step);
        ExportCard *row = card(*step, u"App Store Metadata"_s);
        QVERIFY(row && row->item().isComplete());

        // "Export to file" writes the translated texts.
        WizardTestSupport::click(action(row, u"exportAsFileButton"_s));
        const QString saved = QDir(folder.path()).filePath(u"App Store Metadata_German.json"_s);
        QTRY_VERIFY(!step->isExporting(row->item().id()));
        QVERIFY2(!step->exportErrorMessage(), qPrintable(step->exportErrorMessage().value_or(QString())));
        QCOMPARE(step->exportedFile(row->item().id()), std::optional<QUrl>(QUrl::fromLocalFile(saved)));
        const QJsonObject written = QJsonDocument::fromJson(read(saved).toUtf8()).object();
        QCOMPARE(written.value(u"description"_s).toString(), u"[de] A calm notes app."_s);
        QCOMPARE(written.value(u"keywords"_s).toString(), u"[de] notes"_s);

        // The push sends them too: the file saved is no push, and the row offers it still.
        WizardTestSupport::click(action(row, u"pushButton"_s));
        QTRY_VERIFY(step->isPushed(row->item().id()) || step->exportErrorMessage());
        QVERIFY2(!step->exportErrorMessage(), qPrintable(step->exportErrorMessage().value_or(QString())));
        const QJsonArray patches = m_api.requests(u"PATCH"_s);
        QCOMPARE(patches.size(), 1);
        QVERIFY(patches.first()[u"body"_s].toString().contains(u"[de] A calm notes app."_s));

        // A language added to the continued run is translated from the same texts.
        wizard->wizardViewModel()->setCurrentStep(WizardStep::languages);
        QVERIFY(ResumeFixture::pickLanguages(wizard, {Language::fr}));
        QVERIFY(ResumeFixture::runChosenToReview(wizard));
        QVERIFY2(!wizard->state()->translationError(), qPrintable(ResumeFixture::runError(wizard)));
        UnifiedReviewViewModel *review = ResumeFixture::loadedReview(wizard);
        QVERIFY(review);
        QStringList french;
        for (const XLIFFUnitContext &unit : review->allUnits()) {
            if (unit.targetLanguage() == Language::fr)
                french.append(unit.translatedText);
        }
        french.sort();
        QCOMPARE(french, (QStringList{u"[fr] A calm notes app."_s, u"[fr] Now faster."_s, u"[fr] notes"_s}));
    }
};

QTEST_MAIN(TestAppStoreContinued)
#include "tst_AppStoreContinued.moc"
