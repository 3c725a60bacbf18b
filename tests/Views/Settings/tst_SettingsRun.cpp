// What the settings page changes reaches the translation runs: the chosen model is the one the
// requests carry, and with the memory switched off a document translated before is sent again.
// A term added in the glossary editor is in the prompt the model receives.
// The file name is kept short: the service's socket lives in a folder named after the test.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Settings/GlossaryEditorView.h"
#include "Drellin/Views/Settings/GlossaryEntryRow.h"
#include "Drellin/Views/Settings/ModelCard.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Settings/SwitchToggle.h"

#include "support/ParlvaneHarness.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Constants::Language;
using WizardTestSupport::click;

namespace {

// Limit in milliseconds, two minutes, for one whole translation job. When it runs out, qWaitFor
// gives false and translateOnce reports a failed run instead of hanging.
constexpr int jobTimeoutMs = 120000;
// Has to match the number of sentences shopNotes writes. It is the result expected from
// writeXLIFF, the total handed to the client and the number of requests expected from a run
// without memory hits.
constexpr int unitCount = 3;

// A plain-text document of three sentences, one of them about the cart.
FilePtr shopNotes(const QTemporaryDir &dir, const QString &id)
{
    // The id serves twice, as the file's name on disk and as the File's id, which later picks the
    // working path.
    const QString source = dir.filePath(id + u".txt"_s);
    QFile text(source);
    if (!text.open(QIODevice::WriteOnly))
        return nullptr;
    // Two sentences stand on the first line and one on the second, which gives the three units.
    // The QFile closes on return, so the text is complete on disk when the caller gets the File.
    text.write("Your cart is empty. Add a product to continue.\nThank you for shopping with us.\n");
    return std::make_shared<File>(id + u".txt"_s, QUrl::fromLocalFile(source), nullptr, id);
}

// Translates the document into German once through the service and hands back the
// translation requests the OpenAI stand-in received for it; none when the run failed.
std::optional<QJsonArray> translateOnce(ParlvaneHarness &harness, ParlvaneClient &client, const FilePtr &file)
{
    // The harness keeps the requests of earlier runs too, so this length marks where the requests
    // of the present run begin.
    const qsizetype before = harness.recordedRequests().size();
    // The path depends on the file's id and the language alone, so a second run of the same File
    // works on the same path. The XLIFF is written from the source text again before each run.
    const QString path = *TranslationSessionManager::shared().workingFilePath(file->id(), Language::de);
    PlainTextXLIFFStrategy strategy;
    if (strategy.writeXLIFF(file->url(), QUrl::fromLocalFile(path), Language::enUS, Language::de,
                            Constants::TokenUnit::sentence) != unitCount)
        return std::nullopt;
    // qWaitFor keeps processing events while it polls the future, which blocking on the future
    // would not do.
    QFuture<void> job = client.translate(QUrl::fromLocalFile(path), unitCount, file, nullptr);
    if (!QTest::qWaitFor([&] { return job.isFinished(); }, jobTimeoutMs))
        return std::nullopt;
    // The job has finished by now, so this call does not block. It is made because a QFuture
    // throws the job's stored exception again here.
    try {
        job.waitForFinished();
    } catch (const LirnError &error) {
        qWarning() << error.description();
        return std::nullopt;
    }
    // A finished job is not enough: a unit without a target, or with one that does not start with
    // "[de] ", fails the run. Text reused from the memory has to pass the same check.
    for (const auto &unit : XLIFFDocument(FileAccess::readAll(path)).files.value(0).body.translationUnits) {
        if (!unit.target || !unit.target->startsWith(u"[de] "_s))
            return std::nullopt;
    }
    QJsonArray translations;
    const QJsonArray requests = harness.recordedRequests();
    // Requests for other tasks may be recorded in between and are passed over, so the size of the
    // result counts translation requests alone.
    for (qsizetype i = before; i < requests.size(); ++i) {
        if (requests.at(i)[u"task"_s].toString() == u"translations")
            translations.append(requests.at(i));
    }
    // An empty array means the run succeeded without sending anything, which callers must keep
    // apart from nullopt.
    return translations;
}

} // namespace

class TestSettingsRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    // Delivers what is still posted when a case ends, so that it does not arrive in the middle of
    // the next one.
    void cleanup() { QCoreApplication::sendPostedEvents(); }

    void aGlossaryTermReachesThePrompt()
    {
        // Declared before the client, so it is destroyed after it.
        ParlvaneHarness harness;
        QVERIFY(WizardTestSupport::prepareRun(harness));
        {
            // The page lives in a block of its own and is gone before the run, so the term can
            // reach the prompt only through what was stored.
            SettingsView page(Settings::shared());
            page.resize(900, 1000);
            page.show();
            auto *count = page.findChild<QLabel *>(u"glossaryTermsNumber"_s);
            QCOMPARE(count->text(), u"0"_s);
            click(page.findChild<ScaleButton *>(u"editGlossaryButton"_s));
            GlossaryEditorView *editor = page.glossaryEditor();
            QVERIFY(editor && editor->isVisible());
            click(editor->findChild<ScaleButton *>(u"addFirstTermButton"_s));
            GlossaryEntryRow *row = editor->shownRows().first();
            QTest::keyClicks(row->sourceTermField(), u"cart"_s);
            QTest::keyClicks(row->translationField(Language::de), u"Einkaufswagen"_s);
            click(row->findChild<ScaleButton *>(u"Save"_s));
            click(editor->findChild<ScaleButton *>(u"closeGlossaryButton"_s));
            // The editor may go away only after further events, so its absence is polled for and
            // not checked once.
            QTRY_VERIFY(!page.glossaryEditor());
            QCOMPARE(count->text(), u"1"_s);
            QCOMPARE(page.findChild<QLabel *>(u"glossaryTermsCaption"_s)->text(), u"term defined"_s);
            WizardTestSupport::grab(page.findChild<QWidget *>(u"glossarySection"_s), u"settings-glossary"_s);
        }

        QTemporaryDir dir;
        const FilePtr file = shopNotes(dir, u"DOC2"_s);
        QVERIFY(file);
        ParlvaneClient client;
        const std::optional<QJsonArray> requests = translateOnce(harness, client, file);
        QVERIFY(requests && !requests->isEmpty());
        // The term is asked of each recorded request, whichever sentence it carries, and not just
        // of the one about the cart.
        for (const QJsonValue &request : *requests) {
            // Searching the whole body as JSON text keeps the check independent of the field that
            // holds the glossary lines.
            const QByteArray body = QJsonDocument(request[u"body"_s].toObject()).toJson();
            QVERIFY2(QString::fromUtf8(body).contains(u"cart -> Einkaufswagen"_s), body.constData());
        }
        client.invalidateConnection();
    }

    void theSettingsReachTheRequests_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("memoryOn");
        // The rows differ in both settings, so a run that ignored the page and used one fixed
        // model could not pass both.
        QTest::newRow("largest model, memory off") << u"gpt-5.4"_s << false;
        QTest::newRow("smallest model, memory on") << u"gpt-5.4-nano"_s << true;
    }
    void theSettingsReachTheRequests()
    {
        QFETCH(QString, model);
        QFETCH(bool, memoryOn);
        ParlvaneHarness harness;
        QVERIFY(WizardTestSupport::prepareRun(harness));
        // Both rows translate the same sentences. Entries left from an earlier row or case would
        // be reused, and the first run would send fewer than three requests.
        TranslationMemoryManager::shared().clearAll();
        {
            SettingsView page(Settings::shared());
            page.resize(900, 1000);
            page.show();
            click(page.findChild<ModelCard *>(u"modelCard-"_s + model));
            auto *memory = page.findChild<SwitchToggle *>(u"translationMemorySwitch"_s);
            // A click flips the switch, so it is made only when the state differs from the wanted
            // one.
            if (memory->isChecked() != memoryOn)
                click(memory);
        }

        QTemporaryDir dir;
        const FilePtr file = shopNotes(dir, u"DOC1"_s);
        QVERIFY(file);
        ParlvaneClient client;

        const std::optional<QJsonArray> first = translateOnce(harness, client, file);
        QVERIFY(first);
        QCOMPARE(first->size(), unitCount);
        for (const QJsonValue &request : *first)
            QCOMPARE(request[u"body"_s][u"model"_s].toString(), model);
        // The same document again: with the memory on every unit is reused, with it off every
        // unit is sent again.
        const std::optional<QJsonArray> second = translateOnce(harness, client, file);
        QVERIFY(second);
        // With the memory on, the array is empty and the loop below has nothing to compare. With
        // it off, the second run sends three requests of its own.
        QCOMPARE(second->size(), memoryOn ? 0 : unitCount);
        for (const QJsonValue &request : *second)
            QCOMPARE(request[u"body"_s][u"model"_s].toString(), model);
        client.invalidateConnection();
    }
};

QTEST_MAIN(TestSettingsRun)
#include "tst_SettingsRun.moc"
