// Retranslating from the review screen against the real translation service, its workers and
// the OpenAI stand-in: the unit detail's Retranslate with a note, the cancel buttons of the
// unit header and the action bar, and the overlay and error of a whole-file retranslation.
#include "ReviewScreenFixture.h"
#include "ViewModels/ReviewServiceSession.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Wizard/Review/ReviewContainerView.h"
#include "Drellin/Views/Wizard/Review/ReviewDetailPane.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/Review/ReviewSidebar.h"
#include "Drellin/Views/Wizard/Review/SidebarListModel.h"
#include "Views/Review/ScreenGrab.h"
#include "support/WizardTestSupport.h"

#include <QJsonArray>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QtTest>

using namespace ReviewScreenFixture;
using ReviewServiceSession::waitForFakeCount;

namespace {

// A ceiling in milliseconds for waits that depend on the service's answers. The waits poll and
// return as soon as their condition holds, so a normal run never spends this time.
constexpr int retranslationTimeoutMs = 60000;

// Adds no state to the screen, only const helpers that work it through clicks and keys and then
// read the result from the model, the pane or the sidebar.
struct CatalogueScreen : Screen
{
    // Selects the plain-text document and waits until it is shown.
    bool showNotes() const
    {
        // The click has to succeed before the wait starts. The wait is on the body actually in the
        // pane, as the click alone doesn't prove the document is up.
        return clickRow(headerId(run->notes)) && QTest::qWaitFor([this] {
                   return pane().currentPreviewBody()->objectName() == u"documentBody";
               });
    }

    // The sidebar row of a unit as drawn.
    SidebarItem::Unit sidebarUnit(const QString &id) const
    {
        const SidebarListModel &rows = *view->sidebar()->listModel();
        const int row = rows.rowOf(id);
        return row < 0 ? SidebarItem::Unit{*model().selectedUnit(), false, false, false}
                       : *rows.item(row).unit();
    }

    // Null while the pane has no button of that name. The tests use this to wait for the cancel
    // button to come and go, so look it up afresh instead of keeping the pointer.
    QAbstractButton *headerButton(const QString &name) const
    {
        return pane().findChild<QAbstractButton *>(name);
    }

    // Opens the catalogue's unit with this source and asks for its retranslation with a note.
    bool retranslate(const QString &source, const QString &note) const
    {
        // Waiting for the selection matters: otherwise the Retranslate button found next could
        // still belong to the unit shown before.
        if (!clickRow(contextId(source)) ||
            !QTest::qWaitFor([&] { return model().selectedUnitKey() == keyOf(source); }))
            return false;
        QAbstractButton *button = nullptr;
        // The assignment inside the condition is intended: each poll looks again, and the pointer
        // is kept once it is not null.
        if (!QTest::qWaitFor([&] { return (button = headerButton(QStringLiteral("retranslateButton"))); }))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        // Read straight after the click with no wait, so the dialog has to open within the click
        // itself.
        RetranslateDialog *dialog = pane().retranslateDialog();
        if (!dialog)
            return false;
        // With an empty note the disclosure stays closed and the request is made without touching
        // the editor.
        if (!note.isEmpty()) {
            QTest::mouseClick(dialog->disclosureButton(), Qt::LeftButton);
            QTest::keyClicks(dialog->noteEditor(), note);
        }
        QTest::mouseClick(dialog->retranslateButton(), Qt::LeftButton);
        // True means the dialog was confirmed and has closed, not that the translation has
        // arrived; callers follow that through the model.
        return !pane().showRetranslateDialog();
    }

    // Reads the German units of the run, not the widgets, so a test can tell a stored translation
    // from one merely displayed. The first unit with the source wins.
    std::optional<QString> target(const QString &source) const
    {
        for (const XLIFFTranslationUnit &unit : run->units(run->strings, Language::de)) {
            if (unit.source == source)
                return unit.target;
        }
        return std::nullopt;
    }
};

// Returns null if the screen can't be opened or the catalogue isn't selected in time, so callers
// check the result before using it.
std::unique_ptr<CatalogueScreen> openCatalogue()
{
    auto screen = openScreen<CatalogueScreen>();
    if (!screen || !screen->clickRow(headerId(screen->run->strings)) ||
        !QTest::qWaitFor([&] { return screen->model().selectedFile() == screen->run->strings; }))
        return nullptr;
    return screen;
}

} // namespace

class TestReviewRetranslation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ParlvaneHarness> m_harness;

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        m_harness = std::make_unique<ParlvaneHarness>();
        QVERIFY(ReviewServiceSession::startService(*m_harness));
    }

    // Qt Test runs this before every test function, so it comes ahead of the settings a test sends
    // in its own body.
    void init() { QVERIFY(m_harness->control({{QStringLiteral("reset"), true}})); }

    void retranslatingAUnitWithANoteFromItsDetail()
    {
        // Holds the answer back so that the running state lasts long enough to be checked.
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.3}}));
        const auto screen = openCatalogue();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        // The same unit under two names: the id finds its sidebar row, the key finds it in the
        // model's sets.
        const QString id = screen->contextId(QStringLiteral("%lld files"));
        const UnitKey key = screen->keyOf(QStringLiteral("%lld files"));
        QVERIFY(screen->retranslate(QStringLiteral("%lld files"), QStringLiteral("Use the formal tone")));

        // While it runs: spinner, the header's cancel, Retranslate disabled, the action bar's count.
        QVERIFY(model.retranslatingUnits().contains(key));
        QTRY_VERIFY(screen->headerButton(QStringLiteral("cancelUnitRetranslation")));
        QVERIFY(!screen->headerButton(QStringLiteral("retranslateButton"))->isEnabled());
        QVERIFY(screen->view->cancelAllButton()->isVisible());
        QCOMPARE(screen->view->cancelAllButton()->text(), QStringLiteral("Cancel (1)"));
        // The model is checked at once, but the sidebar is polled because its rows may catch up
        // later.
        QTRY_VERIFY(screen->sidebarUnit(id).isRetranslating);
        grabScreen(*screen->view, QStringLiteral("review-unit-retranslating"));

        QTRY_VERIFY_WITH_TIMEOUT(model.retranslatedUnits().contains(key), retranslationTimeoutMs);
        QVERIFY(!model.retranslationError());
        QCOMPARE(screen->target(QStringLiteral("%lld files")), QStringLiteral("[de] %lld files"));
        QTRY_COMPARE(screen->pane().findChild<QLabel *>(QStringLiteral("unitTranslationText"))->text(),
                     QStringLiteral("[de] %lld files"));
        QVERIFY(screen->pane().findChild<QLabel *>(QStringLiteral("retranslatedBadge")));
        QVERIFY(screen->headerButton(QStringLiteral("retranslateButton"))->isEnabled());
        QVERIFY(!screen->view->cancelAllButton()->isVisible());
        QTRY_VERIFY(screen->sidebarUnit(id).isRetranslated);
        QVERIFY(!screen->sidebarUnit(id).isRetranslating);
        // The note reached the model.
        const QJsonArray requests = m_harness->recordedRequests();
        // Searches each request's whole JSON text, so it doesn't matter where the note sits. The
        // note must contain nothing that JSON escapes, such as quotes.
        QVERIFY(std::any_of(requests.begin(), requests.end(), [](const QJsonValue &request) {
            return QJsonDocument(request.toObject()).toJson().contains("Use the formal tone");
        }));
        grabScreen(*screen->view, QStringLiteral("review-unit-retranslated"));
    }

    void cancellingFromTheUnitHeaderAndFromTheActionBar()
    {
        // Long enough for the cancel clicks to land before the answers do.
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.8}}));
        const auto screen = openCatalogue();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        // Taken before the first request, so the comparison at the end covers both rounds of
        // cancelling byte for byte.
        const QByteArray before =
            FileAccess::readAll(screen->run->strings->xliffPaths().value(Language::de).toLocalFile());

        // One unit, cancelled from its header.
        QVERIFY(screen->retranslate(QStringLiteral("Hello"), QString()));
        QAbstractButton *cancel = nullptr;
        QTRY_VERIFY((cancel = screen->headerButton(QStringLiteral("cancelUnitRetranslation"))));
        QTest::mouseClick(cancel, Qt::LeftButton);
        // Cancelling empties the set within the click; only the header is given time to follow.
        QVERIFY(model.retranslatingUnits().isEmpty());
        QTRY_VERIFY(!screen->headerButton(QStringLiteral("cancelUnitRetranslation")));
        QVERIFY(screen->headerButton(QStringLiteral("retranslateButton"))->isEnabled());
        QVERIFY(!screen->pane().findChild<QLabel *>(QStringLiteral("retranslatedBadge")));

        // Three at once, cancelled from the action bar.
        for (const QString &source :
             {QStringLiteral("%lld file"), QStringLiteral("%lld files"), QStringLiteral("Hello")})
            QVERIFY(screen->retranslate(source, QString()));
        // Holds only if the first request is still unanswered when the third is made, which the
        // delay provides. "Hello" is among them again, so a cancelled unit can be asked for anew.
        QCOMPARE(model.retranslatingUnits().size(), 3);
        QCOMPARE(screen->view->cancelAllButton()->text(), QStringLiteral("Cancel (3)"));
        grabScreen(*screen->view, QStringLiteral("review-cancel-all"));
        QTest::mouseClick(screen->view->cancelAllButton(), Qt::LeftButton);
        QVERIFY(model.retranslatingUnits().isEmpty());
        QVERIFY(!screen->view->cancelAllButton()->isVisible());

        // The answers that still come find nobody: the file keeps its translations.
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count == 0; }, retranslationTimeoutMs));
        // Handles events the last answers may have left queued for this thread; without it a late
        // write could slip in after the comparison.
        QCoreApplication::processEvents();
        QCOMPARE(FileAccess::readAll(screen->run->strings->xliffPaths().value(Language::de).toLocalFile()),
                 before);
        // A cancelled unit counts neither as retranslated nor as failed.
        QVERIFY(model.retranslatedUnits().isEmpty());
        QVERIFY(!model.retranslationError());
    }

    void aWholeFileRetranslationCoversTheDocumentUntilCancelled()
    {
        QVERIFY(m_harness->control({{QStringLiteral("delay"), 0.8}}));
        const auto screen = openCatalogue();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        QVERIFY(screen->showNotes());

        model.retranslateAll();
        QVERIFY(screen->pane().isOverlayShown());
        QTRY_VERIFY(screen->pane().retranslatingOverlay()->isVisible());
        // Waits for a request to be under way, so that the cancel interrupts real work and not
        // just a start.
        QVERIFY(waitForFakeCount(
            "in_flight", [](int count) { return count >= 1; }, retranslationTimeoutMs));
        grabScreen(*screen->view, QStringLiteral("review-retranslating-all"));
        QTest::mouseClick(screen->pane().retranslatingOverlay()->findChild<QAbstractButton *>(
                              QStringLiteral("cancelRetranslateAll")),
                          Qt::LeftButton);
        // The model stops within the click, while the overlay may take a moment to go.
        QVERIFY(!model.isRetranslatingAll());
        QTRY_VERIFY(!screen->pane().retranslatingOverlay()->isVisible());
        QVERIFY(!screen->view->errorLayer()->isVisible());
    }

    void aFailedRetranslationIsShownInThePopup()
    {
        // One failure with status 500 is set up before anything is sent, and the test expects it
        // to be enough to end in an error.
        QVERIFY(m_harness->control(
            {{QStringLiteral("failures"), QJsonArray{QJsonObject{{QStringLiteral("status"), 500}}}}}));
        const auto screen = openCatalogue();
        QVERIFY(screen);
        UnifiedReviewViewModel &model = screen->model();
        QVERIFY(screen->showNotes());
        model.retranslateAll();
        QTRY_VERIFY_WITH_TIMEOUT(model.retranslationError(), retranslationTimeoutMs);
        ReviewErrorLayer *layer = screen->view->errorLayer();
        QTRY_VERIFY(layer->isVisible());
        // Compared with the model's own title, so rewording the error doesn't break the test.
        QCOMPARE(layer->titleLabel()->text(), model.retranslationError()->title());
        QTRY_VERIFY(!screen->pane().retranslatingOverlay()->isVisible());
        grabScreen(*screen->view, QStringLiteral("review-retranslation-failed"));
        QTest::mouseClick(layer->dismissButton(), Qt::LeftButton);
        // Dismissing clears the error in the model, not just the popup; the layer then hides.
        QCOMPARE(model.retranslationError(), std::nullopt);
        QTRY_VERIFY(!layer->isVisible());
    }
};

QTEST_MAIN(TestReviewRetranslation)
#include "tst_ReviewRetranslation.moc"
