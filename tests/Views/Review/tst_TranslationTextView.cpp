#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "support/WizardTestSupport.h"

#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;
using WizardTestSupport::pointAt;

namespace {

// "Alpha beta. " is unit a, "Gamma\u00A0delta." unit b, then a line break and unit c; the
// break itself belongs to no unit.
const QString documentText = QStringLiteral("Alpha beta. Gamma\u00A0delta.\nThird line");
const QList<UnitRange> documentRanges = {
    {QStringLiteral("a"), 0, 12}, {QStringLiteral("b"), 12, 12}, {QStringLiteral("c"), 25, 10}};

QHash<QString, UnitQualityScore> scores(qint64 a, qint64 b, qint64 c)
{
    QHash<QString, UnitQualityScore> result;
    result.insert(QStringLiteral("a"), UnitQualityScore(QStringLiteral("a"), a, {}, {}, 1));
    result.insert(QStringLiteral("b"), UnitQualityScore(QStringLiteral("b"), b, {}, {}, 1));
    result.insert(QStringLiteral("c"), UnitQualityScore(QStringLiteral("c"), c, {}, {}, 1));
    return result;
}

} // namespace

class TestTranslationTextView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TranslationTextView> makeView()
    {
        auto view = std::make_unique<TranslationTextView>();
        view->resize(600, 200);
        view->setContent(documentText, documentRanges);
        view->show();
        if (!QTest::qWaitForWindowExposed(view.get()))
            qWarning("window not exposed");
        return view;
    }

private Q_SLOTS:
    void textIsShownExactlyAsStored()
    {
        auto view = makeView();
        QCOMPARE(view->text(), documentText);
        // The non-breaking space is drawn where it stands, inside its unit; the line break is
        // no character on screen.
        QVERIFY(view->characterRect(17).width() > 0);
        QCOMPARE(view->unitIdAt(pointAt(*view, 17)), std::optional<QString>(QStringLiteral("b")));
        QVERIFY(view->characterRect(24).isNull());
        // Select All and Copy give the text as it is stored.
        view->setFocus();
        QTest::keySequence(view.get(), QKeySequence::SelectAll);
        QCOMPARE(view->selectedText(), documentText);
        QTest::keySequence(view.get(), QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), documentText);
    }

    void theCharacterUnderThePointerNamesTheUnit()
    {
        auto view = makeView();
        QCOMPARE(view->unitIdAt(pointAt(*view, 0)), std::optional<QString>(QStringLiteral("a")));
        // The right half of a unit's last character still belongs to it, not to the next unit.
        QCOMPARE(view->unitIdAt(pointAt(*view, 11, 0.8)), std::optional<QString>(QStringLiteral("a")));
        QCOMPARE(view->unitIdAt(pointAt(*view, 12, 0.2)), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(view->unitIdAt(pointAt(*view, 26)), std::optional<QString>(QStringLiteral("c")));
        // Beyond the end of a line: that line's last character.
        const QPoint endOfFirstLine = pointAt(*view, 23);
        QCOMPARE(view->unitIdAt(QPoint(580, endOfFirstLine.y())),
                 std::optional<QString>(QStringLiteral("b")));
        // Below the last line there is no unit.
        QCOMPARE(view->unitIdAt(QPoint(10, 190)), std::nullopt);
    }

    // Text without spaces wraps anywhere: the last character of each wrapped line, both its
    // halves, still names its unit, as every other character does.
    void everyCharacterOfAWrappedLineFindsItsUnit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese") << QStringLiteral(
            "\u4eca\u5929\u5929\u6c14\u5f88\u597d\u6211\u4eec\u53bb\u516c\u56ed\u6563\u6b65\u5427\u7136\u540e"
            "\u4e00"
            "\u8d77\u5403\u5348\u996d\u518d\u56de\u5bb6\u4f11\u606f\u4e00\u4e0b\u665a\u4e0a\u770b\u7535\u5f71"
            "\u6216\u8005\u8bfb\u4e66\u90fd\u53ef\u4ee5\u3002");
        QTest::newRow("Japanese") << QStringLiteral(
            "\u4eca\u65e5\u306f\u3068\u3066\u3082\u3044\u3044\u5929\u6c17\u3067\u3059\u306d\u516c\u5712"
            "\u3092\u6563\u6b69\u3057\u3066\u304b\u3089\u4e00\u7dd2\u306b\u6628\u65e5\u306e\u6620\u753b"
            "\u306e\u8a71\u3092\u3057\u307e\u3057\u3087\u3046\u3002");
        QTest::newRow("long address") << QStringLiteral(
            "https://example.com/a/very/long/path/that/goes/on/and/on/without/any/space/at/all/index.html");
    }

    void everyCharacterOfAWrappedLineFindsItsUnit()
    {
        QFETCH(QString, text);
        const qsizetype third = text.size() / 3;
        const QList<UnitRange> ranges = {{QStringLiteral("a"), 0, third},
                                         {QStringLiteral("b"), third, third},
                                         {QStringLiteral("c"), 2 * third, text.size() - 2 * third}};
        auto view = makeView();
        view->resize(180, 400);
        view->setContent(text, ranges);
        QCoreApplication::processEvents();
        QSet<qreal> lineTops;
        for (qsizetype index = 0; index < text.size(); ++index) {
            const QRectF character = view->characterRect(index);
            lineTops.insert(character.top());
            const QString unit = index < third ? u"a"_s : index < 2 * third ? u"b"_s : u"c"_s;
            for (double fraction : {0.25, 0.75}) {
                const QPoint point =
                    QPointF(character.left() + character.width() * fraction, character.center().y()).toPoint();
                QVERIFY2(view->unitIdAt(point) == std::optional(unit),
                         qPrintable(u"character %1 at %2 of its width"_s.arg(index).arg(fraction)));
            }
        }
        QVERIFY(lineTops.size() > 2);

        // The pointer on the right half of the first line's last character hovers its unit.
        qsizetype last = 0;
        while (last + 1 < text.size() && view->characterRect(last + 1).top() == view->characterRect(0).top())
            ++last;
        const QRectF character = view->characterRect(last);
        QTest::mouseMove(view->viewport(),
                         QPointF(character.left() + character.width() * 0.75, character.center().y()).toPoint());
        QTRY_COMPARE(view->hoveredUnitId(), std::optional(last < third ? u"a"_s : u"b"_s));
        WizardTestSupport::grab(view.get(),
                                u"text-view-hover-wrapped-"_s +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void windowsLineBreaksKeepUnitsInPlace()
    {
        // Each "\r\n" is one paragraph break, yet unit ranges count both characters.
        const QString text = QStringLiteral("One two.\r\nThree four.\r\nFive six.");
        auto view = makeView();
        view->setContent(text, {{QStringLiteral("a"), 0, 8}, {QStringLiteral("b"), 10, 11},
                                {QStringLiteral("c"), 23, 9}});
        view->setQualityScores(scores(9, 5, 3));
        view->setShowQualityHighlights(true);
        QCOMPARE(view->highlightAt(10), ScoreBands::highlight(ScoreBand::orange));
        QCOMPARE(view->highlightAt(31), ScoreBands::highlight(ScoreBand::red));
        QVERIFY(!view->highlightAt(8).isValid());
        // Three lines, each starting at the left edge; the breaks take no place.
        QVERIFY(view->characterRect(8).isNull() && view->characterRect(9).isNull());
        QVERIFY(view->characterRect(10).top() > view->characterRect(0).top());
        QVERIFY(view->characterRect(23).top() > view->characterRect(10).top());
        QCOMPARE(view->characterRect(23).left(), view->characterRect(0).left());
        QCOMPARE(view->characterRect(10).left(), view->characterRect(0).left());
        QCOMPARE(view->unitIdAt(pointAt(*view, 10)), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(view->unitIdAt(pointAt(*view, 23)), std::optional<QString>(QStringLiteral("c")));
        QCOMPARE(view->unitIdAt(pointAt(*view, 31, 0.8)), std::optional<QString>(QStringLiteral("c")));
    }

    // Every line break the text may hold starts a line of its own, alone or in a long text; a
    // document may list its ranges out of order, or one beyond the text, and each character
    // still finds its unit.
    void everyLineBreakAndRangeOrderFindsItsUnits_data()
    {
        QTest::addColumn<QString>("lineBreak");
        QTest::addColumn<QString>("order");
        for (const auto &[name, lineBreak] : {std::pair(u"line feed"_s, u"\n"_s), std::pair(u"return"_s, u"\r"_s),
                                              std::pair(u"line separator"_s, u"\u2028"_s),
                                              std::pair(u"paragraph separator"_s, u"\u2029"_s)}) {
            for (const QString &order : {u"abc"_s, u"cab"_s, u"abzc"_s})
                QTest::addRow("%s, ranges %s", qPrintable(name), qPrintable(order)) << lineBreak << order;
        }
    }

    void everyLineBreakAndRangeOrderFindsItsUnits()
    {
        QFETCH(QString, lineBreak);
        QFETCH(QString, order);
        // Long enough that most of it is looked at many characters at a time.
        const QString filler = QString(200, u'x');
        const QString text = u"One two."_s + lineBreak + filler + lineBreak + u"Five six."_s;
        const QHash<QChar, UnitRange> ranges{{u'a', {u"a"_s, 0, 8}},
                                             {u'b', {u"b"_s, 9, filler.size()}},
                                             {u'c', {u"c"_s, 10 + filler.size(), 9}},
                                             {u'z', {u"z"_s, text.size() - 2, 5}}};
        QList<UnitRange> listed;
        for (const QChar name : order)
            listed.append(ranges.value(name));
        auto view = makeView();
        view->setContent(text, listed);
        const qsizetype lastLine = 10 + filler.size();
        QVERIFY(view->characterRect(8).isNull() && view->characterRect(lastLine - 1).isNull());
        QVERIFY(view->characterRect(lastLine).top() > view->characterRect(9).top());
        QCOMPARE(view->characterRect(lastLine).left(), view->characterRect(0).left());
        const QList<std::pair<qsizetype, QString>> expected{{0, u"a"_s},        {7, u"a"_s},
                                                           {9, u"b"_s},        {lastLine - 2, u"b"_s},
                                                           {lastLine, u"c"_s}, {text.size() - 1, u"c"_s}};
        for (const auto &[position, unit] : expected)
            QCOMPARE(view->unitIdAt(pointAt(*view, position)), std::optional(unit));
    }

    void highlightsFollowScoresSelectionAndHover()
    {
        auto view = makeView();
        view->setQualityScores(scores(9, 5, -1));
        QVERIFY(!view->highlightAt(0).isValid());
        view->setShowQualityHighlights(true);
        QCOMPARE(view->highlightAt(0), ScoreBands::highlight(ScoreBand::green));
        QCOMPARE(view->highlightAt(14), ScoreBands::highlight(ScoreBand::orange));
        QVERIFY(!view->highlightAt(27).isValid()); // not judged

        // New scores show at once.
        view->setQualityScores(scores(3, 11, 7));
        QCOMPARE(view->highlightAt(0), ScoreBands::highlight(ScoreBand::red));
        QCOMPARE(view->highlightAt(14), ScoreBands::highlight(ScoreBand::red));
        QCOMPARE(view->highlightAt(27), ScoreBands::highlight(ScoreBand::yellow));

        view->setSelectedUnitId(QStringLiteral("a"));
        view->setHoveredUnitId(QStringLiteral("b"));
        QCOMPARE(view->highlightAt(0), TranslationTextView::selectedTint());
        QCOMPARE(view->highlightAt(14), TranslationTextView::hoverGrey());
        // Hovering the selected unit keeps the tint only.
        view->setHoveredUnitId(QStringLiteral("a"));
        QCOMPARE(view->highlightAt(0), TranslationTextView::selectedTint());
        QCOMPARE(view->highlightAt(14), ScoreBands::highlight(ScoreBand::red));

        view->setShowQualityHighlights(false);
        QCOMPARE(view->highlightAt(0), TranslationTextView::selectedTint());
        QVERIFY(!view->highlightAt(14).isValid());
    }

    void pointerAndClicksWriteTheUnitIds()
    {
        auto view = makeView();
        QSignalSpy hovered(view.get(), &TranslationTextView::hoveredUnitIdChanged);
        QSignalSpy selected(view.get(), &TranslationTextView::selectedUnitIdChanged);

        QTest::mouseMove(view->viewport(), pointAt(*view, 2));
        QTRY_COMPARE(view->hoveredUnitId(), std::optional<QString>(QStringLiteral("a")));
        QTest::mouseMove(view->viewport(), pointAt(*view, 4));
        QCOMPARE(hovered.count(), 1); // same unit: no new write
        QTest::mouseMove(view->viewport(), pointAt(*view, 27));
        QTRY_COMPARE(view->hoveredUnitId(), std::optional<QString>(QStringLiteral("c")));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->viewport(), &leave);
        QCOMPARE(view->hoveredUnitId(), std::nullopt);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(*view, 14));
        QCOMPARE(view->selectedUnitId(), std::optional<QString>(QStringLiteral("b")));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(*view, 2));
        QCOMPARE(view->selectedUnitId(), std::optional<QString>(QStringLiteral("a")));
        // A second click on the selected unit deselects it; so does a click on no unit.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, pointAt(*view, 3));
        QCOMPARE(view->selectedUnitId(), std::nullopt);
        view->setSelectedUnitId(QStringLiteral("c"));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(10, 190));
        QCOMPARE(view->selectedUnitId(), std::nullopt);
        QCOMPARE(selected.count(), 5);

        // A drag that selects text is no click.
        view->setSelectedUnitId(QStringLiteral("c"));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, pointAt(*view, 0));
        QTest::mouseMove(view->viewport(), pointAt(*view, 8));
        QMouseEvent move(QEvent::MouseMove, QPointF(pointAt(*view, 8)),
                         view->viewport()->mapToGlobal(QPointF(pointAt(*view, 8))), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, pointAt(*view, 8));
        QVERIFY(view->selectedText().startsWith(u"Alpha be"_s));
        QCOMPARE(view->selectedUnitId(), std::optional<QString>(QStringLiteral("c")));
    }

    void scrollRangeFollowsTheLaidOutText()
    {
        TranslationTextView view;
        view.resize(300, 100);
        view.show();
        QString longText;
        for (int i = 0; i < 40; ++i)
            longText += QStringLiteral("A sentence that wraps over the narrow view. ");
        view.setContent(longText, {{QStringLiteral("u"), 0, longText.size()}});
        view.grab();
        QScrollBar &bar = *view.verticalScrollBar();
        QCOMPARE(bar.maximum(), view.contentHeight() - view.viewport()->height());
        QVERIFY(bar.maximum() > 0);
        // At the end of the range, the last line is in view.
        bar.setValue(bar.maximum());
        view.grab();
        const QRectF last = view.characterRect(longText.size() - 2);
        QVERIFY(last.top() >= 0 && last.bottom() <= view.viewport()->height());

        // A wider view wraps fewer lines.
        const int narrow = view.contentHeight();
        view.resize(900, view.height());
        view.grab();
        QVERIFY(view.contentHeight() < narrow);
        QCOMPARE(bar.maximum(), std::max(0, view.contentHeight() - view.viewport()->height()));
    }

    // A document of some megabytes: only what comes into view is laid out, the rest stands in
    // with estimated heights. Wherever the view is scrolled, the units are found under their
    // characters, and at the end of the range the last line is in view.
    void aBigDocumentIsShownWhereverItIsScrolled()
    {
        QString text;
        QList<UnitRange> ranges;
        for (int sentence = 0; sentence < 60000; ++sentence) {
            const QString words = u"Sentence %1 of the manual explains one more step\u00A0of the set-up."_s.arg(sentence);
            ranges.append({u"s%1"_s.arg(sentence), text.size(), words.size()});
            text += words + ((sentence + 1) % 8 == 0 ? u"\n\n"_s : u" "_s);
        }
        TranslationTextView view;
        view.resize(500, 400);
        view.show();
        view.setContent(text, ranges);
        QScrollBar &bar = *view.verticalScrollBar();
        for (const double share : {0.0, 0.37, 0.81, 1.0}) {
            bar.setValue(int(bar.maximum() * share));
            view.grab();
            // The first sentence below the middle of the view (an empty line may lie there).
            std::optional<QString> middle;
            for (int y = 200; !middle && y < 300; y += 4)
                middle = view.unitIdAt(QPoint(250, y));
            QVERIFY2(middle, qPrintable(QString::number(share)));
            const UnitRange &range = ranges.at(middle->mid(1).toInt());
            const QRectF first = view.characterRect(range.location);
            QVERIFY2(first.top() > -400 && first.top() < 400, qPrintable(*middle));
            QCOMPARE(view.unitIdAt(pointAt(view, int(range.location) + 2)), middle);
        }
        // The end: the last sentence is in view and a click selects it.
        QCOMPARE(bar.value(), bar.maximum());
        const UnitRange &last = ranges.last();
        const QRectF end = view.characterRect(last.location + last.length - 1);
        QVERIFY(end.top() >= 0 && end.bottom() <= view.viewport()->height());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointAt(view, int(last.location) + 3));
        QCOMPARE(view.selectedUnitId(), std::optional(last.unitId));
        WizardTestSupport::grab(&view, u"text-view-big-document-end"_s);
    }

    // A saved edit gives the view its document again with one sentence changed: what the reader
    // looks at stays where it is on screen, though the paragraphs above were measured since.
    void aChangedSentenceKeepsTheViewsPlace()
    {
        const auto documentWith = [](const QString &sentence40) {
            QString text;
            QList<UnitRange> ranges;
            for (int sentence = 0; sentence < 400; ++sentence) {
                const QString words = sentence == 40 ? sentence40
                                                     : u"Step %1 of the set-up, with words of some length, "
                                                       u"wrapped over the narrow view."_s.arg(sentence);
                ranges.append({u"s%1"_s.arg(sentence), text.size(), words.size()});
                text += words + ((sentence + 1) % 3 == 0 ? u"\n"_s : u" "_s);
            }
            return std::pair{text, ranges};
        };
        const auto [before, beforeRanges] = documentWith(u"The sentence the user edits."_s);
        TranslationTextView view;
        view.resize(320, 300);
        view.show();
        view.setContent(before, beforeRanges);
        // Read down to the sentence: every paragraph on the way is laid out and measured.
        QScrollBar &bar = *view.verticalScrollBar();
        while (view.characterRect(beforeRanges.at(39).location).top() > 100) {
            const int was = bar.value();
            bar.setValue(was + 60);
            view.grab();
            QVERIFY(bar.value() > was);
        }
        // The edited sentence's paragraph, where it begins on screen.
        const qreal shownAt = view.characterRect(beforeRanges.at(39).location).top();
        const int scrolled = bar.value();
        const qreal earlierAt = view.characterRect(beforeRanges.at(10).location).top();

        const auto [after, afterRanges] = documentWith(u"The sentence the user edited and saved."_s);
        view.setContent(after, afterRanges);
        view.grab();
        QCOMPARE(view.characterRect(afterRanges.at(39).location).top(), shownAt);
        // The paragraphs read on the way keep their measured heights: the scroll bar stays, and
        // so does the text above the view.
        QCOMPARE(bar.value(), scrolled);
        QCOMPARE(view.characterRect(afterRanges.at(10).location).top(), earlierAt);
    }

    // A text changed in one place is shown as the same text given to a new view: lines split,
    // joined or ended anew where the change is.
    void aChangedTextIsShownAsAFreshOne_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString lines = u"First line of words.\nSecond line, a little longer than the first.\nThird.\n"_s
                              u"Fourth line of the text.\nFifth and last line."_s;
        QTest::newRow("a word changed") << lines << QString(lines).replace(u"Third."_s, u"Third, now longer."_s);
        QTest::newRow("a line split") << lines << QString(lines).replace(u"a little"_s, u"a\nlittle"_s);
        QTest::newRow("two lines joined") << lines << QString(lines).replace(u"Third.\n"_s, u"Third. "_s);
        QTest::newRow("an empty line added") << lines << QString(lines).replace(u"Third.\n"_s, u"Third.\n\n"_s);
        QTest::newRow("at the start") << lines << u"Zeroth.\n"_s + lines;
        QTest::newRow("at the end") << lines << lines + u"\nSixth."_s;
        QTest::newRow("all of it") << lines << u"Other."_s;
        const QString windows = QString(lines).replace(u"\n"_s, u"\r\n"_s);
        QTest::newRow("windows breaks, a word changed")
            << windows << QString(windows).replace(u"Third."_s, u"Third, now longer."_s);
        QTest::newRow("a break made whole after a lone return")
            << QString(windows).replace(u"Third.\r\n"_s, u"Third.\r"_s) << windows;
        QTest::newRow("a return put before a lone line feed")
            << QString(windows).replace(u"Third.\r\n"_s, u"Third.\n"_s) << windows;
    }
    void aChangedTextIsShownAsAFreshOne()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        const auto rangesOf = [](const QString &text) {
            QList<UnitRange> ranges;
            for (qsizetype at = 0; at < text.size(); at += 7)
                ranges.append({u"u%1"_s.arg(at), at, std::min<qsizetype>(7, text.size() - at)});
            return ranges;
        };
        TranslationTextView changed;
        TranslationTextView fresh;
        for (TranslationTextView *view : {&changed, &fresh}) {
            view->resize(260, 600);
            view->show();
        }
        changed.setContent(before, rangesOf(before));
        changed.grab();
        changed.setContent(after, rangesOf(after));
        fresh.setContent(after, rangesOf(after));
        changed.grab();
        fresh.grab();
        QCOMPARE(changed.contentHeight(), fresh.contentHeight());
        for (qsizetype position = 0; position < after.size(); ++position)
            QCOMPARE(changed.characterRect(position), fresh.characterRect(position));
        QCOMPARE(changed.unitIdAt(pointAt(changed, int(after.size()) - 1)), fresh.unitIdAt(pointAt(fresh, int(after.size()) - 1)));
    }

    void rendererUsesTheSkeletonOnlyWhenItCanBeRead()
    {
        QTemporaryDir folder;
        SkeletonService::shared().setSkeletonsDirectory(QUrl::fromLocalFile(folder.path()));
        QFile skeleton(folder.filePath(QStringLiteral("doc.txt")));
        QVERIFY(skeleton.open(QIODevice::WriteOnly));
        skeleton.write("Title: %%%u1%%%\n\n%%%u2%%%\n");
        skeleton.close();
        const QList<XLIFFTranslationUnit> units = {
            {QStringLiteral("u1"), QStringLiteral("Hello"), QStringLiteral("Hallo"), std::nullopt},
            {QStringLiteral("u2"), QStringLiteral("World"), std::nullopt, std::nullopt},
        };
        using Kind = Constants::TextMimeType;
        auto build = [&](std::optional<QString> href, bool useSource) {
            return PreviewDocument::map(units, Kind::plain, QStringLiteral("doc.txt"), href, useSource);
        };
        QCOMPARE(build(QStringLiteral("doc.txt"), false).fullText, QStringLiteral("Title: Hallo\n\nWorld\n"));
        QCOMPARE(build(QStringLiteral("doc.txt"), true).fullText, QStringLiteral("Title: Hello\n\nWorld\n"));
        // A missing skeleton, or a reference that is no plain file name, gives the units alone.
        QCOMPARE(build(QStringLiteral("missing.txt"), false), build(std::nullopt, false));
        QCOMPARE(build(QStringLiteral("../doc.txt"), false), build(std::nullopt, false));
        QCOMPARE(build(std::nullopt, false).fullText, QStringLiteral("HalloWorld"));

        FilePreviewRenderer renderer;
        renderer.setDocument(PreviewDocument::build(units, Kind::plain, QStringLiteral("doc.txt"), QStringLiteral("doc.txt")));
        QCOMPARE(renderer.textView()->text(), QStringLiteral("Title: Hallo\n\nWorld\n"));
        // Once the document is in, its texts no longer depend on the file.
        QVERIFY(skeleton.remove());
        renderer.setUseSource(true);
        QCOMPARE(renderer.textView()->text(), QStringLiteral("Title: Hello\n\nWorld\n"));
        renderer.setUseSource(false);
        QCOMPARE(renderer.textView()->text(), QStringLiteral("Title: Hallo\n\nWorld\n"));
    }
};

QTEST_MAIN(TestTranslationTextView)
#include "tst_TranslationTextView.moc"
