/*
 * Takes the main window from the upload step to the languages step, with a scripted client and a
 * picker that hands back one fixed file, then searches the languages and presses the clear button.
 * The one test runs once per search text and checks that the field is empty, still focused and
 * ready for new text. Each stage waits for the one before it, because the file, the focus and the
 * clear button can all arrive after the call that causes them.
 */
#include "Drellin/App/AppTheme.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Views/MainWindow.h"
#include "Drellin/Views/Wizard/TranslationWizard.h"

#include "support/ScriptedSetupClient.h"
#include "support/TestEnvironment.h"
#include "support/WizardTestSupport.h"

#include <QLineEdit>
#include <QtTest>

using namespace Qt::StringLiterals;

// Clearing the language search leaves the keyboard in the field, ready for the next search.
class TestLanguageSearchFocus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        AppTheme::apply(*qApp);
        WizardTestSupport::skipTours();
    }

    void clearingTheSearchKeepsTheFocusInTheField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("no language matches") << u"klingon"_s;
        QTest::newRow("one language matches") << u"german"_s;
    }

    void clearingTheSearchKeepsTheFocusInTheField()
    {
        QFETCH(QString, typed);
        auto picker = std::make_shared<FixedFilePicker>(
            QList<QUrl>{QUrl::fromLocalFile(TestEnvironment::fixture("intake/notes.txt"))});
        MainWindow window(std::make_unique<ScriptedSetupClient>(false, QStringList{}), picker);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        TranslationWizard *wizard = window.wizard();
        WizardTestSupport::click(wizard->currentPage()->findChild<QAbstractButton *>(u"uploadFilesCard"_s));
        QTRY_COMPARE(wizard->state()->files().size(), 1);
        // The wait above comes first so that the step is left with a file in the state. The page
        // is looked up again afterwards because the search field belongs to the languages step.
        wizard->goForward();
        QWidget *screen = wizard->currentPage();
        auto *search = screen->findChild<QLineEdit *>(u"languageSearch"_s);
        QTest::mouseClick(search, Qt::LeftButton);
        // The field must hold the focus before the clear button is pressed, or the check at the
        // end would not be about keeping it.
        QTRY_VERIFY(search->hasFocus());
        QTest::keyClicks(search, typed);
        auto *clear = screen->findChild<QAbstractButton *>(u"clearSearchButton"_s);
        QTRY_VERIFY(clear->isVisible());

        WizardTestSupport::click(clear);
        QCOMPARE(search->text(), QString());
        // On failure the message names the class of the widget that has the focus instead, or says
        // "no focus" when focusWidget() is null.
        QVERIFY2(search->hasFocus(), QApplication::focusWidget()
                                         ? QApplication::focusWidget()->metaObject()->className()
                                         : "no focus");
        // The next search starts from nothing: the field holds just "fr", not "germanfr".
        QTest::keyClicks(search, u"fr"_s);
        QCOMPARE(search->text(), u"fr"_s);
    }
};

QTEST_MAIN(TestLanguageSearchFocus)
#include "tst_LanguageSearchFocus.moc"
