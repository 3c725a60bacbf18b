#include "Drellin/Utilities/XLIFFStrategies/WorkingFileExport.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/XLIFFServiceError.h"

#include <QFileInfo>

namespace WorkingFileExport {

XLIFFFile exportableFile(const QUrl &url)
{
    const XLIFFDocument document = XLIFFDocument::read(url);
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
