#pragma once

#include "Drellin/Models/XLIFFFile.h"

#include <QString>
#include <QUrl>

#include <functional>

// What every strategy's export needs of a working file before it can rebuild a document.
namespace WorkingFileExport {

// The first file element of the working file at `url`, with each of its units that `keep` (when
// given) keeps, as it may have slimmed it; the whole file is read and checked. A working file
// without a file element or without a skeleton reference cannot be turned back into a document:
// that throws XLIFFServiceError::invalidFormat naming the file, so that nothing empty is exported
// as if it were the translation.
XLIFFFile exportableFile(const QUrl &url, const std::function<bool(XLIFFTranslationUnit &)> &keep = {});

// Throws the error of a working file at `path` that cannot be exported, with the reason.
[[noreturn]] void throwNotExportable(const QString &path, const QString &reason);

} // namespace WorkingFileExport
