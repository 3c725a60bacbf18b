#pragma once

#include "Drellin/Protocols/TokenizationProtocol.h"

// Tokenises UTF-8 plain-text files with the boundaries of TokenizationService.
class PlainTextTokenizer : public TokenizationProtocol
{
public:
    PlainTextTokenizer() = default;

    // A file that cannot be read, or is not UTF-8, gives an empty list and one line on standard
    // output naming the problem.
    QFuture<QStringList> extractTokens(const QUrl &url, Constants::TokenUnit unit) override;
    QStringList extractTokens(const QString &text, Constants::TokenUnit unit);
};
