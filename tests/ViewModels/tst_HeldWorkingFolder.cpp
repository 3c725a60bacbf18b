// Working files on a network share that does not answer, with the slow-folder stand-in preloaded
// (every call naming a path in the folder waits while the test holds it): an edit's
// back-translation in the review and a unit's retranslation from the document's preview leave the
// window's thread free of the folder, and ask the service in the source language the working file
// names.
#include "ReviewServiceSession.h"
#include "support/SavedEdits.h"
#include "support/TranslatedFiles.h"

#include "Views/Wizard/HeldFolder.h"

#include "Drellin/ViewModels/Wizard/FilePreviewViewModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace ReviewServiceSession;
using Constants::Language;
using namespace Qt::StringLiterals;

namespace {

constexpr int serviceMs = 60000;
// The working files name French as their source: a request that took its language from anywhere
// but the file would name another.
constexpr Language fileSource = Language::fr;

// The language `member` names in the payload of each request for `task` the stand-in answered.
QStringList languagesAsked(ParlvaneHarness &harness, const QString &task, const QString &member)
{
    QStringList languages;
    for (const QJsonValue &request : harness.recordedRequests()) {
        if (request[u"task"_s].toString() != task)
            continue;
        const QJsonArray messages = request[u"body"_s][u"messages"_s].toArray();
        const QJsonObject payload =
            QJsonDocument::fromJson(messages.last()[u"content"_s].toString().toUtf8()).object();
        languages.append(payload[member].toString());
    }
    return languages;
}

} // namespace

class TestHeldWorkingFolder : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ParlvaneHarness> m_harness;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(HeldFolder::isLoaded());
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(startService(*m_harness));
    }

    void init() { QVERIFY(m_harness->control({{u"reset"_s, true}})); }

    // The source language is read from the file off the window's thread, after the edit's write;
    // a newer edit asked for while that read waits takes the unit's only request.
    void anEditsBackTranslationLeavesTheWindowFree_data()
    {
        QTest::addColumn<bool>("superseded");
        QTest::newRow("asked once") << false;
        QTest::newRow("asked again while the file is read") << true;
    }
    void anEditsBackTranslationLeavesTheWindowFree()
    {
        QFETCH(bool, superseded);
        const auto review = openReview(fileSource);
        QVERIFY(review);
        UnifiedReviewViewModel &model = *review->model;
        const UnifiedReviewViewModel::EditorUnit unit = review->editorUnit(u"2"_s);
        QVERIFY(!savedOutcome(model.saveTranslation(unit, u"Sichere deine Arbeit."_s)));

        // Each call waits at most a few seconds: the window's thread, were it to read the file,
        // would come back late and be counted.
        HeldFolder held(review->dir->path(), 3000);
        model.recomputeBackTranslation(unit, u"Sichere deine Arbeit."_s);
        QTRY_VERIFY(HeldFolder::waiting() > 0);
        QString sent = u"Sichere deine Arbeit."_s;
        if (superseded) {
            sent = u"Speichere alles."_s;
            model.recomputeBackTranslation(unit, sent);
        }
        QCOMPARE(model.backTranslatingUnits(), QSet<UnitKey>{review->key(u"2"_s)});
        QCOMPARE(HeldFolder::onWindowThread(), 0);

        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(model.backTranslatingUnits().isEmpty(), serviceMs);
        QCOMPARE(review->score(u"2"_s).backTranslation, sent);
        QCOMPARE(model.footerBackTranslationFailure(), QString());
        QCOMPARE(languagesAsked(*m_harness, u"backtranslations"_s, u"target_language"_s),
                 QStringList{Constants::rawValue(fileSource)});
    }

    // The preview keeps the source language of the document it read: the request is sent without
    // the file, and only the answer's write waits for the folder, off the window's thread.
    void aUnitRetranslatedFromThePreviewLeavesTheWindowFree()
    {
        QTemporaryDir dir;
        const FilePtr file = TranslatedFiles::source(dir.path(), u"notes.txt"_s,
                                                     "Open the file.\n\nSave your work.\n", std::nullopt);
        TranslatedFiles::translate(file, dir.path(), Language::de,
                                   [](const QString &source) -> QString { return u"<de> "_s + source; });
        const QString workingFile = file->xliffPaths().value(Language::de).toLocalFile();
        XLIFFDocument document(FileAccess::readAll(workingFile));
        document.files.first().sourceLanguage = Constants::rawValue(fileSource);
        FileAccess::writeAtomically(workingFile, document.xmlData());
        auto state = std::make_shared<WizardState>();
        state->setFiles({file});
        state->setSelectedLanguages({Language::de});
        FilePreviewViewModel model(file, state, Language::de);
        model.loadUnits();
        QTRY_VERIFY(!model.isLoading());
        QCOMPARE(model.units().size(), 2);
        const XLIFFTranslationUnit unit = model.units().at(1);

        HeldFolder held(dir.path(), 3000);
        model.handleRetranslateUnit(unit.id, std::nullopt);
        QCOMPARE(HeldFolder::onWindowThread(), 0);
        QVERIFY(model.retranslatingUnits().contains(unit.id));
        QVERIFY(!model.error());
        QTRY_VERIFY_WITH_TIMEOUT(HeldFolder::waiting() > 0, serviceMs);
        QVERIFY(model.retranslatingUnits().contains(unit.id));
        QCOMPARE(HeldFolder::onWindowThread(), 0);

        held.release();
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(unit.id), serviceMs);
        QVERIFY(!model.error());
        QTRY_COMPARE(model.units().at(1).target, u"[de] "_s + unit.source);
        QCOMPARE(languagesAsked(*m_harness, u"translations"_s, u"source_language"_s),
                 QStringList{Constants::rawValue(fileSource)});
    }
};

QTEST_MAIN(TestHeldWorkingFolder)
#include "tst_HeldWorkingFolder.moc"
