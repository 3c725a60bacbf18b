/*
 * Turns an App Store field file into an XLIFF working file and back. Writing cuts the field's text
 * into units and leaves a skeleton, a JSON object of the same shape whose text holds placeholders
 * instead of the units. The working file stores only a reference to that skeleton. Export and
 * field assembly read the units and the reference, then let SkeletonService put the texts back
 * into the skeleton. Export throws when something it needs is absent, while assembly gives no
 * value when there is nothing to assemble.
 */
#include "AppStoreConnectXLIFFStrategy.h"

#include "Drellin/Models/File.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"
#include "Drellin/Utilities/XLIFFStrategies/WorkingFileExport.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QTextBoundaryFinder>

namespace {

const QString kField = QStringLiteral("field");
const QString kText = QStringLiteral("text");
const QString kParagraphBreak = QStringLiteral("\n\n");

struct FieldFile
{
    QString field;
    QString text;
};

// A field file is an object of strings only, with "field" and "text". Anything else is not a
// field file the intake wrote, and is reported instead of passing as an empty field.
FieldFile readFieldFile(const QString &path, bool requireText)
{
    // The types are checked before the keys, so a "text" that is a number is reported as such.
    // When the text is not required and absent, it comes back empty.
    const QJsonObject object = JSONSourceFile::readObject(path);
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it->isString())
            JSONSourceFile::throwInvalidContent(path, QStringLiteral("\"%1\" is not a string").arg(it.key()));
    }
    if (!object.contains(kField))
        JSONSourceFile::throwInvalidContent(path, QStringLiteral("\"field\" is missing"));
    if (requireText && !object.contains(kText))
        JSONSourceFile::throwInvalidContent(path, QStringLiteral("\"text\" is missing"));
    return {object.value(kField).toString(), object.value(kText).toString()};
}

bool isBlankText(const QString &text)
{
    return text.trimmed().isEmpty();
}

// Half-open: `end` is the position after the last character.
struct Range
{
    qsizetype start;
    qsizetype end;
};

// Sentences of one line; white space before a sentence belongs to the text between sentences.
QList<Range> sentenceRanges(const QString &line)
{
    QList<Range> ranges;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Sentence, line);
    qsizetype start = 0;
    while (start < line.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder gives -1 when it has no further boundary; the rest of the line is then the
        // last piece, which also ends the loop.
        if (end < 0 || end > line.size())
            end = line.size();
        qsizetype first = start;
        while (first < end && line[first].isSpace())
            ++first;
        // A piece of white space alone gives no range. The line "  Hi. Go." gives (2,6) and (6,9):
        // leading space is cut off here, the space after "Hi." is still inside.
        if (first < end)
            ranges.append({first, end});
        start = end;
    }
    return ranges;
}

// Writes units and hands back placeholders made from the same id, so the working file and the
// skeleton cannot disagree. It only refers to the writer, which must outlive it.
class UnitSink
{
public:
    UnitSink(XLIFFStreamWriter &writer, QString fieldKey, std::optional<QString> note)
        : m_writer(writer)
        , m_fieldKey(std::move(fieldKey))
        , m_note(std::move(note))
    {}

    // Writes the unit and gives its placeholder for the skeleton.
    QString write(const QString &number, const QString &source)
    {
        // Field "keywords" and number "1" give "keywords:1".
        const QString id = m_fieldKey + u':' + number;
        m_writer.writeUnit(id, source, std::nullopt, m_note);
        return TextSkeletonReconstructor::placeholder(id);
    }

private:
    XLIFFStreamWriter &m_writer;
    QString m_fieldKey;
    std::optional<QString> m_note;
};

// The text goes in whole, outer white space included, and the skeleton is a single placeholder.
QString cutDocument(const QString &text, UnitSink &sink)
{
    return sink.write(QStringLiteral("1"), text);
}

QString cutParagraphs(const QString &text, UnitSink &sink)
{
    QStringList placeholders;
    for (const QString &piece : text.split(kParagraphBreak)) {
        const QString paragraph = piece.trimmed();
        // Numbers count only the paragraphs written, so they have no gaps: "A\n\n\n\nB" splits
        // into "A", "" and "B" and gives units 1 and 2, joined by one paragraph break.
        if (!paragraph.isEmpty())
            placeholders.append(sink.write(QString::number(placeholders.size() + 1), paragraph));
    }
    return placeholders.join(kParagraphBreak);
}

QString cutSentences(const QString &text, UnitSink &sink)
{
    QStringList paragraphSkeletons;
    for (const QString &paragraph : text.split(kParagraphBreak)) {
        QStringList lines;
        for (const QString &line : paragraph.split(u'\n')) {
            if (!isBlankText(line))
                lines.append(line);
        }
        if (lines.isEmpty())
            continue;

        // Blank paragraphs were skipped above and do not count. The sentence number runs on across
        // the lines of a paragraph, which keeps the ids unique.
        const int p = int(paragraphSkeletons.size()) + 1;
        int s = 0;
        QString skeleton;
        for (qsizetype l = 0; l < lines.size(); ++l) {
            const QString &line = lines[l];
            const bool lastLine = l == lines.size() - 1;
            const QList<Range> ranges = sentenceRanges(line);
            qsizetype cursor = 0;
            for (qsizetype r = 0; r < ranges.size(); ++r) {
                const Range &range = ranges[r];
                // Indentation before a sentence goes into the skeleton, not into the unit.
                if (cursor < range.start)
                    skeleton += line.mid(cursor, range.start - cursor);
                ++s;
                QString unitText = line.mid(range.start, range.end - range.start);
                qsizetype keep = unitText.size();
                // Spaces and tabs after a sentence move to the skeleton, so the gap between
                // sentences does not depend on the translation.
                while (keep > 0 && (unitText[keep - 1] == u' ' || unitText[keep - 1] == u'\t'))
                    --keep;
                QString trailing = unitText.mid(keep);
                unitText.truncate(keep);
                // Line breaks inside a paragraph travel with the last sentence of each line.
                if (r == ranges.size() - 1 && !lastLine) {
                    unitText += u'\n';
                    // Trailing spaces would otherwise end up after the line break, at the start of
                    // the next line.
                    trailing.clear();
                }
                skeleton += sink.write(QString::number(p) + u'.' + QString::number(s), unitText);
                skeleton += trailing;
                cursor = range.end;
            }
            skeleton += line.mid(cursor);
        }
        paragraphSkeletons.append(skeleton);
    }
    return paragraphSkeletons.join(kParagraphBreak);
}

// hasFile is kept apart from the units so that export can tell a document without file elements
// from one whose files are empty.
struct WorkingFileContent
{
    bool hasFile{false};
    QList<XLIFFTranslationUnit> units;
    std::optional<QString> skeletonHref;
};

WorkingFileContent readWorkingFile(const QString &path)
{
    const XLIFFDocument document(FileAccess::readAll(path));
    WorkingFileContent content;
    content.hasFile = !document.files.isEmpty();
    for (const XLIFFFile &file : document.files) {
        content.units += file.body.translationUnits;
        // Units of all file elements are collected in order, but the first skeleton reference
        // wins.
        if (!content.skeletonHref && file.externalSkeletonHref)
            content.skeletonHref = file.externalSkeletonHref;
    }
    return content;
}

} // namespace

// The note is attached to every unit of the field. An unknown field gives none, and its units are
// still written.
std::optional<QString> AppStoreConnectXLIFFStrategy::fieldNote(const QString &fieldKey)
{
    if (fieldKey == QStringLiteral("description"))
        return QStringLiteral(
            "App Store description. The main description of the app shown on the App Store product page.");
    if (fieldKey == QStringLiteral("keywords"))
        return QStringLiteral(
            "App Store keywords. Comma-separated keywords for App Store search optimization.");
    if (fieldKey == QStringLiteral("promotionalText"))
        return QStringLiteral(
            "App Store promotional text. Short marketing text shown at the top of the app's product page.");
    if (fieldKey == QStringLiteral("whatsNew"))
        return QStringLiteral(
            "App Store 'What's New' text. Release notes describing changes in this version.");
    return std::nullopt;
}

int AppStoreConnectXLIFFStrategy::writeXLIFF(const QUrl &sourceURL, const QUrl &outputURL,
                                             Constants::Language sourceLanguage,
                                             Constants::Language targetLanguage,
                                             std::optional<Constants::TokenUnit> tokenUnit)
{
    const QString from = sourceURL.toLocalFile();
    const FieldFile fieldFile = readFieldFile(from, true);
    // Returns before the writer is created, so a blank field starts no output.
    if (isBlankText(fieldFile.text))
        return 0;

    const QString fileId = SkeletonService::extractFileId(outputURL);
    XLIFFStreamWriter writer(outputURL, QFileInfo(from).fileName(), Constants::rawValue(sourceLanguage),
                             Constants::rawValue(targetLanguage));
    UnitSink sink(writer, fieldFile.field, fieldNote(fieldFile.field));

    QString skeletonText;
    // Without a token unit the text is cut into sentences.
    switch (tokenUnit.value_or(Constants::TokenUnit::sentence)) {
    case Constants::TokenUnit::document:
        skeletonText = cutDocument(fieldFile.text, sink);
        break;
    case Constants::TokenUnit::paragraph:
        skeletonText = cutParagraphs(fieldFile.text, sink);
        break;
    case Constants::TokenUnit::sentence:
        skeletonText = cutSentences(fieldFile.text, sink);
        break;
    }

    const QByteArray skeleton =
        SortedJSONWriter::write(QJsonObject{{kField, fieldFile.field}, {kText, skeletonText}});
    // Stored only now because the skeleton text is complete once every unit has been written.
    const QUrl stored = SkeletonService::shared().storeSkeletonContent(QString::fromUtf8(skeleton), fileId,
                                                                       QFileInfo(from).suffix());
    // Only the file name is kept, which resolveSkeletonURL() turns back into a location when
    // reading. It has to be set before finalize().
    writer.setExternalSkeleton(stored.fileName());
    return writer.finalize();
}

QByteArray AppStoreConnectXLIFFStrategy::exportContents(const QUrl &workingFileURL)
{
    const QString from = workingFileURL.toLocalFile();
    const WorkingFileContent content = readWorkingFile(from);
    // A field always gives at least one unit, so a working file without units is not one of ours.
    if (!content.hasFile)
        WorkingFileExport::throwNotExportable(from, QStringLiteral("it holds no file element"));
    if (content.units.isEmpty())
        WorkingFileExport::throwNotExportable(from, QStringLiteral("it holds no units"));
    if (!content.skeletonHref)
        WorkingFileExport::throwNotExportable(from, QStringLiteral("it has no skeleton reference"));
    SkeletonService &skeletons = SkeletonService::shared();
    return skeletons.reconstructForExport(skeletons.resolveSkeletonURL(*content.skeletonHref), std::nullopt,
                                          Constants::TextMimeType::appStoreConnect, content.units, QString(),
                                          QString());
}

std::optional<AppStoreConnectXLIFFStrategy::AssembledField>
AppStoreConnectXLIFFStrategy::assembleField(const File &file, Constants::Language language)
{
    if (file.type() != Constants::TextMimeType::appStoreConnect)
        return std::nullopt;
    // No working file for this language means there is nothing to assemble.
    const auto workingFile = file.xliffPaths().constFind(language);
    if (workingFile == file.xliffPaths().cend())
        return std::nullopt;

    // Only the field's name is used from here, so a missing text is accepted; the assembled text
    // comes from the skeleton and the units.
    const FieldFile fieldFile = readFieldFile(file.url().toLocalFile(), false);
    const WorkingFileContent content = readWorkingFile(workingFile->toLocalFile());
    const bool anyTranslated = std::any_of(content.units.cbegin(), content.units.cend(),
                                           [](const auto &unit) { return unit.holdsTranslation(); });
    // A field without a single translated unit is left out instead of being given back in its
    // source language.
    if (!anyTranslated || !content.skeletonHref)
        return std::nullopt;

    SkeletonService &skeletons = SkeletonService::shared();
    const TextRangeMapping rebuilt =
        skeletons.reconstruct(skeletons.resolveSkeletonURL(*content.skeletonHref), std::nullopt,
                              Constants::TextMimeType::appStoreConnect, content.units, false);
    return AssembledField{fieldFile.field, rebuilt.fullText};
}
