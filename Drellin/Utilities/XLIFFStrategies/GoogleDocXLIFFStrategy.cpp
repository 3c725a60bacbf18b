/*
 * Walks the JSON tree of a Google Docs document, gathers its texts together with their JSON paths,
 * and writes them out as translation units that can later be put back at those paths. The
 * extraction methods call one another down the tree, each extending the path it was given, and
 * append to m_textLocations. That list then drives both the manifest and the working file, so its
 * order decides the unit ids. A cache shared between instances lets a repeated conversion skip the
 * parsing and the walk. Export goes the other way, from the working file's skeleton reference to
 * the stored skeleton and manifest.
 */
#include "GoogleDocXLIFFStrategy.h"

#include "Drellin/Models/ManifestEntry.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/XLIFFStrategies/JSONSourceFile.h"
#include "Drellin/Utilities/XLIFFStrategies/WorkingFileExport.h"
#include "Drellin/Utilities/XLIFFStreamWriter.h"

#include <QFileInfo>

#include <cmath>

namespace {

using JSONSourceFile::arrayMember;
using JSONSourceFile::objectMember;

const QString kContent = QStringLiteral("content");

// The members that carry a document's text must have their documented types; anything else is
// a file that is not a Docs document at all.
void checkDocumentShape(const QJsonObject &document, const QString &path)
{
    // An absent "body" or "tabs" passes, since value() then gives an undefined value, and a
    // document with neither simply yields no units. An explicit null is not undefined, so it is
    // rejected like any other wrong type.
    const QJsonValue body = document.value(QStringLiteral("body"));
    if (!body.isUndefined() && !body.isObject())
        JSONSourceFile::throwInvalidContent(path, QStringLiteral("\"body\" is not an object"));
    const QJsonValue tabs = document.value(QStringLiteral("tabs"));
    if (!tabs.isUndefined() && !tabs.isArray())
        JSONSourceFile::throwInvalidContent(path, QStringLiteral("\"tabs\" is not an array"));
}

// Returns an empty string for a style that gets no note, which paragraphStyleNote turns into "no
// note".
QString styleNoteForNamedStyle(const QString &namedStyle)
{
    if (namedStyle == QStringLiteral("TITLE"))
        return QStringLiteral("gdoc-style:title");
    if (namedStyle == QStringLiteral("SUBTITLE"))
        return QStringLiteral("gdoc-style:subtitle");
    static const QString headingPrefix = QStringLiteral("HEADING_");
    // The length test allows exactly one character after the prefix: HEADING_3 gives
    // "gdoc-style:heading:3", while HEADING_10 is too long and HEADING_7 fails the range check
    // below, so neither gets a note.
    if (namedStyle.size() == headingPrefix.size() + 1 && namedStyle.startsWith(headingPrefix)) {
        const QChar level = namedStyle.back();
        if (level >= u'1' && level <= u'6')
            return QStringLiteral("gdoc-style:heading:") + level;
    }
    return {};
}

} // namespace

// The function-local static is created on first use and shared by all instances of the class, so a
// fresh strategy object can reuse what an earlier one extracted.
JSONSourceFile::DocumentCache<GoogleDocXLIFFStrategy::TextLocation> &GoogleDocXLIFFStrategy::documentCache()
{
    static JSONSourceFile::DocumentCache<TextLocation> cache;
    return cache;
}

int GoogleDocXLIFFStrategy::writeXLIFF(const QUrl &sourceURL, const QUrl &outputURL,
                                       Constants::Language sourceLanguage, Constants::Language targetLanguage,
                                       std::optional<Constants::TokenUnit> /*tokenUnit*/)
{
    const QString from = sourceURL.toLocalFile();
    const QString fileId = SkeletonService::extractFileId(outputURL);
    const QString sourceCode = Constants::rawValue(sourceLanguage);
    const QString key = JSONSourceFile::cacheKey(from, sourceCode);

    const auto cached = documentCache().find(key);

    // On a hit the style notes come along inside the cached locations, so m_currentDocumentJSON,
    // which is read only while notes are worked out, is not needed and is left as it was.
    if (cached) {
        m_textLocations = cached->locations;
    } else {
        // Reading and checking come before any state is changed or any output stored: if either
        // throws, the cache gains no entry and no skeleton or manifest is stored.
        const QJsonObject document = JSONSourceFile::readObject(from);
        checkDocumentShape(document, from);
        m_textLocations.clear();
        // Must be set before the extraction starts, because isOrderedList looks up list
        // definitions in it.
        m_currentDocumentJSON = document;

        // Tabs come first, then the document's own top-level content, so unit numbers run through
        // the tabs before reaching the top-level body. Changing this order would renumber the
        // units.
        if (const auto tabs = arrayMember(document, QStringLiteral("tabs"))) {
            for (qsizetype t = 0; t < tabs->size(); ++t) {
                if (const auto documentTab =
                        objectMember(tabs->at(t).toObject(), QStringLiteral("documentTab")))
                    extractTextFromDocumentTab(*documentTab, int(t));
            }
        }
        // The empty prefix makes these paths start at the document root, for example body,
        // content, 0, paragraph, elements, 0, textRun, content.
        extractTextFromDocument(document, {});

        documentCache().insert(key, {document, m_textLocations});
    }

    // This part runs on a cache hit too, because the skeleton and manifest are stored under the
    // file id taken from this output URL, whereas the cache entry is tied to the source.
    SkeletonService &skeletons = SkeletonService::shared();
    skeletons.storeSkeletonFile(sourceURL, fileId);

    QList<ManifestEntry> manifest;
    // Manifest and working file number the same list in the same way, with index 0 becoming unit
    // "1". The two loops must stay in step, or a translation would be matched with another text's
    // path.
    manifest.reserve(m_textLocations.size());
    for (qsizetype i = 0; i < m_textLocations.size(); ++i)
        manifest.append(
            ManifestEntry{QString::number(i + 1), m_textLocations[i].path, std::nullopt, std::nullopt});
    skeletons.storeManifest(fileId, manifest);

    XLIFFStreamWriter writer(outputURL, QFileInfo(from).fileName(), sourceCode,
                             Constants::rawValue(targetLanguage));
    for (qsizetype i = 0; i < m_textLocations.size(); ++i)
        writer.writeUnit(QString::number(i + 1), m_textLocations[i].content, std::nullopt,
                         m_textLocations[i].note);
    // The reference has to be set before finalize(), as exportContents finds the skeleton and
    // manifest through it.
    writer.setExternalSkeleton(JSONSourceFile::skeletonReference(fileId, from));
    return writer.finalize();
}

QByteArray GoogleDocXLIFFStrategy::exportContents(const QUrl &workingFileURL)
{
    const XLIFFFile file = WorkingFileExport::exportableFile(workingFileURL);
    const QString href = *file.externalSkeletonHref;
    SkeletonService &skeletons = SkeletonService::shared();
    // Undoes skeletonReference: for a reference "abc.json", completeBaseName() drops only the last
    // suffix and leaves the file id "abc", under which the manifest was stored.
    const QString fileId = QFileInfo(href).completeBaseName();
    return skeletons.reconstructForExport(skeletons.resolveSkeletonURL(href), skeletons.manifestURL(fileId),
                                          Constants::TextMimeType::googleDoc, file.body.translationUnits,
                                          QString(), QString());
}

void GoogleDocXLIFFStrategy::extractTextFromDocumentTab(const QJsonObject &documentTab, int tabIndex)
{
    extractTextFromDocument(
        documentTab, {QStringLiteral("tabs"), QString::number(tabIndex), QStringLiteral("documentTab")});
}

// Body, then headers, footers and footnotes, of a document or of one of its tabs.
void GoogleDocXLIFFStrategy::extractTextFromDocument(const QJsonObject &document, const QStringList &prefix)
{
    if (const auto body = objectMember(document, QStringLiteral("body"))) {
        if (const auto content = arrayMember(*body, kContent))
            extractTextFromStructuralElements(*content,
                                              prefix + QStringList{QStringLiteral("body"), kContent});
    }
    // Each of these members is an object keyed by section id, not an array, so the id becomes a
    // path step. QJsonObject iterates in key order, which keeps the numbering the same from run to
    // run.
    for (const QString &kind :
         {QStringLiteral("headers"), QStringLiteral("footers"), QStringLiteral("footnotes")}) {
        const auto sections = objectMember(document, kind);
        if (!sections)
            continue;
        for (auto it = sections->begin(); it != sections->end(); ++it) {
            if (const auto content = arrayMember(it->toObject(), kContent))
                extractTextFromStructuralElements(*content, prefix + QStringList{kind, it.key(), kContent});
        }
    }
}

void GoogleDocXLIFFStrategy::extractTextFromStructuralElements(const QJsonArray &elements,
                                                               const QStringList &path)
{
    // The index counts elements that hold no text as well, because it goes into the path and must
    // match the position in the JSON array. An entry that is not an object becomes an empty one
    // and is passed over.
    for (qsizetype i = 0; i < elements.size(); ++i) {
        const QJsonObject element = elements.at(i).toObject();
        const QStringList elementPath = path + QStringList{QString::number(i)};
        if (const auto paragraph = objectMember(element, QStringLiteral("paragraph")))
            extractTextFromParagraph(*paragraph, elementPath + QStringList{QStringLiteral("paragraph")});
        if (const auto table = objectMember(element, QStringLiteral("table")))
            extractTextFromTable(*table, elementPath + QStringList{QStringLiteral("table")});
        // A table of contents holds structural elements of its own, so it is handled by recursion,
        // as are table cells through extractTextFromTable.
        if (const auto toc = objectMember(element, QStringLiteral("tableOfContents"))) {
            if (const auto content = arrayMember(*toc, kContent))
                extractTextFromStructuralElements(
                    *content, elementPath + QStringList{QStringLiteral("tableOfContents"), kContent});
        }
    }
}

void GoogleDocXLIFFStrategy::extractTextFromParagraph(const QJsonObject &paragraph, const QStringList &path)
{
    const std::optional<QString> note = paragraphStyleNote(paragraph);
    const auto elements = arrayMember(paragraph, QStringLiteral("elements"));
    if (!elements)
        return;

    // Cleared only when a text is actually appended. If a paragraph opens with an empty run or an
    // element without text, the note goes to the first piece that does become a unit.
    bool first = true;
    for (qsizetype j = 0; j < elements->size(); ++j) {
        const QJsonObject element = elements->at(j).toObject();
        const QStringList elementPath = path + QStringList{QStringLiteral("elements"), QString::number(j)};
        // `rest` is the part of the path below the paragraph element. It must name the very member
        // the text was read from, since the manifest records it as the text's place.
        const auto append = [&](const QString &text, const QStringList &rest) {
            m_textLocations.append({elementPath + rest, text, first ? note : std::nullopt});
            first = false;
        };

        if (const auto textRun = objectMember(element, QStringLiteral("textRun"))) {
            const QJsonValue content = textRun->value(kContent);
            if (content.isString() && !content.toString().isEmpty())
                append(content.toString(), {QStringLiteral("textRun"), kContent});
        }
        if (const auto person = objectMember(element, QStringLiteral("person"))) {
            const auto properties = objectMember(*person, QStringLiteral("personProperties"));
            const QJsonValue name = properties ? properties->value(QStringLiteral("name")) : QJsonValue();
            if (name.isString() && !name.toString().isEmpty())
                append(name.toString(), {QStringLiteral("person"), QStringLiteral("personProperties"),
                                         QStringLiteral("name")});
        }
        if (const auto richLink = objectMember(element, QStringLiteral("richLink"))) {
            const auto properties = objectMember(*richLink, QStringLiteral("richLinkProperties"));
            const QJsonValue title = properties ? properties->value(QStringLiteral("title")) : QJsonValue();
            if (title.isString() && !title.toString().isEmpty())
                append(title.toString(), {QStringLiteral("richLink"), QStringLiteral("richLinkProperties"),
                                          QStringLiteral("title")});
        }
    }
}

std::optional<QString> GoogleDocXLIFFStrategy::paragraphStyleNote(const QJsonObject &paragraph) const
{
    // A bullet takes precedence over the named style: a list item styled HEADING_2 gets a list
    // note, not a heading note.
    if (const auto bullet = objectMember(paragraph, QStringLiteral("bullet"))) {
        const QJsonValue levelValue = bullet->value(QStringLiteral("nestingLevel"));
        const double levelNumber = levelValue.toDouble();
        // A missing, non-numeric or fractional nesting level counts as 0. A level of 2 in an
        // ordered list gives "gdoc-style:list:2", and in an unordered one "gdoc-style:bullet:2".
        const qint64 level =
            levelValue.isDouble() && levelNumber == std::trunc(levelNumber) ? qint64(levelNumber) : 0;
        const QJsonValue listId = bullet->value(QStringLiteral("listId"));
        const bool ordered =
            isOrderedList(listId.isString() ? std::optional<QString>(listId.toString()) : std::nullopt);
        return (ordered ? QStringLiteral("gdoc-style:list:") : QStringLiteral("gdoc-style:bullet:")) +
               QString::number(level);
    }
    if (const auto style = objectMember(paragraph, QStringLiteral("paragraphStyle"))) {
        const QJsonValue named = style->value(QStringLiteral("namedStyleType"));
        if (named.isString()) {
            const QString note = styleNoteForNamedStyle(named.toString());
            if (!note.isEmpty())
                return note;
        }
    }
    return std::nullopt;
}

// Lists are looked up only in the document being converted: another document's list with the
// same id says nothing about this one.
bool GoogleDocXLIFFStrategy::isOrderedList(const std::optional<QString> &listId) const
{
    // A bullet without a string listId ends up here as nullopt and is treated as unordered.
    if (!listId || !m_currentDocumentJSON)
        return false;
    // The top level is asked first, then the tabs in order, and the first one that describes the
    // list decides. An answer of false also ends the search; only nullopt moves on to the next
    // place.
    if (const auto answer = checkListType(*listId, *m_currentDocumentJSON))
        return *answer;
    if (const auto tabs = arrayMember(*m_currentDocumentJSON, QStringLiteral("tabs"))) {
        for (const QJsonValue &tab : *tabs) {
            const auto documentTab = objectMember(tab.toObject(), QStringLiteral("documentTab"));
            if (!documentTab)
                continue;
            if (const auto answer = checkListType(*listId, *documentTab))
                return *answer;
        }
    }
    return false;
}

// Three-way result: true for ordered, false for unordered, and nullopt when this object has no
// usable definition of the list, which tells isOrderedList to keep looking.
std::optional<bool> GoogleDocXLIFFStrategy::checkListType(const QString &listId, const QJsonObject &object)
{
    const auto lists = objectMember(object, QStringLiteral("lists"));
    const auto list = lists ? objectMember(*lists, listId) : std::nullopt;
    const auto properties = list ? objectMember(*list, QStringLiteral("listProperties")) : std::nullopt;
    const auto levels = properties ? arrayMember(*properties, QStringLiteral("nestingLevels")) : std::nullopt;
    if (!levels || levels->isEmpty() || !levels->first().isObject())
        return std::nullopt;
    // Only the outermost level's glyph is examined, so items at deeper levels are classed by the
    // list's first level, whatever glyph their own level uses.
    const QJsonValue glyph = levels->first().toObject().value(QStringLiteral("glyphType"));
    const QString glyphType = glyph.isString() ? glyph.toString() : QString();
    if (glyphType == QStringLiteral("GLYPH_TYPE_UNSPECIFIED"))
        return false;
    // A named glyph type such as DECIMAL means ordered; a first level without a glyphType string
    // means unordered.
    return !glyphType.isEmpty();
}

void GoogleDocXLIFFStrategy::extractTextFromTable(const QJsonObject &table, const QStringList &path)
{
    const auto rows = arrayMember(table, QStringLiteral("tableRows"));
    if (!rows)
        return;
    // Cells are visited row by row, left to right. The text in the first cell of the second row
    // gets a path going through tableRows, 1, tableCells, 0, content. Rows without a cell array
    // are skipped but still counted, so later indices stay true.
    for (qsizetype r = 0; r < rows->size(); ++r) {
        const auto cells = arrayMember(rows->at(r).toObject(), QStringLiteral("tableCells"));
        if (!cells)
            continue;
        for (qsizetype c = 0; c < cells->size(); ++c) {
            if (const auto content = arrayMember(cells->at(c).toObject(), kContent))
                extractTextFromStructuralElements(
                    *content, path + QStringList{QStringLiteral("tableRows"), QString::number(r),
                                                 QStringLiteral("tableCells"), QString::number(c), kContent});
        }
    }
}
