// Editing a unit in the review: the working file takes the edit, and the edited translation gets
// a fresh back-translation from the real service (through the OpenAI stand-in).
#include "ReviewServiceSession.h"
#include "support/SavedEdits.h"

#include "support/HeldMemory.h"

#include "Drellin/Services/TranslationMemoryManager.h"

#include <QJsonArray>
#include <QSemaphore>
#include <QtTest>

#include <sys/stat.h>

using namespace ReviewServiceSession;
using Constants::Language;
using namespace Qt::StringLiterals;

namespace {

// Rewriting a working file replaces it by a new one, so its inode tells whether it was written.
ino_t inodeOf(const QString &path)
{
    // Value-initialised, so the fields hold zeros until stat() fills them.
    struct stat info
    {
    };
    // A path that stat() cannot examine gives 0, so comparing two results says something only
    // while the file exists at both moments.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// The translation memory, switched on and emptied.
TranslationMemoryManager &emptyMemoryOn()
{
    // Nothing in this class switches the memory off again, so a test that needs it off has to say
    // so itself.
    Settings::updateShared([](Settings &settings) { settings.translationMemoryEnabled = true; });
    TranslationMemoryManager &memory = TranslationMemoryManager::shared();
    // The instance is shared by the whole process. Without clearing it, an entry learnt in an
    // earlier test or data row could satisfy a later lookup.
    memory.clearAll();
    return memory;
}

} // namespace

// QtTest calls the private slots in the order they are declared, and runs a test once per row when
// a slot of the same name ending in _data exists. Each test opens a review of its own, while the
// service harness is common to them all.
class TestReviewEditing : public QObject
{
    Q_OBJECT

private:
    // Null until initTestCase has run. It is shared by the tests, so a delay or failure set
    // through control() has to be reset by the test that set it.
    std::unique_ptr<ParlvaneHarness> m_harness;

private Q_SLOTS:
    // QtTest runs this before the first test, and a failed check here keeps the tests from running
    // at all, so none of them has to check the harness again.
    void initTestCase()
    {
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(startService(*m_harness));
    }

    // Follows one edit of unit 2 from "Speichern." to "Sichere deine Arbeit." through the places
    // that hold it: the working file, the preview's unit and the review's row, then the
    // back-translation in the file's verdicts and the footer.
    void editedTranslationIsSavedAndBackTranslated()
    {
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        QCOMPARE(model.detailMode(), DetailMode::documentPreview);
        model.setSelectedUnitId(QStringLiteral("2"));
        // The footer's texts are taken from the selected unit by this call, so the selection has
        // to be set first.
        model.syncFooterTexts();
        QCOMPARE(model.footerSourceText(), QStringLiteral("Save your work."));
        QCOMPARE(model.footerTranslationText(), QStringLiteral("Speichern."));

        model.setFooterTranslationText(QStringLiteral("Sichere deine Arbeit."));
        // savedOutcome() waits for the save and gives an optional failure message. An empty
        // optional means the edit was written, hence the negation.
        QVERIFY(!savedOutcome(model.saveFooterTranslation()));
        QCOMPARE(review->target(QStringLiteral("2")), QStringLiteral("Sichere deine Arbeit."));
        // A neighbouring unit is checked as well, to show that the edit went to its own unit
        // alone.
        QCOMPARE(review->target(QStringLiteral("1")), QStringLiteral("Datei öffnen."));
        QCOMPARE(model.selectedPreviewUnit()->target, QStringLiteral("Sichere deine Arbeit."));
        const std::optional<XLIFFUnitContext> row = review->row(QStringLiteral("2"));
        QVERIFY(row);
        QCOMPARE(row->translatedText, QStringLiteral("Sichere deine Arbeit."));

        // The model's client has no connection yet: the request itself must carry the key.
        model.recomputeBackTranslation();
        // Checked before the event loop runs again: the unit has to be marked as busy by the call
        // itself. The next line then runs the event loop until the answer is in.
        QVERIFY(model.isRecomputingUnit());
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRecomputingUnit(), 60000);
        // The back-translation expected is the very text that was sent, so it shows that the
        // edited text was used and not the old "Speichern.". The score and feedback have to stand
        // beside it: a new back-translation does not empty the rest of the verdict.
        const UnitQualityScore record = review->score(QStringLiteral("2"));
        QCOMPARE(record.backTranslation, QStringLiteral("Sichere deine Arbeit."));
        QCOMPARE(record.score, 5);
        QCOMPARE(record.feedback, QStringLiteral("Too literal."));
        QCOMPARE(model.footerBackTranslation(), QStringLiteral("Sichere deine Arbeit."));
        QCOMPARE(model.footerQualityScore(), 5);
        // The preview shows the file's own verdicts, not a copy of them.
        QVERIFY(model.previewQualityScores().isSharedWith(review->file->qualityScores()[Language::de]));
        const QJsonArray requests = m_harness->recordedRequests();
        // Without this check the loop below would pass on an empty list and prove nothing about
        // the key.
        QVERIFY(!requests.isEmpty());
        for (const QJsonValue &request : requests)
            QCOMPARE(request.toObject().value(QStringLiteral("authorization")).toString(),
                     QStringLiteral("Bearer ") + apiKey);
    }

    // Two saves that change nothing must succeed without a write, then one that changes the source
    // must write. The last part also shows that the inode does tell the two cases apart.
    void unchangedEditLeavesTheFileAlone()
    {
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        model.setSelectedUnitId(QStringLiteral("4"));
        model.syncFooterTexts();
        // Taken after the review is open, so anything written while opening it does not count as a
        // change.
        const ino_t before = inodeOf(review->workingFile);
        // The footer text has just been synced from the unit, so this hands back the translation
        // the file already holds.
        QVERIFY(!savedOutcome(model.saveFooterTranslation()));
        QVERIFY(!savedOutcome(model.saveFooterSource(QStringLiteral("Print the page."))));
        QCOMPARE(inodeOf(review->workingFile), before);

        // One word differs from the source in the file ("this" for "the"), which is enough to make
        // the save write.
        QVERIFY(!savedOutcome(model.saveFooterSource(QStringLiteral("Print this page."))));
        QVERIFY(inodeOf(review->workingFile) != before);
        // The list counts from 0, so index 3 is the fourth unit, the one with id 4.
        QCOMPARE(review->units().at(3).source, QStringLiteral("Print this page."));
        QCOMPARE(model.footerSourceText(), QStringLiteral("Print this page."));
    }

    // A save rewrites only its unit's element: another unit in a layout of its own stays as it
    // was written.
    void aSaveRewritesOnlyItsUnit()
    {
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        // The document is first written out in the serialiser's own layout, then one line of
        // another unit gets a tab for its eight spaces. A save that serialised the whole document
        // again would bring the spaces back and fail the comparison at the end.
        const QByteArray written = XLIFFDocument(FileAccess::readAll(review->workingFile))
                                       .xmlData()
                                       .replace("        <source>Open the file.</source>",
                                                "\t<source>Open the file.</source>");
        // The file changes after the review was opened, so the save has to start from the bytes
        // now on disk and not from what was read earlier.
        FileAccess::writeAtomically(review->workingFile, written);
        model.setSelectedUnitId(QStringLiteral("2"));
        model.syncFooterTexts();
        model.setFooterTranslationText(QStringLiteral("Sichere alles."));
        QVERIFY(!savedOutcome(model.saveFooterTranslation()));
        // The whole file is compared byte for byte, with the one target as the only difference
        // allowed. The copy is needed because replace() changes the array it is called on, and the
        // original is const.
        QCOMPARE(FileAccess::readAll(review->workingFile),
                 QByteArray(written).replace("<target>Speichern.</target>", "<target>Sichere alles.</target>"));
    }

    // A translation saved by hand ends as its source does, in the file, the review's rows and the
    // memory: what was typed after its last character gives way to the source's ends, so the
    // document it is joined back into keeps its paragraphs.
    void aTranslationSavedByHandEndsAsItsSourceDoes_data()
    {
        // The source is saved to the unit first, typed is the translation handed to the save, and
        // saved is what the file, the row and the memory must hold afterwards.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("a line break typed at the end")
            << u"Save your work."_s << u"Sichere deine Arbeit.\n"_s << u"Sichere deine Arbeit."_s;
        QTest::newRow("tabs and spaces typed at the end")
            << u"Save your work."_s << u"Sichere deine Arbeit.\t\t "_s << u"Sichere deine Arbeit."_s;
        // Only the line break after "Arbeit." goes. The tab and the line break between the words
        // are part of the text and are kept.
        QTest::newRow("white space within stays")
            << u"Save your work."_s << u"Sichere\tdeine\nArbeit.\n"_s << u"Sichere\tdeine\nArbeit."_s;
        // The ends are also added, not just cut: nothing was typed after the full stop, yet the
        // result gains the source's line break.
        QTest::newRow("the source's line break")
            << u"Save your work.\n"_s << u"Sichere deine Arbeit."_s << u"Sichere deine Arbeit.\n"_s;
        // Both typed line breaks are dropped and the source's single space takes their place, so
        // the ends are replaced as a whole and not merged.
        QTest::newRow("the source's space for the typed line breaks")
            << u"Save your work. "_s << u"Sichere deine Arbeit.\n\n"_s << u"Sichere deine Arbeit. "_s;
        // The source's pair of characters is taken over as it is: a typed "\n" becomes "\r\n".
        QTest::newRow("the source's CR LF")
            << u"Save your work.\r\n"_s << u"Sichere.\n"_s << u"Sichere.\r\n"_s;
        // With no text left, nothing is added from the source's ends. An empty translation stays
        // empty, and so does one made of a line break alone.
        QTest::newRow("emptied") << u"Save your work."_s << QString() << QString();
        QTest::newRow("only a line break") << u"Save your work."_s << u"\n"_s << QString();
    }
    void aTranslationSavedByHandEndsAsItsSourceDoes()
    {
        QFETCH(QString, source);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        TranslationMemoryManager &memory = emptyMemoryOn();
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        // The same handle serves both saves below, so it has to stay usable after the unit's
        // source has changed.
        const UnifiedReviewViewModel::EditorUnit unit = review->editorUnit(u"2"_s);
        // This has to come before the translation is saved, since the ends are taken from the
        // source the unit has at that time.
        QVERIFY(!savedOutcome(model.saveSource(unit, source)));
        // Cleared once more, so the lookup at the end can find only what the save of the
        // translation taught.
        memory.clearAll();

        // The lookup below uses the source with its own ends, such as "Save your work.\r\n", as
        // the key. If there is no entry it falls back to an empty one, which matches the two rows
        // whose saved text is empty.
        QVERIFY(!savedOutcome(model.saveTranslation(unit, typed)));
        QCOMPARE(review->target(u"2"_s), std::optional(saved));
        const std::optional<XLIFFUnitContext> row = review->row(u"2"_s);
        QVERIFY(row);
        QCOMPARE(row->translatedText, saved);
        // Learnt after the write, on the memory's own thread.
        QTRY_COMPARE(memory.lookup(source, u"en-US"_s, u"de"_s).value_or(TMEntry()).targetText, saved);
    }

    void savesDoNotWaitForAHeldMemoryAndAreLearntOnceItIsFree_data()
    {
        // Chooses how the translation reaches the file: by a save, or by the service's answer to a
        // retranslation.
        QTest::addColumn<bool>("retranslated");
        QTest::newRow("a translation saved by hand") << false;
        QTest::newRow("a retranslation's answer") << true;
    }

    // A save, or a retranslation's answer written, while another program holds the memory ends
    // without waiting for it: the memory learns it on its own thread, where a lasting hold is
    // waited for once. The corrections wait, counted by the notice, and the memory holds the last
    // one, or the answer, once the other program lets go.
    void savesDoNotWaitForAHeldMemoryAndAreLearntOnceItIsFree()
    {
        QFETCH(bool, retranslated);
        TranslationMemoryManager &memory = emptyMemoryOn();
        QVERIFY(m_harness->control({{u"reset"_s, true}}));
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const UnifiedReviewViewModel::EditorUnit unit = review->editorUnit(u"2"_s);
        // Held through a pointer so that the test can let go of the database midway with reset(),
        // while the checks go on.
        auto other = std::make_unique<MemoryHold>(TranslationMemoryManager::defaultDatabasePath(),
                                                  MemoryHold::Kind::writing);
        QVERIFY(other->isHeld());
        // The memory and its counter outlive a single row, so the checks below compare with this
        // number and not with 0.
        const int waitsBefore = memory.heldWaits();
        // The memory's thread is kept busy until the first save is written: had the save waited
        // for the memory, the wait would be counted by then.
        QSemaphore busy;
        // The semaphore starts with no permits, so the memory's thread stops here until release().
        // inTurn() only queues the work; the lambda refers to the local semaphore, which therefore
        // has to outlive it.
        memory.inTurn([&busy] { busy.acquire(); });
        if (retranslated) {
            model.handleRetranslateUnit(review->key(u"2"_s));
            // The unit leaves this set when its retranslation ends, whether well or not, so the
            // error is checked separately on the next line.
            QTRY_VERIFY_WITH_TIMEOUT(model.retranslatingUnits().isEmpty(), 60000);
            QVERIFY(!model.retranslationError());
            QCOMPARE(review->target(u"2"_s), std::optional(u"[de] Save your work."_s));
        } else {
            QVERIFY(!savedOutcome(model.saveTranslation(unit, u"Sichere 1."_s)));
            QCOMPARE(review->target(u"2"_s), std::optional(u"Sichere 1."_s));
        }
        // The file already has the new text while the memory's thread is still blocked, so neither
        // path can have waited for the memory.
        QCOMPARE(memory.heldWaits(), waitsBefore);
        // From here the memory's thread can go on to the queued learning, where it meets the hold
        // on the database.
        busy.release();
        if (retranslated) {
            QTRY_COMPARE_WITH_TIMEOUT(memory.heldWaits(), waitsBefore + 1, 20000);
            other.reset();
            // Compared at once and not polled: as soon as the hold is gone, a lookup has to give
            // the answer that was waiting to be stored.
            QCOMPARE(memory.lookup(u"Save your work."_s, u"en-US"_s, u"de"_s).value_or(TMEntry()).targetText,
                     u"[de] Save your work."_s);
            QCOMPARE(memory.notice(), QString());
            return;
        }
        // With the first save this makes 20 corrections of the same unit. The notice counts every
        // one of them, although each replaces the one before.
        for (int n = 2; n <= 20; ++n)
            QVERIFY(!savedOutcome(model.saveTranslation(unit, u"Sichere %1."_s.arg(n))));
        QTRY_VERIFY_WITH_TIMEOUT(
            memory.notice().endsWith(u"20 corrections you saved wait to be stored in it."_s), 20000);
        // Still one wait for all 20 saves: if each correction waited for the hold by itself, the
        // counter would have risen with them.
        QCOMPARE(memory.heldWaits(), waitsBefore + 1);

        other.reset();
        // The entry is compared as a whole, so the last of the 20 corrections must have won and
        // its other fields must be as listed too.
        QCOMPARE(memory.lookup(u"Save your work."_s, u"en-US"_s, u"de"_s).value_or(TMEntry()),
                 (TMEntry{u"Sichere 20."_s, -1, {}, {}, {}, 0, true}));
        QCOMPARE(memory.notice(), QString());
    }

    // A translation written for a unit the run could not translate takes its failure away, in the
    // file's verdicts, the preview's and the unit's row, and leaves every other verdict as it is,
    // also one that changed while the save was under way.
    void anEditOfAFailedUnitKeepsTheOtherVerdicts()
    {
        // The review is opened without the preview here, because the failures have to be in the
        // file's verdicts before the rows and the preview are loaded from them.
        auto review = openReview();
        QVERIFY(review);
        // A reference to the file's own verdicts, so the changes below reach what the model reads.
        File::UnitScores &scores = review->file->qualityScores()[Language::de];
        for (const QString &id : {QStringLiteral("3"), QStringLiteral("5")})
            scores[id].failure = QStringLiteral("the model's reply was cut off");
        scores[QStringLiteral("3")].unitId = QStringLiteral("3");
        UnifiedReviewViewModel &model = *review->model;
        // The rows are loaded first and waited for, and only then the preview, so both take in the
        // failures just set.
        model.refresh();
        QTRY_VERIFY(!model.isLoadingUnits());
        model.reloadPreview(true);
        QTRY_VERIFY(model.previewQualityScores().value(QStringLiteral("3")).hasFailed());
        model.setSelectedUnitId(QStringLiteral("3"));
        QCOMPARE(model.footerFailure(), QStringLiteral("the model's reply was cut off"));
        // A copy, not a reference: it keeps the number of verdicts from before the saves for the
        // comparison in the loop.
        const File::UnitScores before = review->file->qualityScores().value(Language::de);

        const std::optional<UnifiedReviewViewModel::EditorUnit> unit = model.editorUnit();
        QVERIFY(unit);
        // The first round saves "Drucken." over the failure set above. The second puts a new
        // failure on unit 3, saves "Drucke." and changes the verdict of unit 1 before the save has
        // ended.
        for (const bool changedMeanwhile : {false, true}) {
            if (changedMeanwhile)
                review->file->qualityScores()[Language::de][QStringLiteral("3")].failure = QStringLiteral("failed");
            // Returns a save that is still under way. The gap between this call and savedOutcome()
            // is what lets the second round change another verdict in the meantime.
            const UnifiedReviewViewModel::Save save = model.saveTranslation(
                *unit, changedMeanwhile ? QStringLiteral("Drucke.") : QStringLiteral("Drucken."));
            // A back-translation comes in before the save is done.
            if (changedMeanwhile)
                review->file->qualityScores()[Language::de][QStringLiteral("1")].backTranslation =
                    QStringLiteral("Open it.");
            QVERIFY(!savedOutcome(save));
            const File::UnitScores after = review->file->qualityScores().value(Language::de);
            // A verdict that was removed would also read as not failed, since value() then gives a
            // default one. The equal size shows that the failure was cleared and no verdict was
            // lost.
            QCOMPARE(after.size(), before.size());
            QVERIFY(!after.value(QStringLiteral("3")).hasFailed());
            QCOMPARE(after.value(QStringLiteral("5")).failure, QStringLiteral("the model's reply was cut off"));
            QCOMPARE(after.value(QStringLiteral("2")).feedback, QStringLiteral("Too literal."));
            // In the second round "Open it." must survive: a save that put back the verdicts as
            // they were when it began would bring "Open the file." back.
            QCOMPARE(after.value(QStringLiteral("1")).backTranslation,
                     changedMeanwhile ? QStringLiteral("Open it.") : QStringLiteral("Open the file."));
            QVERIFY(!model.previewQualityScores().value(QStringLiteral("3")).hasFailed());
            QVERIFY(model.previewQualityScores().value(QStringLiteral("5")).hasFailed());
            QVERIFY(model.footerFailure().isEmpty());
            // The row is found by file, language and unit id together. The result is optional, so
            // it is checked before it is used as an index.
            const auto row = model.indexOfUnit(review->fileId(), Language::de, QStringLiteral("3"));
            QVERIFY(row);
            QVERIFY(model.allUnits().at(*row).failure.isEmpty());
            // The preview shows the file's own verdicts, not a copy of them.
            if (!changedMeanwhile)
                QVERIFY(model.previewQualityScores().isSharedWith(review->file->qualityScores()[Language::de]));
        }
    }

    // The edit is bound to the unit that was selected when the editor took it. Unit 2 is captured,
    // unit 5 is selected, and both the save and the back-translation must still go to unit 2.
    void editReachesItsUnitAfterTheSelectionMoved()
    {
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        model.setSelectedUnitId(QStringLiteral("2"));
        // Captures the unit selected now; later changes of the selection do not alter it.
        const std::optional<UnifiedReviewViewModel::EditorUnit> edited = model.editorUnit();
        QVERIFY(edited);
        model.setSelectedUnitId(QStringLiteral("5"));

        QVERIFY(!savedOutcome(model.saveTranslation(*edited, QStringLiteral("Speichere alles."))));
        QCOMPARE(review->target(QStringLiteral("2")), QStringLiteral("Speichere alles."));
        QCOMPARE(review->target(QStringLiteral("5")), QStringLiteral("Rückgängig."));
        QCOMPARE(model.selectedPreviewUnit()->target, QStringLiteral("Rückgängig."));
        // The preview's document is rebuilt some time after the save, so its text is polled. Once
        // the new sentence is there, unit 5's text can be checked directly.
        QTRY_VERIFY(
            model.previewDocument()->translation.fullText.contains(QStringLiteral("Speichere alles.")));
        QVERIFY(model.previewDocument()->translation.fullText.contains(QStringLiteral("Rückgängig.")));

        // Its back-translation goes to the same unit.
        model.recomputeBackTranslation(*edited, QStringLiteral("Speichere alles."));
        // Checked straight after the call, so the set must name unit 2 before any answer arrives.
        // The unit selected, 5, must not be in it.
        QCOMPARE(model.backTranslatingUnits(), QSet<UnitKey>{review->key(QStringLiteral("2"))});
        // The unit shown has none of its own.
        QVERIFY(!model.isRecomputingUnit());
        QTRY_VERIFY_WITH_TIMEOUT(model.backTranslatingUnits().isEmpty(), 60000);
        QCOMPARE(review->score(QStringLiteral("2")).backTranslation, QStringLiteral("Speichere alles."));
        // Unit 5 had no back-translation, and it must not receive the one meant for unit 2.
        QCOMPARE(review->score(QStringLiteral("5")).backTranslation, QString());
        QCOMPARE(model.previewQualityScores().value(QStringLiteral("2")).backTranslation,
                 QStringLiteral("Speichere alles."));
    }

    void aSaveTheFileRefusesSaysWhyAndChangesNothing_data()
    {
        // The two flags give four rows: which of the unit's texts is saved, and whether the unit
        // or the whole working file is out of reach.
        QTest::addColumn<bool>("source");
        QTest::addColumn<bool>("unitGone");
        QTest::newRow("translation") << false << false;
        QTest::newRow("source") << true << false;
        QTest::newRow("translation of a unit gone from the file") << false << true;
        QTest::newRow("source of a unit gone from the file") << true << true;
    }
    // The review is loaded before the file is spoilt, so the model still shows unit 2 and only the
    // save can find out that the file will refuse it.
    void aSaveTheFileRefusesSaysWhyAndChangesNothing()
    {
        QFETCH(bool, source);
        QFETCH(bool, unitGone);
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        model.setSelectedUnitId(QStringLiteral("2"));
        model.syncFooterTexts();
        if (unitGone) {
            // The working file was written again without the unit.
            XLIFFDocument document(FileAccess::readAll(review->workingFile));
            QList<XLIFFTranslationUnit> &units = document.files.first().body.translationUnits;
            // The count of removed units must be 1, otherwise the file would still hold the unit
            // and the save would rightly succeed.
            QCOMPARE(units.removeIf([](const XLIFFTranslationUnit &unit) { return unit.id == u"2"; }), 1);
            FileAccess::writeAtomically(review->workingFile, document.xmlData());
        } else {
            // A folder where the working file was: it can be neither read nor replaced.
            QVERIFY(QFile::rename(review->workingFile, review->workingFile + QStringLiteral(".kept")));
            QVERIFY(QDir().mkdir(review->workingFile));
        }
        // Only the file that lacks the unit can be read back for comparison; in the other rows a
        // folder stands in its place.
        const QByteArray before = unitGone ? FileAccess::readAll(review->workingFile) : QByteArray();
        // The rows have ids of their own, distinct from the unit's id in the file, so the one to
        // look for later is noted here.
        const QString rowId = review->contextId(QStringLiteral("2"));
        UnifiedReviewViewModel::SaveFailure failure;
        if (source) {
            failure = savedOutcome(model.saveFooterSource(QStringLiteral("Keep your work.")));
        } else {
            model.setFooterTranslationText(QStringLiteral("Sichere deine Arbeit."));
            failure = savedOutcome(model.saveFooterTranslation());
        }
        QVERIFY(failure);
        // A reason must be given in each row, but its exact wording is checked only for the
        // missing unit.
        QVERIFY(!failure->isEmpty());
        if (unitGone) {
            QCOMPARE(*failure, QStringLiteral("Unit 2 is no longer in the German translation of "
                                              "\"%1\", so your edit was not saved.")
                                   .arg(review->file->name()));
            // The refused save must not have written the file again, not even with the same units
            // in another layout.
            QCOMPARE(FileAccess::readAll(review->workingFile), before);
        }
        // From here on the model is checked: the preview, the footer's source and the row keep the
        // old texts, as an edit that is not in the file must not look saved.
        QCOMPARE(model.selectedPreviewUnit()->source, QStringLiteral("Save your work."));
        QCOMPARE(model.selectedPreviewUnit()->target, QStringLiteral("Speichern."));
        QCOMPARE(model.footerSourceText(), QStringLiteral("Save your work."));
        const auto row = std::find_if(model.allUnits().cbegin(), model.allUnits().cend(),
                                      [&](const XLIFFUnitContext &unit) { return unit.id() == rowId; });
        // The row has to be there still, also when its unit is gone from the file.
        QVERIFY(row != model.allUnits().cend());
        QCOMPARE(row->originalText, QStringLiteral("Save your work."));
        QCOMPARE(row->translatedText, QStringLiteral("Speichern."));
    }

    // Two requests overlap: a slow back-translation of unit 2 and a retranslation of unit 5 that
    // is refused. The failure of the second must not end the first.
    void aBackTranslationOutlivesAnotherUnitsRetranslation()
    {
        const auto review = openPreview();
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        model.setSelectedUnitId(QStringLiteral("2"));
        model.syncFooterTexts();
        QVERIFY(m_harness->control({{QStringLiteral("reset"), true}, {QStringLiteral("delay"), 1.5}}));
        model.setFooterTranslationText(QStringLiteral("Sichere alles."));
        model.recomputeBackTranslation();
        QVERIFY(waitForFakeCount("in_flight", [](int count) { return count >= 1; }, 60000));

        // Another unit's retranslation fails at once while the back-translation waits.
        QVERIFY(m_harness->control(
            {{QStringLiteral("delay"), 0},
             {QStringLiteral("failures"), QJsonArray{QJsonObject{{QStringLiteral("status"), 401},
                                                                 {QStringLiteral("marker"), QStringLiteral("Undo")},
                                                                 {QStringLiteral("task"), QStringLiteral("translations")}}}}}));
        // The failure set above names a marker and a task, so it strikes this retranslation and
        // leaves the back-translation already waiting alone.
        model.handleRetranslateUnit(review->key(QStringLiteral("5")));
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslationError(), 60000);
        QVERIFY(model.retranslatingUnits().isEmpty());
        // Shows that the two did overlap: the retranslation has already failed while the
        // back-translation is still under way.
        QVERIFY(model.isRecomputingUnit());

        // Its end left the connection open for the back-translation still waiting.
        QTRY_VERIFY_WITH_TIMEOUT(!model.isRecomputingUnit(), 60000);
        QCOMPARE(review->score(QStringLiteral("2")).backTranslation, QStringLiteral("Sichere alles."));
        QCOMPARE(model.footerBackTranslation(), QStringLiteral("Sichere alles."));
        QVERIFY(m_harness->control({{QStringLiteral("reset"), true}}));
    }
};

// Supplies main() with the application object and event loop that the polling checks need. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_MAIN(TestReviewEditing)
#include "tst_ReviewEditing.moc"
