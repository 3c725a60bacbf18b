#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Utilities/FileAccess.h"

#include "support/OwnFileFixtures.h"
#include "support/ScratchFolder.h"
#include "support/StdoutCapture.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using Constants::Language;
using Constants::TextMimeType;
using namespace Qt::StringLiterals;
using WizardTestSupport::takeIn;

class TestFileSelectionViewModel : public QObject
{
    Q_OBJECT

private:
    ScratchFolder m_folder;

    // A picked file that is really there: the model refuses what it cannot read.
    QUrl url(const QString &name) { return m_folder.write(name, "Some text."); }

    static QStringList kinds(const Configuration &configuration)
    {
        QStringList result;
        for (const auto &parameter : configuration.translationParameters())
            result << parameter->title();
        return result;
    }

private Q_SLOTS:
    void acceptsSupportedExtensionsInAnyCase_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<TextMimeType>>("kind");
        QTest::addColumn<QStringList>("parameters");
        const QString tone = QStringLiteral("Translation Tone"), domain = QStringLiteral("Content Domain"),
                      unit = QStringLiteral("Translation Unit"),
                      context = QStringLiteral("Additional Context");
        QTest::newRow("Notes.TXT") << "Notes.TXT" << std::optional(TextMimeType::plain)
                                   << QStringList{tone, domain, unit, context};
        QTest::newRow("Guide.Markdown") << "Guide.Markdown" << std::optional(TextMimeType::markdown)
                                        << QStringList{tone, domain, context};
        QTest::newRow("readme.md") << "readme.md" << std::optional(TextMimeType::markdown)
                                   << QStringList{tone, domain, context};
    }

    void acceptsSupportedExtensionsInAnyCase()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<TextMimeType>, kind);
        QFETCH(QStringList, parameters);
        WizardState state;
        FileSelectionViewModel model(&state);
        QVERIFY(takeIn(model, {url(name)}));
        QCOMPARE(state.files().size(), 1);
        const FilePtr file = state.files().first();
        QCOMPARE(file->name(), name);
        QCOMPARE(file->type(), kind);
        QCOMPARE(file->id().size(), 36);
        QCOMPARE(kinds(*file->configuration()), parameters);
        QCOMPARE(file->configuration()->sourceLanguage(), Language::enUS);
    }

    // A picked file of a kind that is not translated is refused with its line, not left out
    // without a word, whatever is picked with it; a catalogue picked with a text comes in too.
    void everyPickedFileIsTakenInOrRefused()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QVERIFY(takeIn(model, {url("report.rtf"), url("README"), url("archive.md.zip")}));
        QVERIFY(state.files().isEmpty());
        QVERIFY(!model.canProceed());
        const QString kinds = u" is not a kind of file that is translated here: texts (.txt), Markdown (.md, "
                              u".markdown) and string catalogues (.xcstrings) are"_s;
        QCOMPARE(model.refusedFilesMessage(),
                 std::optional(QStringList{u"\"report.rtf\""_s + kinds, u"\"README\""_s + kinds,
                                           u"\"archive.md.zip\""_s + kinds}
                                   .join(u'\n')));

        QFile::copy(TestEnvironment::fixture("intake/german.xcstrings"),
                    m_folder.filePath("Localizable.xcstrings"));
        QVERIFY(takeIn(model,
                       {url("release-notes.txt"),
                        QUrl::fromLocalFile(m_folder.filePath("Localizable.xcstrings")), url("notes.pdf")}));
        QStringList names;
        for (const auto &file : state.files())
            names << file->name();
        QCOMPARE(names, (QStringList{"release-notes.txt", "Localizable.xcstrings"}));
        QCOMPARE(model.refusedFilesMessage(), std::optional(u"\"notes.pdf\""_s + kinds));
    }

    void appendsInOrderInOneChange()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QVERIFY(takeIn(model, {url("first.txt")}));
        QSignalSpy files(&state, &WizardState::filesChanged);
        QVERIFY(takeIn(model, {url("b.txt"), url("refused.rtf"), url("c.md")}));
        QCOMPARE(files.count(), 1);
        QStringList names;
        for (const auto &file : state.files())
            names << file->name();
        QCOMPARE(names, (QStringList{"first.txt", "b.txt", "c.md"}));
        QVERIFY(state.files().at(1)->id() != state.files().at(2)->id());
        QVERIFY(model.canProceed());
    }

    // A file already taken in is not taken again, whether picked a second time, twice in one
    // pick, or through a link or another spelling of its path; the intake says so.
    void aFileIsTakenInOnce()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        const QUrl notes = url("notes.txt");
        QVERIFY(takeIn(model, {notes}));
        QVERIFY(QFile::link(notes.toLocalFile(), m_folder.filePath("link to notes.txt")));
        QVERIFY(QDir(m_folder.path()).mkdir("sub"));
        const QUrl other = url("other.md");
        QVERIFY(takeIn(model, {notes, QUrl::fromLocalFile(m_folder.filePath("link to notes.txt")),
                               QUrl::fromLocalFile(m_folder.filePath("sub/../notes.txt")), other, other}));
        QCOMPARE(state.files().size(), 2);
        QCOMPARE(state.files().at(1)->url(), other);
        const QStringList lines = model.refusedFilesMessage().value_or(QString()).split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), u"\"%1\" is already in the list"_s.arg(notes.toLocalFile()));
        QCOMPARE(lines.last(), u"\"%1\" is already in the list"_s.arg(other.toLocalFile()));

        // Once removed, it may be taken in again.
        model.removeFile(state.files().first()->id());
        QVERIFY(takeIn(model, {notes}));
        QCOMPARE(state.files().size(), 2);
        QVERIFY(!model.refusedFilesMessage());
    }

    // The files of a pick are checked on a worker thread: the pick returns before any is taken
    // in, and two picks of one file under way together still take it in once. A file the run
    // held before this model existed (a continued session) counts as taken in too.
    void picksAreCheckedAwayFromTheWindow()
    {
        WizardState state;
        const QUrl notes = url("notes.txt");
        state.setFiles({std::make_shared<File>(u"notes.txt"_s, notes)});
        FileSelectionViewModel model(&state);
        QSignalSpy takenIn(&model, &FileSelectionViewModel::pickTakenIn);
        const QUrl guide = url("guide.md");
        model.addFiles({guide, notes});
        model.addFiles({guide});
        QCOMPARE(state.files().size(), 1);
        QCOMPARE(takenIn.size(), 0);
        QTRY_COMPARE(takenIn.size(), 2);
        QCOMPARE(state.files().size(), 2);
        QCOMPARE(state.files().last()->url(), guide);
        QCOMPARE(model.refusedFilesMessage(),
                 std::optional(u"\"%1\" is already in the list"_s.arg(guide.toLocalFile())));
    }

    void refusesATextWithNothingToTranslate_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("taken");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("line ends") << QByteArray("\r\n\n\r") << false;
        QTest::newRow("spaces, tabs, no-break and ideographic spaces")
            << QByteArray(" \t \xc2\xa0 \xe3\x80\x80\n") << false;
        QTest::newRow("blank past the first 64 KiB") << QByteArray(200'000, ' ') << false;
        QTest::newRow("a word past the first 64 KiB") << QByteArray(200'000, '\n') + "Hello" << true;
        QTest::newRow("one letter") << QByteArray("\n a \n") << true;
    }

    void refusesATextWithNothingToTranslate()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, taken);
        WizardState state;
        FileSelectionViewModel model(&state);
        const QUrl picked = m_folder.write("blank.md", text);
        QVERIFY(takeIn(model, {picked}));
        QCOMPARE(state.files().size(), taken ? 1 : 0);
        QCOMPARE(model.refusedFilesMessage(),
                 taken ? std::nullopt
                       : std::optional(u"\"%1\" holds nothing to translate"_s.arg(picked.toLocalFile())));
    }

    // A text that would make more units than a working file can carry through the run is refused
    // when it is picked, saying how many it makes; the limit counts sentences of a plain text and
    // blocks of a Markdown one, whatever its size in bytes.
    void refusesATextOfTooManyUnits_data()
    {
        const qint64 limit = FileAccess::documentUnitLimit;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("makes");
        QTest::newRow("short lines, one too many") << u"lines.txt"_s << QByteArray("one two three\n").repeated(limit + 1)
                                                   << QLocale(QLocale::English).toString(limit + 1);
        QTest::newRow("short lines, as many as taken")
            << u"lines.txt"_s << QByteArray("one two three\n").repeated(limit) << QString();
        QTest::newRow("short sentences on long lines, a few too many")
            << u"sentences.txt"_s << QByteArray(QByteArray("Go. ").repeated(99) + "Go.\n").repeated(5'243) << u"524,300"_s;
        QTest::newRow("the same bytes in long sentences")
            << u"prose.txt"_s << QByteArray(QByteArray("Go ").repeated(133) + "go.\n").repeated(5'243) << QString();
        QTest::newRow("Markdown blocks, one too many") << u"blocks.md"_s << QByteArray("A b c.\n\n").repeated(limit + 1)
                                                       << QLocale(QLocale::English).toString(limit + 1);
        QTest::newRow("Markdown lines of one block")
            << u"block.md"_s << QByteArray("A b c.\n").repeated(limit + 1) << QString();
    }

    void refusesATextOfTooManyUnits()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        QFETCH(QString, makes);
        WizardState state;
        FileSelectionViewModel model(&state);
        const QUrl picked = m_folder.write(name, text);
        QVERIFY(takeIn(model, {picked}));
        QCOMPARE(state.files().size(), makes.isEmpty() ? 1 : 0);
        QCOMPARE(model.refusedFilesMessage(),
                 makes.isEmpty() ? std::nullopt
                                 : std::optional(u"\"%1\" makes %2 units; texts of up to 524,288 units are taken"_s.arg(
                                       picked.toLocalFile(), makes)));
    }

    // A catalogue is taken in whole, and the keys that are not translated because a text of theirs
    // is nested deeper than a translation can be written back to are named at once, before
    // anything is paid for: variations below plural forms within a device case, or variations
    // within a substitution's case, in the catalogue's declared source language.
    void namesTheKeysOfACatalogueThatAreNotTranslated_data()
    {
        const QByteArray plain =
            R"({"localizations": {"%1": {"stringUnit": {"state": "translated", "value": "Hi"}}}})";
        const QByteArray pluralOnIPhone = R"({"localizations": {"%1": {"variations": {"device": {
            "iphone": {"variations": {"plural": {
              "one": {"stringUnit": {"state": "translated", "value": "%lld photo"}},
              "other": {"stringUnit": {"state": "translated", "value": "%lld photos"}}}}},
            "other": {"stringUnit": {"state": "translated", "value": "Photos"}}}}}}})";
        const QByteArray threeDeep = R"({"localizations": {"%1": {"variations": {"device": {
            "iphone": {"variations": {"plural": {
              "one": {"variations": {"device": {"other": {"stringUnit": {"state": "translated", "value": "%lld photo"}}}}},
              "other": {"stringUnit": {"state": "translated", "value": "%lld photos"}}}}}}}}}})";
        const QByteArray substitutionByDeviceAndNumber = R"({"localizations": {"%1": {
            "stringUnit": {"state": "translated", "value": "Saved %#@photos@"},
            "substitutions": {"photos": {"argNum": 1, "formatSpecifier": "lld", "variations": {"device": {
              "mac": {"variations": {"plural": {
                "one": {"stringUnit": {"state": "translated", "value": "%arg photo on the Mac"}},
                "other": {"stringUnit": {"state": "translated", "value": "%arg photos on the Mac"}}}}},
              "other": {"stringUnit": {"state": "translated", "value": "%arg photos"}}}}}}}}})";
        const QByteArray deepInATranslation = R"({"localizations": {
            "%1": {"stringUnit": {"state": "translated", "value": "Photos"}},
            "fr": {"variations": {"device": {"iphone": {"variations": {"plural": {"one": {"variations": {"device": {
              "other": {"stringUnit": {"state": "translated", "value": "%lld photo"}}}}}}}}}}}}})";
        const auto catalogue = [](const QByteArray &sourceLanguage,
                                  const QList<std::pair<QByteArray, QByteArray>> &entries) -> QByteArray {
            QByteArray strings;
            for (const auto &[key, entry] : entries)
                strings += (strings.isEmpty() ? "" : ", ") + QByteArray("\"") + key +
                           "\": " + QByteArray(entry).replace("%1", sourceLanguage);
            return "{\"sourceLanguage\": \"" + sourceLanguage + "\", \"version\": \"1.0\", \"strings\": {" +
                   strings + "}}";
        };
        QTest::addColumn<QByteArray>("contents");
        // The notice after the catalogue's path; empty: none.
        QTest::addColumn<QString>("notice");
        QTest::newRow("no key nested too deeply")
            << catalogue("en", {{"Hello", plain}, {"Photos", pluralOnIPhone}}) << QString();
        QTest::newRow("two keys among others")
            << catalogue("en", {{"Photos", pluralOnIPhone},
                                {"Saved", substitutionByDeviceAndNumber},
                                {"Hello", plain},
                                {"Deep", threeDeep}})
            << u"2 keys cannot be translated, as their variations are nested too deeply; they stay as they "
               "are: \"Deep\", \"Saved\""_s;
        QTest::newRow("the only key")
            << catalogue("de", {{"Deep", threeDeep}})
            << u"the key \"Deep\" cannot be translated, as its variations are nested "
               "too deeply; it stays as it is"_s;
        QList<std::pair<QByteArray, QByteArray>> many;
        for (const char *key : {"G", "F", "E", "D", "C", "B", "A"})
            many.append({key, threeDeep});
        QTest::newRow("more than are named")
            << catalogue("en", many)
            << u"7 keys cannot be translated, as their variations are nested too deeply; they stay as they "
               "are: \"A\", \"B\", \"C\", \"D\", \"E\" and 2 more"_s;
        // Only the source's shape counts: a translation nested so is the catalogue's own.
        QTest::newRow("nested too deeply in a translation only")
            << catalogue("en", {{"Deep", deepInATranslation}}) << QString();
    }

    void namesTheKeysOfACatalogueThatAreNotTranslated()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QString, notice);
        QVERIFY(QJsonDocument::fromJson(contents).isObject());
        WizardState state;
        FileSelectionViewModel model(&state);
        const QUrl picked = m_folder.write(u"Localizable.xcstrings"_s, contents);
        StdoutCapture console;
        QVERIFY(takeIn(model, {picked}));
        QCOMPARE(state.files().size(), 1);
        const std::optional<QString> told =
            notice.isEmpty() ? std::nullopt : std::optional(u"\"%1\": "_s.arg(picked.toLocalFile()) + notice);
        QCOMPARE(model.refusedFilesMessage(), told);
        QCOMPARE(console.text().contains(notice.isEmpty() ? u"cannot be translated"_s : *told),
                 !notice.isEmpty());
    }

    void catalogueGetsItsDeclaredSourceLanguage()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QVERIFY(takeIn(model, {QUrl::fromLocalFile(TestEnvironment::fixture("intake/german.xcstrings"))}));
        const auto &configuration = *state.files().first()->configuration();
        QCOMPARE(kinds(configuration).first(), QStringLiteral("Translation Scope"));
        QCOMPARE(kinds(configuration).size(), 4);
        QTRY_COMPARE(configuration.sourceLanguage(), Language::de);
    }

    void removingClosesOnlyTheOpenPanel()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QVERIFY(takeIn(model, {url("a.txt"), url("b.txt")}));
        const QString a = state.files().at(0)->id(), b = state.files().at(1)->id();
        model.setExpandedFileId(a);
        model.removeFile(b);
        QCOMPARE(model.expandedFileId(), std::optional(a));
        model.removeFile(QStringLiteral("no-such-id"));
        QCOMPARE(state.files().size(), 1);
        model.removeFile(a);
        QVERIFY(state.files().isEmpty());
        QCOMPARE(model.expandedFileId(), std::nullopt);
    }

    void removingAFileRemovesWhatWasMadeForIt()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QVERIFY(takeIn(model, {url("gone.txt"), url("kept.txt")}));
        const FilePtr gone = state.files().at(0), kept = state.files().at(1);
        const QStringList goneMade = OwnFileFixtures::makeOwnFiles(gone);
        const QStringList keptMade = OwnFileFixtures::makeOwnFiles(kept);
        // Working file and skeleton; the rebuild's edited-source copy, working copy and skeleton.
        QCOMPARE(goneMade.size(), 5);
        model.removeFile(gone->id());
        QCOMPARE(OwnFileFixtures::existing(goneMade), QStringList());
        QCOMPARE(OwnFileFixtures::existing(keptMade), keptMade);
        // The user's own document stays.
        QVERIFY(QFileInfo::exists(gone->url().toLocalFile()));
    }

    void updateConfigChangesTheSharedConfiguration()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QVERIFY(takeIn(model, {url("a.txt")}));
        model.updateConfig(state.files().first()->id(), [](Configuration &configuration) {
            configuration.setSourceLanguage(Language::fr);
        });
        QCOMPARE(state.files().first()->configuration()->sourceLanguage(), Language::fr);
        bool called = false;
        model.updateConfig(QStringLiteral("unknown"), [&](Configuration &) { called = true; });
        QVERIFY(!called);
    }

    void xcstringsImportNarrowsTheDialog()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        model.startXcStringsImport();
        QCOMPARE(model.importerFilter(), FileSelectionViewModel::ImporterFilter::xcstrings);
        QVERIFY(model.showImporter());
    }

    void appStoreFieldsBecomeFiles_data()
    {
        QTest::addColumn<QStringList>("texts"); // description, keywords, promotional text, what's new
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("stored");
        const QStringList three{"Description", "Keywords", "Promotional Text"};
        QTest::newRow("what's new empty") << QStringList{"Great app", "notes,tasks", "Now faster", ""}
                                          << three << QStringList{"Great app", "notes,tasks", "Now faster"};
        QTest::newRow("what's new blank") << QStringList{"Great app", "notes,tasks", "Now faster", "  \n\t "}
                                          << three << QStringList{"Great app", "notes,tasks", "Now faster"};
        QTest::newRow("all four") << QStringList{"Great app", "notes,tasks", "Now faster", "Dark mode"}
                                  << (three + QStringList{"What's New"})
                                  << QStringList{"Great app", "notes,tasks", "Now faster", "Dark mode"};
        QTest::newRow("trimmed, inner breaks kept")
            << QStringList{"  Great app\n\n", "\tnotes, tasks ", "Line one\n\nLine two\n", ""} << three
            << QStringList{"Great app", "notes, tasks", "Line one\n\nLine two"};
    }

    void appStoreFieldsBecomeFiles()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, stored);
        static const QStringList keys{"description", "keywords", "promotionalText", "whatsNew"};
        WizardState state;
        FileSelectionViewModel model(&state);
        QVERIFY(takeIn(model, {url("first.txt")}));
        model.startAppStoreConnectImport();
        model.setAppStoreDescription(texts[0]);
        model.setAppStoreKeywords(texts[1]);
        model.setAppStorePromotionalText(texts[2]);
        model.setAppStoreWhatsNew(texts[3]);
        QVERIFY(model.canConfirmAppStoreConnect());
        QSignalSpy files(&state, &WizardState::filesChanged);
        model.confirmAppStoreConnectInput();

        QVERIFY(!model.showAppStoreConnectModal());
        QCOMPARE(files.count(), labels.size()); // one change per file
        QCOMPARE(state.files().size(), 1 + labels.size());
        QCOMPARE(state.files().first()->name(), QStringLiteral("first.txt"));
        const QRegularExpression fileName(QStringLiteral("^AppStore-(\\w+)-([0-9A-F]{8})\\.json$"));
        QSet<QString> batches, ids;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            const FilePtr file = state.files().at(i + 1);
            QCOMPARE(file->name(), QStringLiteral("App Store - ") + labels[i]);
            QCOMPARE(file->type(), std::optional(TextMimeType::appStoreConnect));
            QCOMPARE(file->googleDocId(), std::nullopt);
            QCOMPARE(kinds(*file->configuration()),
                     (QStringList{"Translation Tone", "Content Domain", "Additional Context"}));
            QCOMPARE(file->configuration()->sourceLanguage(), Language::enUS);
            QCOMPARE(file->id().size(), 36);
            ids.insert(file->id());

            const QFileInfo info(file->url().toLocalFile());
            QCOMPARE(info.absolutePath(), OwnFiles::textsFolder());
            const QRegularExpressionMatch match = fileName.match(info.fileName());
            QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
            QCOMPARE(match.captured(1), keys[i]);
            batches.insert(match.captured(2));
            QVERIFY(!file->id().startsWith(match.captured(2)));

            QFile written(info.filePath());
            QVERIFY(written.open(QIODevice::ReadOnly));
            const QByteArray bytes = written.readAll();
            QVERIFY(bytes.indexOf("\"field\"") < bytes.indexOf("\"text\""));
            const QJsonObject object = QJsonDocument::fromJson(bytes).object();
            QCOMPARE(object, (QJsonObject{{"field", keys[i]}, {"text", stored[i]}}));
        }
        QCOMPARE(batches.size(), 1);
        QCOMPARE(ids.size(), labels.size());
        // What was added is not kept for the next form.
        QCOMPARE(model.appStoreDescription(), QString());
    }

    void confirmingNeedsTheThreeRequiredTexts_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("promotional text empty") << QStringList{"Great app", "notes", "", "Dark mode"};
        QTest::newRow("keywords blank") << QStringList{"Great app", " \n ", "Now faster", ""};
        QTest::newRow("what's new alone") << QStringList{"", "", "", "Dark mode"};
        QTest::newRow("nothing") << QStringList{"", "", "", ""};
    }

    void confirmingNeedsTheThreeRequiredTexts()
    {
        QFETCH(QStringList, texts);
        WizardState state;
        FileSelectionViewModel model(&state);
        model.startAppStoreConnectImport();
        model.setAppStoreDescription(texts[0]);
        model.setAppStoreKeywords(texts[1]);
        model.setAppStorePromotionalText(texts[2]);
        model.setAppStoreWhatsNew(texts[3]);
        QVERIFY(!model.canConfirmAppStoreConnect());
        const QStringList before = QDir(OwnFiles::textsFolder()).entryList({"AppStore-*"});
        model.confirmAppStoreConnectInput();
        QVERIFY(state.files().isEmpty());
        QVERIFY(model.showAppStoreConnectModal());
        QCOMPARE(QDir(OwnFiles::textsFolder()).entryList({"AppStore-*"}), before);
    }

    void theTextsStayUntilTheyAreAdded()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QSignalSpy shown(&model, &FileSelectionViewModel::showAppStoreConnectModalChanged);
        model.startAppStoreConnectImport();
        model.setAppStoreDescription(QStringLiteral("Great app"));
        model.setAppStoreWhatsNew(QStringLiteral("Dark mode"));
        model.dismissAppStoreConnectModal();
        QCOMPARE(shown.count(), 2);
        QVERIFY(!model.showAppStoreConnectModal());
        QCOMPARE(model.appStoreDescription(), QStringLiteral("Great app"));
        QCOMPARE(model.appStoreWhatsNew(), QStringLiteral("Dark mode"));
        QVERIFY(state.files().isEmpty());

        // Opening the form again shows what was typed.
        QSignalSpy texts(&model, &FileSelectionViewModel::appStoreTextsChanged);
        model.startAppStoreConnectImport();
        QVERIFY(model.showAppStoreConnectModal());
        QCOMPARE(model.appStoreDescription(), QStringLiteral("Great app"));
        QCOMPARE(model.appStoreWhatsNew(), QStringLiteral("Dark mode"));
        QCOMPARE(texts.count(), 0);

        // Once added, the texts go: the next form starts empty.
        model.setAppStoreKeywords(QStringLiteral("notes"));
        model.setAppStorePromotionalText(QStringLiteral("Now faster"));
        model.confirmAppStoreConnectInput();
        QCOMPARE(state.files().size(), 4);
        model.startAppStoreConnectImport();
        QCOMPARE(model.appStoreDescription(), QString());
        QCOMPARE(model.appStoreKeywords(), QString());
        QCOMPARE(model.appStorePromotionalText(), QString());
        QCOMPARE(model.appStoreWhatsNew(), QString());
    }

    void eachConfirmationHasItsOwnBatch()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        QStringList batches;
        for (int round = 0; round < 2; ++round) {
            model.startAppStoreConnectImport();
            model.setAppStoreDescription(QStringLiteral("Great app"));
            model.setAppStoreKeywords(QStringLiteral("notes"));
            model.setAppStorePromotionalText(QStringLiteral("Now faster"));
            model.confirmAppStoreConnectInput();
            batches
                << QFileInfo(state.files().last()->url().toLocalFile()).completeBaseName().section(u'-', 2);
        }
        QCOMPARE(state.files().size(), 6);
        QVERIFY(batches[0] != batches[1]);
    }

    void unwritableFieldsAreSkippedAndTheFormCloses()
    {
        // The texts folder cannot be made: a file has its name.
        const QString texts = OwnFiles::textsFolder();
        QVERIFY(QDir(texts).removeRecursively());
        {
            QFile blocker(texts);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        const auto restore = qScopeGuard([&texts] {
            QFile::remove(texts);
            OwnFiles::textsFolder();
        });
        WizardState state;
        FileSelectionViewModel model(&state);
        model.startAppStoreConnectImport();
        model.setAppStoreDescription(QStringLiteral("Great app"));
        model.setAppStoreKeywords(QStringLiteral("notes"));
        model.setAppStorePromotionalText(QStringLiteral("Now faster"));
        StdoutCapture printed;
        model.confirmAppStoreConnectInput();
        const QStringList lines = printed.text().split(u'\n', Qt::SkipEmptyParts);

        QVERIFY(state.files().isEmpty());
        QVERIFY(!model.showAppStoreConnectModal());
        // Nothing was added, so nothing typed is lost.
        QCOMPARE(model.appStoreDescription(), QStringLiteral("Great app"));
        QCOMPARE(model.appStorePromotionalText(), QStringLiteral("Now faster"));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(
            QStringLiteral("Failed to write App Store Connect metadata (description): ")));
        QVERIFY(
            lines[1].startsWith(QStringLiteral("Failed to write App Store Connect metadata (keywords): ")));
        QVERIFY(lines[2].startsWith(
            QStringLiteral("Failed to write App Store Connect metadata (promotionalText): ")));
        // Nothing went anywhere else instead.
        QVERIFY(QDir::current().entryList({"AppStore-*"}).isEmpty());
        QVERIFY(QDir(ApplicationSupport::directory()).entryList({"AppStore-*"}).isEmpty());
        QVERIFY(QDir(QDir::tempPath()).entryList({"AppStore-*"}).isEmpty());
    }

    void fieldTextsStayPrivateAndGoWithTheirFile()
    {
        WizardState state;
        FileSelectionViewModel model(&state);
        const QUrl own = url("own.txt");
        QVERIFY(takeIn(model, {own}));
        model.startAppStoreConnectImport();
        model.setAppStoreDescription(QStringLiteral("Great app"));
        model.setAppStoreKeywords(QStringLiteral("notes"));
        model.setAppStorePromotionalText(QStringLiteral("Now faster"));
        model.confirmAppStoreConnectInput();
        QCOMPARE(state.files().size(), 4);
        const QString description = state.files().at(1)->url().toLocalFile();
        // Kept in the application's data folder, for the user alone.
        QCOMPARE(QFileInfo(description).absolutePath(), QDir(ApplicationSupport::directory()).filePath("texts"));
        QCOMPARE(QFileInfo(QFileInfo(description).absolutePath()).permissions() & 0x0077,
                 QFileDevice::Permissions());
        QCOMPARE(QFileInfo(description).permissions() & 0x0077, QFileDevice::Permissions());

        model.removeFile(state.files().at(1)->id());
        QVERIFY(!QFileInfo::exists(description));
        // Removing the user's own file from the list leaves it on disk.
        model.removeFile(state.files().at(0)->id());
        QVERIFY(QFileInfo::exists(own.toLocalFile()));
        QCOMPARE(state.files().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestFileSelectionViewModel)
#include "tst_FileSelectionViewModel.moc"
