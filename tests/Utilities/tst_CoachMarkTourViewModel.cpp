/*
 * Drives the coach-mark tour view model through its operations and checks the card it shows, the
 * signals it sends and the completion flag it keeps in UserDefaults. The flags outlive a view
 * model, so init() removes them before a test function or data row runs. The table tests take
 * their rows from the matching _data() function, and operations() hands a row's script to run(),
 * which turns it into calls on the tour. Other tests pin the anchors and texts of the built-in
 * tours.
 */
#include "Drellin/Utilities/CoachMarkTourViewModel.h"
#include "Platform/UserDefaults.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

QStringList anchorIDs(const QList<CoachMarkStep> &steps)
{
    QStringList ids;
    for (const CoachMarkStep &step : steps)
        ids << step.anchorID;
    return ids;
}

// Plays a comma-separated script from left to right: "start,next,back" makes three calls. Empty
// parts are dropped, and a word that matches no branch makes no call, so a row has to spell the
// operations exactly as here.
void run(CoachMarkTourViewModel &tour, const QString &operations)
{
    for (const QString &operation : operations.split(u',', Qt::SkipEmptyParts)) {
        if (operation == u"start")
            tour.start();
        else if (operation == u"next")
            tour.next();
        else if (operation == u"back")
            tour.back();
        else if (operation == u"skip")
            tour.skip();
    }
}

} // namespace

class TestCoachMarkTourViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row. Without it the flag left by
    // a row such as "start,skip" would make the next row, which expects no completion, fail.
    void init()
    {
        UserDefaults defaults = UserDefaults::standard();
        // The tour without cards is finished in its test too and leaves a flag, so its id is added
        // to the built-in ones.
        for (const QString &id : CoachMarkTourViewModel::builtInTourIDs() + QStringList{u"empty"_s})
            defaults.remove(CoachMarkTourViewModel::completionKey(id));
    }

    void builtInToursPointAtTheirAnchors()
    {
        QCOMPARE(anchorIDs(CoachMarkStep::uploadTour()),
                 (QStringList{u"stepIndicators"_s, u"uploadFilesCard"_s, u"appStoreConnectCard"_s,
                              u"settingsButton"_s, u"feedbackButton"_s, u"continueButton"_s}));
        QCOMPARE(anchorIDs(CoachMarkStep::languagesTour()),
                 (QStringList{u"quickSelectButtons"_s, u"viewModeToggle"_s, u"continueButton"_s}));
        QCOMPARE(anchorIDs(CoachMarkStep::reviewTour()),
                 (QStringList{u"reviewSidebar"_s, u"reviewFirstUnit"_s, u"reviewLanguagePicker"_s,
                              u"reviewQualityHighlights"_s, u"reviewExportButton"_s}));
        QCOMPARE(anchorIDs(CoachMarkStep::unitDetailTour()),
                 (QStringList{u"unitScore"_s, u"unitRetranslateButton"_s, u"unitBackTranslation"_s}));
        QCOMPARE(anchorIDs(CoachMarkStep::exportTour()),
                 (QStringList{u"exportCards"_s, u"startNewTranslation"_s}));
    }

    // The expected texts write dashes and the multiplication sign as escapes, so a hyphen or an x
    // that slips into a tour's text shows as a difference.
    void tourTextsKeepTheirTypography_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("em dash")
            << CoachMarkStep::uploadTour().at(3).description
            << u"Open Settings to add your OpenAI API key. Without it the translation step won't "
               u"run \u2014 this is the first thing to configure."_s;
        QTest::newRow("multiplication sign")
            << CoachMarkStep::exportTour().at(0).description
            << u"Each card is one file \u00d7 one language. Hit Export to save it to "
               u"your default folder, or Push to App Store if you've connected App "
               u"Store Connect in Settings."_s;
        QTest::newRow("en dashes")
            << CoachMarkStep::unitDetailTour().at(0).description
            << u"A second AI pass scores every translation 1\u201310 on accuracy, natural "
               u"flow, and context fit. 9\u201310 is excellent, 7\u20138 is good, and below 7 "
               u"means the string likely needs attention."_s;
        QTest::newRow("straight quotes")
            << CoachMarkStep::unitDetailTour().at(1).description
            << u"Runs the AI on just this string again. Add guidance notes \u2014 like "
               u"\"keep it formal\" or \"max 20 chars\" \u2014 to steer the result. Keep in "
               u"mind the score can go up or down; the AI is non-deterministic, so a retry "
               u"isn't guaranteed to improve things."_s;
        QTest::newRow("title") << CoachMarkStep::reviewTour().at(2).title << u"Source / Translation Toggle"_s;
    }

    void tourTextsKeepTheirTypography()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void operations_data()
    {
        QTest::addColumn<QString>("operations");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("completed");
        QTest::newRow("start") << u"start"_s << true << 0 << false;
        QTest::newRow("next before the last card") << u"start,next,next"_s << true << 2 << false;
        QTest::newRow("back on the first card") << u"start,back"_s << true << 0 << false;
        QTest::newRow("back from the third card") << u"start,next,next,back"_s << true << 1 << false;
        // The languages tour has three cards. The third next finds index 2, the last, so the tour
        // closes and is marked completed, while the index stays at 2 and does not become 3.
        QTest::newRow("next on the last card ends and keeps the index")
            << u"start,next,next,next"_s << false << 2 << true;
        QTest::newRow("skip on the first card") << u"start,skip"_s << false << 0 << true;
        QTest::newRow("start again returns to the first card") << u"start,next,start"_s << true << 0 << false;
        // Starting a finished tour goes back to card 0 but leaves the completion flag set.
        QTest::newRow("finished and started again") << u"start,next,next,next,start"_s << true << 0 << true;
    }

    void operations()
    {
        QFETCH(QString, operations);
        CoachMarkTourViewModel tour(u"languages"_s, CoachMarkStep::languagesTour());
        run(tour, operations);
        QTEST(tour.isActive(), "active");
        QTEST(tour.currentIndex(), "index");
        QTEST(tour.hasCompleted(), "completed");
        // Reads the stored value past the view model, under the key that ends in the tour's id. A
        // tour that was not finished may have no value at all, which value_or() counts as false.
        QTEST(UserDefaults::standard().boolean(u"hasCompletedTour_languages"_s).value_or(false), "completed");
        // After the end the index still points at a card, so the presence of a step has to follow
        // isActive() and not the index.
        QCOMPARE(tour.currentStep().has_value(), tour.isActive());
        if (tour.currentStep())
            QCOMPARE(tour.currentStep()->anchorID,
                     CoachMarkStep::languagesTour().at(tour.currentIndex()).anchorID);
    }

    void observersHearOnlyChanges()
    {
        CoachMarkTourViewModel tour(u"export"_s, CoachMarkStep::exportTour());
        QSignalSpy active(&tour, &CoachMarkTourViewModel::isActiveChanged);
        QSignalSpy index(&tour, &CoachMarkTourViewModel::currentIndexChanged);
        tour.start();
        QCOMPARE(active.size(), 1);
        QCOMPARE(index.size(), 0);
        // On the first card of a running tour both calls leave the state as it was, so neither
        // signal is sent.
        tour.back();
        tour.start();
        QCOMPARE(active.size(), 1);
        QCOMPARE(index.size(), 0);
        tour.next();
        QCOMPARE(index.size(), 1);
        tour.next();
        QCOMPARE(active.size(), 2);
        QCOMPARE(index.size(), 1);
    }

    void completionFlagsStartAbsentAndResetWritesFalse()
    {
        const UserDefaults defaults = UserDefaults::standard();
        for (const QString &id : CoachMarkTourViewModel::builtInTourIDs()) {
            // Asking for the flag must not write it, so the question comes first and the key is
            // looked for after it.
            QVERIFY(!CoachMarkTourViewModel(id, {}).hasCompleted());
            QVERIFY(!defaults.contains(u"hasCompletedTour_"_s + id));
        }
        CoachMarkTourViewModel review(u"review"_s, CoachMarkStep::reviewTour());
        run(review, u"start,next,next"_s);
        review.setHasCompleted(true);

        // resetAll() stores false instead of removing the key; a missing value would be nullopt
        // and differ from optional(false).
        CoachMarkTourViewModel::resetAll();
        for (const QString &id : CoachMarkTourViewModel::builtInTourIDs())
            QCOMPARE(defaults.boolean(u"hasCompletedTour_"_s + id), std::optional<bool>(false));
        // A tour that is showing goes on showing.
        QVERIFY(review.isActive());
        QCOMPARE(review.currentIndex(), 2);
    }

    void aTourWithoutCardsShowsNothingAndEndsOnNext()
    {
        CoachMarkTourViewModel empty(u"empty"_s, {});
        // Starting does not depend on there being cards: the tour is active with no current step,
        // and the first next already ends it as completed.
        empty.start();
        QVERIFY(empty.isActive());
        QVERIFY(!empty.currentStep());
        empty.next();
        QVERIFY(!empty.isActive());
        QVERIFY(empty.hasCompleted());
    }
};

QTEST_MAIN(TestCoachMarkTourViewModel)
#include "tst_CoachMarkTourViewModel.moc"
