/*
 * Keeps skeletons and manifests as files in one folder and turns them, with a list of units, into
 * a preview text or the finished document. Names pass isPlainFileName before pathFor joins them to
 * the folder, and pathFor asks the virtual skeletonsDirectory(), so another folder or an override
 * applies to stores and lookups alike. The two reconstruct methods choose by file type: text
 * formats, and a missing type, go to TextSkeletonReconstructor. For the JSON formats the export
 * parses the stored file and checks its shape before rebuilding, while Google Docs and catalogue
 * previews are built from the units alone.
 */
#include "Drellin/Services/SkeletonService.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/SkeletonError.h"
#include "Drellin/Services/SkeletonReconstructors/JSONSkeletonReconstructor.h"
#include "Drellin/Services/SkeletonReconstructors/TextSkeletonReconstructor.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/TextRangeMapper.h"
#include "Platform/JSONCoding.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// Must spell the same ending that storeManifest builds from its extension, or manifestURL would
// not find what was stored.
const QString manifestSuffix = QStringLiteral(".manifest.json");

// The skeleton parser takes only an object or an array at the top level.
QJsonDocument parseSkeletonJSON(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        JSONCoding::throwDataCorrupted(
            QStringLiteral("The given data was not valid JSON. ") + error.errorString(), {});
    }
    return document;
}

QJsonObject requireObject(const QJsonDocument &document)
{
    if (!document.isObject()) {
        throw SkeletonError::invalidSkeletonFormat();
    }
    return document.object();
}

bool allMembersAreStrings(const QJsonObject &object)
{
    // True for an object without members, so a caller that needs a member must test for it as
    // well.
    return std::all_of(object.begin(), object.end(), [](const auto &value) { return value.isString(); });
}

} // namespace

SkeletonService &SkeletonService::shared()
{
    static SkeletonService instance;
    return instance;
}

SkeletonService::~SkeletonService() = default;

QUrl SkeletonService::skeletonsDirectory()
{
    if (!m_skeletonsDirectory) {
        m_skeletonsDirectory = ApplicationSupport::subdirectory(QStringLiteral("skeletons"));
    }
    return QUrl::fromLocalFile(*m_skeletonsDirectory);
}

void SkeletonService::setSkeletonsDirectory(const QUrl &directory)
{
    m_skeletonsDirectory = directory.toLocalFile();
    FileAccess::makePrivateFolder(*m_skeletonsDirectory);
}

bool SkeletonService::isPlainFileName(const QString &name)
{
    // Both kinds of slash are refused on every platform, and so is a null character, at which
    // system calls would end the path. Dots within a name are fine: "a.b" passes.
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

QString SkeletonService::nameFor(const QString &fileId, const QString &extension) const
{
    const QString name = extension.isEmpty() ? fileId : fileId + u'.' + extension;
    // The id is tested apart from the name since an extension can hide a bad one: with "txt", an
    // empty id gives ".txt" and ".." gives "...txt", both plain names. Testing the name too
    // catches a separator in the extension.
    if (!isPlainFileName(fileId) || !isPlainFileName(name)) {
        throw SkeletonError::invalidName(name);
    }
    return name;
}

QString SkeletonService::pathFor(const QString &name)
{
    return QDir(skeletonsDirectory().toLocalFile()).filePath(name);
}

QUrl SkeletonService::storeSkeletonFile(const QUrl &sourceURL, const QString &fileId)
{
    // Only the last suffix is kept: "notes.tar.gz" stored for id "F" becomes "F.gz", and a source
    // without a suffix becomes "F".
    const QString target = pathFor(nameFor(fileId, QFileInfo(sourceURL.toLocalFile()).suffix()));
    // Written aside and renamed, so the previous copy stays until this one is whole.
    FileAccess::writeAtomically(target,
                                FileAccess::readAll(sourceURL.toLocalFile(), FileAccess::documentLimit));
    return QUrl::fromLocalFile(target);
}

QUrl SkeletonService::storeSkeletonContent(const QString &content, const QString &fileId,
                                           const QString &extension)
{
    const QString target = pathFor(nameFor(fileId, extension));
    FileAccess::writeAtomically(target, content.toUtf8());
    return QUrl::fromLocalFile(target);
}

QUrl SkeletonService::storeManifest(const QString &fileId, const QList<ManifestEntry> &entries)
{
    const QString target = pathFor(nameFor(fileId, QStringLiteral("manifest.json")));
    FileAccess::writeAtomically(target, JSONCoding::encode(entries));
    return QUrl::fromLocalFile(target);
}

QUrl SkeletonService::resolveSkeletonURL(const QString &href)
{
    if (!isPlainFileName(href)) {
        throw SkeletonError::invalidName(href);
    }
    // Whether the file exists is not tested here.
    return QUrl::fromLocalFile(pathFor(href));
}

std::optional<QUrl> SkeletonService::manifestURL(const QString &fileId)
{
    const QString name = fileId + manifestSuffix;
    // Answers with nothing where nameFor would throw: an unusable id is treated like one that has
    // no manifest.
    if (!isPlainFileName(fileId) || !isPlainFileName(name)) {
        return std::nullopt;
    }
    const QString path = pathFor(name);
    if (!QFileInfo::exists(path)) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

QList<ManifestEntry> SkeletonService::loadManifest(const QUrl &url)
{
    // Manifests are always arrays: JSON text that is no container at all is a parse error.
    const QJsonDocument document = parseSkeletonJSON(FileAccess::readAll(url.toLocalFile()));
    // On an object document array() would give an empty array, which would pass for a manifest
    // without entries, so the object itself goes to the decoder.
    return JSONCoding::decodeValue<QList<ManifestEntry>>(document.isArray() ? QJsonValue(document.array())
                                                                            : QJsonValue(document.object()));
}

TextRangeMapping SkeletonService::reconstruct(const QUrl &skeletonURL, const std::optional<QUrl> &,
                                              std::optional<Constants::TextMimeType> fileType,
                                              const QList<XLIFFTranslationUnit> &units, bool useSource)
{
    switch (fileType.value_or(Constants::TextMimeType::plain)) {
    case Constants::TextMimeType::googleDoc:
        return TextRangeMapper::mapGoogleDoc(units, std::nullopt, useSource);
    case Constants::TextMimeType::xcstrings:
        return TextRangeMapper::mapPlainText(units, useSource);
    case Constants::TextMimeType::appStoreConnect: {
        const QJsonObject skeleton = requireObject(
            parseSkeletonJSON(FileAccess::readAll(skeletonURL.toLocalFile(), FileAccess::documentLimit)));
        // Only the "text" member is previewed; the others need only be strings.
        if (skeleton.isEmpty() || !allMembersAreStrings(skeleton) ||
            !skeleton.contains(QStringLiteral("text"))) {
            throw SkeletonError::invalidSkeletonFormat();
        }
        return TextSkeletonReconstructor::reconstruct(skeleton.value(QStringLiteral("text")).toString(),
                                                      units, useSource);
    }
    case Constants::TextMimeType::plain:
    case Constants::TextMimeType::markdown:
        break;
    }
    // The stored line end and byte-order mark are left aside, so the ranges count positions in
    // text with LF ends.
    return TextSkeletonReconstructor::reconstruct(TextSkeletonReconstructor::readStored(skeletonURL).skeleton,
                                                  units, useSource);
}

QByteArray SkeletonService::reconstructForExport(const QUrl &skeletonURL,
                                                 const std::optional<QUrl> &manifestURL,
                                                 std::optional<Constants::TextMimeType> fileType,
                                                 const QList<XLIFFTranslationUnit> &units,
                                                 const QString &targetLanguage, const QString &sourceLanguage)
{
    switch (fileType.value_or(Constants::TextMimeType::plain)) {
    case Constants::TextMimeType::googleDoc: {
        // Parsed before the manifest is asked for, so a broken skeleton is reported ahead of a
        // missing manifest.
        const QJsonObject skeleton = requireObject(
            parseSkeletonJSON(FileAccess::readAll(skeletonURL.toLocalFile(), FileAccess::documentLimit)));
        if (!manifestURL) {
            throw SkeletonError::manifestNotFound(skeletonURL);
        }
        return SortedJSONWriter::write(
            JSONSkeletonReconstructor::reconstructGoogleDoc(skeleton, loadManifest(*manifestURL), units));
    }
    case Constants::TextMimeType::xcstrings:
        // Passes on the catalogue alone; a caller that needs the keys left as they were has to
        // call reconstructXcStringsForExport itself.
        return SortedJSONWriter::write(
            reconstructXcStringsForExport(skeletonURL, units, targetLanguage, sourceLanguage).catalogue);
    case Constants::TextMimeType::appStoreConnect: {
        const QJsonObject skeleton = requireObject(
            parseSkeletonJSON(FileAccess::readAll(skeletonURL.toLocalFile(), FileAccess::documentLimit)));
        // Unlike the preview, the export asks for no "text" member and lets an empty object
        // through.
        if (!allMembersAreStrings(skeleton)) {
            throw SkeletonError::invalidSkeletonFormat();
        }
        return SortedJSONWriter::write(
            JSONSkeletonReconstructor::reconstructAppStoreConnect(skeleton, units, false));
    }
    case Constants::TextMimeType::plain:
    case Constants::TextMimeType::markdown:
        break;
    }
    QByteArray document;
    // Writes straight into document, which is declared first so that it outlives the buffer.
    QBuffer buffer(&document);
    buffer.open(QIODevice::WriteOnly);
    TextSkeletonReconstructor::writeDocument(TextSkeletonReconstructor::readStored(skeletonURL),
                                             TextSkeletonReconstructor::Translations::of(units), buffer);
    return document;
}

JSONSkeletonReconstructor::XcStringsRebuild
SkeletonService::reconstructXcStringsForExport(const QUrl &skeletonURL,
                                               const QList<XLIFFTranslationUnit> &units,
                                               const QString &targetLanguage, const QString &sourceLanguage)
{
    const QJsonObject skeleton = requireObject(
        parseSkeletonJSON(FileAccess::readAll(skeletonURL.toLocalFile(), FileAccess::documentLimit)));
    return JSONSkeletonReconstructor::reconstructXcStrings(skeleton, units, targetLanguage, sourceLanguage);
}

void SkeletonService::deleteSkeletonFiles(const QString &fileId)
{
    // An empty id must stop here: its prefix would be ".", which matches every name that begins
    // with a dot.
    if (!isPlainFileName(fileId)) {
        return;
    }
    // Only files (and links, never followed) live in the folder; nothing else is removed.
    QDir folder(skeletonsDirectory().toLocalFile());
    // System adds links whose target is gone, which would otherwise be left behind. The names are
    // listed before the first removal, so removing files does not disturb the walk.
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QString prefix = fileId + u'.';
    for (const QString &name : names) {
        const qsizetype dot = name.lastIndexOf(u'.');
        const QString withoutExtension = dot > 0 ? name.left(dot) : name;
        // The first test is needed for a file named by the bare id, the second for names with
        // several dots: the last dot of "F.manifest.json" would give "F.manifest". As the prefix
        // ends in a dot, id "F" does not reach "F1.txt".
        if (withoutExtension == fileId || name.startsWith(prefix)) {
            folder.remove(name);
        }
    }
}

void SkeletonService::cleanupAllSkeletons()
{
    const QString path = skeletonsDirectory().toLocalFile();
    QDir(path).removeRecursively();
    // The kept path stays set, so skeletonsDirectory() would not create the folder again; without
    // this step it would be missing for the next store.
    FileAccess::makePrivateFolder(path);
}

QString SkeletonService::extractFileId(const QUrl &url)
{
    const QString name = QFileInfo(url.path()).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    // Splits at the last underscore, so the id may hold underscores but the language may not:
    // "my_doc_fr.xliff" gives "my_doc". Without an underscore the whole stem is the id, and
    // "_fr.xliff" gives an empty one, which isPlainFileName refuses.
    const qsizetype underscore = stem.lastIndexOf(u'_');
    return underscore >= 0 ? stem.left(underscore) : stem;
}
