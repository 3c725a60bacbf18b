#pragma once

#include <QString>

// The folder that holds the application's own data (translation memory, glossary, sessions,
// working files): the user's data folder followed by the application's identifier.
namespace ApplicationSupport {

// The path of the folder; it is not created.
QString directory();

// The path of a folder inside it, created with its parents when missing and kept private (a
// failure is ignored: the first write into it then reports the error).
QString subdirectory(const QString &name);

} // namespace ApplicationSupport
