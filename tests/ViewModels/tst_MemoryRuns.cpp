// Runs of the wizard one after another through the real service, its Python workers and the
// local OpenAI stand-in, with the translation memory on: what one document's run and review leave
// in the memory, and what the next document's run takes from it. The file name is kept short: the
// service's socket lives in a folder named after the test, and socket paths are limited.
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"
#include "support/DocumentRun.h"
#include "support/ParlvaneHarness.h"
#include "support/SavedEdits.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

namespace {

// The service and the stand-in for one test, and a memory as a fresh machine has it.
bool startMemoryService(ParlvaneHarness &harness)
{
    if (!harness.prepareWorkerEnvironment() || !harness.startFakeOpenAI())
        return false;
    TranslationMemoryManager::shared().clearAll();
    useMemoryRunSettings();
    return true;
}

// A catalogue whose one key is a template of two plural substitutions; `polish` adds a Polish
// localization of its own.
QByteArray photoCatalogue(const QByteArray &polish = {})
{
    return R"({"sourceLanguage": "en", "version": "1.0", "strings": {"%#@photos@ in %#@albums@": {
        "localizations": {"en": {"stringUnit": {"state": "translated", "value": "%#@photos@ in %#@albums@"},
            "substitutions": {
                "photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"plural": {
                    "one": {"stringUnit": {"state": "translated", "value": "%arg photo"}},
                    "other": {"stringUnit": {"state": "translated", "value": "%arg photos"}}}}},
                "albums": {"argNum": 2, "formatSpecifier": "lld", "variations": {"plural": {
                    "one": {"stringUnit": {"state": "translated", "value": "%arg album"}},
                    "other": {"stringUnit": {"state": "translated", "value": "%arg albums"}}}}}}})" +
           polish + "}}}}";
}

} // namespace

class TestMemoryRuns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aCorrectionReachesTheNextDocument_data()
    {
        QTest::addColumn<QString>("editedSource");
        QTest::newRow("translation corrected") << QString();
        QTest::newRow("source and translation edited") << u"Lions nap all day."_s;
    }

    // The user corrects a sentence in review; a new document holding the sentence gets the
    // correction from the memory, and the model is not asked to translate it.
    void aCorrectionReachesTheNextDocument()
    {
        QFETCH(QString, editedSource);
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        QTemporaryDir dir;
        DocumentRun first(dir, u"savanna.txt"_s, "Lions sleep all day. Zebras run fast.\n", Language::de);
        QVERIFY(first.translate());
        QCOMPARE(first.run->failedCount(), 0);
        const auto lions = first.unitWith(u"Lions"_s);
        QVERIFY(lions);
        QCOMPARE(lions->target->trimmed(), u"[de] Lions sleep all day."_s);

        const QString correction = u"Löwen dösen den ganzen Tag."_s;
        UnifiedReviewViewModel review(first.state);
        review.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingUnits(), 10000);
        if (!editedSource.isEmpty())
            QVERIFY(!savedOutcome(review.saveSource(first.editorUnit(lions->id), editedSource)));
        QVERIFY(!savedOutcome(review.saveTranslation(first.editorUnit(lions->id), correction)));

        const QString sentence = editedSource.isEmpty() ? u"Lions sleep all day."_s : editedSource;
        DocumentRun second(dir, u"pride.txt"_s, sentence.toUtf8() + " Zebras run fast.\n", Language::de);
        const qsizetype askedBefore = harness.translatedSources().size();
        QVERIFY(second.translate());
        QCOMPARE(second.run->failedCount(), 0);
        QCOMPARE(second.unitWith(sentence)->target, correction);
        QCOMPARE(harness.translatedSources().size(), askedBefore);
    }

    void aRetryKeepsTheVerdictsInTheMemory_data()
    {
        QTest::addColumn<bool>("memoryOnBefore");
        QTest::newRow("memory on") << true;
        QTest::newRow("memory switched on for the retry") << false;
    }

    // A retry of a document's failed unit stores the units translated before with the verdicts
    // the session holds for them: a later document does not take them as unjudged.
    void aRetryKeepsTheVerdictsInTheMemory()
    {
        QFETCH(bool, memoryOnBefore);
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        Settings::updateShared(
            [&](Settings &settings) { settings.translationMemoryEnabled = memoryOnBefore; });
        QVERIFY(
            harness.control(QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"stripes"_s}}}}}));
        QTemporaryDir dir;
        DocumentRun zoo(dir, u"zoo.txt"_s, "Zebra crossing ahead. Zebra stripes are nice.\n", Language::de);
        QVERIFY(zoo.translate());
        QCOMPARE(zoo.run->failedCount(), 1);
        QCOMPARE(remembered(u"Zebra crossing ahead."_s).has_value(), memoryOnBefore);
        QVERIFY(!remembered(u"Zebra stripes are nice."_s));

        Settings::updateShared([](Settings &settings) { settings.translationMemoryEnabled = true; });
        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray()}}));
        QVERIFY(zoo.translate(true));
        QCOMPARE(zoo.run->failedCount(), 0);
        for (const QString &sentence : {u"Zebra crossing ahead."_s, u"Zebra stripes are nice."_s}) {
            const auto entry = remembered(sentence);
            QVERIFY2(entry, qPrintable(sentence));
            QCOMPARE(entry->targetText.trimmed(), u"[de] "_s + sentence);
            QCOMPARE(entry->score, 9);
            QCOMPARE(entry->feedback, u"Fine."_s);
        }
    }

    // The user corrects the unit the judge scored low, then retries the unit that failed: the
    // memory keeps the correction as the user's, without the verdict or the back-translation of
    // the text it replaced, and gives it to the next documents, where a judge scoring it low does
    // not take it out.
    void aCorrectionStandsOverARetryAndLaterVerdicts()
    {
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        Settings::updateShared([](Settings &settings) { settings.backtranslationEnabled = true; });
        QVERIFY(
            harness.control(QJsonObject{{u"scores"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"Gazelles"_s},
                                                                             {u"values"_s, QJsonArray{4}}}}},
                                        {u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"stripes"_s}}}}}));
        QTemporaryDir dir;
        DocumentRun first(dir, u"gazelles.txt"_s,
                          "Gazelles leap high. Zebras have stripes everywhere. Ants work hard.\n",
                          Language::de);
        QVERIFY(first.translate());
        QCOMPARE(first.run->failedCount(), 1);
        const QString sentence = u"Gazelles leap high."_s;
        const qsizetype asked = harness.translatedSources().count(sentence);
        const auto gazelles = first.unitWith(sentence);
        QVERIFY(gazelles);
        QCOMPARE(first.file->qualityScores().value(Language::de).value(gazelles->id).score, 4);

        const QString correction = u"Gazellen springen hoch."_s;
        UnifiedReviewViewModel review(first.state);
        QVERIFY(!savedOutcome(review.saveTranslation(first.editorUnit(gazelles->id), correction)));
        const TMEntry approved{correction, -1, {}, {}, {}, 0, true};
        QCOMPARE(remembered(sentence).value_or(TMEntry()), approved);

        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray()}}));
        QVERIFY(first.translate(true));
        QCOMPARE(first.run->failedCount(), 0);
        QCOMPARE(first.unitWith(sentence)->target, correction);
        QCOMPARE(remembered(sentence).value_or(TMEntry()), approved);

        // Judged 4 in each of the next documents, and given to each of them.
        for (const QString &name : {u"herd.txt"_s, u"plains.txt"_s}) {
            DocumentRun next(dir, name, sentence.toUtf8() + " Lions sleep all day.\n", Language::de);
            QVERIFY(next.translate());
            QCOMPARE(next.unitWith(sentence)->target, correction);
            QCOMPARE(next.file->qualityScores().value(Language::de).value(next.unitWith(sentence)->id).score,
                     4);
            QCOMPARE(remembered(sentence).value_or(TMEntry()), approved);
        }
        QCOMPARE(harness.translatedSources().count(sentence), asked);
    }

    // Two documents share a sentence, and one unit of the second fails: the user corrects the
    // sentence in the first and retries, and the second's retry, which keeps its own machine text
    // of the sentence, leaves the correction in the memory.
    void anotherDocumentsRetryLeavesACorrectionStanding()
    {
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        QVERIFY(
            harness.control(QJsonObject{{u"fail"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"stripes"_s}}}}}));
        QTemporaryDir dir;
        DocumentRun run(dir,
                        {{u"a.txt"_s, "Contact us at any time. Lions sleep all day.\n"},
                         {u"b.txt"_s, "Contact us at any time. Zebras have stripes everywhere.\n"}},
                        Language::de);
        QVERIFY(run.translate());
        QCOMPARE(run.run->failedCount(), 1);
        const QString sentence = u"Contact us at any time."_s;
        const QString correction = u"Schreiben Sie uns jederzeit."_s;
        UnifiedReviewViewModel review(run.state);
        QVERIFY(
            !savedOutcome(review.saveTranslation(run.editorUnit(run.unitWith(sentence)->id), correction)));

        QVERIFY(harness.control(QJsonObject{{u"fail"_s, QJsonArray()}}));
        QVERIFY(run.translate(true));
        QCOMPARE(run.run->failedCount(), 0);
        QCOMPARE(run.unitWith(sentence, run.files.at(1))->target->trimmed(), u"[de] "_s + sentence);
        QCOMPARE(remembered(sentence).value_or(TMEntry()), (TMEntry{correction, -1, {}, {}, {}, 0, true}));
    }

    void aRetranslationIsKeptAsTheModelsAnswer_data()
    {
        QTest::addColumn<QString>("editedSource");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("score");
        QTest::newRow("with a note, judged below the threshold") << QString() << u"formal please"_s << 6;
        QTest::newRow("without a note, judged at the threshold") << QString() << QString() << 8;
        QTest::newRow("after a source edit, judged below the threshold")
            << u"Lions nap all day."_s << QString() << 2;
    }

    // A unit retranslated in review, with the user's note or without, or after the user edited its
    // source, holds the model's answer, not the user's text: the memory keeps it as a job's answer
    // when the judge passes it, and a later job may replace it; judged below the threshold, it is
    // not kept, and the next document gets what the memory held before, or the model's text.
    void aRetranslationIsKeptAsTheModelsAnswer()
    {
        QFETCH(QString, editedSource);
        QFETCH(QString, note);
        QFETCH(int, score);
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        QTemporaryDir dir;
        DocumentRun first(dir, u"savanna.txt"_s, "Lions sleep all day. Zebras run fast.\n", Language::de);
        QVERIFY(first.translate());
        const auto lions = first.unitWith(u"Lions sleep all day."_s);
        QVERIFY(lions);

        const QString sentence = editedSource.isEmpty() ? lions->source.trimmed() : editedSource;
        const std::optional<TMEntry> before = remembered(sentence);
        const QString formal = u"Die Löwen ruhen den ganzen Tag."_s;
        QVERIFY(harness.control(QJsonObject{
            {u"replace"_s,
             QJsonArray{QJsonObject{{u"pattern"_s, u"Lions"_s}, {u"text"_s, formal}, {u"times"_s, 1}}}},
            {u"scores"_s,
             QJsonArray{QJsonObject{{u"pattern"_s, u"Lions"_s}, {u"values"_s, QJsonArray{score}}}}}}));
        UnifiedReviewViewModel review(first.state);
        review.loadUnits();
        QTRY_VERIFY_WITH_TIMEOUT(!review.isLoadingUnits(), 10000);
        const UnitKey key{XLIFFUnitContext::fileIdOf(*first.file), Language::de, lions->id};
        if (!editedSource.isEmpty())
            QVERIFY(!savedOutcome(review.saveSource(first.editorUnit(lions->id), editedSource)));
        // As the unit sheet asks after a source edit.
        review.handleRetranslateUnit(key, note.isEmpty() ? std::nullopt : std::optional(note));
        QTRY_VERIFY_WITH_TIMEOUT(review.retranslatingUnits().isEmpty(), memoryRunTimeoutMs);
        QCOMPARE(first.unitWith(sentence)->target->trimmed(), formal);

        const bool passed = score >= 8;
        const std::optional<TMEntry> after = remembered(sentence);
        if (passed) {
            QVERIFY(after);
            QCOMPARE(after->targetText.trimmed(), formal);
            QCOMPARE(after->score, score);
            QVERIFY(!after->approved);
        } else {
            QCOMPARE(after, before);
        }

        QVERIFY(harness.control(QJsonObject{{u"scores"_s, QJsonArray()}}));
        DocumentRun second(dir, u"pride.txt"_s, sentence.toUtf8() + "\n", Language::de);
        const qsizetype asked = harness.translatedSources().count(sentence);
        QVERIFY(second.translate());
        const QString expected = passed   ? formal
                                 : before ? before->targetText.trimmed()
                                          : u"[de] "_s + sentence;
        QCOMPARE(second.unitWith(sentence)->target->trimmed(), expected);
        QCOMPARE(harness.translatedSources().count(sentence), asked + (passed || before ? 0 : 1));
        QVERIFY(!remembered(sentence)->approved);
    }

    // A translation the user empties in review is not put back by the memory: the next run in the
    // same window asks the model for the unit again.
    void anEmptiedUnitIsTranslatedAgain()
    {
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        QTemporaryDir dir;
        DocumentRun run(dir, u"savanna.txt"_s, "Lions sleep all day. Zebras run fast.\n", Language::de);
        QVERIFY(run.translate());
        const QString sentence = u"Lions sleep all day."_s;
        const auto lions = run.unitWith(sentence);
        QVERIFY(lions && remembered(sentence));

        UnifiedReviewViewModel review(run.state);
        QVERIFY(!savedOutcome(review.saveTranslation(run.editorUnit(lions->id), QString())));
        QVERIFY(!remembered(sentence));
        QVERIFY(remembered(u"Zebras run fast."_s));

        QVERIFY(run.translate(true));
        QCOMPARE(harness.translatedSources().count(sentence), 2);
        QCOMPARE(run.unitWith(sentence)->target->trimmed(), u"[de] "_s + sentence);
    }

    void aCorrectionStaysWhenAnotherDocumentsUnitIsEmptied_data()
    {
        QTest::addColumn<QString>("nextRun");
        QTest::newRow("retry") << u"retry"_s;
        QTest::newRow("continued after a quit") << u"continue"_s;
        QTest::newRow("from a copy of the working file") << u"copy"_s;
    }

    // The user's correction of one document fills another, where the user empties the unit to have
    // it translated afresh: the correction stays in the memory, a retry asks the model for the
    // emptied unit, a run that comes otherwise (continued after a quit) neither sends nor fills
    // it, and the next document still gets the correction.
    void aCorrectionStaysWhenAnotherDocumentsUnitIsEmptied()
    {
        QFETCH(QString, nextRun);
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        QTemporaryDir dir;
        const QString sentence = u"Bees make honey."_s;
        const QString correction = u"Bienen machen Honig (von Hand)."_s;
        DocumentRun first(dir, u"hive.txt"_s, "Bees make honey. Ants work hard.\n", Language::de);
        QVERIFY(first.translate());
        UnifiedReviewViewModel firstReview(first.state);
        QVERIFY(!savedOutcome(
            firstReview.saveTranslation(first.editorUnit(first.unitWith(sentence)->id), correction)));
        const TMEntry approved{correction, -1, {}, {}, {}, 0, true};
        QCOMPARE(remembered(sentence).value_or(TMEntry()), approved);

        DocumentRun second(dir, u"meadow.txt"_s, "Bees make honey. Lions sleep all day.\n", Language::de);
        QVERIFY(second.translate());
        const auto bees = second.unitWith(sentence);
        QCOMPARE(bees->target, correction);
        QCOMPARE(harness.translatedSources().count(sentence), 1);
        UnifiedReviewViewModel secondReview(second.state);
        QVERIFY(!savedOutcome(secondReview.saveTranslation(second.editorUnit(bees->id), QString())));
        QCOMPARE(remembered(sentence).value_or(TMEntry()), approved);

        std::unique_ptr<DocumentRun> later;
        const QString working = second.file->xliffPaths().value(Language::de).toLocalFile();
        if (nextRun == u"retry") {
            QVERIFY(second.translate(true));
        } else {
            // A new window's files, with the working file and the verdicts the session kept.
            auto again =
                std::make_shared<File>(second.file->name(), second.file->url(), nullptr,
                                       nextRun == u"copy" ? std::nullopt : std::optional(second.file->id()));
            QString path = working;
            if (nextRun == u"copy") {
                path = TranslationSessionManager::shared().workingFilePath(again->id(), Language::de).value();
                QVERIFY(QFile::copy(working, path));
            }
            again->xliffPaths().insert(Language::de, QUrl::fromLocalFile(path));
            again->qualityScores() = second.file->qualityScores();
            later = std::make_unique<DocumentRun>(QList<FilePtr>{again}, Language::de);
            QVERIFY(later->translate());
        }
        const DocumentRun &emptied = later ? *later : second;
        const qsizetype asked = nextRun == u"retry" ? 2 : 1;
        QCOMPARE(harness.translatedSources().count(sentence), asked);
        if (asked == 2) {
            QCOMPARE(emptied.unitWith(sentence)->target->trimmed(), u"[de] "_s + sentence);
        } else {
            QVERIFY(!emptied.unitWith(sentence)->holdsTranslation());
            QVERIFY(emptied.unitWith(sentence)->emptiedByUser);
        }
        QCOMPARE(remembered(sentence).value_or(TMEntry()), approved);

        DocumentRun third(dir, u"garden.txt"_s, sentence.toUtf8() + "\n", Language::de);
        QVERIFY(third.translate());
        QCOMPARE(third.unitWith(sentence)->target, correction);
        QCOMPARE(harness.translatedSources().count(sentence), asked);
    }

    // Sources that differ only in the case of their placeholders share the memory's key; neither
    // is given the other's placeholders.
    void aSourceIsNotFilledWithAnotherSourcesPlaceholders()
    {
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        QTemporaryDir dir;
        DocumentRun first(dir, u"inbox.txt"_s, "Hello {name}, you have %d new messages.\n", Language::de);
        QVERIFY(first.translate());
        QVERIFY(remembered(u"Hello {name}, you have %d new messages."_s));

        const QString other = u"Hello {Name}, you have %D new messages."_s;
        DocumentRun second(dir, u"mail.txt"_s, other.toUtf8() + "\n", Language::de);
        QVERIFY(second.translate());
        QCOMPARE(second.run->failedCount(), 0);
        QCOMPARE(second.unitWith(u"Hello"_s)->target->trimmed(), u"[de] "_s + other);
        QCOMPARE(harness.translatedSources().count(other), 1);
    }

    // A sentence whose placeholder every attempt loses is placed with a low score and kept in the
    // memory as judged so; the next document translates it afresh, and correctly once the model
    // keeps the placeholder.
    void aFailedTranslationIsTranslatedAfresh()
    {
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        QVERIFY(
            harness.control(QJsonObject{{u"mangle"_s, QJsonArray{QJsonObject{{u"pattern"_s, u"%d"_s}}}}}));
        QTemporaryDir dir;
        DocumentRun first(dir, u"delta.txt"_s, "Delta has %d items.\n", Language::de);
        QVERIFY(first.translate());
        const auto broken = first.unitWith(u"Delta"_s);
        QVERIFY(broken && broken->target);
        QVERIFY2(!broken->target->contains(u"%d"_s), qPrintable(*broken->target));
        QVERIFY(remembered(u"Delta has %d items."_s)->score < 8);

        QVERIFY(harness.control(QJsonObject{{u"mangle"_s, QJsonArray()}}));
        DocumentRun second(dir, u"again.txt"_s, "Delta has %d items.\n", Language::de);
        QVERIFY(second.translate());
        QCOMPARE(second.unitWith(u"Delta"_s)->target->trimmed(), u"[de] Delta has %d items."_s);
        QCOMPARE(harness.translatedSources().count(u"Delta has %d items."_s), 2);
        QCOMPARE(remembered(u"Delta has %d items."_s)->score, 9);
    }

    // A Polish template that names its substitutions in Polish fits only its own catalogue, whose
    // cases carry those names: it is neither kept in the memory nor given to another catalogue of
    // the same source template, which gets a template of the source's names.
    void aTemplateWithNamesOfItsOwnStaysInItsCatalogue()
    {
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        const QString sourceTemplate = u"%#@photos@ in %#@albums@"_s;
        QTemporaryDir dir;
        DocumentRun kept(dir, u"Albums.xcstrings"_s,
                         photoCatalogue(QByteArray(R"(,
            "pl": {"stringUnit": {"state": "translated", "value": "TEMPLATE"},
                "substitutions": {
                    "albumy": {"formatSpecifier": "lld", "variations": {"plural": {
                        "one": {"stringUnit": {"state": "translated", "value": "%arg albumie"}},
                        "few": {"stringUnit": {"state": "translated", "value": "%arg albumach"}},
                        "many": {"stringUnit": {"state": "translated", "value": "%arg albumach"}},
                        "other": {"stringUnit": {"state": "translated", "value": "%arg albumu"}}}}},
                    "zdjecia": {"formatSpecifier": "lld", "variations": {"plural": {
                        "one": {"stringUnit": {"state": "translated", "value": "%arg zdjęcie"}},
                        "few": {"stringUnit": {"state": "translated", "value": "%arg zdjęcia"}},
                        "many": {"stringUnit": {"state": "translated", "value": "%arg zdjęć"}},
                        "other": {"stringUnit": {"state": "translated", "value": "%arg zdjęcia"}}}}}}})")
                                            // moc misreads some texts of a raw string as directives.
                                            .replace("TEMPLATE", "W %2$#@albumy@: %1$#@zdjecia@")),
                         Language::pl);
        QVERIFY(kept.translate());
        const auto keptTemplate = kept.unitWith(sourceTemplate);
        QVERIFY(keptTemplate && keptTemplate->target);
        QCOMPARE(*keptTemplate->target, u"W %2$#@albumy@: %1$#@zdjecia@"_s);
        QVERIFY(!remembered(sourceTemplate, Language::pl));

        // A memory an earlier version filled holds the template all the same.
        TranslationMemoryManager::shared().batchStore(
            {{sourceTemplate, u"W %2$#@albumy@: %1$#@zdjecia@"_s, 9, u"Fine."_s, {}, {}, 1}}, u"en-US"_s,
            u"pl"_s);
        DocumentRun other(dir, u"Photos.xcstrings"_s, photoCatalogue(), Language::pl);
        QVERIFY(other.translate());
        QCOMPARE(other.run->failedCount(), 0);
        const auto filled = other.unitWith(sourceTemplate);
        QVERIFY(filled && filled->target);
        QCOMPARE(filled->target->trimmed(), u"[pl] "_s + sourceTemplate);
        QCOMPARE(remembered(sourceTemplate, Language::pl)->targetText.trimmed(), u"[pl] "_s + sourceTemplate);
    }

    // A retry keeps the translated units and sends the others once the memory filled those it
    // knows: when their quality check fails, the run counts only the units it sent to be judged,
    // not the one the memory filled.
    void aFailedQualityCheckCountsOnlyTheUnitsSentToBeJudged()
    {
        ParlvaneHarness harness;
        QVERIFY(startMemoryService(harness));
        QTemporaryDir dir;
        QVERIFY(harness.control(QJsonObject{
            {u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 400}, {u"task"_s, u"translations"_s}}}}}));
        DocumentRun run(dir, u"cart.txt"_s, "Your cart is empty. Add a product to continue.\n", Language::de);
        QVERIFY(run.translate());
        QVERIFY(run.run->translationError());
        QCOMPARE(run.run->failedCount(), 2);

        TranslationMemoryManager::shared().batchStore(
            {{u"Your cart is empty."_s, u"Ihr Warenkorb ist leer."_s, 9, u"Fine."_s, {}, {}, 1}}, u"en-US"_s,
            u"de"_s);
        QVERIFY(harness.control(QJsonObject{{u"reset"_s, true}}));
        QVERIFY(harness.control(QJsonObject{
            {u"failures"_s, QJsonArray{QJsonObject{{u"status"_s, 500}, {u"task"_s, u"judgments"_s}}}}}));
        QVERIFY(run.translate(true));
        QCOMPARE(harness.translatedSources(), QStringList{u"Add a product to continue."_s});
        QCOMPARE(run.unitWith(u"cart"_s)->target, std::optional<QString>(u"Ihr Warenkorb ist leer."_s));
        const std::optional<TranslationErrorType> error = run.run->translationError();
        QVERIFY(error);
        QCOMPARE(error->kind(), TranslationErrorType::Kind::unchecked);
        QVERIFY2(error->message().startsWith(u"The quality check failed for the unit this run translated"_s),
                 qPrintable(error->message()));
    }
};

QTEST_GUILESS_MAIN(TestMemoryRuns)
#include "tst_MemoryRuns.moc"
