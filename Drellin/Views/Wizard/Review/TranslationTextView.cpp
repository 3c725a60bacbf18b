#include "TranslationTextView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Components/Theme.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A paragraph longer than this is laid out in pieces of about this length, each broken after a
// space where one is near: one line of tens of megabytes would otherwise be laid out whole.
constexpr qsizetype longestPiece = 16384;
// Laid-out paragraphs kept beyond those in view.
constexpr qsizetype keptLayouts = 64;

bool isLineBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// Where the first line break at or after `from` stands, or `to` when there is none before it.
// Eight characters are checked at a time where the processor can, so that a text of tens of
// megabytes is split in one pass of a few milliseconds.
qsizetype nextLineBreak(const char16_t *text, qsizetype from, qsizetype to)
{
    qsizetype at = from;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi16(short(u'\n'));
    const __m128i carriageReturn = _mm_set1_epi16(short(u'\r'));
    // U+2028 and U+2029 differ only in their last bit.
    const __m128i separators = _mm_set1_epi16(short(0x2029));
    const __m128i lastBit = _mm_set1_epi16(1);
    for (; at + 8 <= to; at += 8) {
        const __m128i characters = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at));
        const __m128i breaks = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi16(characters, newline), _mm_cmpeq_epi16(characters, carriageReturn)),
            _mm_cmpeq_epi16(_mm_or_si128(characters, lastBit), separators));
        if (const int found = _mm_movemask_epi8(breaks))
            return at + std::countr_zero(unsigned(found)) / 2;
    }
#endif
    for (; at < to; ++at) {
        if (isLineBreak(text[at]))
            return at;
    }
    return to;
}

} // namespace

TranslationTextView::TranslationTextView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(Theme::font(14));
    verticalScrollBar()->setSingleStep(20);
    const QFontMetricsF metrics(font());
    m_lineHeight = metrics.height();
    m_characterWidth = metrics.averageCharWidth();
    splitParagraphs();
}

TranslationTextView::~TranslationTextView() = default;

// MARK: Content

namespace {

// How many characters the two texts share at their start.
qsizetype commonPrefix(QStringView a, QStringView b)
{
    const qsizetype size = std::min(a.size(), b.size());
    constexpr qsizetype block = 4096;
    qsizetype at = 0;
    while (at + block <= size && std::memcmp(a.data() + at, b.data() + at, block * sizeof(QChar)) == 0)
        at += block;
    while (at < size && a[at] == b[at])
        ++at;
    return at;
}

// How many characters, up to `limit`, the two texts share at their end.
qsizetype commonSuffix(QStringView a, QStringView b, qsizetype limit)
{
    constexpr qsizetype block = 4096;
    qsizetype count = 0;
    while (count + block <= limit && std::memcmp(a.data() + a.size() - count - block,
                                                 b.data() + b.size() - count - block, block * sizeof(QChar)) == 0)
        count += block;
    while (count < limit && a[a.size() - count - 1] == b[b.size() - count - 1])
        ++count;
    return count;
}

} // namespace

void TranslationTextView::setContent(const QString &text, const QList<UnitRange> &unitRanges)
{
    const qsizetype prefix = commonPrefix(m_text, text);
    if (prefix == text.size() && prefix == m_text.size()) {
        // The same text can come from another document whose units carry other ids; hit
        // tests and highlights must follow that document's ranges.
        if (unitRanges != m_unitRanges) {
            m_unitRanges = unitRanges;
            indexRanges();
            viewport()->update();
        }
        return;
    }
    // The paragraph at the top of the view stays where it is on screen: a saved edit must not
    // move what the reader looks at. Only the lines the change reaches are split and measured
    // anew; the others keep their heights and layouts.
    placeParagraphs();
    const qint64 top = verticalScrollBar()->value();
    const qsizetype anchor = paragraphAtY(top);
    const qint64 intoAnchor = top - m_tops.at(anchor);
    const qsizetype suffix = commonSuffix(m_text, text, std::min(m_text.size(), text.size()) - prefix);
    const std::optional<std::pair<qsizetype, qsizetype>> changed = changedParagraphs(text, prefix, suffix);
    const qsizetype growth = text.size() - m_text.size();
    m_text = text;
    m_unitRanges = unitRanges;
    // As a new text does: nothing selected.
    m_selectionAnchor = m_selectionEnd = 0;
    m_selecting = false;
    qsizetype kept = anchor;
    if (changed) {
        const qsizetype added = replaceParagraphs(changed->first, changed->second, growth);
        if (anchor > changed->second)
            kept = anchor + added - (changed->second - changed->first + 1);
        else if (anchor >= changed->first)
            kept = std::min(anchor, changed->first + added - 1);
    } else {
        splitParagraphs();
    }
    indexRanges();
    placeParagraphs();
    updateScrollRange();
    if (top > 0) {
        kept = std::min(kept, m_paragraphs.size() - 1);
        verticalScrollBar()->setValue(int(std::min<qint64>(m_tops.at(kept) + intoAnchor, INT_MAX)));
    }
    viewport()->update();
}

void TranslationTextView::splitParagraphs()
{
    m_paragraphs.clear();
    appendParagraphs(m_paragraphs, 0, m_text.size());
    placeAfresh();
}

void TranslationTextView::appendParagraphs(QList<Paragraph> &paragraphs, qsizetype from, qsizetype to) const
{
    const char16_t *text = reinterpret_cast<const char16_t *>(m_text.constData());
    qsizetype start = from;
    auto add = [&paragraphs, text](qsizetype begin, qsizetype end) {
        // A long paragraph goes in pieces, each cut after a space near its end when there is one
        // and never inside a surrogate pair.
        while (end - begin > longestPiece) {
            qsizetype cut = begin + longestPiece;
            for (qsizetype back = cut; back > cut - 256; --back) {
                if (text[back - 1] == u' ') {
                    cut = back;
                    break;
                }
            }
            if (QChar::isLowSurrogate(text[cut]))
                --cut;
            paragraphs.append({begin, cut - begin, true});
            begin = cut;
        }
        paragraphs.append({begin, end - begin, false});
    };
    for (qsizetype index = nextLineBreak(text, from, to); index < to;
         index = nextLineBreak(text, start, to)) {
        add(start, index);
        if (text[index] == u'\r' && index + 1 < to && text[index + 1] == u'\n')
            ++index;
        start = index + 1;
    }
    add(start, to);
}

std::optional<std::pair<qsizetype, qsizetype>>
TranslationTextView::changedParagraphs(const QString &text, qsizetype prefix, qsizetype suffix) const
{
    // Heights measured at another width are of no use.
    if (textWidth() != m_layoutWidth)
        return std::nullopt;
    // From the line the change starts in to the line it ends in, every piece of them.
    qsizetype first = paragraphOf(prefix);
    while (first > 0 && m_paragraphs.at(first - 1).continues)
        --first;
    qsizetype last = paragraphOf(m_text.size() - suffix);
    while (last + 1 < m_paragraphs.size() && m_paragraphs.at(last).continues)
        ++last;
    const qsizetype from = m_paragraphs.at(first).start;
    const qsizetype end = m_paragraphs.at(last).start + m_paragraphs.at(last).length;
    // Every line changed: split anew at once.
    if (first == 0 && last == m_paragraphs.size() - 1)
        return std::nullopt;
    const qsizetype newEnd = end + text.size() - m_text.size();
    // The lines around them stay as they are: the change ends before the line break that ends
    // them, and no "\r\n" is made or split at either end.
    if (end < m_text.size() - suffix || newEnd < from)
        return std::nullopt;
    if (from > 0 && text.at(from - 1) == u'\r')
        return std::nullopt;
    if (newEnd > from && newEnd < text.size() && text.at(newEnd - 1) == u'\r' && text.at(newEnd) == u'\n')
        return std::nullopt;
    return std::pair(first, last);
}

qsizetype TranslationTextView::replaceParagraphs(qsizetype first, qsizetype last, qsizetype growth)
{
    const qsizetype from = m_paragraphs.at(first).start;
    const qsizetype end = m_paragraphs.at(last).start + m_paragraphs.at(last).length + growth;
    QList<Paragraph> middle;
    appendParagraphs(middle, from, end);
    const qsizetype shift = middle.size() - (last - first + 1);

    QList<Paragraph> paragraphs;
    paragraphs.reserve(m_paragraphs.size() + shift);
    paragraphs.append(m_paragraphs.constBegin(), m_paragraphs.constBegin() + first);
    paragraphs.append(middle);
    for (qsizetype index = last + 1; index < m_paragraphs.size(); ++index) {
        Paragraph moved = m_paragraphs.at(index);
        moved.start += growth;
        paragraphs.append(moved);
    }
    m_paragraphs = std::move(paragraphs);

    QList<int> heights;
    heights.reserve(m_paragraphs.size());
    heights.append(m_heights.constBegin(), m_heights.constBegin() + first);
    for (const Paragraph &paragraph : std::as_const(middle))
        heights.append(estimatedHeight(paragraph));
    heights.append(m_heights.constBegin() + last + 1, m_heights.constEnd());
    m_heights = std::move(heights);
    QList<bool> measured;
    measured.reserve(m_paragraphs.size());
    measured.append(m_measured.constBegin(), m_measured.constBegin() + first);
    measured.insert(measured.size(), middle.size(), false);
    measured.append(m_measured.constBegin() + last + 1, m_measured.constEnd());
    m_measured = std::move(measured);

    QHash<qsizetype, std::shared_ptr<QTextLayout>> layouts;
    for (auto it = m_layouts.cbegin(); it != m_layouts.cend(); ++it) {
        if (it.key() < first)
            layouts.insert(it.key(), it.value());
        else if (it.key() > last)
            layouts.insert(it.key() + shift, it.value());
    }
    m_layouts = std::move(layouts);
    m_topsStale = true;
    return middle.size();
}

void TranslationTextView::placeAfresh()
{
    m_layoutWidth = textWidth();
    m_layouts.clear();
    m_heights.resize(m_paragraphs.size());
    m_measured.fill(false, m_paragraphs.size());
    for (qsizetype index = 0; index < m_paragraphs.size(); ++index)
        m_heights[index] = estimatedHeight(m_paragraphs.at(index));
    m_topsStale = true;
}

void TranslationTextView::setDocumentMargin(int margin)
{
    if (margin == m_margin)
        return;
    m_margin = margin;
    relayout();
}

int TranslationTextView::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * m_margin);
}

int TranslationTextView::estimatedHeight(const Paragraph &paragraph) const
{
    const qreal lines =
        std::max<qreal>(1, std::ceil(qreal(paragraph.length) * m_characterWidth / textWidth()));
    return int(std::ceil(lines * (m_lineHeight + lineSpacing))) +
           (paragraph.continues ? 0 : paragraphSpacing);
}

QTextLayout &TranslationTextView::layoutOf(qsizetype index) const
{
    if (const auto found = m_layouts.constFind(index); found != m_layouts.cend())
        return **found;
    const Paragraph &paragraph = m_paragraphs.at(index);
    auto layout =
        std::make_shared<QTextLayout>(m_text.mid(paragraph.start, paragraph.length), font(), viewport());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(m_layoutWidth);
        line.setPosition(QPointF(0, y));
        y += line.height() + lineSpacing;
    }
    layout->endLayout();
    const int height = int(std::ceil(y)) + (paragraph.continues ? 0 : paragraphSpacing);
    m_measured[index] = true;
    if (height != m_heights.at(index)) {
        m_heights[index] = height;
        m_topsStale = true;
    }
    m_layouts.insert(index, layout);
    return *layout;
}

void TranslationTextView::placeParagraphs() const
{
    if (!m_topsStale)
        return;
    m_tops.resize(m_paragraphs.size());
    qint64 y = m_margin;
    for (qsizetype index = 0; index < m_paragraphs.size(); ++index) {
        m_tops[index] = y;
        y += m_heights.at(index);
    }
    m_contentHeight = y + m_margin;
    m_topsStale = false;
}

int TranslationTextView::contentHeight() const
{
    placeParagraphs();
    return int(std::min<qint64>(m_contentHeight, INT_MAX));
}

void TranslationTextView::updateScrollRange() const
{
    QScrollBar *bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    bar->setPageStep(viewHeight);
    bar->setRange(0, std::max(0, contentHeight() - viewHeight));
}

qsizetype TranslationTextView::paragraphAtY(qint64 contentY) const
{
    placeParagraphs();
    const auto after = std::upper_bound(m_tops.cbegin(), m_tops.cend(), contentY);
    return std::max<qsizetype>(0, after - m_tops.cbegin() - 1);
}

qsizetype TranslationTextView::paragraphOf(qsizetype position) const
{
    const auto after =
        std::upper_bound(m_paragraphs.cbegin(), m_paragraphs.cend(), position,
                         [](qsizetype at, const Paragraph &paragraph) { return at < paragraph.start; });
    return std::max<qsizetype>(0, after - m_paragraphs.cbegin() - 1);
}

void TranslationTextView::relayout()
{
    // The paragraph at the top of the view stays there, at the same share of its height.
    placeParagraphs();
    const qint64 top = verticalScrollBar()->value();
    const qsizetype anchor = paragraphAtY(top);
    const qreal share = qreal(top - m_tops.at(anchor)) / std::max(1, m_heights.at(anchor));
    placeAfresh();
    placeParagraphs();
    updateScrollRange();
    verticalScrollBar()->setValue(int(m_tops.at(anchor) + share * m_heights.at(anchor)));
    viewport()->update();
}

void TranslationTextView::layoutParagraphsInView()
{
    QScrollBar *bar = verticalScrollBar();
    const int viewHeight = viewport()->height();
    // Each pass may bring more paragraphs into view: measured ones are mostly shorter or taller
    // than estimated.
    for (int pass = 0; pass < 8; ++pass) {
        updateScrollRange();
        const bool atEnd = bar->value() > 0 && bar->value() == bar->maximum();
        const qint64 top = bar->value();
        bool measured = false;
        for (qsizetype index = paragraphAtY(top);
             index < m_paragraphs.size() && m_tops.at(index) < top + viewHeight; ++index) {
            if (!m_measured.at(index)) {
                layoutOf(index);
                measured = true;
            }
        }
        if (!measured)
            break;
        updateScrollRange();
        // A view scrolled to the end stays at the end.
        if (atEnd)
            bar->setValue(bar->maximum());
    }
}

// MARK: Ranges

void TranslationTextView::indexRanges()
{
    const qsizetype length = m_text.size();
    auto inText = [length](const UnitRange &range) {
        return range.location >= 0 && range.length >= 0 && range.location + range.length <= length;
    };
    // A document lists its ranges in the order of the text, each inside it: then they are taken
    // as they are, with no list of positions besides them.
    m_rangeOrder.clear();
    m_rangesInOrder = true;
    qsizetype previous = 0;
    for (const UnitRange &range : std::as_const(m_unitRanges)) {
        if (!inText(range) || range.location < previous) {
            m_rangesInOrder = false;
            break;
        }
        previous = range.location;
    }
    if (!m_rangesInOrder) {
        m_rangeOrder.reserve(m_unitRanges.size());
        for (qsizetype index = 0; index < m_unitRanges.size(); ++index) {
            if (inText(m_unitRanges.at(index)))
                m_rangeOrder.append(index);
        }
        std::stable_sort(m_rangeOrder.begin(), m_rangeOrder.end(), [this](qsizetype a, qsizetype b) {
            return m_unitRanges.at(a).location < m_unitRanges.at(b).location;
        });
    }
    findMarkedRanges();
}

void TranslationTextView::findMarkedRanges()
{
    // A unit is marked at its first range, as the document lists its ranges.
    auto firstRange = [this](const std::optional<QString> &id) -> qsizetype {
        if (!id)
            return -1;
        const qsizetype length = m_text.size();
        for (qsizetype index = 0; index < m_unitRanges.size(); ++index) {
            const UnitRange &range = m_unitRanges.at(index);
            if (range.unitId == *id)
                return range.location >= 0 && range.length >= 0 && range.location + range.length <= length
                           ? index
                           : -1;
        }
        return -1;
    };
    m_selectedRange = firstRange(m_selectedUnitId);
    m_hoveredRange = m_hoveredUnitId != m_selectedUnitId ? firstRange(m_hoveredUnitId) : -1;
}

qsizetype TranslationTextView::rangeCount() const
{
    return m_rangesInOrder ? m_unitRanges.size() : m_rangeOrder.size();
}

qsizetype TranslationTextView::orderedRange(qsizetype order) const
{
    return m_rangesInOrder ? order : m_rangeOrder.at(order);
}

qsizetype TranslationTextView::firstRangeEndingAfter(qsizetype position) const
{
    qsizetype found = 0;
    for (qsizetype count = rangeCount(); count > 0;) {
        const qsizetype half = count / 2;
        if (m_unitRanges.at(orderedRange(found + half)).location < position) {
            found += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    // A range starting before the position may still reach over it.
    while (found > 0) {
        const UnitRange &previous = m_unitRanges.at(orderedRange(found - 1));
        if (previous.location + previous.length <= position)
            break;
        --found;
    }
    return found;
}

std::optional<qsizetype> TranslationTextView::rangeAt(qsizetype position) const
{
    for (qsizetype order = firstRangeEndingAfter(position); order < rangeCount(); ++order) {
        const UnitRange &range = m_unitRanges.at(orderedRange(order));
        if (range.location > position)
            break;
        if (position < range.location + range.length)
            return orderedRange(order);
    }
    return std::nullopt;
}

QColor TranslationTextView::backgroundOf(qsizetype index) const
{
    if (index == m_selectedRange)
        return selectedTint();
    if (index == m_hoveredRange)
        return hoverGrey();
    const UnitRange &range = m_unitRanges.at(index);
    if (range.unitId == m_hoveredUnitId || range.unitId == m_selectedUnitId)
        return {};
    // A source shown for want of a translation is never taken for one.
    if (m_untranslatedUnits.contains(range.unitId))
        return untranslatedTint();
    if (!m_showQualityHighlights)
        return {};
    const auto score = m_qualityScores.constFind(range.unitId);
    if (score == m_qualityScores.cend() || score->score < 0)
        return {};
    return ScoreBands::highlight(ScoreBands::band(score->score));
}

QColor TranslationTextView::highlightAt(qsizetype position) const
{
    const std::optional<qsizetype> range = rangeAt(position);
    return range ? backgroundOf(*range) : QColor();
}

// MARK: Marks

void TranslationTextView::setQualityScores(const QHash<QString, UnitQualityScore> &scores)
{
    // Only the paragraphs in view are painted again, so new scores are not compared with the old
    // ones: for a big document that would take longer than the repaint.
    m_qualityScores = scores;
    viewport()->update();
}

void TranslationTextView::setUntranslatedUnits(const QSet<QString> &ids)
{
    m_untranslatedUnits = ids;
    viewport()->update();
}

void TranslationTextView::setShowQualityHighlights(bool show)
{
    if (show == m_showQualityHighlights)
        return;
    m_showQualityHighlights = show;
    viewport()->update();
}

void TranslationTextView::setHoveredUnitId(const std::optional<QString> &id)
{
    if (id == m_hoveredUnitId)
        return;
    m_hoveredUnitId = id;
    findMarkedRanges();
    viewport()->update();
    Q_EMIT hoveredUnitIdChanged(m_hoveredUnitId);
}

void TranslationTextView::setSelectedUnitId(const std::optional<QString> &id)
{
    if (id == m_selectedUnitId)
        return;
    m_selectedUnitId = id;
    findMarkedRanges();
    viewport()->update();
    Q_EMIT selectedUnitIdChanged(m_selectedUnitId);
}

QColor TranslationTextView::selectedTint()
{
    return BrandColors::withAlpha(BrandColors::brandPrimary(), 0.15);
}

QColor TranslationTextView::untranslatedTint()
{
    return BrandColors::withAlpha(BrandColors::orange(), 0.3);
}

QColor TranslationTextView::hoverGrey()
{
    return QColor::fromRgbF(0.25f, 0.25f, 0.25f, 1.0f);
}

// MARK: Painting

void TranslationTextView::paintEvent(QPaintEvent *event)
{
    layoutParagraphsInView();
    QPainter painter(viewport());
    painter.setPen(Qt::white);
    const qint64 top = verticalScrollBar()->value();
    const QRect exposed = event->rect();
    const qsizetype selectionStart = std::min(m_selectionAnchor, m_selectionEnd);
    const qsizetype selectionEnd = std::max(m_selectionAnchor, m_selectionEnd);
    const qsizetype first = paragraphAtY(top + exposed.top());
    qsizetype index = first;
    for (; index < m_paragraphs.size() && m_tops.at(index) <= top + exposed.bottom(); ++index) {
        const Paragraph &paragraph = m_paragraphs.at(index);
        const qsizetype end = paragraph.start + paragraph.length;
        QList<QTextLayout::FormatRange> formats;
        auto add = [&](qsizetype from, qsizetype to, const QTextCharFormat &format) {
            from = std::max(from, paragraph.start);
            to = std::min(to, end);
            if (to > from)
                formats.append({int(from - paragraph.start), int(to - from), format});
        };
        for (qsizetype order = firstRangeEndingAfter(paragraph.start); order < rangeCount(); ++order) {
            const UnitRange &range = m_unitRanges.at(orderedRange(order));
            if (range.location >= end)
                break;
            if (const QColor colour = backgroundOf(orderedRange(order)); colour.isValid()) {
                QTextCharFormat format;
                format.setBackground(colour);
                add(range.location, range.location + range.length, format);
            }
        }
        if (selectionEnd > selectionStart) {
            QTextCharFormat format;
            format.setBackground(palette().highlight());
            format.setForeground(palette().highlightedText());
            add(selectionStart, selectionEnd, format);
        }
        QTextLayout &layout = layoutOf(index);
        layout.draw(&painter, QPointF(m_margin, qreal(m_tops.at(index) - top)), formats);
    }
    if (hasFocus() && m_marksFocus) {
        QPainterPath edge;
        edge.addRect(QRectF(viewport()->rect()));
        Theme::paintFocusMark(painter, edge);
    }
    // Layouts of paragraphs out of view go; those near it stay for the next small scroll.
    if (m_layouts.size() > keptLayouts + (index - first)) {
        for (auto it = m_layouts.begin(); it != m_layouts.end();) {
            if (it.key() < first - keptLayouts / 2 || it.key() > index + keptLayouts / 2)
                it = m_layouts.erase(it);
            else
                ++it;
        }
    }
}

void TranslationTextView::focusInEvent(QFocusEvent *event)
{
    m_marksFocus = Theme::marksFocus(*event, m_marksFocus);
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
}

void TranslationTextView::focusOutEvent(QFocusEvent *event)
{
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

void TranslationTextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new width wraps the lines anew.
    if (textWidth() != m_layoutWidth)
        relayout();
    else
        updateScrollRange();
}

void TranslationTextView::scrollContentsBy(int, int)
{
    viewport()->update();
}
