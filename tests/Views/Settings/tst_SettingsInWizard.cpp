// The settings page as the wizard shows it: opened from the footer, and its "Restart Tour"
// bringing back the tour of the current step after the page has gone.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkOverlay.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Settings/SettingsView.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ScriptedSetupClient.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

using namespace Qt::StringLiterals;
using WizardTestSupport::click;

class TestSettingsInWizard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        // Set once for the process, before the test builds its window.
        AppAnimation::setReduceMotion(true);
    }

    void restartTourShowsTheTourAgain()
    {
        // Has to come before the window is built: the test first checks that the upload tour is
        // inactive, and without that start its later activation would not prove that the button
        // caused it.
        WizardTestSupport::skipTours();
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}),
                          std::make_shared<FixedFilePicker>(QList<QUrl>{}));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        QVERIFY(!wizard->uploadTour()->isActive());

        click(wizard->findChild<ScaleButton *>(u"settingsButton"_s));
        QVERIFY(wizard->showSettings());
        // The pointer turns null when the page is destroyed, which lets the test wait for the
        // page's deletion below; a raw pointer would be left dangling.
        QPointer<SettingsView> page = wizard->findChild<SettingsView *>();
        QVERIFY(page);
        WizardTestSupport::grab(&window, u"settings-in-wizard"_s);

        click(page->findChild<ScaleButton *>(u"restartTourButton"_s));
        // The wizard leaves the settings within the click itself, whereas the page's deletion and
        // the tour's start are given time in the event loop.
        QVERIFY(!wizard->showSettings());
        QTRY_VERIFY(!page);
        QTRY_VERIFY(wizard->uploadTour()->isActive());
        // The tour starts over at its first step.
        QCOMPARE(wizard->uploadTour()->currentIndex(), 0);
        QTRY_VERIFY(wizard->tourOverlay()->isVisible());
        WizardTestSupport::grab(&window, u"settings-tour-restarted"_s);
    }
};

QTEST_MAIN(TestSettingsInWizard)
#include "tst_SettingsInWizard.moc"
