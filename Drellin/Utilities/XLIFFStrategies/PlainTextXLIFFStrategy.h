#pragma once

#include "Drellin/Utilities/XLIFFStrategies/TextDocumentConversion.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategy.h"

// Plain UTF-8 text: units are the sentences (the default), paragraphs or the whole text; what lies
// between them (the spaces after a sentence, line breaks, blank lines) stays in the skeleton.
class PlainTextXLIFFStrategy : public XLIFFStrategy
{
public:
    int writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                   Constants::Language targetLanguage,
                   std::optional<Constants::TokenUnit> tokenUnit) override;
    QByteArray exportContents(const QUrl &from) override;
    DocumentWriter exportWriter(const QUrl &from) override;
    qsizetype mostUnits(const QUrl &from) override;

    // The segments of a normalised text (LF line ends) for one unit size.
    static QList<TextSegment> segments(const QString &text, Constants::TokenUnit unit);
};
