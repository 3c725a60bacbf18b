#pragma once

#include "Drellin/Models/XLIFFFile.h"

#include <QString>
#include <QUrl>

// What every strategy's export needs of a working file before it can rebuild a document.
namespace WorkingFileExport {

// The first file element of the working file at `url`, read whole. A working file without a
// file element or without a skeleton reference cannot be turned back into a document: that
// throws XLIFFServiceError::invalidFormat naming the file, so that nothing empty is exported as if
// it were the translation.
XLIFFFile exportableFile(const QUrl &url);

// Throws the error of a working file at `path` that cannot be exported, with the reason.
[[noreturn]] void throwNotExportable(const QString &path, const QString &reason);

} // namespace WorkingFileExport
