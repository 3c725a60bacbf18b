#pragma once

#include "Platform/LirnError.h"

#include <QByteArray>
#include <QString>

// A file that could not be read or written; the description names the file and the reason.
class FileAccessError : public LirnError
{
public:
    enum class Code { readFailed = 1, writeFailed = 2, removeFailed = 3, notUtf8 = 4 };

    FileAccessError(Code code, const QString &path, const QString &reason);

    Code kind() const { return static_cast<Code>(code()); }
};

// Whole-file reads and writes of the user's documents. Writes go to a temporary file in the same
// folder that is then renamed over the destination, so an older file survives a failed write.
namespace FileAccess {

QByteArray readAll(const QString &path);
// Reads and decodes UTF-8 (a leading byte-order mark is dropped); invalid UTF-8 is an error.
QString readUtf8Text(const QString &path);
void writeAtomically(const QString &path, const QByteArray &bytes);
// The user's temporary folder. A folder that does not exist (TMPDIR naming a missing folder) is
// an error, so that a file meant for it never lands in the working folder instead.
QString temporaryFolder();

} // namespace FileAccess
