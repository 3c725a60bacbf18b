// Documents translated through the real service, its Python workers and the local OpenAI stand-in,
// whose answers are checked as the worker checks them: a catalogue's plural forms by the numbers the
// target language uses them for, a Markdown document's units by the shape of their blocks.
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/XLIFFStrategies/MarkdownXLIFFStrategy.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "support/ParlvaneHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using Language = Constants::Language;

namespace {

// The workers, the stand-in answering the sources that hold a pattern with a text of its own
// ({pattern, text, times} rules), and settings that send up to ten units a request, one request at
// a time, each tried up to three times, without back-translation.
bool prepareCheckedRun(ParlvaneHarness &harness, const QJsonArray &answers)
{
    if (!harness.prepareWorkerEnvironment() || !harness.startFakeOpenAI())
        return false;
    Settings::updateShared([](Settings &settings) {
        settings.apiKey = u"sk-checked-run-key"_s;
        settings.batchSize = 10;
        settings.concurrencyLimit = 1;
        settings.maxAttempts = 3;
        settings.backtranslationEnabled = false;
    });
    return harness.control(QJsonObject{{u"replace"_s, answers}});
}

// The document written to the folder and translated into the languages, once the run has ended;
// nothing when it could not be written or the run never ends.
FilePtr translateToTheEnd(const QTemporaryDir &dir, const QString &name, const QByteArray &text,
                          const QSet<Language> &languages)
{
    QFile source(dir.filePath(name));
    if (!source.open(QIODevice::WriteOnly) || source.write(text) != text.size())
        return nullptr;
    source.close();
    const FilePtr file = std::make_shared<File>(name, QUrl::fromLocalFile(source.fileName()));
    auto state = std::make_shared<WizardState>();
    state->setFiles({file});
    state->setSelectedLanguages(languages);
    int completions = 0;
    WorkingFileBuilds builds(state.get());
    TranslationViewModel run(
        state, &builds, std::make_shared<ParlvaneClient>(), [&] { ++completions; }, [] {}, [] {});
    run.startTranslation();
    return QTest::qWaitFor([&] { return completions == 1; }, 180000) ? file : nullptr;
}

// How many times the translation requests sent so far asked for `source` in `language`.
qsizetype timesAskedFor(ParlvaneHarness &harness, const QString &language, const QString &source)
{
    qsizetype times = 0;
    for (const QJsonValue &request : harness.recordedRequests()) {
        if (request[u"task"_s].toString() != u"translations"_s)
            continue;
        const QJsonArray messages = request[u"body"_s][u"messages"_s].toArray();
        const QJsonObject payload =
            QJsonDocument::fromJson(messages.last()[u"content"_s].toString().toUtf8()).object();
        if (payload[u"target_language"_s].toString() != language)
            continue;
        for (const QJsonValue &item : payload[u"items"_s].toArray())
            times += item[u"source"_s].toString() == source;
    }
    return times;
}

QJsonObject answering(const QString &pattern, const QString &text, std::optional<int> times = std::nullopt)
{
    QJsonObject rule{{u"pattern"_s, pattern}, {u"text"_s, text}};
    if (times)
        rule.insert(u"times"_s, *times);
    return rule;
}

} // namespace

class TestAnswerChecksRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // English says its one forms in words or with the number. Russian "one" is also 21 and 31, so
    // its form shows the number the key's forms are chosen by; German "one" is 1 alone and may say
    // it in words. A form that drops a number it needs is capped and asked again.
    void pluralFormsShowTheirNumberWhereTheyServeSeveral()
    {
        ParlvaneHarness harness;
        QVERIFY(prepareCheckedRun(harness, {answering(u"One new message"_s, u"%lld новое сообщение"_s),
                                            answering(u"%lld photos"_s, u"фотографий"_s),
                                            answering(u"%lld photo"_s, u"ein Foto"_s)}));
        QTemporaryDir dir;
        const FilePtr file =
            translateToTheEnd(dir, u"Localizable.xcstrings"_s, R"({"sourceLanguage": "en", "strings": {
            "%lld new messages": {"localizations": {"en": {"variations": {"plural": {
                "one": {"stringUnit": {"state": "translated", "value": "One new message"}},
                "other": {"stringUnit": {"state": "translated", "value": "%lld new messages"}}}}}}},
            "%lld photos": {"localizations": {"en": {"variations": {"plural": {
                "one": {"stringUnit": {"state": "translated", "value": "%lld photo"}},
                "other": {"stringUnit": {"state": "translated", "value": "%lld photos"}}}}}}}}})",
                              {Language::ru, Language::de});
        QVERIFY(file);

        const File::UnitScores russian = file->qualityScores().value(Language::ru);
        const File::UnitScores german = file->qualityScores().value(Language::de);
        // The Russian one form with the number is taken at once.
        QCOMPARE(russian.value(u"%lld new messages::plural.one"_s).score, 9);
        QCOMPARE(timesAskedFor(harness, u"ru"_s, u"One new message"_s), 1);
        // Without the number it would be shown for 21 photos: capped, and asked again each time.
        const UnitQualityScore inWords = russian.value(u"%lld photos::plural.one"_s);
        QVERIFY2(inWords.score <= 4 && inWords.feedback.contains(u"missing from the translation: %lld"_s),
                 qPrintable(inWords.feedback));
        QCOMPARE(timesAskedFor(harness, u"ru"_s, u"%lld photo"_s), 3);
        const UnitQualityScore many = russian.value(u"%lld photos::plural.many"_s);
        QVERIFY2(many.score <= 4 && many.feedback.contains(u"missing from the translation: %lld"_s),
                 qPrintable(many.feedback));
        // The German one forms, for 1 alone, are taken with the number or in words.
        QCOMPARE(german.value(u"%lld new messages::plural.one"_s).score, 9);
        QCOMPARE(german.value(u"%lld photos::plural.one"_s).score, 9);
        QCOMPARE(timesAskedFor(harness, u"de"_s, u"%lld photo"_s), 1);
    }

    // The paragraph's first answer holds a blank line; every answer for the heading runs on to a
    // second line.
    void anAnswerThatChangesItsBlockIsAskedAgain()
    {
        ParlvaneHarness harness;
        QVERIFY(prepareCheckedRun(
            harness, {answering(u"Install the app"_s, u"Installiere die App.\n\nÖffne sie."_s, 1),
                      answering(u"Next steps"_s, u"## Nächste Schritte\nfür dich"_s)}));
        QTemporaryDir dir;
        const FilePtr file = translateToTheEnd(
            dir, u"guide.md"_s, "# Getting started\n\nInstall the app and open it.\n\n## Next steps\n",
            {Language::de});
        QVERIFY(file);

        QCOMPARE(timesAskedFor(harness, u"de"_s, u"Install the app and open it."_s), 2);
        const QByteArray exported =
            MarkdownXLIFFStrategy().exportContents(file->xliffPaths().value(Language::de));
        QVERIFY2(exported.startsWith("# [de] Getting started\n\n[de] Install the app and open it.\n\n## "),
                 exported.constData());
        // No answer kept the heading whole: the unit keeps the best of them, judged below the
        // threshold as any answer that breaks its structure, so the review counts it failed.
        QCOMPARE(timesAskedFor(harness, u"de"_s, u"## Next steps"_s), 3);
        const UnitQualityScore heading = file->qualityScores().value(Language::de).value(u"3"_s);
        QVERIFY2(heading.score >= 0 && heading.score < Settings::shared().scoreThreshold &&
                     heading.feedback.contains(u"not in the source: line after a heading"_s),
                 qPrintable(heading.feedback));
    }
};

QTEST_GUILESS_MAIN(TestAnswerChecksRun)
#include "tst_AnswerChecksRun.moc"
