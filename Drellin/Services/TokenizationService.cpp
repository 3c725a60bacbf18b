/*
 * Cuts text into ranges by sentence, paragraph or whole document, and copies those ranges out as
 * strings. tokenRanges picks the cutting function for the unit and tokenize slices by its result,
 * so the two agree on boundaries. extractTokens handles files instead: plain text goes to
 * PlainTextTokenizer, other kinds get an empty list.
 */
#include "Drellin/Services/TokenizationService.h"

#include "Drellin/Services/PlainTextTokenizer.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isAllSpace(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

// The ranges leave no gap: each starts where the one before it ended, and the last ends with the
// text. For "A.\n\nB." the finder gives 0-3, 3-4 and 4-6; the middle one is blank and joins the
// first, which leaves 0-4 and 4-6.
QList<TokenizationService::TokenRange> sentenceTokenRanges(QStringView text)
{
    QList<TokenizationService::TokenRange> ranges;
    if (text.isEmpty()) {
        return ranges;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, text.constData(), text.size());
    qsizetype start = 0;
    // Set while the first range holds only white space and waits for its sentence.
    bool leadingBlank = false;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder answers -1 when it has no further boundary; taking the rest of the text then
        // keeps the loop moving forward.
        if (end <= start) {
            end = text.size();
        }
        const bool blank = isAllSpace(text.sliced(start, end - start));
        if (!ranges.isEmpty() && (blank || leadingBlank)) {
            ranges.last().second = end;
            leadingBlank = leadingBlank && blank;
        } else {
            ranges.append({start, end});
            leadingBlank = blank;
        }
        start = end;
    }
    return ranges;
}

// In "a\r\nb\n\nc" the lines at 0 and 3 form the paragraph 0-4, the empty line at 5 closes it, and
// the last line gives 6-7.
QList<TokenizationService::TokenRange> paragraphRanges(QStringView text)
{
    QList<TokenizationService::TokenRange> ranges;
    qsizetype lineStart = 0;
    // -1 while no paragraph is open.
    qsizetype paragraphStart = -1;
    qsizetype paragraphEnd = 0;
    // A start equal to the size is still a line, the empty one after a final break. At the end of
    // the text breakLength is 1, which carries lineStart past the size.
    while (lineStart <= text.size()) {
        // A line ends at LF, at CR LF, or at a CR alone (old files).
        const auto found = std::find_if(text.begin() + lineStart, text.end(),
                                        [](QChar c) { return c == u'\n' || c == u'\r'; });
        const qsizetype lineEnd = found - text.begin();
        const qsizetype breakLength = text.sliced(lineEnd).startsWith(u"\r\n") ? 2 : 1;
        if (isAllSpace(text.sliced(lineStart, lineEnd - lineStart))) {
            if (paragraphStart >= 0) {
                ranges.append({paragraphStart, paragraphEnd});
                paragraphStart = -1;
            }
        } else {
            if (paragraphStart < 0) {
                paragraphStart = lineStart;
            }
            paragraphEnd = lineEnd;
        }
        lineStart = lineEnd + breakLength;
    }
    if (paragraphStart >= 0) {
        ranges.append({paragraphStart, paragraphEnd});
    }
    return ranges;
}

} // namespace

QFuture<QStringList> TokenizationService::extractTokens(const QUrl &url, Constants::TokenUnit unit)
{
    const auto kind = Constants::textMimeTypeFromExtension(QFileInfo(url.path()).suffix());
    if (kind != Constants::TextMimeType::plain) {
        return QtFuture::makeReadyFuture(QStringList());
    }
    return PlainTextTokenizer().extractTokens(url, unit);
}

QStringList TokenizationService::tokenize(const QString &text, Constants::TokenUnit unit)
{
    QStringList tokens;
    for (const TokenRange &range : tokenRanges(text, unit)) {
        tokens.append(text.sliced(range.first, range.second - range.first));
    }
    return tokens;
}

QList<TokenizationService::TokenRange> TokenizationService::tokenRanges(QStringView text,
                                                                        Constants::TokenUnit unit)
{
    switch (unit) {
    case Constants::TokenUnit::sentence:
        return sentenceTokenRanges(text);
    case Constants::TokenUnit::paragraph:
        return paragraphRanges(text);
    case Constants::TokenUnit::document:
        break;
    }
    // Empty text gives no range, not the range 0-0, so tokenize returns no empty token for it.
    return text.isEmpty() ? QList<TokenRange>{} : QList<TokenRange>{{0, text.size()}};
}
