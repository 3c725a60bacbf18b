// The review and export steps over a keyring of the test's own that stops answering, as one
// whose unlock prompt nobody answers does: a hand save, a unit's retranslation and an export go
// on without waiting for it, and what needs the key gets it once the keyring answers again.
#include "ReviewScreenFixture.h"
#include "ViewModels/ReviewServiceSession.h"
#include "Views/Wizard/ExportFixture.h"
#include "support/SavedEdits.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "Platform/PrivateKeyringSession.h"

#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QtTest>

using namespace ReviewScreenFixture;
using namespace Qt::StringLiterals;
using WizardTestSupport::click;

namespace {

constexpr int keyringAnswerTimeoutMs = 60000;

// The notes' first sentence with its sheet open.
TranslationUnitSheetView *openFirstNote(ReviewScreenFixture::Screen &screen)
{
    TranslationTextView &text = screen.text();
    QTest::mouseClick(text.viewport(), Qt::LeftButton, {},
                      WizardTestSupport::pointAt(text, int(text.unitRanges().value(0).location) + 2));
    if (!QTest::qWaitFor(
            [&screen] { return screen.view->unitSheet() && screen.view->unitSheet()->isVisible(); }))
        return nullptr;
    return screen.view->unitSheet();
}

QString germanNotes(const ReviewScreenFixture::Screen &screen)
{
    return FileAccess::readAll(screen.run->notes->xliffPaths().value(Language::de).toLocalFile());
}

} // namespace

class TestSilentKeyring : public QObject
{
    Q_OBJECT

private:
    // Started before anything of the process talks to the Secret Service.
    PrivateKeyringSession m_keyring;
    std::unique_ptr<ParlvaneHarness> m_harness;
    QTemporaryDir m_folder;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keyring.start());
        AppTheme::apply(*qApp);
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(ReviewServiceSession::startService(*m_harness));
        WizardTestSupport::skipTours();
    }

    void init() { QVERIFY(m_harness->waitUntilQuiet(60000)); }

    // A translation typed into the sheet is saved (the memory's switch is read) and its
    // back-translation asked for, and Retranslate sends the unit: the window goes on, and a save
    // after it lands, while the keyring says nothing. The back-translation and the retranslation
    // are sent with the key once it answers.
    void theReviewGoesOnWhileTheKeyringIsSilent_data()
    {
        QTest::addColumn<bool>("retranslate");
        QTest::newRow("hand save") << false;
        QTest::newRow("retranslation") << true;
    }
    void theReviewGoesOnWhileTheKeyringIsSilent()
    {
        QFETCH(bool, retranslate);
        auto screen = openScreen<ReviewScreenFixture::Screen>();
        QVERIFY(screen);
        TranslationUnitSheetView *sheet = openFirstNote(*screen);
        QVERIFY(sheet);
        const UnifiedReviewViewModel::EditorUnit second{screen->text().unitRanges().value(1).unitId,
                                                        screen->run->notes, Language::de,
                                                        screen->run->notes->xliffPaths().value(Language::de)};
        const qsizetype requestsBefore = m_harness->recordedRequests().size();

        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        if (retranslate) {
            click(sheet->retranslateButton());
            click(sheet->retranslateDialog()->retranslateButton());
        } else {
            sheet->translationEditor()->moveCursor(QTextCursor::End);
            QTest::keyClicks(sheet->translationEditor(), u" Gut."_s);
            // Saved, and back-translated from here on.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return germanNotes(*screen).contains(u"Gut.</target>"_s) &&
                           sheet->statusText() == u"Updating\u2026"_s;
                },
                int(silence.remainingTime())));
        }
        const UnifiedReviewViewModel::Save later =
            screen->model().saveTranslation(second, u"[DE] Zweiter."_s);
        QVERIFY(QTest::qWaitFor([&] { return later.isFinished(); }, int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());
        QCOMPARE(later.result(), UnifiedReviewViewModel::SaveFailure());
        QVERIFY(germanNotes(*screen).contains(u"<target>[DE] Zweiter.</target>"_s));
        // Nothing went out without the key.
        QCOMPARE(m_harness->recordedRequests().size(), requestsBefore);

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QJsonArray requests = m_harness->recordedRequests();
                for (qsizetype i = requestsBefore; i < requests.size(); ++i) {
                    if (requests.at(i)[u"authorization"_s].toString() ==
                        u"Bearer "_s + ReviewServiceSession::apiKey)
                        return true;
                }
                return false;
            },
            keyringAnswerTimeoutMs));
    }

    // The export button finds its folder in the stored settings, which are no secret, and the
    // document is written while the keyring says nothing.
    void anExportDoesNotWaitForTheKeyring()
    {
        ExportRun run;
        run.addDocuments();
        ExportTest::useExportFolder(m_folder.path());
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 4);
        ExportCard *row = ExportTest::card(screen.view, u"notes_German.txt"_s);
        QVERIFY(row);

        QVERIFY(m_keyring.suspend());
        const auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        click(ExportTest::action(row, u"exportButton"_s));
        const QString written = QDir(m_folder.path()).filePath(u"notes_German.txt"_s);
        QVERIFY(QTest::qWaitFor([&] { return screen.view.exportedFile(row->item().id()).has_value(); },
                                int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());
        QVERIFY(ExportTest::read(written).contains(ExportRun::marked(Language::de, u"Hello world."_s)));
    }
};

QTEST_MAIN(TestSilentKeyring)
#include "tst_SilentKeyring.moc"
