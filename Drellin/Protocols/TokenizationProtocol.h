#pragma once

#include "Drellin/Utilities/Constants.h"

#include <QFuture>
#include <QStringList>
#include <QUrl>

// A tokenizer of one kind of source file: its text as a list of sentences, paragraphs or one
// document string.
class TokenizationProtocol
{
public:
    virtual ~TokenizationProtocol() = default;

    virtual QFuture<QStringList> extractTokens(const QUrl &url, Constants::TokenUnit unit) = 0;
};
