// A whole-file job whose input and result are larger than one message of the link may be,
// through the real service, its workers and the OpenAI stand-in. The link's limit is lowered for
// the test to 64 KiB: the job's working file goes out above it, and its translated file with its
// scores comes back larger still.
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/FileAccess.h"
#include "support/ParlvaneHarness.h"
#include "support/WorkingFileFixtures.h"

#include <QScopeGuard>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestLargeJobResult : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void jobLargerThanAMessageGoesAndComesBack()
    {
        qputenv("LIRN_TEST_LINK_MESSAGE_LIMIT", "65536");
        const auto restore = qScopeGuard([] { qunsetenv("LIRN_TEST_LINK_MESSAGE_LIMIT"); });
        ParlvaneHarness harness;
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.startFakeOpenAI());
        Settings::updateShared([](Settings &settings) {
            settings.apiKey = u"sk-large-result-0123456789"_s;
            settings.batchSize = 50;
            settings.concurrencyLimit = 4;
            settings.backtranslationEnabled = true;
        });
        constexpr int units = 1200;
        const FilePtr file = WorkingFileFixtures::fileWithWorkingFile(u"Big"_s, units);
        QVERIFY(file);
        const QUrl path = file->xliffPaths().value(Constants::Language::de);
        QVERIFY(FileAccess::readAll(path.toLocalFile()).size() > 65536);

        ParlvaneClient client;
        int lastReport = 0;
        QFuture<void> job = client.translate(path, units, file, [&](int finished, int) { lastReport = finished; });
        QTRY_VERIFY_WITH_TIMEOUT(job.isFinished(), 180000);
        try {
            job.waitForFinished();
        } catch (const LirnError &error) {
            QFAIL(qPrintable(error.description()));
        }

        const QByteArray written = FileAccess::readAll(path.toLocalFile());
        QVERIFY(written.size() > 2 * 65536);
        const XLIFFDocument document(written);
        QCOMPARE(document.files.first().body.translationUnits.size(), units);
        for (const XLIFFTranslationUnit &unit : document.files.first().body.translationUnits)
            QCOMPARE(unit.target.value_or(QString()), u"[de] "_s + unit.source);
        const auto scores = file->qualityScores().value(Constants::Language::de);
        QCOMPARE(scores.size(), units);
        QCOMPARE(scores.value(u"u1199"_s).backTranslation, u"Sentence 1199 of Big."_s);
        QVERIFY(lastReport <= units);

        // The service let go of the job's files once they were read.
        QTRY_COMPARE(QDir(QDir::tempPath()).entryList({u"parlvane-job-*"_s}, QDir::AllEntries), QStringList());
        client.invalidateConnection();
    }
};

QTEST_GUILESS_MAIN(TestLargeJobResult)
#include "tst_LargeJobResult.moc"
