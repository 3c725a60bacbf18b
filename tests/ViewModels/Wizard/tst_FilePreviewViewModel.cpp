// The single-file preview's model: loading a language's working file, the values the screen
// derives from it, and retranslating one unit or the whole document against the real service,
// its workers and the OpenAI stand-in.
#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/ViewModels/Wizard/FilePreviewViewModel.h"
#include "support/ParlvaneHarness.h"
#include "support/StdoutCapture.h"
#include "support/TranslatedFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

using Constants::Language;
using Constants::TextMimeType;

namespace {

// An upper limit in milliseconds: the waits that use it poll and return as soon as their condition
// holds.
constexpr int serviceTimeoutMs = 60000;
const QString apiKey = QStringLiteral("sk-preview-0123456789abcdef");

// What the stand-in makes of a source: the tag goes after a leading Markdown heading, list or
// quote marker.
QString tagged(const QString &source)
{
    // The group is optional, so the pattern matches at position 0 whatever the text is, with
    // length 0 when there is no marker. "- Save your work." gives a length of 2 and becomes "-
    // [de] Save your work."; "Open the file." gives 0 and becomes "[de] Open the file.".
    static const QRegularExpression lineMark(QStringLiteral("^(#{1,6} |[-*+] |\\d+[.)] |> )?"));
    const qsizetype at = lineMark.match(source).capturedLength();
    return source.left(at) + QStringLiteral("[de] ") + source.mid(at);
}

// A translated document with its working files, as a finished translation run leaves it.
struct Document
{
    // The directory and its files are deleted with the Document, so a test has to keep the
    // Document for as long as its model may read or write there.
    std::unique_ptr<QTemporaryDir> dir{std::make_unique<QTemporaryDir>()};
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    FilePtr file;
    QByteArray original;

    // The path is looked up on each call, so a test that points a language at another file gets
    // that file from then on.
    QString workingFile(Language language = Language::de) const
    {
        return file->xliffPaths().value(language).toLocalFile();
    }
    // Reads the units from disk and not from a model, which lets a test tell what was saved from
    // what is shown. The units of several file elements are joined in file order.
    QList<XLIFFTranslationUnit> storedUnits(Language language = Language::de) const
    {
        QList<XLIFFTranslationUnit> units;
        for (const XLIFFFile &element : XLIFFDocument(FileAccess::readAll(workingFile(language))).files)
            units.append(element.body.translationUnits);
        return units;
    }
    // The user's own file as it is on disk now; tests compare it with the content they started
    // from to show that a retranslation leaves it alone.
    QByteArray userDocument() const { return FileAccess::readAll(file->url().toLocalFile()); }
    // Files with "retranslate" in their name that a run has left in the directory. QDir leaves out
    // hidden files unless asked, hence the extra filter.
    QStringList leftovers() const
    {
        return QDir(dir->path()).entryList({QStringLiteral("*retranslate*")}, QDir::Files | QDir::Hidden);
    }
};

// Writes the source file and one working file per language, then registers both with the wizard
// state. A model opened on the result finds finished translations without the service having been
// called.
std::unique_ptr<Document> document(const QString &name, const QByteArray &content,
                                   const QList<Language> &languages = {Language::de})
{
    auto doc = std::make_unique<Document>();
    doc->original = content;
    doc->file = TranslatedFiles::source(doc->dir->path(), name, content, std::nullopt);
    for (Language language : languages)
        TranslatedFiles::translate(doc->file, doc->dir->path(), language, [language](const QString &source) -> QString {
            // The first translation is marked with angle brackets and the service's answer with
            // square ones. "<de> Open the file." is therefore text from the setup and "[de] Open
            // the file." is text that was retranslated.
            return u'<' + Constants::rawValue(language) + QStringLiteral("> ") + source;
        });
    doc->state->setFiles({doc->file});
    doc->state->setSelectedLanguages(QSet<Language>(languages.cbegin(), languages.cend()));
    return doc;
}

// Returns a model whose first load has ended, or null if it takes longer than 10 seconds. A load
// that ends with an error still returns the model. QVERIFY cannot be used here because it returns
// without a value, so the callers check the pointer.
std::unique_ptr<FilePreviewViewModel> open(const Document &doc, Language language = Language::de)
{
    auto model = std::make_unique<FilePreviewViewModel>(doc.file, doc.state, language);
    model->loadUnits();
    if (!QTest::qWaitFor([&] { return !model->isLoading(); }, 10000))
        return nullptr;
    return model;
}

// Writes one file element per inner list, with a unit for each id in it. The texts are built from
// the id, so unit b1 has the source "Source b1" and the target "Ziel b1".
void writeWorkingFile(const QString &path, const QList<QList<QString>> &elements,
                      const QList<std::optional<QString>> &skeletons)
{
    QList<XLIFFFile> files;
    for (qsizetype index = 0; index < elements.size(); ++index) {
        // value() gives no skeleton when the list is shorter than the elements, where at() would
        // go out of range.
        XLIFFFile element{
            QStringLiteral("doc"), QStringLiteral("en-US"), QStringLiteral("de"), {}, skeletons.value(index)};
        for (const QString &id : elements.at(index))
            element.body.translationUnits.append({id, QStringLiteral("Source ") + id,
                                                  QStringLiteral("Ziel ") + id,
                                                  QStringLiteral("note ") + id});
        files.append(element);
    }
    FileAccess::writeAtomically(path, XLIFFDocument(files).xmlData());
}

// Feedback and reasoning are fixed texts; the tests set only the score, the attempt count and the
// back-translation.
UnitQualityScore verdict(const QString &unitId, qint64 score, qint64 attempts, const QString &backTranslation)
{
    return {unitId,   score,          QStringLiteral("feedback"), QStringLiteral("reasoning"),
            attempts, backTranslation};
}

// Searches each recorded request body as JSON text, wherever in the body the words stand. Quotes
// and line breaks are escaped in that form, so the text looked for should contain neither.
bool anyRequestContains(ParlvaneHarness &harness, const QString &text)
{
    const QJsonArray requests = harness.recordedRequests();
    return std::any_of(requests.begin(), requests.end(), [&](const QJsonValue &request) {
        const QJsonObject body = request.toObject().value(QStringLiteral("body")).toObject();
        return QString::fromUtf8(QJsonDocument(body).toJson()).contains(text);
    });
}

// These copies lie in the application's support directory, outside the test's temporary one, and
// may remain from earlier tests. Compare the list before and after a run instead of expecting a
// fixed number.
QStringList editedCopies()
{
    QStringList found;
    QDirIterator it(ApplicationSupport::subdirectory(QStringLiteral("edited-sources")), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    return found;
}

const QByteArray plainText = "Open the file. Save your work.\n\nClose the window.\n";
// The same sentences as in the plain text, with a heading and list items around them.
const QByteArray markdown = "# Notes\n\nOpen the file.\n\n- Save your work.\n- Close the window.\n";

} // namespace

// The tests share one harness and the process-wide settings, while each test builds its own
// document and model. Most of the work is asynchronous: a call on the model marks the start at
// once, and the QTRY checks run the event loop until the result has arrived.
class TestFilePreviewViewModel : public QObject
{
    Q_OBJECT

private:
    // Made once in initTestCase(), so the fake service and what it was told outlast a single test;
    // init() resets it.
    std::unique_ptr<ParlvaneHarness> m_harness;

private Q_SLOTS:
    // A QVERIFY that fails here makes QtTest skip the tests. The shared settings are changed on a
    // local copy and take effect with setShared(), before a model is created.
    void initTestCase()
    {
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(m_harness->prepareWorkerEnvironment());
        QVERIFY(m_harness->startFakeOpenAI());
        Settings settings = Settings::shared();
        settings.apiKey = apiKey;
        settings.backtranslationEnabled = false;
        Settings::setShared(settings);
    }

    // QtTest calls this before each test function and again before each data row, so the failures
    // and delays a row asks for are meant for that row alone.
    void init() { QVERIFY(m_harness->control({{QStringLiteral("reset"), true}})); }

    // MARK: Loading

    void loadingAWorkingFile_data()
    {
        // An empty content means that no working file exists, "two" asks for the file built by
        // writeWorkingFile(), and other text is written to the file as it stands.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QStringList>("units");
        QTest::addColumn<bool>("loadError");
        // Only whether this is empty counts: the test then expects the error line either not at
        // all or exactly once.
        QTest::addColumn<QString>("printed");

        QTest::newRow("no working file") << QString() << QStringList{} << false << QString();
        QTest::newRow("corrupt working file") << QStringLiteral("<xliff><file") << QStringList{} << true
                                              << QStringLiteral("Error loading XLIFF from ");
        QTest::newRow("two file elements")
            << QStringLiteral("two")
            << QStringList{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("b1")} << false
            << QString();
    }

    void loadingAWorkingFile()
    {
        QFETCH(QString, content);
        QFETCH(QStringList, units);
        QFETCH(bool, loadError);
        QFETCH(QString, printed);

        auto doc = document(QStringLiteral("notes.txt"), plainText);
        // document() translates into German only, so French has no working file until a path is
        // inserted below.
        const QString path = doc->dir->filePath(QStringLiteral("fr.xliff"));
        if (content == QStringLiteral("two"))
            writeWorkingFile(path, {{QStringLiteral("a1"), QStringLiteral("a2")}, {QStringLiteral("b1")}},
                             {std::nullopt, QStringLiteral("missing.skeleton")});
        else if (!content.isEmpty())
            FileAccess::writeAtomically(path, content.toUtf8());
        if (!content.isEmpty())
            doc->file->xliffPaths().insert(Language::fr, QUrl::fromLocalFile(path));
        // The score is stored in each row, also where there is no working file, so that the check
        // for empty scores further down has something to lose.
        doc->file->qualityScores()[Language::fr].insert(QStringLiteral("a1"),
                                                        verdict(QStringLiteral("a1"), 7, 1, QString()));

        // The capture starts before the load, so that an error printed from it is caught, and is
        // read only after the load has ended.
        StdoutCapture capture;
        FilePreviewViewModel model(doc->file, doc->state, Language::fr);
        // Typed before the load, to tell the two outcomes apart: a load that reads a file replaces
        // this text, and one without a file leaves it.
        model.setEditedSourceText(QStringLiteral("typed"));
        model.loadUnits();
        // Without a working file the load ends on the spot.
        QCOMPARE(model.isLoading(), !content.isEmpty());
        QTRY_VERIFY(!model.isLoading());
        const QString output = capture.text();

        QStringList ids;
        for (const XLIFFTranslationUnit &unit : model.units())
            ids.append(unit.id);
        QCOMPARE(ids, units);
        QCOMPARE(model.loadError().has_value(), loadError);
        QCOMPARE(output.count(QStringLiteral("Error loading XLIFF from ")), printed.isEmpty() ? 0 : 1);
        if (content.isEmpty()) {
            // Without a working file the scores go too, and the pane keeps what it held.
            QVERIFY(model.qualityScores().isEmpty());
            QCOMPARE(model.editedSourceText(), QStringLiteral("typed"));
            return;
        }
        // This holds for the corrupt file as well: a load that fails on the file's content still
        // shows the stored scores.
        QCOMPARE(model.qualityScores().value(QStringLiteral("a1")).score, 7);
        QVERIFY(!model.hasSourceBeenEdited());
        if (loadError) {
            // After a failed load the source is empty and does not count as edited, so the typed
            // text is gone here too.
            QCOMPARE(model.sourceText(), QString());
            return;
        }
        // The skeleton reference of the first element that has one; a skeleton that is missing
        // leaves the texts to the units.
        QCOMPARE(model.externalSkeletonHref(), QStringLiteral("missing.skeleton"));
        // b1 is in the second file element, so the source text has to be put together from the
        // units of both.
        QVERIFY(model.sourceText().contains(QStringLiteral("Source b1")));
        QVERIFY(model.totalCharacterCount() > 0);
    }

    void onlyTheNewestLoadIsShown()
    {
        // The German working file is a pipe whose read lasts until the test writes it, so the
        // French load started after it finishes first.
        auto doc = document(QStringLiteral("notes.txt"), plainText, {Language::de, Language::fr});
        // Read before the path is replaced by the pipe. The late load thus receives a valid German
        // document, and only its age can keep it from being shown.
        const QByteArray german = FileAccess::readAll(doc->workingFile(Language::de));
        const QString pipe = doc->dir->filePath(QStringLiteral("slow_de.xliff"));
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        doc->file->xliffPaths().insert(Language::de, QUrl::fromLocalFile(pipe));

        FilePreviewViewModel model(doc->file, doc->state, Language::de);
        model.loadUnits();
        model.setSelectedLanguage(Language::fr);
        model.loadUnits();
        // The units come from the French load while the German one may still be waiting on its
        // pipe; that older load must not keep the model in its loading state either.
        QTRY_VERIFY(!model.units().isEmpty());
        QVERIFY(!model.isLoading());

        // A load that refuses the pipe never opens it: write only when a reader waits, so the test
        // never blocks on a pipe nobody reads.
        const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK);
        // Opening a pipe for writing without blocking fails when nobody has it open for reading,
        // and then there is nothing to feed. When it succeeds, closing it after the write gives
        // the reader the end of file it waits for.
        if (writer >= 0) {
            QCOMPARE(::write(writer, german.constData(), size_t(german.size())), ssize_t(german.size()));
            ::close(writer);
        }
        // Attached after the French units have arrived, so a signal counted here can only come
        // from something later.
        QSignalSpy unitsChanged(&model, &FilePreviewViewModel::unitsChanged);
        // The pool has to finish its jobs and the event loop has to deliver what they queued for
        // this thread. Without both steps the count could be 0 merely because the German result
        // was still on its way.
        QVERIFY(workPool()->waitForDone(10000));
        QCoreApplication::processEvents();
        QCOMPARE(unitsChanged.count(), 0);
        QVERIFY(model.units().first().target->startsWith(QStringLiteral("<fr> ")));
        QVERIFY(model.sourceText().startsWith(QStringLiteral("Open the file.")));
    }

    void derivedValues()
    {
        // A letter with a combining accent and a toned emoji, each one character.
        auto doc =
            document(QStringLiteral("notes.json.txt"), "Cafe\xCC\x81 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok.\n",
                     {Language::zhHans, Language::de});
        // Adds a third language without a translation of its own; the list of available languages
        // needs only a path.
        doc->file->xliffPaths().insert(Language::enUS, doc->file->xliffPaths().value(Language::de));
        const auto model = open(*doc, Language::de);
        QVERIFY(model);

        // The paths were added as zhHans, de, enUS, so the expected list shows that the order is
        // not that of insertion.
        QCOMPARE(model->availableLanguages(),
                 (QList<Language>{Language::de, Language::enUS, Language::zhHans}));
        QCOMPARE(model->displayName(), QStringLiteral("notes.json.txt"));
        // With this type the name loses its inner ".json" and keeps ".txt". The type is cleared
        // again so that the remaining checks run on a file without one.
        doc->file->setType(TextMimeType::googleDoc);
        QCOMPARE(model->displayName(), QStringLiteral("notes.txt"));
        doc->file->setType(std::nullopt);

        QCOMPARE(model->units().size(), 1);
        // Counted in UTF-16 units: 5 for "<de> ", 5 for the word with its separate accent, 4 for
        // the emoji with its tone, 3 for "ok." and 2 spaces make 19.
        QCOMPARE(model->units().first().target->size(), 19);
        // The document as translated is the source with "<de> " in front; the accent and the
        // emoji's tone (three UTF-16 units more) add no character.
        QCOMPARE(model->totalCharacterCount(), model->sourceText().size() + 5 - 1 - 3);

        QVERIFY(!model->selectedUnit());
        // An id that matches no unit may be set; the unit and its score then simply have no value.
        model->setSelectedUnitId(QStringLiteral("no such unit"));
        QVERIFY(!model->selectedUnit());
        QVERIFY(!model->selectedUnitScore());
        model->setSelectedUnitId(model->units().first().id);
        QCOMPARE(model->selectedUnit()->id, model->units().first().id);
        // The unit exists but was never scored, which must also give no value instead of an empty
        // score.
        QVERIFY(!model->selectedUnitScore());
    }

    void loadingDropsAnEditAndAReloadKeepsIt()
    {
        auto doc = document(QStringLiteral("notes.txt"), plainText);
        const auto model = open(*doc);
        QVERIFY(model);
        const QString source = model->sourceText();
        QVERIFY(source.contains(QStringLiteral("Close the window.")));

        model->setEditedSourceText(QStringLiteral("Changed."));
        model->setSelectedUnitId(model->units().first().id);
        // Unlike loadUnits(), this reload has to keep both the typed text and the selection.
        model->reloadUnits(true);
        // The spy is attached after the call, which works because the signal comes later from the
        // event loop. If reloadUnits() emitted it directly, the wait would time out.
        QSignalSpy reloaded(model.get(), &FilePreviewViewModel::unitsChanged);
        QVERIFY(reloaded.wait());
        QVERIFY(model->hasSourceBeenEdited());
        QVERIFY(model->selectedUnit());

        model->loadUnits();
        // The selection is cleared as soon as the load starts, while the edited text is checked
        // only once the load has ended.
        QVERIFY(!model->selectedUnitId());
        QTRY_VERIFY(!model->isLoading());
        QCOMPARE(model->editedSourceText(), source);
        QVERIFY(!model->hasSourceBeenEdited());
    }

    // MARK: Retranslation

    void retranslatingOneUnitWithANote_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("plain text") << QStringLiteral("notes.txt") << plainText;
        QTest::newRow("Markdown") << QStringLiteral("notes.md") << markdown;
    }

    void retranslatingOneUnitWithANote()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        auto doc = document(name, content);
        const auto model = open(*doc);
        QVERIFY(model);
        // The second unit is used so that the first can serve as a neighbour that must stay as it
        // was.
        const XLIFFTranslationUnit unit = model->units().at(1);
        // The starting verdict differs from the expected one in each value checked below: score 4
        // against 9, 2 attempts against 3, and a back-translation against none.
        doc->file->qualityScores()[Language::de].insert(unit.id,
                                                        verdict(unit.id, 4, 2, QStringLiteral("back")));
        // The session's record is saved when it hears of the change: the verdict is in by then.
        std::optional<UnitQualityScore> told;
        // Reads the stored scores at the moment of the signal. Checking them only after the run
        // would not show whether the verdict was in place when listeners were told.
        QObject::connect(doc->state.get(), &WizardState::workingFilesChanged, model.get(),
                         [&] { told = doc->file->qualityScores().value(Language::de).value(unit.id); });

        model->handleRetranslateUnit(unit.id, QStringLiteral("Use the formal tone"));
        // The unit is marked within the call itself, before the event loop runs; when the answer
        // is in, the mark moves from the retranslating set to the retranslated one.
        QVERIFY(model->retranslatingUnits().contains(unit.id));
        QTRY_VERIFY_WITH_TIMEOUT(model->retranslatedUnits().contains(unit.id), serviceTimeoutMs);
        QVERIFY(model->retranslatingUnits().isEmpty());
        // The model's units may follow the mark a little later, so this check waits as well.
        QTRY_COMPARE(model->units().at(1).target, tagged(unit.source));
        QCOMPARE(model->units().at(0).target, doc->storedUnits().at(0).target);

        const UnitQualityScore stored = model->qualityScores().value(unit.id);
        QCOMPARE(stored.score, 9);
        // A retranslation counts as one more attempt on the stored verdict, 2 + 1, and does not
        // start again at 1.
        QCOMPARE(stored.attemptCount, 3);
        // The earlier back-translation was of the replaced text; back-translation is off here.
        QVERIFY(stored.backTranslation.isEmpty());
        QVERIFY(told);
        QCOMPARE(told->score, 9);
        QCOMPARE(told->attemptCount, 3);
        QVERIFY(anyRequestContains(*m_harness, QStringLiteral("Use the formal tone")));
        QVERIFY(!model->error());
        QCOMPARE(doc->userDocument(), content);
    }

    void retranslatingTheWholeDocument_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        // An empty edit means that the document is retranslated as it is.
        QTest::addColumn<QString>("edit");
        QTest::newRow("plain text") << QStringLiteral("notes.txt") << plainText << QString();
        // The no-break space has to survive the run, since the source text is compared with the
        // whole edit afterwards.
        QTest::newRow("plain text, edited") << QStringLiteral("notes.txt") << plainText
                                            << QStringLiteral("Open the door.\n\nClose it\u00a0!");
        QTest::newRow("Markdown, edited") << QStringLiteral("notes.md") << markdown
                                          << QStringLiteral("# Notes\n\nOpen the door.\n\n- Close it.");
    }

    void retranslatingTheWholeDocument()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, edit);
        auto doc = document(name, content);
        const auto model = open(*doc);
        QVERIFY(model);
        const qsizetype before = model->units().size();
        const QStringList copiesBefore = editedCopies();
        // Selected only so that the run can be seen to clear the selection.
        model->setSelectedUnitId(model->units().first().id);
        if (!edit.isEmpty())
            model->setEditedSourceText(edit);

        // The second call comes while the first run is active and has to do nothing. Had it
        // started a run of its own, an edited document could end up with two copies where one is
        // expected below.
        model->retranslateAll();
        model->retranslateAll();
        QVERIFY(model->isRetranslatingAll());
        QVERIFY(!model->selectedUnitId());
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY2(!model->error(), model->error() ? qPrintable(model->error()->message()) : "");
        // Progress returns to 0 when the run is over and does not stay at its last value.
        QCOMPARE(model->retranslationProgress(), 0.0);

        const QList<XLIFFTranslationUnit> stored = doc->storedUnits();
        for (const XLIFFTranslationUnit &unit : stored)
            QCOMPARE(unit.target, tagged(unit.source));
        // An edit can change the number of units, so the count kept with the file has to be that
        // of the new working file.
        QCOMPARE(doc->file->xliffUnitCounts().value(Language::de), int(stored.size()));
        QTRY_COMPARE(model->units().first().target, stored.first().target);
        if (edit.isEmpty()) {
            // Without an edit the units stay the same in number, and no copy of the source is
            // made.
            QCOMPARE(stored.size(), before);
            QCOMPARE(editedCopies(), copiesBefore);
        } else {
            // The edited text is translated from the application's own copy of it.
            QVERIFY(std::any_of(stored.cbegin(), stored.cend(), [](const XLIFFTranslationUnit &unit) {
                return unit.source.contains(QStringLiteral("Open the door."));
            }));
            // The text that was typed is now the source itself, which is why the model no longer
            // reports it as edited.
            QCOMPARE(model->sourceText(), edit);
            QVERIFY(!model->hasSourceBeenEdited());
            QCOMPARE(editedCopies().size(), copiesBefore.size() + 1);
        }
        // Even an edited run leaves the user's own file alone; the new text exists only in the
        // application's copy and the working file.
        QCOMPARE(doc->userDocument(), content);
        QVERIFY(doc->leftovers().isEmpty());
    }

    void aFailingRunChangesNothingAndSaysWhy_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("as it is") << false;
        QTest::newRow("edited") << true;
    }

    void aFailingRunChangesNothingAndSaysWhy()
    {
        QFETCH(bool, edited);
        // 401 is HTTP's answer to a request without valid credentials, and it has to reach the
        // model as an error of the apiKey kind.
        QVERIFY(m_harness->control(
            {{QStringLiteral("failures"), QJsonArray{QJsonObject{{QStringLiteral("status"), 401}}}}}));
        auto doc = document(QStringLiteral("notes.txt"), plainText);
        // "x" is the id of no unit. The entry is there to show that a failing run leaves the
        // stored scores as they are.
        doc->file->qualityScores()[Language::de].insert(QStringLiteral("x"),
                                                        verdict(QStringLiteral("x"), 8, 1, {}));
        const auto model = open(*doc);
        QVERIFY(model);
        // Taken before the run starts, as bytes from the disk and as units from the model, since
        // the two could change independently.
        const QByteArray working = FileAccess::readAll(doc->workingFile());
        const QList<XLIFFTranslationUnit> shown = model->units();
        if (edited)
            model->setEditedSourceText(QStringLiteral("Something else."));

        StdoutCapture capture;
        model->retranslateAll();
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY(model->error());
        QCOMPARE(model->error()->kind(), TranslationErrorType::Kind::apiKey);
        QVERIFY(capture.text().contains(QStringLiteral("Error retranslating all: ")));

        QCOMPARE(FileAccess::readAll(doc->workingFile()), working);
        QCOMPARE(model->units(), shown);
        QCOMPARE(doc->file->qualityScores().value(Language::de).value(QStringLiteral("x")).score, 8);
        // Text typed before a failed run is kept, so the user can try again without typing it
        // anew.
        QCOMPARE(model->hasSourceBeenEdited(), edited);
        QCOMPARE(doc->userDocument(), plainText);
        // The failed run's copy is removed in its turn among the working-file writes.
        QTRY_VERIFY(doc->leftovers().isEmpty());
        model->dismissError();
        QVERIFY(!model->error());
    }

    void aUnitAnswerNeverLandsOnTheUnitsOfAnEditedRun()
    {
        // The unit's first request is held back by a rate limit, so its answer would come after
        // the run has renumbered the units.
        QVERIFY(m_harness->control(
            {{QStringLiteral("failures"),
              QJsonArray{QJsonObject{{QStringLiteral("status"), 429},
                                     {QStringLiteral("count"), 1},
                                     {QStringLiteral("marker"), QStringLiteral("Take your time")},
                                     {QStringLiteral("retry_after"), QStringLiteral("2")}}}}}));
        // Each sentence becomes a unit. The edit further down also has two sentences, so old and
        // new units can be confused by their position.
        auto doc = document(QStringLiteral("notes.txt"), "Alpha one. Beta two.\n");
        const auto model = open(*doc);
        QVERIFY(model);
        const QString first = model->units().first().id;
        QCOMPARE(model->units().first().source, QStringLiteral("Alpha one."));

        model->handleRetranslateUnit(first, QStringLiteral("Take your time"));
        QVERIFY(model->retranslatingUnits().contains(first));
        // The unit's request reaches the stand-in before the run drops it. Whatever still comes
        // of it (its retry is due after 2 seconds) must not land: every unit holds its own
        // translation.
        QTRY_VERIFY_WITH_TIMEOUT(anyRequestContains(*m_harness, QStringLiteral("Take your time")),
                                 serviceTimeoutMs);
        model->setEditedSourceText(QStringLiteral("Gamma three. Delta four.\n"));
        model->retranslateAll();
        // The run takes the unit's place: its request is dropped.
        QVERIFY(model->retranslatingUnits().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRetranslatingAll(), serviceTimeoutMs);
        QVERIFY2(!model->error(), model->error() ? qPrintable(model->error()->message()) : "");

        // Three seconds outlast the retry that is due after two. Only then does it mean something
        // that no request is in flight, and processing the events delivers an answer that may
        // already be queued.
        QTest::qWait(3000);
        QTRY_COMPARE_WITH_TIMEOUT(m_harness->stats().value(QStringLiteral("in_flight")).toInt(), 0,
                                  serviceTimeoutMs);
        QCoreApplication::processEvents();
        const QList<XLIFFTranslationUnit> stored = doc->storedUnits();
        QCOMPARE(stored.first().source, QStringLiteral("Gamma three."));
        // An old answer that landed would show here: "Gamma three." would carry "[de] Alpha one."
        // in place of its own translation.
        for (const XLIFFTranslationUnit &unit : stored)
            QCOMPARE(unit.target, tagged(unit.source));
        QVERIFY(!model->retranslatedUnits().contains(first));
    }

    void unitMarksBelongToTheirLanguage()
    {
        // The delay leaves time to switch to French while the German request is still running.
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.3}}));
        auto doc = document(QStringLiteral("notes.txt"), plainText, {Language::de, Language::fr});
        const auto model = open(*doc);
        QVERIFY(model);
        const QString first = model->units().first().id;

        model->handleRetranslateUnit(first, std::nullopt);
        QVERIFY(model->retranslatingUnits().contains(first));
        // French unit 1 is another unit: it is neither being retranslated nor refused.
        model->setSelectedLanguage(Language::fr);
        model->loadUnits();
        // Both languages come from the same source, so their first units share an id. That is what
        // makes it possible to mix up their marks.
        QTRY_VERIFY(!model->isLoading() && model->units().first().id == first);
        QVERIFY(!model->retranslatingUnits().contains(first));
        // The German unit with this id may still be running, and the French one must be accepted
        // all the same.
        model->handleRetranslateUnit(first, std::nullopt);
        QVERIFY(model->retranslatingUnits().contains(first));
        QTRY_VERIFY_WITH_TIMEOUT(model->retranslatedUnits().contains(first), serviceTimeoutMs);
        // The German answer has to reach the German file although French was on screen when it
        // came. It may arrive after the French one, so this check waits.
        QTRY_VERIFY(doc->storedUnits(Language::de).first().target->startsWith(QStringLiteral("[de] ")));
        QVERIFY(doc->storedUnits(Language::fr).first().target->startsWith(QStringLiteral("[fr] ")));

        // German unit 1, done before, is marked in German only.
        model->setSelectedLanguage(Language::de);
        // No load is needed for this: the sets of marks follow the selected language.
        QTRY_VERIFY_WITH_TIMEOUT(model->retranslatedUnits().contains(first), serviceTimeoutMs);
        QVERIFY(model->retranslatingUnits().isEmpty());
        QVERIFY(!model->error());
    }

    void refusedAndFailedUnitRetranslationsSaySo()
    {
        auto doc = document(QStringLiteral("notes.txt"), plainText);
        const auto model = open(*doc);
        QVERIFY(model);
        const QString first = model->units().first().id;

        // While the whole file is retranslated, a unit's own result would be replaced by the run's.
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.5}}));
        model->retranslateAll();
        model->handleRetranslateUnit(first, std::nullopt);
        // A refused call leaves no mark behind and reports its reason through error(), before the
        // event loop has run.
        QVERIFY(model->retranslatingUnits().isEmpty());
        QVERIFY(model->error());
        QVERIFY(model->error()->message().contains(QStringLiteral("whole document")));
        QTRY_VERIFY_WITH_TIMEOUT(!model->isRetranslatingAll(), serviceTimeoutMs);
        // Waits until the run's text is on screen, because the next part takes the shown target as
        // the one that has to be kept.
        QTRY_VERIFY(model->units().first().target->startsWith(QStringLiteral("[de] ")));

        // A unit whose request fails keeps its translation and ends in neither set.
        QVERIFY(m_harness->control(
            {{QStringLiteral("delay"), 0},
             {QStringLiteral("failures"), QJsonArray{QJsonObject{{QStringLiteral("status"), 500}}}}}));
        const std::optional<QString> kept = model->units().first().target;
        StdoutCapture capture;
        model->handleRetranslateUnit(first, std::nullopt);
        QVERIFY(model->retranslatingUnits().contains(first));
        QTRY_VERIFY_WITH_TIMEOUT(model->retranslatingUnits().isEmpty(), serviceTimeoutMs);
        QVERIFY(!model->retranslatedUnits().contains(first));
        QVERIFY(model->error());
        QVERIFY(capture.text().contains(QStringLiteral("Error retranslating unit ") + first +
                                        QStringLiteral(": ")));
        // Compared with the file on disk, so a failed request must not have written anything there
        // either.
        QCOMPARE(doc->storedUnits().first().target, kept);

        // A document read without a source language it knows starts nothing and says so.
        model->dismissError();
        XLIFFDocument read(FileAccess::readAll(doc->workingFile()));
        // Kept so that the same document can be written back in its valid form for the last part.
        const QString known = read.files.first().sourceLanguage;
        read.files.first().sourceLanguage = QStringLiteral("xx-Nope");
        FileAccess::writeAtomically(doc->workingFile(), read.xmlData());
        // Used for both reloads below, since each wait() returns on the next signal and not on one
        // already counted.
        QSignalSpy reread(model.get(), &FilePreviewViewModel::unitsChanged);
        // The changed language has to get into the model first; the retranslation is then refused
        // on the document as it was loaded.
        model->reloadUnits(true);
        QVERIFY(reread.wait());
        model->handleRetranslateUnit(first, std::nullopt);
        QVERIFY(model->retranslatingUnits().isEmpty());
        QVERIFY(model->error());

        // A working file that can no longer be read since the preview read it takes no answer, and
        // the unit says so.
        model->dismissError();
        read.files.first().sourceLanguage = known;
        FileAccess::writeAtomically(doc->workingFile(), read.xmlData());
        model->reloadUnits(true);
        QVERIFY(reread.wait());
        // Broken only after the reload, so the model still holds good units. The request therefore
        // starts and the unit is marked; the failure comes when the answer is to be stored.
        FileAccess::writeAtomically(doc->workingFile(), "not xliff");
        model->handleRetranslateUnit(first, std::nullopt);
        QVERIFY(model->retranslatingUnits().contains(first));
        QTRY_VERIFY_WITH_TIMEOUT(model->retranslatingUnits().isEmpty(), serviceTimeoutMs);
        QVERIFY(!model->retranslatedUnits().contains(first));
        QVERIFY(model->error());
        // The unreadable file has to stay as it is, byte for byte, instead of being replaced by a
        // new one with a single answer in it.
        QCOMPARE(FileAccess::readAll(doc->workingFile()), QByteArray("not xliff"));
    }
};

// Creates the application object whose event loop the waits depend on. Q_OBJECT is used in a
// source file here, so the moc output has to be included after the class.
QTEST_MAIN(TestFilePreviewViewModel)
#include "tst_FilePreviewViewModel.moc"
