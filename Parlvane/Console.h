#pragma once

#include <QString>

// The service's diagnostic lines on standard output. Lines from different threads never mix.
namespace parlvane::Console {

void print(const QString &line);    // the line and a line feed
void printRaw(const QString &text); // the text as it is
void flush();

} // namespace parlvane::Console
