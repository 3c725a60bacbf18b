// Saved edits and a unit's new translation are written off the window's thread, one after another
// in the order they were asked for.
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/ViewModels/UnitRetranslation.h"
#include "ViewModels/ReviewFixtures.h"
#include "support/HeldWrites.h"
#include "support/SavedEdits.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;
using Constants::Language;

namespace {

// One translated document of three units, in German.
struct WritesRun
{
    QTemporaryDir dir;
    std::shared_ptr<WizardState> state{std::make_shared<WizardState>()};
    FilePtr document{std::make_shared<File>(u"notes.txt"_s, QUrl::fromLocalFile(dir.filePath(u"notes.txt"_s)),
                                            nullptr, u"NOTES"_s)};

    WritesRun()
    {
        document->xliffPaths().insert(Language::de,
                                      ReviewFixtures::writeWorkingFile(dir.filePath(u"notes_de.xliff"_s),
                                                                       {{{u"1"_s, u"One."_s, u"Eins."_s},
                                                                         {u"2"_s, u"Two."_s, u"Zwei."_s},
                                                                         {u"3"_s, u"Three."_s, u"Drei."_s}}}));
        state->setFiles({document});
        state->setSelectedLanguages({Language::de});
    }

    UnifiedReviewViewModel::EditorUnit unit(const QString &id) const
    {
        return {id, document, Language::de, document->xliffPaths().value(Language::de)};
    }

    XLIFFTranslationUnit written(const QString &id) const
    {
        const XLIFFDocument file = XLIFFDocument::read(document->xliffPaths().value(Language::de));
        for (const XLIFFTranslationUnit &each : file.files.first().body.translationUnits) {
            if (each.id == id)
                return each;
        }
        return {};
    }
};

std::optional<XLIFFUnitContext> rowOf(const UnifiedReviewViewModel &model, const QString &id)
{
    for (const XLIFFUnitContext &row : model.allUnits()) {
        if (row.xliffUnitId() == id)
            return row;
    }
    return std::nullopt;
}

} // namespace

class TestWorkingFileWrites : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window goes on while a write waits; two saves of one unit land in the order they were
    // asked for, and the session hears of each once it is in the file.
    void savesAreWrittenInTurnWhileTheWindowGoesOn()
    {
        WritesRun run;
        UnifiedReviewViewModel model(run.state);
        model.loadUnits();
        QTRY_VERIFY(!model.isLoadingUnits() && !model.allUnits().isEmpty());
        QSignalSpy noticed(run.state.get(), &WizardState::workingFilesChanged);

        HeldWrites held;
        const UnifiedReviewViewModel::Save first = model.saveTranslation(run.unit(u"2"_s), u"Zwei, zuerst."_s);
        const UnifiedReviewViewModel::Save second = model.saveTranslation(run.unit(u"2"_s), u"Zwei, danach."_s);
        // Asked for, not written: the writes wait on their own thread, and the window's thread
        // turns its event loop meanwhile.
        bool turned = false;
        QTimer::singleShot(0, [&] { turned = true; });
        QTRY_VERIFY(turned);
        QVERIFY(!first.isFinished() && !second.isFinished());
        QCOMPARE(run.written(u"2"_s).target, std::optional(u"Zwei."_s));
        QCOMPARE(rowOf(model, u"2"_s)->translatedText, u"Zwei."_s);
        QCOMPARE(noticed.size(), 0);

        held.release();
        QCOMPARE(savedOutcome(first), UnifiedReviewViewModel::SaveFailure());
        QCOMPARE(savedOutcome(second), UnifiedReviewViewModel::SaveFailure());
        QCOMPARE(run.written(u"2"_s).target, std::optional(u"Zwei, danach."_s));
        QCOMPARE(rowOf(model, u"2"_s)->translatedText, u"Zwei, danach."_s);
        QCOMPARE(run.written(u"1"_s).target, std::optional(u"Eins."_s));
        QCOMPARE(noticed.size(), 2);
    }

    // An answer of the service and the user's save of the same unit: the one asked for later
    // stands, in the file and in the lists.
    void theLaterActionOnAUnitStands_data()
    {
        QTest::addColumn<bool>("sourceSavedFirst");
        QTest::newRow("answer, then the user's translation") << false;
        QTest::newRow("the user's source, then an answer for the old one") << true;
    }
    void theLaterActionOnAUnitStands()
    {
        QFETCH(bool, sourceSavedFirst);
        WritesRun run;
        UnifiedReviewViewModel model(run.state);
        model.loadUnits();
        QTRY_VERIFY(!model.isLoadingUnits() && !model.allUnits().isEmpty());
        UnitRetranslationRequest request;
        request.key = u"3"_s;
        request.file = run.document;
        request.sourceText = u"Three."_s;
        request.currentTarget = u"Drei."_s;
        request.targetLanguage = Language::de;
        request.xliffPath = run.document->xliffPaths().value(Language::de);
        request.unitId = u"3"_s;
        ParlvaneClient::RetranslationResult answer;
        answer.translation = u"Dreie."_s;

        HeldWrites held;
        UnifiedReviewViewModel::Save save;
        if (sourceSavedFirst)
            save = model.saveSource(run.unit(u"3"_s), u"Three times."_s);
        std::optional<ParlvaneClient::RetranslationResult> written;
        bool answered = false;
        UnitRetranslation::write(&model, request, answer, [&](const UnitRetranslation::Written &outcome) {
            written = outcome.result;
            answered = true;
        });
        if (!sourceSavedFirst)
            save = model.saveTranslation(run.unit(u"3"_s), u"Drei, von Hand."_s);
        QVERIFY(!answered);
        held.release();

        QCOMPARE(savedOutcome(save), UnifiedReviewViewModel::SaveFailure());
        QTRY_VERIFY(answered);
        QVERIFY(written);
        const XLIFFTranslationUnit unit = run.written(u"3"_s);
        if (sourceSavedFirst) {
            // The answer was for a source the unit no longer holds: it is not written.
            QVERIFY(written->sourceChanged);
            QCOMPARE(unit.source, u"Three times."_s);
            QCOMPARE(unit.target, std::optional(u"Drei."_s));
            QCOMPARE(rowOf(model, u"3"_s)->originalText, u"Three times."_s);
        } else {
            QVERIFY(!written->sourceChanged);
            QCOMPARE(unit.target, std::optional(u"Drei, von Hand."_s));
            QCOMPARE(rowOf(model, u"3"_s)->translatedText, u"Drei, von Hand."_s);
        }
    }

    // A write that fails is told as such, and the next one starts from the file as it is.
    void aFailedWriteIsToldAndTheNextStartsFromTheFile()
    {
        WritesRun run;
        UnifiedReviewViewModel model(run.state);
        const QString path = run.document->xliffPaths().value(Language::de).toLocalFile();

        HeldWrites held;
        const UnifiedReviewViewModel::Save refused = model.saveTranslation(run.unit(u"9"_s), u"Neun."_s);
        const UnifiedReviewViewModel::Save first = model.saveTranslation(run.unit(u"1"_s), u"Eins, neu."_s);
        const UnifiedReviewViewModel::Save second = model.saveSource(run.unit(u"2"_s), u"Two, new."_s);
        held.release();
        const UnifiedReviewViewModel::SaveFailure failure = savedOutcome(refused);
        QVERIFY(failure);
        QVERIFY2(failure->startsWith(u"Unit 9 is no longer in the German translation"_s), qPrintable(*failure));
        QCOMPARE(savedOutcome(first), UnifiedReviewViewModel::SaveFailure());
        QCOMPARE(savedOutcome(second), UnifiedReviewViewModel::SaveFailure());
        QCOMPARE(run.written(u"1"_s).target, std::optional(u"Eins, neu."_s));
        QCOMPARE(run.written(u"2"_s).source, u"Two, new."_s);
        QVERIFY(QFile::exists(path));
    }

    // A queue that ends while its write runs (the process ending during a save) waits for that
    // write and the one queued behind it, and everything it keeps lives until they are done.
    void aQueueThatEndsWaitsForItsWrites()
    {
        auto *writes = new WorkingFileWrites;
        QSemaphore ending;
        QSemaphore never;
        QAtomicInt done{0};
        writes->enqueue([&] {
            ending.acquire();
            // The queue's end gets on meanwhile as far as it goes without this write.
            never.tryAcquire(1, 200);
            done.fetchAndAddOrdered(1);
        });
        writes->enqueue([&] { done.fetchAndAddOrdered(1); });
        // Ended on a thread of its own, as the process's queue ends after the window's thread.
        std::unique_ptr<QThread> end(QThread::create([&] {
            ending.release();
            delete writes;
        }));
        end->start();
        QVERIFY(end->wait(10000));
        QCOMPARE(done.loadAcquire(), 2);
    }
};

QTEST_GUILESS_MAIN(TestWorkingFileWrites)
#include "tst_WorkingFileWrites.moc"
