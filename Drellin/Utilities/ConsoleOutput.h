#pragma once

#include <QString>

// Writes one line of diagnostic output to standard output and flushes it, so the line is
// there even when the process ends abruptly right after.
void printLine(const QString &line);
