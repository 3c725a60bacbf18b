/*
 * Checks the step machine of the translation wizard: when a step may be left, where forward and
 * back lead, and what is announced on the way. Each test builds its own WizardState and puts a
 * TranslateWizardViewModel over it, so nothing carries over between tests. The state supplies the
 * files and languages that decide whether the user can proceed; the model holds the step, the
 * navigation direction and the translating flag. Moves are driven through a data table, and
 * signals are recorded to check both the order of the writes and the silence of writes that change
 * nothing.
 */
#include "Drellin/ViewModels/Wizard/TranslateWizardViewModel.h"

#include <QSignalSpy>
#include <QtTest>

using Constants::Language;
using Constants::WizardStep;

// The test table stores these enums in its columns, and QFETCH takes them out again, through Qt's
// metatype system.
Q_DECLARE_METATYPE(WizardStep)
Q_DECLARE_METATYPE(NavigationDirection)

class TestTranslateWizardViewModel : public QObject
{
    Q_OBJECT

private:
    // Only the presence of a file in the state counts here; the test never creates anything at
    // this path.
    static FilePtr someFile()
    {
        return std::make_shared<File>(QStringLiteral("a.txt"), QUrl::fromLocalFile("/tmp/a.txt"));
    }

private Q_SLOTS:
    void canProceedFollowsTheStateOfEachStep()
    {
        WizardState state;
        // The model gets a plain pointer to the state, so the state is declared first and
        // destroyed last.
        TranslateWizardViewModel model(&state);
        QCOMPARE(model.currentStep(), WizardStep::upload);
        QCOMPARE(model.currentStepIndex(), 0);
        QVERIFY(!model.canProceed());
        // The file goes into the state directly, not through the model: canProceed must answer
        // from the state as it is at each call.
        state.appendFile(someFile());
        QVERIFY(model.canProceed());

        model.nextStep();
        QCOMPARE(model.currentStep(), WizardStep::languages);
        QVERIFY(!model.canProceed());
        state.insertSelectedLanguage(Language::de);
        QVERIFY(model.canProceed());

        // The state still holds a file and a language here, so the refusal comes from the step
        // itself and not from missing input.
        for (WizardStep step : {WizardStep::translating, WizardStep::review, WizardStep::exportStep}) {
            model.setCurrentStep(step);
            QVERIFY(!model.canProceed());
        }
    }

    // Each row is one move; the last two columns are the direction and flag expected after it.
    // Moving on from languages is the one row that turns the flag on.
    void moves_data()
    {
        QTest::addColumn<WizardStep>("from");
        QTest::addColumn<bool>("forward"); // nextStep, else previousStep
        QTest::addColumn<WizardStep>("to");
        QTest::addColumn<NavigationDirection>("direction");
        QTest::addColumn<bool>("translating");

        // The state in this test has no files, so the row shows that nextStep does not ask
        // canProceed; holding the user back is left to the caller.
        QTest::newRow("next upload, even without files")
            << WizardStep::upload << true << WizardStep::languages << NavigationDirection::forward << false;
        QTest::newRow("next languages") << WizardStep::languages << true << WizardStep::translating
                                        << NavigationDirection::forward << true;
        QTest::newRow("next review") << WizardStep::review << true << WizardStep::exportStep
                                     << NavigationDirection::forward << false;
        QTest::newRow("back languages")
            << WizardStep::languages << false << WizardStep::upload << NavigationDirection::backward << false;
        QTest::newRow("back translating") << WizardStep::translating << false << WizardStep::languages
                                          << NavigationDirection::backward << false;
        QTest::newRow("back review skips translating")
            << WizardStep::review << false << WizardStep::languages << NavigationDirection::backward << false;
        QTest::newRow("back export") << WizardStep::exportStep << false << WizardStep::review
                                     << NavigationDirection::backward << false;
    }

    void moves()
    {
        QFETCH(WizardStep, from);
        QFETCH(bool, forward);
        QFETCH(WizardStep, to);
        QFETCH(NavigationDirection, direction);
        QFETCH(bool, translating);

        WizardState state;
        TranslateWizardViewModel model(&state);
        model.setCurrentStep(from);
        // Leaving the translating step starts with the flag on, so "back translating" passes only
        // if the move clears it. "next languages" starts with it off and must turn it on.
        model.setIsTranslating(from == WizardStep::translating);
        // Starts with the opposite of the expected direction, so that a move which forgets to
        // write it fails. For "next upload" the model starts at backward and must end at forward.
        model.setNavigationDirection(forward ? NavigationDirection::backward : NavigationDirection::forward);

        // When the step changes, the direction and flag are already stored.
        std::optional<NavigationDirection> directionSeen;
        // Both stay empty if the signal never comes, and an empty optional differs from any
        // expected value, so the comparisons below also prove that the step change was announced.
        std::optional<bool> translatingSeen;
        connect(&model, &TranslateWizardViewModel::currentStepChanged, this, [&] {
            directionSeen = model.navigationDirection();
            translatingSeen = model.isTranslating();
        });
        forward ? model.nextStep() : model.previousStep();
        QCOMPARE(model.currentStep(), to);
        QCOMPARE(directionSeen, std::optional(direction));
        QCOMPARE(translatingSeen, std::optional(translating));
    }

    void endsOfTheWizardChangeNothing()
    {
        WizardState state;
        TranslateWizardViewModel model(&state);
        // Set before the spies exist, so this change is not counted. A nextStep that wrote forward
        // at the last step would show up in the direction spy.
        model.setNavigationDirection(NavigationDirection::backward);
        QSignalSpy direction(&model, &TranslateWizardViewModel::navigationDirectionChanged);
        QSignalSpy step(&model, &TranslateWizardViewModel::currentStepChanged);
        model.previousStep();
        QCOMPARE(model.navigationDirection(), NavigationDirection::backward);

        model.setCurrentStep(WizardStep::exportStep);
        // The jump to the last step is a real change and was recorded; clearing leaves only what
        // nextStep emits.
        step.clear();
        model.nextStep();
        QCOMPARE(step.count(), 0);
        QCOMPARE(direction.count(), 0);
        QCOMPARE(model.currentStep(), WizardStep::exportStep);
    }

    void translationCompleteLandsOnReviewKeepingTheFlag()
    {
        WizardState state;
        TranslateWizardViewModel model(&state);
        model.setCurrentStep(WizardStep::languages);
        // Moves to translating the regular way, which also turns the translating flag on.
        model.nextStep();
        // Puts the direction at backward, so that finding forward afterwards proves
        // translationComplete wrote it.
        model.setNavigationDirection(NavigationDirection::backward);
        model.translationComplete();
        QCOMPARE(model.currentStep(), WizardStep::review);
        QCOMPARE(model.navigationDirection(), NavigationDirection::forward);
        QVERIFY(model.isTranslating());
    }

    // The values written are the ones a new model starts with: upload, forward and not
    // translating.
    void equalWritesAreSilent()
    {
        WizardState state;
        TranslateWizardViewModel model(&state);
        QSignalSpy step(&model, &TranslateWizardViewModel::currentStepChanged);
        QSignalSpy direction(&model, &TranslateWizardViewModel::navigationDirectionChanged);
        QSignalSpy translating(&model, &TranslateWizardViewModel::isTranslatingChanged);
        model.setCurrentStep(WizardStep::upload);
        model.setNavigationDirection(NavigationDirection::forward);
        model.setIsTranslating(false);
        // Counts cannot be negative, so a sum of 0 means that none of the three signals was sent.
        QCOMPARE(step.count() + direction.count() + translating.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTranslateWizardViewModel)
#include "tst_TranslateWizardViewModel.moc"
