/*
 * Cuts a Markdown text into units in one pass over its lines, joining consecutive lines into
 * blocks. On import the text is read and normalised once, and that same text goes both to segments
 * and to the shared writer, because the positions of the units only hold for it. Export does no
 * cutting: the shared conversion rebuilds the document from the skeleton.
 */
#include "Drellin/Utilities/XLIFFStrategies/MarkdownXLIFFStrategy.h"

namespace {

// Positions in the whole text; end is exclusive and lies on the line feed, or at the text's size
// for an unterminated last line.
struct Line
{
    qsizetype start;
    qsizetype end;
};

// A final line feed starts no further line, and an empty text has none. With line feeds at 1 and
// 2, a four-character text gives 0-1, 2-2 (blank) and 3-4.
QList<Line> splitLines(const QString &text)
{
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        lines.append({start, end});
        start = end + 1;
    }
    return lines;
}

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QStringView trimmedHorizontally(QStringView line)
{
    qsizetype first = 0;
    qsizetype last = line.size();
    while (first < last && isHorizontalSpace(line.at(first))) {
        ++first;
    }
    while (last > first && isHorizontalSpace(line.at(last - 1))) {
        --last;
    }
    return line.sliced(first, last - first);
}

} // namespace

int MarkdownXLIFFStrategy::writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                                      Constants::Language targetLanguage, std::optional<Constants::TokenUnit>)
{
    const TextDocumentConversion::NormalizedText text = TextDocumentConversion::readNormalizedText(from);
    return TextDocumentConversion::writeWorkingFile(from, to, sourceLanguage, targetLanguage, text,
                                                    segments(text.text));
}

QByteArray MarkdownXLIFFStrategy::exportContents(const QUrl &from)
{
    return TextDocumentConversion::exportContents(from, Constants::TextMimeType::markdown);
}

XLIFFStrategy::DocumentWriter MarkdownXLIFFStrategy::exportWriter(const QUrl &from)
{
    return TextDocumentConversion::exportWriter(from);
}

qsizetype MarkdownXLIFFStrategy::mostUnits(const QUrl &from)
{
    return segments(TextDocumentConversion::readNormalizedText(from).text).size();
}

QList<TextSegment> MarkdownXLIFFStrategy::segments(const QString &text)
{
    const QList<Line> lines = splitLines(text);
    QList<TextSegment> result;
    // The block is a run of consecutive lines: its first and last line are enough.
    qsizetype blockFirst = -1;
    qsizetype blockLast = -1;
    auto addLine = [&](qsizetype index) {
        if (blockFirst < 0) {
            blockFirst = index;
        }
        blockLast = index;
    };
    auto emitBlock = [&]() {
        if (blockFirst < 0) {
            return;
        }
        const qsizetype start = lines.at(blockFirst).start;
        const qsizetype end = lines.at(blockLast).end;
        result.append(
            TextSegment{QString::number(result.size() + 1), text.sliced(start, end - start), start, end});
        blockFirst = blockLast = -1;
    };

    // The marker that opened the current fence, as a view into the text; empty outside a fence.
    std::optional<QStringView> fence;
    bool frontMatter = false;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QStringView t = trimmedHorizontally(
            QStringView(text).sliced(lines[index].start, lines[index].end - lines[index].start));
        if (t.startsWith(u"```") || t.startsWith(u"~~~")) {
            const QStringView marker = t.first(3);
            if (!fence) {
                // A fence directly under a paragraph still starts a unit of its own.
                emitBlock();
                addLine(index);
                fence = marker;
            } else if (*fence == marker) {
                addLine(index);
                emitBlock();
                fence.reset();
            } else {
                // The other marker inside a fence is content, so tildes do not close a backtick
                // fence.
                addLine(index);
            }
        } else if (fence) {
            addLine(index);
        } else if (index == 0 && t == u"---") {
            emitBlock();
            addLine(index);
            frontMatter = true;
        } else if (frontMatter) {
            addLine(index);
            if (t == u"---") {
                emitBlock();
                frontMatter = false;
            }
        } else if (t.isEmpty()) {
            emitBlock();
        } else {
            addLine(index);
        }
    }
    // The last block often has no blank line after it; an unclosed fence also ends here, with the
    // text.
    emitBlock();
    return result;
}
