#pragma once

#include "Drellin/Services/TokenizationServiceProtocol.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <utility>

// Token boundaries, the same for every caller:
// - sentence: the Unicode sentence segments (UAX #29, QTextBoundaryFinder) of the text, each with
//   the white space that follows it; a segment of white space alone (the extra line breaks of a
//   blank line) is joined to the sentence before it, or to the one after it at the start;
// - paragraph: a run of non-blank lines, from the start of its first line (leading white space
//   included) to the end of its last line (the line break after it excluded); blank lines (empty
//   or only white space) separate paragraphs and belong to none;
// - document: the whole text, when it is not empty.
class TokenizationService : public TokenizationServiceProtocol
{
public:
    using TokenRange = std::pair<qsizetype, qsizetype>; // start and end, in UTF-16 code units

    TokenizationService() = default;

    // Plain-text files (extension "txt", any case) are tokenised; every other file gives an
    // empty list without being opened.
    QFuture<QStringList> extractTokens(const QUrl &url,
                                       Constants::TokenUnit unit = Constants::TokenUnit::sentence) override;

    static QStringList tokenize(const QString &text, Constants::TokenUnit unit);
    static QList<TokenRange> tokenRanges(QStringView text, Constants::TokenUnit unit);
};
