#pragma once

#include "Drellin/Utilities/Constants.h"

#include <QFuture>
#include <QStringList>
#include <QUrl>

// Splits a source file into tokens, choosing the tokenizer by the file's extension.
class TokenizationServiceProtocol
{
public:
    virtual ~TokenizationServiceProtocol() = default;

    virtual QFuture<QStringList>
    extractTokens(const QUrl &url, Constants::TokenUnit unit = Constants::TokenUnit::sentence) = 0;
};
