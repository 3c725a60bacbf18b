/*
 * Cuts plain text into units of the chosen size: the whole text, its paragraphs, or the sentences
 * found within each paragraph. Import hands the normalised text and its segments to the shared
 * conversion, which also does the whole export. The tokenization service finds the ranges, and
 * segments turns them into positions in the full text.
 */
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"

#include "Drellin/Services/TokenizationService.h"

int PlainTextXLIFFStrategy::writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                                       Constants::Language targetLanguage,
                                       std::optional<Constants::TokenUnit> tokenUnit)
{
    const TextDocumentConversion::NormalizedText text = TextDocumentConversion::readNormalizedText(from);
    return TextDocumentConversion::writeWorkingFile(
        from, to, sourceLanguage, targetLanguage, text,
        segments(text.text, tokenUnit.value_or(Constants::TokenUnit::sentence)));
}

QByteArray PlainTextXLIFFStrategy::exportContents(const QUrl &from)
{
    return TextDocumentConversion::exportContents(from, Constants::TextMimeType::plain);
}

XLIFFStrategy::DocumentWriter PlainTextXLIFFStrategy::exportWriter(const QUrl &from)
{
    return TextDocumentConversion::exportWriter(from);
}

qsizetype PlainTextXLIFFStrategy::mostUnits(const QUrl &from)
{
    // Sentences are the smallest units a text is divided into.
    return segments(TextDocumentConversion::readNormalizedText(from).text, Constants::TokenUnit::sentence).size();
}

QList<TextSegment> PlainTextXLIFFStrategy::segments(const QString &text, Constants::TokenUnit unit)
{
    QList<TextSegment> result;
    // Takes positions in the full text, not in a paragraph. Calls must come in text order, since
    // the id is the running count and the skeleton is cut from front to back.
    auto add = [&](qsizetype start, qsizetype end) {
        result.append(
            TextSegment{QString::number(result.size() + 1), text.sliced(start, end - start), start, end});
    };
    if (unit == Constants::TokenUnit::document) {
        // An empty text gives no segment rather than an empty unit, so that no working file is
        // written for it.
        if (!text.isEmpty()) {
            add(0, text.size());
        }
        return result;
    }
    const auto paragraphs = TokenizationService::tokenRanges(text, Constants::TokenUnit::paragraph);
    for (const auto &[paragraphStart, paragraphEnd] : paragraphs) {
        if (unit == Constants::TokenUnit::paragraph) {
            add(paragraphStart, paragraphEnd);
            continue;
        }
        const QStringView paragraph = QStringView(text).sliced(paragraphStart, paragraphEnd - paragraphStart);
        // Sentence ranges count from the start of the paragraph, so paragraphStart is added back:
        // in a paragraph at 10, a sentence 0-6 ending in one space becomes 10-15.
        for (const auto &[sentenceStart, sentenceEnd] :
             TokenizationService::tokenRanges(paragraph, Constants::TokenUnit::sentence)) {
            // The white space after a sentence stays in the skeleton.
            qsizetype end = sentenceEnd;
            while (end > sentenceStart && paragraph.at(end - 1).isSpace()) {
                --end;
            }
            add(paragraphStart + sentenceStart, paragraphStart + end);
        }
    }
    return result;
}
