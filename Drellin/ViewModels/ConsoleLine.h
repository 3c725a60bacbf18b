#pragma once

#include <QString>

// Failures the user need not act on are reported as one line on standard output.
namespace ConsoleLine {

// Writes the line and a line break as UTF-8 and flushes, with API keys masked.
void print(const QString &line);

} // namespace ConsoleLine
