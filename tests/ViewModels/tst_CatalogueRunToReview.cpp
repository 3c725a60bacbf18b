// A string catalogue translated into Polish through the real service, its Python workers and the
// local OpenAI stand-in: the plural forms English lacks, and its explicit zero, reach the model with
// their notes and come to the review with their names.
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "support/ParlvaneHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

class TestCatalogueRunToReview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pluralFormsReachTheModelAndTheReview()
    {
        ParlvaneHarness harness;
        QVERIFY(harness.prepareWorkerEnvironment());
        QVERIFY(harness.startFakeOpenAI());
        Settings::updateShared([](Settings &settings) {
            settings.apiKey = u"sk-catalogue-run-key"_s;
            settings.batchSize = 10;
            settings.concurrencyLimit = 1;
            settings.translationMemoryEnabled = true;
        });
        // The memory knows one Polish text for "%lld posts"; the forms built on that source are
        // each written for their own numbers all the same.
        TranslationMemoryManager &memory = TranslationMemoryManager::shared();
        memory.batchStore({{u"%lld posts"_s, u"%lld posta"_s, 9, {}, {}, {}, 1}}, u"en-US"_s, u"pl"_s);

        QTemporaryDir dir;
        QFile source(dir.filePath(u"Localizable.xcstrings"_s));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(
            R"({"sourceLanguage": "en", "version": "1.0", "strings": {"%lld posts": {"localizations": {
            "en": {"variations": {"plural": {
                "one": {"stringUnit": {"state": "translated", "value": "%lld post"}},
                "other": {"stringUnit": {"state": "translated", "value": "%lld posts"}},
                "zero": {"stringUnit": {"state": "translated", "value": "No posts yet"}}}}}}}}})");
        source.close();
        const FilePtr file =
            std::make_shared<File>(u"Localizable.xcstrings"_s, QUrl::fromLocalFile(source.fileName()));
        auto state = std::make_shared<WizardState>();
        state->setFiles({file});
        state->setSelectedLanguages({Language::pl});

        auto client = std::make_shared<ParlvaneClient>();
        int completions = 0;
        TranslationViewModel run(
            state, client, [&] { ++completions; }, [] {}, [] {});
        run.startTranslation();
        QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 180000);
        QCOMPARE(run.failedCount(), 0);

        // Polish has four forms; "few" and "many" are asked for with the numbers they are for.
        QStringList notes;
        for (const QJsonValue &request : harness.recordedRequests()) {
            if (request[u"task"_s].toString() != u"translations"_s)
                continue;
            for (const QJsonValue &message : request[u"body"_s][u"messages"_s].toArray()) {
                if (message[u"role"_s].toString() != u"user"_s)
                    continue;
                for (const QJsonValue &item :
                     QJsonDocument::fromJson(message[u"content"_s].toString().toUtf8())[u"items"_s].toArray())
                    notes.append(item[u"note"_s].toString());
            }
        }
        QVERIFY2(notes.contains(
                     u"Variation: plural form 'few'. Key: %lld posts. The source has no 'few' form; its "
                     "'other' form is given. Write the Polish plural form 'few', used for numbers such as "
                     "2, 3, 4, 22."_s),
                 qPrintable(notes.join(u'\n')));
        // The source's explicit zero is asked for as the form for 0, which Polish rules lack.
        QVERIFY2(
            notes.contains(
                u"Variation: plural form 'zero'. Key: %lld posts. This form is used for the number 0."_s),
            qPrintable(notes.join(u'\n')));

        QCOMPARE(memory.lookup(u"%lld posts"_s, u"en-US"_s, u"pl"_s)->targetText, u"%lld posta"_s);

        UnifiedReviewViewModel review(state);
        review.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingUnits(), 10000);
        QStringList labels;
        for (const XLIFFUnitContext &unit : review.allUnits())
            labels.append(unit.variationLabel().value_or(QString()));
        QCOMPARE(labels, QStringList({u"Plural: Few"_s, u"Plural: Many"_s, u"Plural: One"_s,
                                      u"Plural: Other"_s, u"Plural: Zero"_s}));
    }
};

QTEST_GUILESS_MAIN(TestCatalogueRunToReview)
#include "tst_CatalogueRunToReview.moc"
