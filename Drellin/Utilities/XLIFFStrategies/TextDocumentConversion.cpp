/*
 * Turns a text and its segments into a skeleton and a working file, and rebuilds the document from
 * the two. On import the gaps between segments are copied into the skeleton and each segment is
 * replaced by its placeholder, while its text becomes a unit with the same id. The line end and
 * byte-order mark are stored with the skeleton, as the normalised text no longer shows them.
 * Export finds the skeleton through the reference in the working file.
 */
#include "Drellin/Utilities/XLIFFStrategies/TextDocumentConversion.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/WorkingFileExport.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include <QFileInfo>

#include <algorithm>

namespace TextDocumentConversion {

namespace {

// The first line end decides for the whole text: one that starts with CR LF and goes on with LF
// alone is recorded as CR LF.
NormalizedText withLineEndsMadeLF(QString text, bool byteOrderMark)
{
    NormalizedText result{{}, QStringLiteral("\n"), byteOrderMark};
    const auto lineEnd =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c == u'\r' || c == u'\n'; });
    if (lineEnd != text.cend() && *lineEnd == u'\r') {
        // A CR may be the last character, so the end is checked before looking at the next one.
        const bool pair = lineEnd + 1 != text.cend() && lineEnd[1] == u'\n';
        result.lineEnd = pair ? QStringLiteral("\r\n") : QStringLiteral("\r");
    }
    // Pairs must go first: replacing single CRs before them would make two line feeds of each CR
    // LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    result.text = std::move(text);
    return result;
}

} // namespace

NormalizedText readNormalizedText(const QUrl &from)
{
    bool byteOrderMark = false;
    QString text = FileAccess::readUtf8Text(from.toLocalFile(), FileAccess::documentLimit, &byteOrderMark);
    return withLineEndsMadeLF(std::move(text), byteOrderMark);
}

int writeWorkingFile(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                     Constants::Language targetLanguage, const NormalizedText &normalizedText,
                     const QList<TextSegment> &segments)
{
    if (segments.isEmpty()) {
        return 0;
    }
    const QString fileId = SkeletonService::extractFileId(to);
    const QString &text = normalizedText.text;

    QString skeleton;
    skeleton.reserve(text.size());
    // Everything before this position is already in the skeleton. Segments must be in ascending
    // order without overlap, or the length of the gap turns negative. For segments 0-3 and 4-7 the
    // skeleton gets the first placeholder, character 3 and the second placeholder.
    qsizetype copied = 0;
    for (const TextSegment &segment : segments) {
        skeleton.append(QStringView(text).sliced(copied, segment.start - copied));
        skeleton.append(TextSkeletonReconstructor::placeholder(segment.id));
        copied = segment.end;
    }
    // What follows the last unit, such as a final line feed.
    skeleton.append(QStringView(text).sliced(copied));

    SkeletonService &skeletons = SkeletonService::shared();
    // Stored before the working file is finished, because that file refers to the skeleton by the
    // name of the returned URL.
    const QUrl skeletonURL = skeletons.storeSkeletonContent(
        TextSkeletonReconstructor::storedText(skeleton, normalizedText.lineEnd, normalizedText.byteOrderMark), fileId,
        QFileInfo(from.toLocalFile()).suffix());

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
    // The reference can be dereferenced here because exportableFile throws when there is none.
    return skeletons.reconstructForExport(skeletons.resolveSkeletonURL(*file.externalSkeletonHref),
                                          std::nullopt, kind, file.body.translationUnits, QString(),
                                          QString());
}

XLIFFStrategy::DocumentWriter exportWriter(const QUrl &from)
{
    // Shared with the returned writer, which runs after this function has ended.
    auto translations = std::make_shared<TextSkeletonReconstructor::Translations>();
    const XLIFFFile file = WorkingFileExport::exportableFile(from, [&translations](XLIFFTranslationUnit &unit) {
        // Each unit is collected here and refused for the file, so the units are not held twice.
        translations->append(unit);
        return false;
    });
    // Read now and not in the writer, so that an unreadable skeleton throws before any output.
    TextSkeletonReconstructor::Stored stored = TextSkeletonReconstructor::readStored(
        SkeletonService::shared().resolveSkeletonURL(*file.externalSkeletonHref));
    return [stored = std::move(stored), translations](QIODevice &out) {
        TextSkeletonReconstructor::writeDocument(stored, *translations, out);
    };
}

TextSkeletonReconstructor::Stored documentFormOf(const QUrl &workingFile)
{
    try {
        // Only the skeleton's name is wanted of it.
        const XLIFFFile file =
            WorkingFileExport::exportableFile(workingFile, [](XLIFFTranslationUnit &) { return false; });
        const QUrl skeleton = SkeletonService::shared().resolveSkeletonURL(*file.externalSkeletonHref);
        TextSkeletonReconstructor::Stored form = TextSkeletonReconstructor::readStored(skeleton);
        form.skeleton.clear();
        return form;
    } catch (const std::exception &) {
        // The caller cannot tell this fallback from a document that really has LF and no mark.
        return {QString(), QStringLiteral("\n"), false};
    }
}

} // namespace TextDocumentConversion
