/*
 * Tokenises a text, or a local file read whole before the call returns; both overloads end in
 * TokenizationService::tokenize.
 */
#include "Drellin/Services/PlainTextTokenizer.h"

#include "Drellin/Services/TokenizationService.h"
#include "Drellin/Utilities/FileAccess.h"

#include <cstdio>

QFuture<QStringList> PlainTextTokenizer::extractTokens(const QUrl &url, Constants::TokenUnit unit)
{
    try {
        return QtFuture::makeReadyFuture(
            extractTokens(FileAccess::readUtf8Text(url.toLocalFile(), FileAccess::documentLimit), unit));
    } catch (const FileAccessError &error) {
        std::fprintf(stdout, "%s\n", error.description().toLocal8Bit().constData());
        std::fflush(stdout);
        // The future finishes normally, so a caller cannot tell this failure from a file that has
        // no tokens.
        return QtFuture::makeReadyFuture(QStringList());
    }
}

QStringList PlainTextTokenizer::extractTokens(const QString &text, Constants::TokenUnit unit)
{
    return TokenizationService::tokenize(text, unit);
}
