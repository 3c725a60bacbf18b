// A question, sheet or page opened from the keyboard gives the focus back, once it has gone, to
// the control that opened it, which shows its ring: the keyboard goes on from where it was.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/ViewModels/TranslationViewModel.h"
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"
#include "Drellin/ViewModels/WorkingFileBuilds.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/AppStoreConnectModal.h"
#include "Drellin/Views/Wizard/TranslationView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "CoveringScreens.h"
#include "ExportFixture.h"
#include "ViewModels/ScriptedParlvane.h"
#include "Views/Wizard/WizardAtRun.h"
#include "support/WizardTestSupport.h"
#include "support/WorkingFileFixtures.h"

#include <QApplication>
#include <QMessageBox>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;
using Constants::Language;
using Constants::WizardStep;

namespace {

// What covers a screen once the keyboard pressed `opener`, with what it stands over.
struct Cover : ScreenHosts
{
    // Turns null by itself when the control is deleted, which is how the test learns that it has
    // to ask `successor` instead.
    QPointer<QWidget> opener;
    // The question, sheet or page while it is there.
    std::function<QWidget *()> shown;
    // The control that has taken the opener's place once it has gone, if it goes.
    std::function<QWidget *()> successor;
};

Cover cancelQuestion()
{
    Cover cover;
    auto s = TranslatingScreen::started(cover);
    // If the run did not start, `opener` stays null and the test stops at its first check instead
    // of pressing a missing button.
    if (s->running)
        cover.opener = s->view->findChild<QAbstractButton *>(u"cancelButton"_s);
    // Looked up anew on each call, so it gives null before the question exists and again once it
    // is deleted; the test polls it for both.
    cover.shown = [s] { return s->view->findChild<QMessageBox *>(u"cancelTranslationAlert"_s); };
    return cover;
}

Cover overwriteQuestion()
{
    Cover cover;
    // A QTemporaryDir deletes its directory when destroyed, so it is handed to the cover and not
    // left to end with this function.
    auto folder = cover.kept(std::make_shared<QTemporaryDir>());
    ExportTest::useExportFolder(folder->path());
    // The name matches the card exported below, so the export meets a file already there and has
    // something to ask about.
    ExportTest::write(QDir(folder->path()).filePath(u"guide_German.md"_s), "earlier export");
    auto run = cover.kept(std::make_shared<ExportRun>());
    run->addDocuments();
    auto screen = cover.kept(std::make_shared<ExportScreen>(*run));
    // Searches for the button on each call and holds the screen by shared pointer, so it can serve
    // both as the first opener and, later, as its replacement.
    const auto exportButton = [screen] {
        return ExportTest::action(ExportTest::card(screen->view, u"guide_German.md"_s), u"exportButton"_s);
    };
    // The button may take a while to appear; if the wait runs out, `opener` stays null and the
    // test fails at its first check.
    if (QTest::qWaitFor([exportButton] { return exportButton(); }))
        cover.opener = exportButton();
    // The card shows its buttons afresh once the question is answered.
    cover.successor = exportButton;
    cover.shown = [screen] { return screen->view.findChild<QMessageBox *>(u"overwriteQuestion"_s); };
    return cover;
}

Cover leaveReviewQuestion()
{
    Cover cover;
    auto w = cover.kept(std::make_shared<WizardAtRun>());
    // The step is set before Back is looked up and pressed, since the question concerns leaving
    // the review.
    w->wizard()->wizardViewModel()->setCurrentStep(WizardStep::review);
    cover.opener = w->wizard()->findChild<QAbstractButton *>(u"backButton"_s);
    cover.shown = [w] { return w->wizard()->findChild<QMessageBox *>(u"leaveReviewAlert"_s); };
    return cover;
}

Cover appStoreListing()
{
    Cover cover;
    auto w = cover.kept(std::make_shared<WizardAtRun>());
    cover.opener = w->wizard()->currentPage()->findChild<QAbstractButton *>(u"appStoreConnectCard"_s);
    cover.shown = [w]() -> QWidget * { return w->wizard()->findChild<AppStoreConnectModal *>(); };
    return cover;
}

Cover settingsPage()
{
    Cover cover;
    auto w = cover.kept(std::make_shared<WizardAtRun>());
    cover.opener = w->wizard()->findChild<QAbstractButton *>(u"settingsButton"_s);
    cover.shown = [w]() -> QWidget * { return w->wizard()->findChild<SettingsView *>(); };
    return cover;
}

Cover feedbackSheet()
{
    Cover cover;
    auto w = cover.kept(std::make_shared<WizardAtRun>());
    cover.opener = w->wizard()->findChild<QAbstractButton *>(u"feedbackButton"_s);
    cover.shown = [w]() -> QWidget * { return w->wizard()->feedbackSheet(); };
    return cover;
}

using Opening = Cover (*)();

} // namespace

// Lets the function pointer be a column of the test data. The macro specialises a Qt template, so
// it stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Opening)

class TestFocusReturns : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        AppAnimation::setReduceMotion(true);
        WizardTestSupport::skipTours();
    }

    // Qt Test calls this before each data row, so an export written for one row is not carried
    // into the next through the shared folder.
    void init() { ExportTest::startAfresh(m_folder); }

    void theFocusGoesBackToTheOpener_data()
    {
        QTest::addColumn<Opening>("open");
        QTest::newRow("cancel question") << &cancelQuestion;
        QTest::newRow("overwrite question") << &overwriteQuestion;
        QTest::newRow("leave the review question") << &leaveReviewQuestion;
        QTest::newRow("App Store listing") << &appStoreListing;
        QTest::newRow("settings page") << &settingsPage;
        QTest::newRow("feedback sheet") << &feedbackSheet;
    }
    void theFocusGoesBackToTheOpener()
    {
        QFETCH(Opening, open);
        Cover cover = open();
        QVERIFY(cover.opener);
        // Taken now, because the opener may be deleted before the window is needed again.
        QWidget *window = cover.opener->window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The Tab reason marks this as keyboard focus, the case in which a ring is expected at the
        // end.
        cover.opener->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), cover.opener.data());
        QTest::keyClick(cover.opener, Qt::Key_Space);
        QWidget *shown = nullptr;
        // The assignment sits inside the condition so that every retry asks again; a pointer
        // fetched once could be null or out of date.
        QTRY_VERIFY((shown = cover.shown()) && shown->isVisible());

        // Escape, where the keyboard's focus is, leaves it as it was.
        if (shown->isWindow())
            QTRY_COMPARE(QApplication::activeWindow(), shown);
        // There may be no focused widget, in which case the key goes to the active window.
        QWidget *keys = QApplication::focusWidget();
        QTest::keyClick(keys ? keys : QApplication::activeWindow(), Qt::Key_Escape);
        // Closing by deletion and closing by hiding both count as gone.
        QTRY_VERIFY(!(shown = cover.shown()) || !shown->isVisible());
        QTRY_VERIFY(window->isActiveWindow());
        // With the overwrite question, a rebuilt card has deleted the first button, so `successor`
        // finds the new one. For a cover without a successor, a deleted opener gives null and
        // fails the next check.
        QWidget *const opener = cover.opener      ? cover.opener.data()
                                : cover.successor ? cover.successor()
                                                  : nullptr;
        QVERIFY(opener);
        QTRY_COMPARE(QApplication::focusWidget(), opener);
        // Spaces in the row's name become hyphens: "cancel question" gives
        // "focus-returns-cancel-question".
        WizardTestSupport::grab(window, u"focus-returns-"_s +
                                            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(WizardTestSupport::showsFocusRing(opener));
    }

private:
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestFocusReturns)
#include "tst_FocusReturns.moc"
