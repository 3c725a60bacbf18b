/*
 * Reads a working file for export and refuses one that no document could be rebuilt from. Both
 * checks end in the same error, which differs only in its reason.
 */
#include "Drellin/Utilities/XLIFFStrategies/WorkingFileExport.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/XLIFFServiceError.h"

#include <QFileInfo>

namespace WorkingFileExport {

XLIFFFile exportableFile(const QUrl &url, const std::function<bool(XLIFFTranslationUnit &)> &keep)
{
    // The units of later file elements are never exported.
    const XLIFFDocument document = XLIFFDocument::read(url, [&keep](qsizetype fileIndex, XLIFFTranslationUnit &unit) {
        // The index is tested first, so keep never sees units of later file elements; without a
        // keep, all units of the first are kept.
        return fileIndex == 0 && (!keep || keep(unit)) ? XLIFFDocument::Sieved::keep : XLIFFDocument::Sieved::leaveOut;
    });
    // Must come before first(), which needs a non-empty list.
    if (document.files.isEmpty())
        throwNotExportable(url.toLocalFile(), QStringLiteral("it holds no file element"));
    const XLIFFFile &file = document.files.first();
    if (!file.externalSkeletonHref)
        throwNotExportable(url.toLocalFile(), QStringLiteral("it has no skeleton reference"));
    return file;
}

void throwNotExportable(const QString &path, const QString &reason)
{
    throw XLIFFServiceError::invalidFormat(
        QStringLiteral("The working file \u201C%1\u201D cannot be exported: %2.")
            .arg(QFileInfo(path).fileName(), reason));
}

} // namespace WorkingFileExport
