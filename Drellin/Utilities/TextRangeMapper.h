#pragma once

#include "Drellin/Models/TextRangeMapping.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/Utilities/Constants.h"

#include <QList>
#include <QString>

#include <optional>

// Builds a preview text and the range of every unit in it from the units alone, for documents
// whose skeleton is not a text (or is missing). Positions are UTF-16 code units.
class TextRangeMapper
{
public:
    TextRangeMapper() = delete;

    // The deepest list nesting level: Google Docs lists have nine, 0 to 8. A deeper level read
    // from a document or a note is taken as this one, so an absurd level cannot blow up the
    // indentation of the preview.
    static constexpr int maxNestingLevel = 8;

    // Google Docs documents, Markdown, and everything else (also no kind) as plain text; only
    // the Google Docs mapping reads the file name.
    static TextRangeMapping map(const QList<XLIFFTranslationUnit> &units,
                                std::optional<Constants::TextMimeType> fileType,
                                const std::optional<QString> &fileName, bool useSource);
    // Unit texts concatenated without separator; every unit gets a range, also an empty one.
    static TextRangeMapping mapPlainText(const QList<XLIFFTranslationUnit> &units, bool useSource);
    // As plain text, but a unit with empty text gets no range.
    static TextRangeMapping mapMarkdown(const QList<XLIFFTranslationUnit> &units, bool useSource);
    // Leaves out the title, subtitle and a leading repeat of the document's name, and turns the
    // style notes into heading marks, bullets and list numbers.
    static TextRangeMapping mapGoogleDoc(const QList<XLIFFTranslationUnit> &units,
                                         const std::optional<QString> &fileName, bool useSource);
};
