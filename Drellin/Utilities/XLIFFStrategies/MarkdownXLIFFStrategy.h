#pragma once

#include "Drellin/Utilities/XLIFFStrategies/TextDocumentConversion.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategy.h"

// Markdown: units are whole blocks of lines with all their markup. Fenced code blocks and a
// leading front-matter block stay one unit even across blank lines; everything else is split at
// blank lines, which alone stay in the skeleton. The unit size is not used.
class MarkdownXLIFFStrategy : public XLIFFStrategy
{
public:
    int writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                   Constants::Language targetLanguage,
                   std::optional<Constants::TokenUnit> tokenUnit) override;
    QByteArray exportContents(const QUrl &from) override;
    DocumentWriter exportWriter(const QUrl &from) override;
    qsizetype mostUnits(const QUrl &from) override;

    // The blocks of a normalised text (LF line ends).
    static QList<TextSegment> segments(const QString &text);
};
