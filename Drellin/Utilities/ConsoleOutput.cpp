/*
 * Appends the newline and encodes the text as UTF-8.
 */
#include "Drellin/Utilities/ConsoleOutput.h"

#include <cstdio>

void printLine(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}
