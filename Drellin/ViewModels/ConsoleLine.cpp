/*
 * Secrets are masked before the text is encoded, and the flush shows the line at once even through
 * a pipe.
 */
#include "Drellin/ViewModels/ConsoleLine.h"

#include "Drellin/ViewModels/TranslationErrorType.h"

#include <cstdio>

void ConsoleLine::print(const QString &line)
{
    const QByteArray bytes = (TranslationErrorType::maskSecrets(line) + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
