// Retranslating from the review list against the real translation service, its workers and the
// OpenAI stand-in: one unit through its row's sheet, with and without a note, and every failed
// unit through "Retry All Failed".
#include "ReviewListFixture.h"
#include "ViewModels/ReviewServiceSession.h"

#include "Drellin/App/AppTheme.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/OutlinedTag.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "support/WizardTestSupport.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QtTest>

using namespace ReviewListFixture;
using ReviewServiceSession::anyRequestContains;

namespace {

// Given to the waits that span a whole retranslation by the service. The other QTRY checks keep Qt
// Test's default of five seconds, since they wait for the screen to catch up.
constexpr int serviceTimeoutMs = 60000;

// Answers with an empty string both when the tag is missing and when it is hidden inside the row,
// so an empty result reads as "no badge shown". Visibility is asked relative to the row, so a row
// scrolled out of sight still reports its badges.
QString badge(TranslationUnitRow *row, const QString &name)
{
    auto *tag = row->findChild<OutlinedTag *>(name);
    return tag && tag->isVisibleTo(row) ? tag->text() : QString();
}

// Four sentences translated earlier: the second judged 5, the third left untranslated, the
// others judged 9.
Run earlierRun()
{
    Run run;
    run.add(
        QStringLiteral("notes.txt"), 4, {Language::de},
        [](int position, const QString &id) {
            // Positions count from zero while the sentences count from one: position 2 is
            // "Sentence 3", which gets no verdict at all, and position 1 is "Sentence 2" with its
            // 5.
            if (position == 2)
                return std::optional<UnitQualityScore>();
            return std::optional(UnitQualityScore(id, position == 1 ? 5 : 9, QStringLiteral("Stiff."),
                                                  QStringLiteral("Too literal."), 1));
        },
        [](const QString &source) {
            return source.startsWith(QStringLiteral("Sentence 3")) ? QString()
                                                                   : QStringLiteral("Alt: ") + source;
        });
    return run;
}

} // namespace

class TestReviewListRetranslation : public QObject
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

    void init()
    {
        // The delay keeps a request under way long enough for the test to see the "Retranslating"
        // state before the answer replaces it.
        QVERIFY(m_harness->control({{QStringLiteral("reset"), true}, {QStringLiteral("delay"), 0.3}}));
    }

    void oneUnitFromItsRow_data()
    {
        QTest::addColumn<QString>("note");
        QTest::newRow("with a note") << QStringLiteral("Use the formal tone");
        QTest::newRow("without a note") << QString();
    }
    void oneUnitFromItsRow()
    {
        QFETCH(QString, note);
        const Run run = earlierRun();
        Screen screen(run);
        QVERIFY(screen.loaded());
        const QString source = QStringLiteral("Sentence 2 of notes.txt.");
        TranslationUnitRow *row = screen.row(source);
        QVERIFY(row);
        QCOMPARE(badge(row, QStringLiteral("scoreBadge")), QStringLiteral("5/10"));

        WizardTestSupport::click(row->retranslateButton());
        RetranslateDialog *dialog = row->retranslateDialog();
        QVERIFY(dialog);
        // The note editor sits behind the disclosure button, so that is opened first. The row
        // without a note leaves it closed and sends the sheet as it came up.
        if (!note.isEmpty()) {
            WizardTestSupport::click(dialog->disclosureButton());
            QTest::keyClicks(dialog->noteEditor(), note);
        }
        WizardTestSupport::click(dialog->retranslateButton());
        // Checked without waiting: the click itself must close the sheet and mark the unit as
        // under way. The badge may follow later, hence the QTRY after it.
        QVERIFY(!row->showRetranslateDialog());
        QVERIFY(screen.model().retranslatingUnits().contains(row->unit().id()));
        QTRY_COMPARE(badge(row, QStringLiteral("statusBadge")), QStringLiteral("Retranslating"));
        // While the unit is under way its button is off, so the row can't start a second request
        // for it.
        QVERIFY(!row->retranslateButton()->isEnabled());
        QVERIFY(row->findChild<ActivityIndicator *>()->isVisibleTo(row));
        WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-retranslating"));

        // The same row, with the service's translation and the judge's new verdict.
        QTRY_COMPARE_WITH_TIMEOUT(badge(row, QStringLiteral("statusBadge")), QStringLiteral("Retranslated"),
                                  serviceTimeoutMs);
        QTRY_COMPARE(row->unit().translatedText, QStringLiteral("[de] ") + source);
        // The lookup by source must give the very widget found at the start. If the list rebuilt
        // its rows on an update, the pointer held here would no longer belong to the screen.
        QCOMPARE(screen.row(source), row);
        QCOMPARE(badge(row, QStringLiteral("scoreBadge")), QStringLiteral("9/10"));
        QVERIFY(row->retranslateButton()->isEnabled());
        // Without a note the worker asks for a better translation in its own words.
        QCOMPARE(anyRequestContains(*m_harness, QStringLiteral("Translate this unit again and improve it.")),
                 note.isEmpty());
        if (!note.isEmpty())
            QVERIFY(anyRequestContains(*m_harness, note));
        // Only that unit changed.
        QCOMPARE(screen.row(QStringLiteral("Sentence 1 of notes.txt."))->unit().translatedText,
                 QStringLiteral("Alt: Sentence 1 of notes.txt."));
        // Comparing the whole set, not just asking for the id, also fails the test when another
        // unit is reported as retranslated.
        QCOMPARE(screen.model().retranslatedUnits(), QSet<QString>{row->unit().id()});
        WizardTestSupport::grab(&screen.view, QStringLiteral("review-list-retranslated"));
    }

    // Two of the four units count as failed, for different reasons: "Sentence 2" has a score of 5,
    // below the threshold, and "Sentence 3" has no translation. The other two have a 9 and must
    // stay out.
    void everyFailedUnitFromTheRetryButton()
    {
        const Run run = earlierRun();
        Screen screen(run);
        QVERIFY(screen.loaded());
        QVERIFY(screen.shown(QStringLiteral("retryAllFailedButton")));
        QAbstractButton *retry = screen.button(QStringLiteral("retryAllFailedButton"));
        WizardTestSupport::click(retry);
        QCOMPARE(screen.model().retranslatingUnits().size(), 2);

        TranslationUnitRow *low = screen.row(QStringLiteral("Sentence 2 of notes.txt."));
        TranslationUnitRow *missing = screen.row(QStringLiteral("Sentence 3 of notes.txt."));
        // The two units may finish in either order, which a set ignores. The parentheses around it
        // keep the comma between the ids from splitting the macro's arguments.
        QTRY_COMPARE_WITH_TIMEOUT(screen.model().retranslatedUnits(),
                                  (QSet<QString>{low->unit().id(), missing->unit().id()}), serviceTimeoutMs);
        // Nothing left that failed: the button goes, the rows show the new texts.
        QTRY_VERIFY(!screen.shown(QStringLiteral("retryAllFailedButton")));
        QTRY_COMPARE(missing->unit().translatedText, QStringLiteral("[de] Sentence 3 of notes.txt."));
        QCOMPARE(low->unit().translatedText, QStringLiteral("[de] Sentence 2 of notes.txt."));
        for (TranslationUnitRow *row : {low, missing})
            QCOMPARE(badge(row, QStringLiteral("statusBadge")), QStringLiteral("Retranslated"));
        QCOMPARE(screen.row(QStringLiteral("Sentence 4 of notes.txt."))->unit().translatedText,
                 QStringLiteral("Alt: Sentence 4 of notes.txt."));
        // A unit that was never sent has no status badge, which badge() reports as an empty
        // string.
        QVERIFY(badge(screen.row(QStringLiteral("Sentence 4 of notes.txt.")), QStringLiteral("statusBadge"))
                    .isEmpty());
        QVERIFY(screen.shown(QStringLiteral("bannerRetranslated")));
    }
};

// QTEST_MAIN creates the QApplication that initTestCase() uses through qApp.
QTEST_MAIN(TestReviewListRetranslation)
#include "tst_ReviewListRetranslation.moc"
