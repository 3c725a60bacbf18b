// One unit of the review list on its own: badges, the compact and detailed texts with their
// placeholders, the open section, and the retranslate sheet with its note.
#include "Drellin/App/AppTheme.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/OutlinedTag.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/TextBox.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/TranslationUnitRow.h"
#include "support/WizardTestSupport.h"

#include "Views/Wizard/ReviewListFixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QVariantAnimation>
#include <QtTest>

using Constants::Language;
using Constants::ViewMode;

namespace {

// The defaults describe a unit already judged, with every text filled in. A test changes just the
// fields it is about, so changing a default here reaches tests that spell the same texts out in
// their expectations.
struct Unit
{
    QString source{QStringLiteral("Open the file.")};
    QString translation{QStringLiteral("Datei öffnen.")};
    // Negative stands for never judged: the tests use -1 and then expect no score badge, while 0
    // is a real score with a badge of its own.
    qint64 score{7};
    QString reasoning{QStringLiteral("Accurate.")};
    QString feedback{QStringLiteral("Use the imperative.")};
};

// Each call makes a new File, so a row that is given values again gets a unit of another File
// object with the same name and path. The score, reasoning and feedback are not constructor
// arguments and are filled in afterwards.
XLIFFUnitContext context(const Unit &values)
{
    auto file = std::make_shared<File>(QStringLiteral("notes.txt"),
                                       QUrl::fromLocalFile(QStringLiteral("/docs/notes.txt")));
    XLIFFUnitContext unit(file, Language::zhHans, 0, 3, values.source, values.translation,
                          QStringLiteral("4"));
    unit.score = values.score;
    unit.reasoning = values.reasoning;
    unit.feedback = values.feedback;
    return unit;
}

// A row with its calls recorded.
struct Row
{
    // Both callbacks capture this, so a Row must stay where it was built and not be copied or
    // moved. The widget is declared before the counters and is therefore built first; the
    // callbacks may only run once the constructor has finished, which holds as long as clicks are
    // what sets them off.
    explicit Row(const Unit &values = {}, ViewMode mode = ViewMode::compact, bool expanded = false,
                 bool retranslating = false, bool retranslated = false)
        : widget(
              context(values), nullptr, mode, expanded, retranslating, retranslated, [this] { ++toggles; },
              [this](const QString &note) { notes.append(note); })
    {
        // The width decides where texts wrap and are cut, so the truncation check in
        // compactRowsOpenByTheirHeader depends on these 700 pixels.
        widget.resize(700, 300);
        widget.show();
    }

    TranslationUnitRow widget;
    // Counts the requests to open or close. The row only asks; the test plays the list and answers
    // with set().
    int toggles{0};
    // One entry for each retranslation handed over, empty when no note was typed, so the length
    // also tells how often the callback ran.
    QStringList notes;

    // Null means missing or hidden alike, which lets a test use the result as "is this in sight".
    // isVisibleTo() asks about visibility relative to the row, so the answer does not depend on
    // the row's own window being on screen.
    template <typename T> T *find(const QString &name) const
    {
        // Widgets put into a shown row show with the next pass of the event loop.
        QCoreApplication::processEvents();
        // Only the first child of that name is looked at: if it is hidden the result is null, even
        // if another of the same name is in sight.
        T *found = widget.findChild<T *>(name);
        return found && found->isVisibleTo(&widget) ? found : nullptr;
    }

    // The titles and shown texts of the boxes in sight.
    QStringList boxes() const
    {
        QCoreApplication::processEvents();
        QStringList shown;
        // The order of findChildren() is kept, and the tests compare whole lists, so they also pin
        // the order of the boxes: original, translation, assessment, feedback.
        for (TextBox *box : widget.findChildren<TextBox *>()) {
            if (box->isVisibleTo(&widget))
                shown.append(box->title() + QStringLiteral(": ") + box->shownText());
        }
        return shown;
    }

    // As high as the list would make it, for a picture.
    void grab(const QString &name)
    {
        QCoreApplication::processEvents();
        // The events are handled first so that the height is asked of a settled layout. The row
        // keeps this new size for the rest of the test.
        widget.resize(700, widget.heightForWidth(700));
        WizardTestSupport::grab(&widget, name);
    }

    // Plays the list's answer to the row. The two retranslation flags are read back from the
    // widget and passed on unchanged, so a call changes the unit's values, the view mode and the
    // open state and nothing else.
    void set(const Unit &values, ViewMode mode, bool expanded)
    {
        widget.setValues(context(values), mode, expanded, widget.isRetranslating(), widget.isRetranslated());
    }
};

} // namespace

// No test shares a row with another. A test builds one, moves it on through set(), setValues() or
// reuseFor() as the list would, and reads the result by object name or through the recorded
// callbacks.
class TestTranslationUnitRow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void metaLineNamesTheUnit()
    {
        Row row;
        // Searched on the widget itself rather than through find(), so this checks the name's text
        // and not whether the label is in sight.
        QCOMPARE(row.widget.findChild<ElidedLabel *>(QStringLiteral("rowFileName"))->text(),
                 QStringLiteral("notes.txt"));
        QCOMPARE(row.find<ElidedLabel>(QStringLiteral("rowLanguage"))->text(), QStringLiteral("ZH-HANS"));
        // The expected flag comes from the same Constants function, so this pins which language
        // the row passes on, not which emoji belongs to it.
        QCOMPARE(row.find<QLabel>(QStringLiteral("rowFlag"))->text(), Constants::flagEmoji(Language::zhHans));
        QCOMPARE(row.widget.retranslateButton()->toolTip(), QStringLiteral("Retranslate this unit"));
    }

    // The rows stand on both sides of each change of colour: 4 and 5 for red to orange, 6 and 7
    // for orange to blue, 8 and 9 for blue to green. An empty text stands for no badge at all.
    void scoreBadgeFollowsTheLadder_data()
    {
        QTest::addColumn<qint64>("score");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("never judged") << qint64(-1) << QString() << QString();
        QTest::newRow("0") << qint64(0) << "0/10"
                           << "red";
        QTest::newRow("4") << qint64(4) << "4/10"
                           << "red";
        QTest::newRow("5") << qint64(5) << "5/10"
                           << "orange";
        QTest::newRow("6") << qint64(6) << "6/10"
                           << "orange";
        QTest::newRow("7") << qint64(7) << "7/10"
                           << "blue";
        QTest::newRow("8") << qint64(8) << "8/10"
                           << "blue";
        QTest::newRow("9") << qint64(9) << "9/10"
                           << "green";
        QTest::newRow("10") << qint64(10) << "10/10"
                            << "green";
        // A score above the scale is still written out as it is, but it drops to red instead of
        // staying green with 9 and 10.
        QTest::newRow("11") << qint64(11) << "11/10"
                            << "red";
    }
    void scoreBadgeFollowsTheLadder()
    {
        QFETCH(qint64, score);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        Unit values;
        values.score = score;
        Row row(values);
        auto *badge = row.find<OutlinedTag>(QStringLiteral("scoreBadge"));
        // Compared in both directions: a missing badge fails the judged rows, and a badge in sight
        // fails the row that was never judged.
        QCOMPARE(badge != nullptr, !text.isEmpty());
        if (badge) {
            QCOMPARE(badge->text(), text);
            QCOMPARE(ReviewListFixture::namedColour(badge->colour()), colour);
        }
    }

    void statusBadgeAndButtonFollowTheRetranslation_data()
    {
        QTest::addColumn<bool>("retranslating");
        QTest::addColumn<bool>("retranslated");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("colour");
        QTest::newRow("idle") << false << false << QString() << QString();
        QTest::newRow("running") << true << false << "Retranslating"
                                 << "orange";
        QTest::newRow("done") << false << true << "Retranslated"
                              << "blue";
        // With both flags set the running state wins. The earlier success must not show while a
        // new attempt is under way.
        QTest::newRow("running again after a success") << true << true << "Retranslating"
                                                       << "orange";
    }
    void statusBadgeAndButtonFollowTheRetranslation()
    {
        QFETCH(bool, retranslating);
        QFETCH(bool, retranslated);
        QFETCH(QString, badge);
        QFETCH(QString, colour);
        Row row({}, ViewMode::compact, false, retranslating, retranslated);
        auto *status = row.find<OutlinedTag>(QStringLiteral("statusBadge"));
        QCOMPARE(status != nullptr, !badge.isEmpty());
        if (status) {
            QCOMPARE(status->text(), badge);
            QCOMPARE(ReviewListFixture::namedColour(status->colour()), colour);
        }
        // The disabled button and the spinner follow the retranslating flag alone, so "done" has
        // an enabled button and no spinner, just as "idle" has.
        QCOMPARE(row.widget.retranslateButton()->isEnabled(), !retranslating);
        QCOMPARE(row.find<ActivityIndicator>(QStringLiteral("retranslateSpinner")) != nullptr, retranslating);
        if (retranslating)
            row.grab(QStringLiteral("review-list-row-retranslating"));

        // The same row, told the retranslation moved on.
        row.widget.setValues(row.widget.unit(), ViewMode::compact, false, false, true);
        // The four starting states all come to the same end here. The idle row has to gain a badge
        // it never had, and the running rows have to trade the orange one for this and get their
        // button back.
        QCOMPARE(row.find<OutlinedTag>(QStringLiteral("statusBadge"))->text(),
                 QStringLiteral("Retranslated"));
        QVERIFY(row.widget.retranslateButton()->isEnabled());
    }

    // The three places treat the same text differently. The closed line trims it, the open box
    // shows it with its spaces and line break, and the detailed box trims it again.
    void blankTextsShowTheirPlaceholders_data()
    {
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("closedLine");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<QString>("openBox");
        QTest::addColumn<QString>("detailedBox");
        QTest::newRow("text") << QStringLiteral("  Datei öffnen.\n") << "Datei öffnen." << false
                              << "  Datei öffnen.\n"
                              << "Datei öffnen.";
        // Here the trimming shows: the closed line and the open box tell three spaces apart from
        // an empty text, while the detailed box treats them as nothing and shows the placeholder
        // for empty.
        QTest::newRow("spaces only") << QStringLiteral("   ") << "[Whitespace only]" << true
                                     << "[Whitespace only]"
                                     << "[Empty - no translation needed]";
        QTest::newRow("empty") << QString() << "[Empty - no translation needed]" << true
                               << "[Empty - no translation needed]"
                               << "[Empty - no translation needed]";
    }
    void blankTextsShowTheirPlaceholders()
    {
        QFETCH(QString, translation);
        QFETCH(QString, closedLine);
        QFETCH(bool, italic);
        QFETCH(QString, openBox);
        QFETCH(QString, detailedBox);
        Unit values;
        values.translation = translation;
        // Without a score the assessment and feedback boxes stay away, so the lists below hold the
        // original and the translation only.
        values.score = -1;
        Row row(values);
        auto *line = row.find<LineLimitedLabel>(QStringLiteral("compactTranslation"));
        QVERIFY(line);
        QCOMPARE(line->text(), closedLine);
        QCOMPARE(line->font().italic(), italic);
        QCOMPARE(line->maxLines(), 1);
        QVERIFY(row.boxes().isEmpty());

        // Opening swaps the one-line label for a box: the label must be gone, or the translation
        // would stand there twice.
        row.set(values, ViewMode::compact, true);
        QVERIFY(!row.find<LineLimitedLabel>(QStringLiteral("compactTranslation")));
        QCOMPARE(row.boxes(), QStringList{QStringLiteral("Translation: ") + openBox});

        // The detailed view shows its boxes although expanded is false; the open state matters to
        // compact rows only.
        row.set(values, ViewMode::detailed, false);
        QCOMPARE(row.boxes(), (QStringList{QStringLiteral("Original: Open the file."),
                                           QStringLiteral("Translation: ") + detailedBox}));
    }

    // The original goes through the same placeholder as the translation. The first box is the
    // original, as the detailed view puts it in front.
    void anEmptySourceShowsItsPlaceholder()
    {
        Unit values;
        values.source = QString();
        Row row(values, ViewMode::detailed);
        QCOMPARE(row.boxes().first(), QStringLiteral("Original: [Empty - no translation needed]"));
    }

    // Two conditions decide on each extra box: the unit has a score, and the text itself is not
    // empty. The last row keeps both texts but has -1, so neither box may appear.
    void assessmentAndFeedbackNeedAScore_data()
    {
        QTest::addColumn<qint64>("score");
        QTest::addColumn<QString>("reasoning");
        QTest::addColumn<QString>("feedback");
        QTest::addColumn<QStringList>("extra");
        QTest::newRow("judged, both")
            << qint64(6) << "Accurate."
            << "Shorter." << QStringList{"Quality Assessment: Accurate.", "Improvement Feedback: Shorter."};
        QTest::newRow("judged, feedback only")
            << qint64(6) << QString() << "Shorter." << QStringList{"Improvement Feedback: Shorter."};
        QTest::newRow("never judged, texts kept") << qint64(-1) << "Accurate."
                                                  << "Shorter." << QStringList();
    }
    void assessmentAndFeedbackNeedAScore()
    {
        QFETCH(qint64, score);
        QFETCH(QString, reasoning);
        QFETCH(QString, feedback);
        QFETCH(QStringList, extra);
        Unit values;
        values.score = score;
        values.reasoning = reasoning;
        values.feedback = feedback;
        Row row(values, ViewMode::compact, true);
        // The extra boxes are the same in both views and come after the translation; the detailed
        // view merely puts the original in front.
        QCOMPARE(row.boxes(), QStringList{QStringLiteral("Translation: Datei öffnen.")} + extra);
        QCOMPARE(row.find<OutlinedTag>(QStringLiteral("scoreBadge")) != nullptr, score >= 0);
        row.set(values, ViewMode::detailed, false);
        QCOMPARE(row.boxes(), (QStringList{QStringLiteral("Original: Open the file."),
                                           QStringLiteral("Translation: Datei öffnen.")} +
                               extra));

        // Boxes kept from the earlier detailed view never show texts the unit no longer has.
        row.set(values, ViewMode::compact, false);
        // The translation changes while no box is in sight. Going back to the detailed view must
        // then bring the new text, so a row that refreshes only its visible boxes would fail here.
        values.translation = QStringLiteral("Öffne die Datei.");
        row.set(values, ViewMode::compact, false);
        row.set(values, ViewMode::detailed, false);
        QCOMPARE(row.boxes(), (QStringList{QStringLiteral("Original: Open the file."),
                                           QStringLiteral("Translation: Öffne die Datei.")} +
                               extra));
    }

    void compactRowsOpenByTheirHeader()
    {
        Unit values;
        // 40 letters and the 12 characters of " long words " make 52, and twelve times that is 624
        // characters, far more than two lines hold at this width. The text ends in a space, which
        // the label is expected to trim.
        values.source = QString(40, u'x').append(QStringLiteral(" long words ")).repeated(12);
        Row row(values);
        auto *source = row.find<LineLimitedLabel>(QStringLiteral("compactSource"));
        QCOMPARE(source->maxLines(), 2);
        QCOMPARE(source->text(), values.source.trimmed());
        QVERIFY(source->isTruncated());
        QVERIFY(row.find<SymbolView>(QStringLiteral("rowChevron")));
        WizardTestSupport::click(row.widget.headerButton());
        QCOMPARE(row.toggles, 1);
        // The click was reported but the row is still closed: opening itself would let it disagree
        // with the list that owns the state.
        QVERIFY(!row.widget.isExpanded());

        // The list answers by opening it.
        row.set(values, ViewMode::compact, true);
        // Looked up again instead of using the earlier pointer, since find() also checks that the
        // label is still in sight after the row was opened.
        source = row.find<LineLimitedLabel>(QStringLiteral("compactSource"));
        QCOMPARE(source->maxLines(), 0);
        QVERIFY(row.find<QWidget>(QStringLiteral("expandedSection")));
        // The chevron turns over, with or without reduce motion.
        QTRY_COMPARE(row.find<SymbolView>(QStringLiteral("rowChevron"))->rotation(), 180.0);
        row.grab(QStringLiteral("review-list-row-open"));
    }

    void aChevronEndsWhereItsUnitStands_data()
    {
        QTest::addColumn<bool>("reused");
        QTest::newRow("closed again while turning") << false;
        QTest::newRow("reused for a closed unit while turning") << true;
    }
    // Opening starts the turn, and the row is closed or given a new unit before the event loop
    // runs again, so the chevron is caught in the middle. It must end at 0 degrees, not at the 180
    // it was heading for.
    void aChevronEndsWhereItsUnitStands()
    {
        QFETCH(bool, reused);
        Row row;
        auto *chevron = row.find<SymbolView>(QStringLiteral("rowChevron"));
        row.set({}, ViewMode::compact, true);
        // Proves that a turn is under way. Without it the test would also pass for a chevron that
        // never moved.
        QVERIFY(chevron->findChild<QVariantAnimation *>());
        if (reused)
            row.widget.reuseFor(context({}), ViewMode::compact, false, false, false, {}, {});
        else
            row.set({}, ViewMode::compact, false);
        // The animation is a child of the chevron and is gone once it ends. Only then is the angle
        // read, so no late step can still change it.
        QTRY_VERIFY(!chevron->findChild<QVariantAnimation *>());
        QCOMPARE(chevron->rotation(), 0.0);
    }

    // The row is built as expanded on purpose: the detailed mode outranks that flag, so neither
    // the chevron nor the open section may appear, and a click on the header is not passed on.
    void detailedRowsIgnoreClicks()
    {
        Row row({}, ViewMode::detailed, true);
        QVERIFY(!row.find<SymbolView>(QStringLiteral("rowChevron")));
        QVERIFY(!row.find<QWidget>(QStringLiteral("expandedSection")));
        QVERIFY(!row.find<LineLimitedLabel>(QStringLiteral("compactSource")));
        WizardTestSupport::click(row.widget.headerButton());
        QCOMPARE(row.toggles, 0);
        row.grab(QStringLiteral("review-list-row-detailed"));
    }

    void theSheetHandsOverTheNote_data()
    {
        QTest::addColumn<QString>("note");
        QTest::newRow("no note") << QString();
        // The spaces in front and the line break at the end have to come through; a handover that
        // trims the note fails here.
        QTest::newRow("a note, as typed") << QStringLiteral("  Use the formal tone\n");
        // Qt's toPlainText() turns U+00A0 into an ordinary space, so a note read from the editor
        // that way would no longer equal what was typed.
        QTest::newRow("non-breaking spaces kept") << QStringLiteral("Keep \u201C10\u00A0km\u201D\u00A0together");
    }
    void theSheetHandsOverTheNote()
    {
        QFETCH(QString, note);
        Row row;
        WizardTestSupport::click(row.widget.retranslateButton());
        QVERIFY(row.widget.showRetranslateDialog());
        RetranslateDialog *dialog = row.widget.retranslateDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("retranslateTitle"))->text(),
                 QStringLiteral("Retranslate Unit"));
        QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("retranslateDescription"))->text(),
                 QStringLiteral("This will generate a new translation for this unit."));
        dialog->noteEditor()->setPlainText(note);
        // The row follows the editor while the dialog is still open, before anything is confirmed.
        QCOMPARE(row.widget.retranslateNote(), note);
        // The retranslate button must not count as a click on the header as well, or asking for a
        // retranslation would also open the row.
        QCOMPARE(row.toggles, 0);
        WizardTestSupport::click(dialog->retranslateButton());
        // Comparing with a list of one checks the text and also that the callback ran exactly
        // once, even when the note is empty.
        QCOMPARE(row.notes, QStringList{note});
        QVERIFY(!row.widget.showRetranslateDialog());
        QVERIFY(row.widget.retranslateNote().isEmpty());

        // The next opening starts without a note.
        WizardTestSupport::click(row.widget.retranslateButton());
        QVERIFY(row.widget.retranslateDialog()->note().isEmpty());
    }

    void cancellingAndEscapeCallNothing()
    {
        Row row;
        WizardTestSupport::click(row.widget.retranslateButton());
        row.widget.retranslateDialog()->noteEditor()->setPlainText(QStringLiteral("draft"));
        WizardTestSupport::click(row.widget.retranslateDialog()->cancelButton());
        QVERIFY(row.notes.isEmpty());
        QCOMPARE(row.toggles, 0);
        QVERIFY(!row.widget.showRetranslateDialog());
        QVERIFY(row.widget.retranslateNote().isEmpty());

        WizardTestSupport::click(row.widget.retranslateButton());
        // A QPointer turns null if the row destroys its dialog on closing, where a plain pointer
        // would be left dangling.
        QPointer<RetranslateDialog> dialog = row.widget.retranslateDialog();
        dialog->noteEditor()->setPlainText(QStringLiteral("draft"));
        // Escape is the dialog's Cancel everywhere: it closes and empties the note.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(!row.widget.showRetranslateDialog());
        QVERIFY(row.widget.retranslateNote().isEmpty());
        QVERIFY(row.notes.isEmpty());
        WizardTestSupport::click(row.widget.retranslateButton());
        // The note lives in two places, the row's copy and the editor of the reopened dialog. Both
        // are checked, as a draft left in either would come back.
        QVERIFY(row.widget.retranslateNote().isEmpty());
        QVERIFY(row.widget.retranslateDialog()->note().isEmpty());
    }
};

// Creates the QApplication that initTestCase() styles, then runs the private slots. The moc file
// is included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTranslationUnitRow)
#include "tst_TranslationUnitRow.moc"
