#include "Drellin/Utilities/XLIFFStrategies/TextDocumentConversion.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/WorkingFileExport.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include <QFileInfo>

namespace TextDocumentConversion {

QString readNormalizedText(const QUrl &from)
{
    QString text = FileAccess::readUtf8Text(from.toLocalFile(), FileAccess::documentLimit);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.remove(u'\r');
    return text;
}

int writeWorkingFile(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                     Constants::Language targetLanguage, const QString &text,
                     const QList<TextSegment> &segments)
{
    if (segments.isEmpty()) {
        return 0;
    }
    const QString fileId = SkeletonService::extractFileId(to);

    QString skeleton;
    skeleton.reserve(text.size());
    qsizetype copied = 0;
    for (const TextSegment &segment : segments) {
        skeleton.append(QStringView(text).sliced(copied, segment.start - copied));
        skeleton.append(TextSkeletonReconstructor::placeholder(segment.id));
        copied = segment.end;
    }
    skeleton.append(QStringView(text).sliced(copied));

    SkeletonService &skeletons = SkeletonService::shared();
    const QUrl skeletonURL =
        skeletons.storeSkeletonContent(skeleton, fileId, QFileInfo(from.toLocalFile()).suffix());

    XLIFFStreamWriter writer(to, QFileInfo(from.toLocalFile()).fileName(),
                             Constants::rawValue(sourceLanguage), Constants::rawValue(targetLanguage));
    for (const TextSegment &segment : segments) {
        writer.writeUnit(segment.id, segment.source);
    }
    writer.setExternalSkeleton(QFileInfo(skeletonURL.toLocalFile()).fileName());
    return writer.finalize();
}

QByteArray exportContents(const QUrl &from, Constants::TextMimeType kind)
{
    const XLIFFFile file = WorkingFileExport::exportableFile(from);
    SkeletonService &skeletons = SkeletonService::shared();
    return skeletons.reconstructForExport(skeletons.resolveSkeletonURL(*file.externalSkeletonHref),
                                          std::nullopt, kind, file.body.translationUnits, QString(),
                                          QString());
}

} // namespace TextDocumentConversion
