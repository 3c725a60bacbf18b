#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "support/WizardTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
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
        // One document position per UTF-16 unit, the non-breaking space kept as it is.
        QCOMPARE(view->document()->characterAt(17), QChar(0x00A0));
        QCOMPARE(view->document()->characterCount(), documentText.size() + 1);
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
        const QTextBlock block = view->document()->firstBlock();
        const QTextLayout *layout = block.layout();
        QVERIFY(layout->lineCount() > 2);
        const QPointF scroll(view->horizontalScrollBar()->value(), view->verticalScrollBar()->value());
        for (qsizetype index = 0; index < text.size(); ++index) {
            const QTextLine line = layout->lineForTextPosition(int(index));
            const qreal left = line.cursorToX(int(index));
            const qreal right = line.cursorToX(int(index) + 1);
            const QString unit = index < third ? u"a"_s : index < 2 * third ? u"b"_s : u"c"_s;
            for (double fraction : {0.25, 0.75}) {
                const QPointF inDocument = layout->position() + QPointF(left + (right - left) * fraction,
                                                                        line.y() + line.height() / 2);
                const QPoint point = (inDocument - scroll).toPoint();
                QVERIFY2(view->unitIdAt(point) == std::optional(unit),
                         qPrintable(u"character %1 of line %2, at %3 of its width"_s.arg(index)
                                        .arg(line.lineNumber())
                                        .arg(fraction)));
            }
        }

        // The pointer on the right half of the first line's last character hovers its unit.
        const QTextLine first = layout->lineAt(0);
        const int last = first.textStart() + first.textLength() - 1;
        const qreal x = (first.cursorToX(last) + 3 * first.cursorToX(last + 1)) / 4;
        const QPointF inDocument = layout->position() + QPointF(x, first.y() + first.height() / 2);
        QTest::mouseMove(view->viewport(), (inDocument - scroll).toPoint());
        QTRY_COMPARE(view->hoveredUnitId(), std::optional(last < third ? u"a"_s : u"b"_s));
        WizardTestSupport::grab(view.get(),
                                u"text-view-hover-wrapped-"_s +
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    }

    void windowsLineBreaksKeepUnitsInPlace()
    {
        // Each "\r\n" is one paragraph break of the document, yet unit ranges count both characters.
        const QString text = QStringLiteral("One two.\r\nThree four.\r\nFive six.");
        auto view = makeView();
        view->setContent(text, {{QStringLiteral("a"), 0, 8}, {QStringLiteral("b"), 10, 11},
                                {QStringLiteral("c"), 23, 9}});
        view->setQualityScores(scores(9, 5, 3));
        view->setShowQualityHighlights(true);
        QCOMPARE(view->highlightAt(10), ScoreBands::highlight(ScoreBand::orange));
        QCOMPARE(view->highlightAt(31), ScoreBands::highlight(ScoreBand::red));
        QVERIFY(!view->highlightAt(8).isValid());
        const QTextBlock third = view->document()->findBlockByNumber(2);
        QCOMPARE(third.text(), QStringLiteral("Five six."));
        for (const QTextEdit::ExtraSelection &selection : view->extraSelections()) {
            if (selection.format.background().color() == ScoreBands::highlight(ScoreBand::red))
                QCOMPARE(selection.cursor.selectedText(), third.text());
        }
        const QTextBlock second = third.previous();
        QCOMPARE(view->unitIdAt(pointAt(*view, second.position())), std::optional<QString>(QStringLiteral("b")));
        QCOMPARE(view->unitIdAt(pointAt(*view, third.position())), std::optional<QString>(QStringLiteral("c")));
        QCOMPARE(view->unitIdAt(pointAt(*view, third.position() + 8, 0.8)),
                 std::optional<QString>(QStringLiteral("c")));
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
        QVERIFY(view->textCursor().hasSelection());
        QCOMPARE(view->selectedUnitId(), std::optional<QString>(QStringLiteral("c")));
    }

    void heightFollowsTheLaidOutText()
    {
        TranslationTextView view;
        QCOMPARE(view.contentHeight(), 100);
        view.resize(300, 100);
        view.show();
        QSignalSpy height(&view, &TranslationTextView::contentHeightChanged);
        QString longText;
        for (int i = 0; i < 40; ++i)
            longText += QStringLiteral("A sentence that wraps over the narrow view. ");
        view.setContent(longText, {{QStringLiteral("u"), 0, longText.size()}});
        QVERIFY(height.wait());
        const int expected = int(std::ceil(view.document()->documentLayout()->documentSize().height())) + 4;
        QCOMPARE(view.contentHeight(), expected);
        QCOMPARE(view.height(), expected);
        QVERIFY(expected > 100);

        // A wider view wraps fewer lines and measures again.
        view.resize(900, view.height());
        QTRY_VERIFY(view.contentHeight() < expected);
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
