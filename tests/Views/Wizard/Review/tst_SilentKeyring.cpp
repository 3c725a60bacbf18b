// The review and export steps over a keyring of the test's own that stops answering, as one
// whose unlock prompt nobody answers does: a hand save, a unit's retranslation, an export and an
// App Store push go on without waiting for it, and what needs a key gets it once the keyring
// answers again; a stored Google sign-in the keyring did not give is not taken as none.
#include "ReviewScreenFixture.h"
#include "Views/Review/ScreenGrab.h"
#include "ViewModels/ReviewServiceSession.h"
#include "Views/Wizard/ExportFixture.h"
#include "support/AppStoreStandIn.h"
#include "support/FakeHttpServer.h"
#include "support/SavedEdits.h"
#include "support/StoredGoogleSignIn.h"
#include "support/TestECKey.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Services/AppStoreConnectService.h"
#include "Drellin/Services/GoogleDocService.h"
#include "Drellin/Services/Integrations/GoogleService.h"
#include "Drellin/Services/OAuthService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Wizard/Review/FilePreviewView.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/Review/TranslationUnitSheetView.h"
#include "Platform/PrivateKeyringSession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTimer>
#include <QUrlQuery>
#include <QtTest>

using namespace ReviewScreenFixture;
using namespace Qt::StringLiterals;
using WizardTestSupport::click;

namespace {

constexpr int keyringAnswerTimeoutMs = 60000;
// What every press that waits for the keyring's key says, as the translating screen says it.
const QString keyringWaitWords = u"Waiting for the keyring to give the OpenAI key\u2026"_s;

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

// How many translation requests reached the model after the first `before` it was sent.
qsizetype translationRequestsSince(ParlvaneHarness &harness, qsizetype before)
{
    const QJsonArray requests = harness.recordedRequests();
    qsizetype translations = 0;
    for (qsizetype i = before; i < requests.size(); ++i)
        translations += requests.at(i)[u"task"_s].toString() == u"translations"_s;
    return translations;
}

// The catalogue's "%lld file" in German (scored 9), opened from its row in the list: its sheet
// over the unit's detail.
const QString catalogueUnit = u"%lld file"_s;

TranslationUnitSheetView *openCatalogueUnit(ReviewScreenFixture::Screen &screen)
{
    if (screen.sidebar().rowRect(screen.contextId(catalogueUnit)).isEmpty() &&
        !screen.clickRow(ReviewScreenFixture::headerId(screen.run->strings)))
        return nullptr;
    QString id;
    if (!QTest::qWaitFor([&] { return !(id = screen.contextId(catalogueUnit)).isEmpty(); }) ||
        !screen.clickRow(id))
        return nullptr;
    if (!QTest::qWaitFor([&screen] {
            return screen.view->unitSheet() && screen.view->unitSheet()->isVisible() &&
                   QApplication::activeWindow() == screen.view->unitSheet();
        }))
        return nullptr;
    return screen.view->unitSheet();
}

// What the run keeps for the unit: the verdict its session record is made of.
UnitQualityScore keptVerdict(const ReviewScreenFixture::Screen &screen, const XLIFFUnitContext &unit)
{
    return screen.run->strings->qualityScores().value(Language::de).value(unit.xliffUnitId());
}

bool shownIn(const QWidget &sheet, const QString &name)
{
    const QWidget *part = sheet.findChild<QWidget *>(name);
    return part && part->isVisibleTo(&sheet);
}

// Presses a button of the sheet from the keyboard.
void pressFromKeyboard(QAbstractButton *button)
{
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Space);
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
    FakeHttpServer m_appStore{u"fake_appstore.py"_s};
    FakeHttpServer m_google{u"fake_google.py"_s};
    TestECKey m_ascKey;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_keyring.start());
        AppTheme::apply(*qApp);
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(ReviewServiceSession::startService(*m_harness));
        WizardTestSupport::skipTours();
        QVERIFY2(m_appStore.start(), qPrintable(m_appStore.errorString()));
        AppStoreConnectService::shared().setBaseURL(m_appStore.baseURL() + u"/v1"_s);
        QVERIFY2(m_google.start(), qPrintable(m_google.errorString()));
        GoogleDocService::shared().setAPIBaseURL(m_google.baseURL());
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
            retranslateWithoutNote(sheet);
        } else {
            sheet->translationEditor()->moveCursor(QTextCursor::End);
            QTest::keyClicks(sheet->translationEditor(), u" Gut."_s);
            // Saved, and back-translated once the keyring gives the key; the sheet says so.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return germanNotes(*screen).contains(u"Gut.</target>"_s) &&
                           sheet->statusText() == keyringWaitWords;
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

    // A unit's retranslation pressed while the keyring says nothing says at once that it waits
    // for the keyring, in the words of the translating screen, and "Translating…" once the key
    // is given and the request goes out.
    void aRetranslationSaysItWaitsForTheKeyring()
    {
        QVERIFY(m_harness->control({{u"hold"_s, true}}));
        auto release = qScopeGuard([this] { m_harness->control({{u"hold"_s, false}}); });
        auto screen = openScreen<ReviewScreenFixture::Screen>();
        QVERIFY(screen);
        TranslationUnitSheetView *sheet = openFirstNote(*screen);
        QVERIFY(sheet);

        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        retranslateWithoutNote(sheet);
        QVERIFY(QTest::qWaitFor([&] { return sheet->statusText() == keyringWaitWords; },
                                int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());
        QVERIFY(sheet->cancelRetranslationButton()->isVisible());
        QCOMPARE(m_harness->stats()[u"in_flight"_s].toInt(), 0);

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Translating\u2026"_s, keyringAnswerTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_harness->stats()[u"in_flight"_s].toInt() > 0, keyringAnswerTimeoutMs);
        QCOMPARE(sheet->statusText(), u"Translating\u2026"_s);
        release.dismiss();
        QVERIFY(m_harness->control({{u"hold"_s, false}}));
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Retranslated"_s, keyringAnswerTimeoutMs);
    }

    // Pressed and dropped from the keyboard while it waits for the keyring: Escape cancels the
    // retranslation as it does while the unit is translated, and the request never goes out,
    // not even once the keyring gives the key.
    void escapeDropsARetranslationWaitingForTheKeyring()
    {
        auto screen = openScreen<ReviewScreenFixture::Screen>();
        QVERIFY(screen);
        TranslationUnitSheetView *sheet = openFirstNote(*screen);
        QVERIFY(sheet);
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        const qsizetype requestsBefore = m_harness->recordedRequests().size();

        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        sheet->retranslateButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(sheet->retranslateButton(), Qt::Key_Space);
        QTRY_VERIFY(sheet->retranslateDialog() && sheet->retranslateDialog()->isVisible());
        RetranslateDialog *card = sheet->retranslateDialog();
        QTRY_COMPARE(QApplication::focusWidget(), card->cancelButton());
        QTest::keyClick(card->cancelButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), card->retranslateButton());
        QTest::keyClick(card->retranslateButton(), Qt::Key_Space);
        QVERIFY(QTest::qWaitFor([&] { return sheet->statusText() == keyringWaitWords; },
                                int(silence.remainingTime())));
        QTRY_COMPARE(QApplication::activeWindow(), sheet);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!silence.hasExpired());
        QVERIFY(!sheet->isUnitRetranslating());
        QVERIFY(sheet->isVisible());
        QTRY_COMPARE(sheet->statusText(), QString());
        QVERIFY(sheet->retranslateButton()->isEnabled());
        QVERIFY(!sheet->cancelRetranslationButton()->isVisible());

        // Asked again once the keyring answers: its key is read after the dropped one's, and
        // only its own request reaches the model.
        resume.dismiss();
        QVERIFY(m_keyring.resume());
        retranslateWithoutNote(sheet);
        QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Retranslated"_s, keyringAnswerTimeoutMs);
        QCOMPARE(translationRequestsSince(*m_harness, requestsBefore), qsizetype(1));
    }

    // A unit shows, counts and keeps no check of a text it no longer holds: emptied or left blank
    // it is not translated, with no score, no accuracy check and no part in its file's average;
    // a retranslation the judge could not score is not judged, with none of the old text's
    // verdict; and a back-translation of a hand edit that does not come (the keyring gave no
    // key, the service failed, Done dropped it) leaves no check of the earlier text, says why in
    // the keyring's or the service's words, and is asked for again when the unit is opened.
    void aUnitKeepsNoCheckOfATextItNoLongerHolds_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("emptied") << u"emptied"_s;
        QTest::newRow("blank") << u"blank"_s;
        QTest::newRow("retranslation not judged") << u"unjudged"_s;
        QTest::newRow("back-translation, keyring locked") << u"keyring"_s;
        QTest::newRow("back-translation, service failed") << u"service"_s;
        QTest::newRow("back-translation dropped by Done") << u"done"_s;
    }
    void aUnitKeepsNoCheckOfATextItNoLongerHolds()
    {
        QFETCH(QString, what);
        auto screen = openScreen<ReviewScreenFixture::Screen>();
        QVERIFY(screen);
        TranslationUnitSheetView *sheet = openCatalogueUnit(*screen);
        QVERIFY(sheet);
        const std::optional<XLIFFUnitContext> unit = screen->unitWithSource(catalogueUnit);
        QVERIFY(unit);
        QCOMPARE(unit->score, qint64(9));
        const QString oldCheck = u"Back: "_s + unit->originalText;
        QVERIFY(sheet);
        QCOMPARE(sheet->backTranslation(), oldCheck);
        auto restore = qScopeGuard([this] {
            m_keyring.unlock();
            m_harness->control({{u"failures"_s, QJsonArray()}, {u"hold"_s, false}});
        });
        const auto failing = [this](const QString &task) {
            return m_harness->control(
                {{u"failures"_s,
                  QJsonArray{QJsonObject{{u"status"_s, 400}, {u"task"_s, task}, {u"count"_s, 1000}}}}});
        };
        QPlainTextEdit *editor = sheet->translationEditor();
        const auto edit = [&](const QString &typed, bool replace) {
            editor->setFocus(Qt::TabFocusReason);
            typeFromKeyboard(editor, typed, replace);
        };
        const UnitKey key = unit->key();
        const auto saved = [&] {
            return !sheet->hasPendingSave() && sheet->savesUnderWay() == 0 &&
                   screen->unitWithSource(catalogueUnit)->translatedText ==
                       UnifiedReviewViewModel::savedTranslation(unit->originalText, editor->toPlainText());
        };
        const QString failureWords = u"The accuracy check of this text could not be made. "_s;
        QStringList badgesBesideReason;

        if (what == u"emptied"_s || what == u"blank"_s) {
            edit(what == u"blank"_s ? u"   "_s : QString(), true);
            QTRY_VERIFY_WITH_TIMEOUT(saved(), keyringAnswerTimeoutMs);
        } else if (what == u"unjudged"_s) {
            QVERIFY(failing(u"judgments"_s));
            pressFromKeyboard(sheet->retranslateButton());
            QTRY_VERIFY(sheet->retranslateDialog() && sheet->retranslateDialog()->isVisible());
            RetranslateDialog *card = sheet->retranslateDialog();
            QTRY_COMPARE(QApplication::focusWidget(), card->cancelButton());
            QTest::keyClick(card->cancelButton(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), card->retranslateButton());
            QTest::keyClick(card->retranslateButton(), Qt::Key_Space);
            QTRY_VERIFY_WITH_TIMEOUT(screen->model().retranslatedUnits().contains(key),
                                     keyringAnswerTimeoutMs);
            QTRY_COMPARE(sheet->translationEditor()->toPlainText(), u"[de] "_s + unit->originalText);
        } else {
            if (what == u"keyring"_s)
                QVERIFY(m_keyring.lockAll());
            else if (what == u"service"_s)
                QVERIFY(failing(u"backtranslations"_s));
            else
                QVERIFY(m_harness->control({{u"hold"_s, true}}));
            // The badge the sheet shows at the very moment it says why the check did not come.
            QObject::connect(&screen->model(), &UnifiedReviewViewModel::footerQualityChanged, sheet, [&] {
                if (!screen->model().footerBackTranslationFailure().isEmpty())
                    badgesBesideReason.append(sheet->statusText());
            });
            edit(u" Gut."_s, false);
            QTRY_VERIFY_WITH_TIMEOUT(saved(), keyringAnswerTimeoutMs);
        }

        // Emptied or blank: not translated, with nothing of the removed text's check.
        if (what == u"emptied"_s || what == u"blank"_s) {
            QTRY_VERIFY(!shownIn(*sheet, u"sheetScore"_s));
            grabScreen(*sheet, u"unit-sheet-not-translated-"_s + what);
            QVERIFY(!shownIn(*sheet, u"backTranslationRow"_s));
            QVERIFY(sheet->backTranslation().isEmpty());
            QVERIFY(shownIn(*sheet, u"sheetFailure"_s));
            QCOMPARE(sheet->findChild<QLabel *>(u"sheetFailure"_s)->text(), u"Not translated"_s);
            ReviewDetailPane &pane = screen->pane();
            QTRY_VERIFY(
                pane.findChild<QLabel *>(u"unitTranslationText"_s) &&
                pane.findChild<QLabel *>(u"unitTranslationText"_s)->text().startsWith(u"[Not translated"_s));
            QVERIFY(!pane.findChild<QWidget *>(u"unitScore"_s));
            QVERIFY(!pane.findChild<QWidget *>(u"accuracyBlock"_s));
            // Counted in no average: the catalogue's other translation judged is scored 6.
            QCOMPARE(screen->model().averageScoreForFile(*screen->run->strings), std::optional(6.0));
            const UnitQualityScore kept = keptVerdict(*screen, *unit);
            QCOMPARE(kept.score, qint64(-1));
            QVERIFY(kept.backTranslation.isEmpty());
            QVERIFY(kept.feedback.isEmpty() && kept.reasoning.isEmpty());
            return;
        }
        // Retranslated without a verdict: not judged, as a run keeps its unjudged units, and
        // said so.
        if (what == u"unjudged"_s) {
            QTRY_COMPARE(sheet->statusText(), u"Retranslated, Quality Not Checked"_s);
            grabScreen(*sheet, u"unit-sheet-retranslation-not-judged"_s);
            QVERIFY(!shownIn(*sheet, u"sheetScore"_s));
            QVERIFY(sheet->backTranslation() != oldCheck);
            const UnitQualityScore kept = keptVerdict(*screen, *unit);
            QCOMPARE(kept.score, qint64(-1));
            QVERIFY2(kept.feedback != u"Keep the tone."_s, qPrintable(kept.feedback));
            QVERIFY2(kept.reasoning != u"Reads naturally."_s, qPrintable(kept.reasoning));
            QVERIFY(!screen->pane().findChild<QWidget *>(u"unitScore"_s));
            QCOMPARE(screen->model().averageScoreForFile(*screen->run->strings), std::optional(6.0));
            return;
        }

        // The hand edit keeps its score; the check of the earlier text is gone at once.
        QVERIFY(sheet->backTranslation().isEmpty());
        QVERIFY(keptVerdict(*screen, *unit).backTranslation.isEmpty());
        QCOMPARE(keptVerdict(*screen, *unit).score, qint64(9));
        if (what == u"done"_s) {
            QTRY_COMPARE(sheet->statusText(), u"Updating\u2026"_s);
            pressFromKeyboard(sheet->doneButton());
            QTRY_VERIFY(!screen->view->unitSheet());
            QVERIFY(m_harness->control({{u"hold"_s, false}}));
        } else {
            // Said in the sheet, in the keyring's or the service's words, until asked again.
            QTRY_VERIFY_WITH_TIMEOUT(shownIn(*sheet, u"backTranslationRow"_s), keyringAnswerTimeoutMs);
            const QString said = sheet->findChild<LineLimitedLabel *>(u"backTranslationText"_s)->text();
            QVERIFY2(said.startsWith(failureWords), qPrintable(said));
            if (what == u"keyring"_s)
                QVERIFY2(
                    said.endsWith(u"The keyring is locked, so Lirn Translate could not read the OpenAI key. "
                                  u"Unlock it, then open the unit again."_s),
                    qPrintable(said));
            else
                QVERIFY2(said.contains(u"HTTP 400"_s), qPrintable(said));
            grabScreen(*sheet, u"unit-sheet-check-not-made-"_s + what);
            QCOMPARE(sheet->statusText(), QString());
            QVERIFY(!badgesBesideReason.isEmpty());
            for (const QString &badge : std::as_const(badgesBesideReason))
                QCOMPARE(badge, QString());
            QVERIFY(m_keyring.unlock());
            QVERIFY(m_harness->control({{u"failures"_s, QJsonArray()}}));
            pressFromKeyboard(sheet->doneButton());
            QTRY_VERIFY(!screen->view->unitSheet());
        }
        QVERIFY(keptVerdict(*screen, *unit).backTranslation.isEmpty());

        // Opened again, the unit asks for the check of the text it holds.
        sheet = openCatalogueUnit(*screen);
        QVERIFY(sheet);
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->backTranslation().isEmpty(), keyringAnswerTimeoutMs);
        QVERIFY(sheet->backTranslation().endsWith(u"Gut."_s));
        QCOMPARE(keptVerdict(*screen, *unit).backTranslation, sheet->backTranslation());
        QVERIFY(
            !sheet->findChild<LineLimitedLabel *>(u"backTranslationText"_s)->text().startsWith(failureWords));
    }

    // The document preview's unit bar says the same while its unit's retranslation waits for
    // the keyring, and "Retranslating..." once the request goes out.
    void thePreviewSaysItsRetranslationWaitsForTheKeyring()
    {
        QVERIFY(m_harness->control({{u"hold"_s, true}}));
        auto release = qScopeGuard([this] { m_harness->control({{u"hold"_s, false}}); });
        const std::unique_ptr<ReviewScreenFixture::Run> run = ReviewScreenFixture::open();
        FilePreviewView view(run->notes, run->state, Language::de, [] {}, [] {});
        view.resize(1100, 720);
        view.show();
        QTRY_VERIFY(!view.viewModel().isLoading() && !view.viewModel().units().isEmpty());
        view.viewModel().setSelectedUnitId(view.viewModel().units().first().id);
        QTRY_VERIFY(view.unitBarRetranslateButton()->isVisible());
        const QLabel *said = view.unitBarRetranslating()->findChild<QLabel *>();
        QVERIFY(said);

        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        click(view.unitBarRetranslateButton());
        click(view.retranslateDialog()->retranslateButton());
        QVERIFY(QTest::qWaitFor(
            [&] { return view.unitBarRetranslating()->isVisible() && said->text() == keyringWaitWords; },
            int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_COMPARE_WITH_TIMEOUT(said->text(), u"Retranslating..."_s, keyringAnswerTimeoutMs);
        QVERIFY(view.unitBarRetranslating()->isVisible());
        release.dismiss();
        QVERIFY(m_harness->control({{u"hold"_s, false}}));
        QTRY_VERIFY_WITH_TIMEOUT(view.unitBarRetranslated()->isVisible(), keyringAnswerTimeoutMs);
    }

    // Retranslating the whole document while the keyring says nothing: the document's cover says
    // at once that it waits for the keyring, sends nothing, and "Retranslating..." once the key
    // is given; cancelled meanwhile (from the keyboard), nothing is sent even once it answers.
    void aWholeDocumentRetranslationSaysItWaitsForTheKeyring_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("review") << false << false;
        QTest::newRow("review, cancelled") << false << true;
        QTest::newRow("preview") << true << false;
    }
    void aWholeDocumentRetranslationSaysItWaitsForTheKeyring()
    {
        QFETCH(bool, preview);
        QFETCH(bool, cancel);
        QVERIFY(m_harness->control({{u"hold"_s, true}}));
        auto release = qScopeGuard([this] { m_harness->control({{u"hold"_s, false}}); });
        std::unique_ptr<ReviewScreenFixture::Screen> screen;
        std::unique_ptr<ReviewScreenFixture::Run> run;
        std::unique_ptr<FilePreviewView> view;
        QWidget *cover = nullptr;
        if (preview) {
            run = ReviewScreenFixture::open();
            view = std::make_unique<FilePreviewView>(run->notes, run->state, Language::de, [] {}, [] {});
            view->resize(1100, 720);
            view->show();
            QTRY_VERIFY(!view->viewModel().isLoading() && !view->viewModel().units().isEmpty());
            cover = view->canvas()->overlay();
        } else {
            screen = openScreen<ReviewScreenFixture::Screen>();
            QVERIFY(screen);
            cover = screen->pane().retranslatingOverlay();
        }
        const auto says = [&cover](const QString &words) {
            const QList<QLabel *> labels = cover->findChildren<QLabel *>();
            return std::any_of(labels.cbegin(), labels.cend(),
                               [&words](const QLabel *label) { return label->text() == words; });
        };
        const QString before = preview ? QString() : germanNotes(*screen);
        const qsizetype requestsBefore = m_harness->recordedRequests().size();

        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        if (preview) {
            view->retranslateAllButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(view->retranslateAllButton(), Qt::Key_Space);
        } else {
            screen->model().retranslateAll();
        }
        QVERIFY(QTest::qWaitFor([&] { return cover->isVisible() && says(keyringWaitWords); },
                                int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());
        QCOMPARE(m_harness->stats()[u"in_flight"_s].toInt(), 0);
        grabScreen(preview ? static_cast<QWidget &>(*view) : *screen->view,
                   preview ? u"preview-waits-for-keyring"_s : u"review-waits-for-keyring"_s);

        if (cancel) {
            auto *stop = cover->findChild<QAbstractButton *>(u"cancelRetranslateAll"_s);
            QVERIFY(stop);
            stop->setFocus(Qt::TabFocusReason);
            QTest::keyClick(stop, Qt::Key_Space);
            QVERIFY(!screen->model().isRetranslatingAll());
            QTRY_VERIFY(!cover->isVisible());
            resume.dismiss();
            QVERIFY(m_keyring.resume());
            // Asked again once the keyring answers, a unit's retranslation goes out alone.
            TranslationUnitSheetView *sheet = openFirstNote(*screen);
            QVERIFY(sheet);
            release.dismiss();
            QVERIFY(m_harness->control({{u"hold"_s, false}}));
            retranslateWithoutNote(sheet);
            QTRY_COMPARE_WITH_TIMEOUT(sheet->statusText(), u"Retranslated"_s, keyringAnswerTimeoutMs);
            QCOMPARE(translationRequestsSince(*m_harness, requestsBefore), qsizetype(1));
            QVERIFY(!screen->view->errorLayer()->error());
            return;
        }

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_VERIFY_WITH_TIMEOUT(m_harness->stats()[u"in_flight"_s].toInt() > 0, keyringAnswerTimeoutMs);
        QVERIFY(says(u"Retranslating..."_s));
        QVERIFY(!says(keyringWaitWords));
        QVERIFY(cover->isVisible());
        release.dismiss();
        QVERIFY(m_harness->control({{u"hold"_s, false}}));
        if (preview) {
            QTRY_VERIFY_WITH_TIMEOUT(!view->viewModel().isRetranslatingAll(), keyringAnswerTimeoutMs);
            QVERIFY(!view->viewModel().error());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!screen->model().isRetranslatingAll(), keyringAnswerTimeoutMs);
            QVERIFY(!screen->model().retranslationError());
            QVERIFY(germanNotes(*screen) != before);
        }
    }

    // Export pressed while a unit's retranslation waits for the silent keyring: when the keyring
    // gives no key, its card says what to do with what it offers, and that the export did not go.
    void anExportWaitingForARetranslationTheKeyringFailedIsSaid()
    {
        auto screen = openScreen<ReviewScreenFixture::Screen>();
        QVERIFY(screen);
        TranslationUnitSheetView *sheet = openFirstNote(*screen);
        QVERIFY(sheet);
        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        retranslateWithoutNote(sheet);
        screen->model().setSelectedUnitId(std::nullopt);
        QTRY_VERIFY(!screen->view->unitSheet());
        click(screen->view->exportButton());
        QVERIFY(screen->view->isWaitingToExport());

        // The keyring's calls come back once their D-Bus timeouts have run out.
        ReviewErrorLayer *card = screen->view->errorLayer();
        QTRY_VERIFY_WITH_TIMEOUT(card->error().has_value(), 2 * keyringAnswerTimeoutMs);
        const QString said = card->error()->message();
        QVERIFY2(said.startsWith(u"The keyring did not answer when Lirn Translate asked for the OpenAI key. "
                                 u"Unlock it, then retranslate the unit again."_s),
                 qPrintable(said));
        QVERIFY2(said.contains(u"The export you asked for did not start"_s), qPrintable(said));
        QVERIFY(!card->retryButton()->isVisible());
        QVERIFY(!screen->view->isWaitingToExport());
        QCOMPARE(screen->exports, 0);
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

    // Push asks the keyring for the private key off the window's thread: the window goes on
    // while it is silent, and the texts go out once it answers.
    void anAppStorePushDoesNotHoldTheWindow()
    {
        AppStoreConnectCredentials credentials;
        credentials.issuerID = u"issuer"_s;
        credentials.keyID = u"key"_s;
        credentials.privateKeyPEM = m_ascKey.pem();
        credentials.selectedAppID = u"app-1"_s;
        QVERIFY(!AppStoreConnectCredentials::setShared(credentials));
        m_appStore.reset();
        routeEditableGermanListing(m_appStore, u"app-1"_s);
        ExportRun run;
        run.addAppStoreTexts();
        ExportScreen screen(run);
        QTRY_COMPARE(screen.view.exportItems().size(), 1);
        ExportCard *row = ExportTest::card(screen.view, u"App Store Metadata"_s);
        QVERIFY(row);

        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        click(ExportTest::action(row, u"pushButton"_s));
        // The window's thread turns: a timer started after the click fires.
        bool turned = false;
        QTimer::singleShot(0, &screen.view, [&turned] { turned = true; });
        QVERIFY(QTest::qWaitFor([&] { return turned; }, int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());
        QCOMPARE(m_appStore.requests(u"PATCH"_s).size(), 0);

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_VERIFY_WITH_TIMEOUT(screen.view.isPushed(row->item().id()), keyringAnswerTimeoutMs);
        QCOMPARE(m_appStore.requests(u"PATCH"_s).size(), 1);
    }

    // A keyring that gives no answer leaves the stored Google sign-in not known, which is not
    // signed out: it stays stored, and the next request reads it and goes out with it once the
    // keyring answers, without a new sign-in. Waits out the keyring's D-Bus timeout once.
    void aSilentKeyringLeavesTheGoogleSignInUnknownNotNone()
    {
        storeGoogleSignIn(m_google.baseURL());
        QVERIFY(OAuthService::shared().isAuthenticated());
        m_google.reset();
        m_google.setState(
            u"documents"_s,
            QJsonDocument::fromJson(R"({"doc-1":{"documentId":"doc-1","title":"Notes"}})").object());

        QVERIFY(m_keyring.suspend());
        {
            auto resume = qScopeGuard([this] { m_keyring.resume(); });
            // As a new launch reads it: the keyring's call times out.
            OAuthService::shared().reloadAuthStateFromKeychain();
        }
        QVERIFY(!OAuthService::shared().isAuthenticated());
        QVERIFY(!OAuthService::shared().isAuthStateKnown());
        QCOMPARE(PrivateKeyringSession::itemCount(qPrintable(OAuthService::shared().keychainService()),
                                                  qPrintable(OAuthService::shared().keychainAccount())),
                 1);

        std::optional<AsyncResult<QByteArray>> fetched;
        GoogleDocService::shared().fetchDocument(
            u"doc-1"_s, [&fetched](AsyncResult<QByteArray> result) { fetched = result; });
        QTRY_VERIFY_WITH_TIMEOUT(fetched.has_value(), keyringAnswerTimeoutMs);
        QVERIFY2(fetched->isSuccess(),
                 qPrintable(fetched->isSuccess() ? QString() : fetched->error().description()));
        QVERIFY(OAuthService::shared().isAuthenticated());
        QCOMPARE(m_google.requests().last()[u"headers"_s][u"authorization"_s].toString(),
                 u"Bearer access-stored"_s);
    }

    // A Google sign-in that ends while the keyring says nothing goes on at once: the documents
    // picked are handed back and requests are signed, and the sign-in is stored once the keyring
    // answers.
    void aGoogleSignInDoesNotWaitForTheKeyring()
    {
        OAuthService &oauth = OAuthService::shared();
        oauth.setIssuerURL(QUrl(m_google.baseURL()));
        m_google.reset();
        m_google.setState(u"validCode"_s, u"good-code"_s);
        m_google.setState(u"expiresIn"_s, 3600);
        oauth.signOut();
        keyringThread()->waitForDone();
        GoogleService picker(oauth);
        QUrl opened;
        picker.setURLOpener([&opened](const QUrl &url) { opened = url; });
        std::optional<AsyncResult<QStringList>> picked;
        picker.openFilePicker(false, u"application/vnd.google-apps.document"_s, std::nullopt,
                              [&picked](AsyncResult<QStringList> result) { picked = std::move(result); });
        QTRY_VERIFY(!opened.isEmpty());
        const QString state = QUrlQuery(opened).queryItemValue(u"state"_s);

        QVERIFY(m_keyring.suspend());
        auto resume = qScopeGuard([this] { m_keyring.resume(); });
        const QDeadlineTimer silence = PrivateKeyringSession::beforeAnyAnswer();
        oauth.handleDeepLink(
            QUrl(u"lirn://oauth/callback?state="_s + state + u"&code=good-code&picked_file_ids=doc-a"_s));
        QVERIFY(QTest::qWaitFor([&picked] { return picked.has_value(); }, int(silence.remainingTime())));
        QVERIFY(!silence.hasExpired());
        QVERIFY(picked->isSuccess());
        QCOMPARE(picked->value(), QStringList{u"doc-a"_s});
        QVERIFY(oauth.isAuthenticated());

        resume.dismiss();
        QVERIFY(m_keyring.resume());
        QTRY_COMPARE_WITH_TIMEOUT(PrivateKeyringSession::itemCount(qPrintable(oauth.keychainService()),
                                                                   qPrintable(oauth.keychainAccount())),
                                  1, keyringAnswerTimeoutMs);
    }
};

QTEST_MAIN(TestSilentKeyring)
#include "tst_SilentKeyring.moc"
