/*
 * Writes translations out to a file in a chosen folder, to a Google document or to App Store
 * Connect. A file export picks a name distinct among the run's files, stages the content, places
 * it under that name and returns its size and SHA-256, by which savedFileState can later tell
 * whether the file is still as written. The methods that write files throw their errors, while
 * exportFile and exportToAppStoreConnect hand a LirnError to their completion. What may be
 * replaced, and through which link, comes with the caller's Existing and is checked against the
 * disk just before writing.
 */
#include "Drellin/Services/ExportService.h"

#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Services/AppStoreConnectService.h"
#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/GoogleDocService.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Utilities/SortedJSONWriter.h"
#include "Drellin/Utilities/XLIFFStrategies/AppStoreConnectXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// A name taken from a document's title can hold anything; in a file name it must not reach
// another folder.
QString confinedToFolder(QString name)
{
    // Separators go first, then each pair of dots: "../a" becomes ".._a" and then "__a". A single
    // dot stays.
    name.replace(u'/', u'_').replace(u'\\', u'_').replace(QChar(0), u'_');
    return name.replace(u".."_s, u"_"_s);
}

// The longest start of `text` whose UTF-8 form fits in `bytes`, never cutting a character apart.
QString fittedTo(const QString &text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is taken as two units in one step, so the cut cannot fall between its
        // halves; a high surrogate at the very end counts as one unit.
        const qsizetype next = end + (text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1);
        used += QStringView(text).sliced(end, next - end).toUtf8().size();
        // With "aé" and 2 bytes, "a" brings `used` to 1 and "é" to 3, which is too much, so `end`
        // stays at 1 and "a" is returned.
        if (used > bytes)
            break;
        end = next;
    }
    return text.left(end);
}

// `base` + `mark` + `suffix`, the base shortened so that the whole fits in one file name.
QString fittedName(const QString &base, const QString &mark, QString suffix)
{
    // Counted in UTF-8 bytes, not in QChars. Were the limit 255, an empty mark and the suffix
    // "_German.txt" (11 bytes) would leave 244 bytes for the base.
    const qsizetype fixed = (mark + suffix).toUtf8().size();
    if (fixed > FileAccess::longestFileName) {
        // Only an absurd extension gets here; it gives way rather than the language.
        suffix = fittedTo(suffix, FileAccess::longestFileName - mark.toUtf8().size());
        return mark + suffix;
    }
    return fittedTo(base, FileAccess::longestFileName - fixed) + mark + suffix;
}

// The n-th name a file may take: its plain name first, then with its folder's name, then numbered.
QString candidateName(const File &file, Constants::Language language, int attempt)
{
    const QString name = file.name();
    // Only the last dot splits the name: "notes.v2.md" gives the base "notes.v2" and the extension
    // "md". A name without a dot, or ending in one, gets "txt" in the suffix.
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = confinedToFolder(dot < 0 ? name : name.left(dot));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1);
    const QString suffix =
        u'_' + Constants::name(language) + u'.' + (extension.isEmpty() ? u"txt"_s : confinedToFolder(extension));
    // The mark can carry a folder's name, so it is confined like the base. It is passed apart from
    // the base so that shortening a long name does not cut off what tells two documents apart.
    return fittedName(base, confinedToFolder(ShownName::sameNameMark(file, attempt)), suffix);
}

QString exportName(const File &file, Constants::Language language, const QList<FilePtr> &runFiles)
{
    // The callback names whichever document it is handed, not just `file`, and gives the final
    // form with language and shortening, so names that only become equal through these steps can
    // be told apart too.
    return ShownName::distinctAmong(file, runFiles, [language](const File &document, int attempt) {
        return candidateName(document, language, attempt);
    });
}

QString folderPath(const QUrl &folder)
{
    // A URL without the file scheme, such as a bare path, is not a local file to QUrl, so its path
    // is taken as it stands.
    return folder.isLocalFile() ? folder.toLocalFile() : folder.path();
}

// Writes an export's file at `target` for whoever the folder lets read it, doing with what is there
// as `existing` says. The folder the user chose is written into as it is and never made: one that
// is gone (a share unmounted, a folder deleted or moved) would be made again where the user does
// not look, on an unmounted share the disk under its mount point.
void writeInto(const QString &target, const std::function<void(QIODevice &)> &write,
               const ExportService::Existing &existing)
{
    const QString folder = QFileInfo(target).path();
    if (!QFileInfo(folder).isDir())
        throw FileAccessError(FileAccessError::Code::writeFailed, folder,
                              u"the export folder is not there. Choose an export folder in Settings."_s);
    // Comes before the staging, so that a link nobody agreed to is refused before any content is
    // written.
    if (existing.replace)
        ExportService::checkLinkAgreed(target, existing.throughLink);
    FileAccess::StagedWrite staged(target, write, FileAccess::Readers::usual, ExportService::stagingNotes());
    // Without leave to replace, a file that has turned up under this name stays: placeAsNew
    // returns false, and the error takes along where that name links to, if it is a link.
    if (existing.replace)
        staged.place();
    else if (!staged.placeAsNew())
        throw ExportServiceError::nameTaken(QFileInfo(target).fileName(),
                                            FileAccess::linkDestination(target));
}

} // namespace

// The case doubles as the numeric code of the LirnError, so changing the enum's values changes the
// codes reported.
ExportServiceError::ExportServiceError(Case kind, QString description)
    : LirnError(u"ExportServiceError"_s, int(kind), std::move(description))
    , m_case(kind)
{}

ExportServiceError ExportServiceError::writeFailed(const QString &fileName, const LirnError &underlying)
{
    // Only the underlying description is carried over; the new error has its own code, so callers
    // cannot tell the cause from it except by the text.
    return {Case::writeFailed,
            u"Failed to write file '"_s + ShownName::of(fileName) + u"': "_s + underlying.description()};
}

ExportServiceError ExportServiceError::missingTranslation(const QString &fileName)
{
    return {Case::missingTranslation,
            u"Missing translation document for '"_s + ShownName::of(fileName) + u"'"_s};
}

ExportServiceError ExportServiceError::cancelled()
{
    return {Case::cancelled, u"Export cancelled"_s};
}

ExportServiceError ExportServiceError::linkNotAgreed(const QString &fileName, const QString &destination)
{
    return {Case::linkNotAgreed,
            u"\u201C"_s + ShownName::of(fileName) + u"\u201D is now a link to \u201C"_s +
                ShownName::of(destination) +
                u"\u201D, which you were not asked about, so nothing was written. Export it "
                u"again to choose."_s};
}

ExportServiceError ExportServiceError::nameTaken(const QString &fileName,
                                                 const std::optional<QString> &linkDestination)
{
    ExportServiceError error(Case::nameTaken,
                             u"A file named \u201C"_s + ShownName::of(fileName) +
                                 u"\u201D was put in the export folder before the export could write it, "
                                 u"so nothing was written. Export it again to replace it."_s);
    // The message does not mention the link's destination; it travels in this member and stays
    // empty when the name taken is no link.
    error.m_linkDestination = linkDestination;
    return error;
}

QString ExportWriteOverExisting::folderWritten(const QUrl &folder) const
{
    // Through an agreed link the file lands beside the link's destination: with the folder "/a"
    // and throughLink "/b/x.txt" the result is "/b".
    return replace && throughLink ? QFileInfo(*throughLink).path() : folderPath(folder);
}

void ExportService::checkLinkAgreed(const QString &target, const std::optional<QString> &agreedDestination)
{
    const std::optional<QString> destination = FileAccess::linkDestination(target);
    // A target that is no link passes, whatever was agreed. A link passes only if it still leads
    // to the agreed destination, and with nothing agreed each link is refused, since a set
    // optional never equals an empty one.
    if (destination && destination != agreedDestination)
        throw ExportServiceError::linkNotAgreed(QFileInfo(target).fileName(), *destination);
}

ExportService &ExportService::shared()
{
    static ExportService instance;
    return instance;
}

ExportService::ExportService()
    : m_googleDocService(GoogleDocService::shared())
{}

// Uses the same exportName as writeTranslatedDocument, so a caller can learn the name beforehand,
// provided it passes the same runFiles; another list can lead to another name.
QString ExportService::generateFileName(const File &file, Constants::Language language,
                                        const QList<FilePtr> &runFiles) const
{
    return exportName(file, language, runFiles);
}

// Rebuilds the document from the working file of the language and writes it into the folder. It
// throws when the language has no working file, when the folder is gone and when `existing` does
// not allow what is found at the target.
ExportService::WrittenDocument
ExportService::writeTranslatedDocument(const File &file, Constants::Language language, const QUrl &folder,
                                       const QList<FilePtr> &runFiles, const Existing &existing)
{
    const auto working = file.xliffPaths().constFind(language);
    if (working == file.xliffPaths().constEnd())
        throw ExportServiceError::missingTranslation(file.name());
    // A converter local to this call keeps its strategy apart from the one set on m_xliffService.
    XLIFFService converter;
    converter.setStrategy(exportStrategy(file));
    const XLIFFStrategy::DocumentWriter write = converter.exportWriter(*working);
    const QString target = QDir(folderPath(folder)).filePath(exportName(file, language, runFiles));
    // The writer runs inside this call, which is why leftAsTheyWere is asked for only afterwards.
    // If the file cannot be read back, the empty fingerprint makes savedFileState test no more
    // than that the file is there.
    writeInto(target, write, existing);
    // Read back at once: the rebuild writes a big document piece by piece, never held whole.
    return {QUrl::fromLocalFile(target), converter.strategy()->leftAsTheyWere(),
            fingerprintOf(target).value_or(Fingerprint())};
}

ExportService::Fingerprint ExportService::fingerprintOf(const QByteArray &bytes)
{
    // Both overloads give the byte count and the digest as hex text, so a fingerprint taken from
    // memory compares equal to one taken from the file.
    return {bytes.size(),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())};
}

std::optional<ExportService::Fingerprint> ExportService::fingerprintOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes from the open file, so the caller need not hold its content; a failed read gives no
    // fingerprint instead of the digest of a part.
    if (!hash.addData(&file))
        return std::nullopt;
    return Fingerprint{file.size(), QString::fromLatin1(hash.result().toHex())};
}

ExportService::SavedFile ExportService::savedFileState(const QString &location, const Fingerprint &written)
{
    const QFileInfo info(location);
    if (!info.isFile())
        return SavedFile::gone;
    // Without a digest there is nothing to compare with, so a file that is there counts as
    // unchanged.
    if (written.digest.isEmpty())
        return SavedFile::asWritten;
    // A different size settles the matter without reading the file. Equal sizes prove nothing:
    // "abc" turned into "abd" is still 3 bytes and only the digest shows it.
    if (info.size() != written.size)
        return SavedFile::changed;
    // A file there that cannot be read is not known to hold what was written.
    const std::optional<Fingerprint> now = fingerprintOf(location);
    return now && now->digest == written.digest ? SavedFile::asWritten : SavedFile::changed;
}

QHash<QString, ExportService::SavedFileLook>
ExportService::lookAtSavedFiles(const QMap<QString, RowExports> &exports)
{
    QHash<QString, SavedFileLook> found;
    for (auto it = exports.cbegin(); it != exports.cend(); ++it) {
        // Rows without a sent file are left out of the result, so a missing key means not looked
        // at, which is different from SavedFile::gone.
        if (it->file && it->file->outcome == RowExports::Outcome::sent)
            found.insert(it.key(), {*it->file, savedFileState(it->file->location, {it->file->size, it->file->digest})});
    }
    return found;
}

// Groups the rows by the folder of their saved file and looks at each folder as a separate piece
// of background work. `found` is called once per folder with that folder's rows and the number of
// folders still to come: three folders give 2, 1 and 0, in whatever order they finish, and 0 marks
// the end.
void ExportService::lookAtSavedFilesByFolder(const QMap<QString, RowExports> &exports, QObject *context,
                                             SavedFilesFound found)
{
    QHash<QString, QMap<QString, RowExports>> byFolder;
    for (auto it = exports.cbegin(); it != exports.cend(); ++it) {
        if (it->file && it->file->outcome == RowExports::Outcome::sent)
            byFolder[QFileInfo(it->file->location).path()].insert(it.key(), *it);
    }
    if (byFolder.isEmpty()) {
        // Even with nothing to look at, `found` is called with 0, so a caller waiting for the end
        // gets it; here that happens before this method returns.
        found({}, 0);
        return;
    }
    // Shared by the callbacks because it must outlive this method. It is a plain number without a
    // lock, so they must all run on one thread.
    auto toCome = std::make_shared<qsizetype>(byFolder.size());
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        // The folder and its rows are copied into the work, since byFolder is gone once this
        // method returns.
        runInBackground(
            exportFolderThread(it.key()), context,
            [folder = it.key(), inFolder = *it] {
                removeLeftStaged(folder);
                return lookAtSavedFiles(inFolder);
            },
            [toCome, found](const QHash<QString, SavedFileLook> &inFolder) { found(inFolder, --*toCome); });
    }
}

// Both the staged write and removeLeftStaged are given this folder; they must agree on it, or the
// clean-up would look for notes in a place where none were put.
QString ExportService::stagingNotes()
{
    return ApplicationSupport::subdirectory(u"staged"_s);
}

void ExportService::removeLeftStaged(const QString &folder)
{
    FileAccess::removeLeftStaged(folder, stagingNotes());
}

// Expects at least one key, as an empty list would still give a sentence, about 0 keys. One key
// reads "1 key keeps", two read "2 keys keep".
QString ExportService::leftAsTheyWereMessage(const QUrl &location, Constants::Language language,
                                             const QStringList &leftAsTheyWere)
{
    QStringList keys;
    for (const QString &key : leftAsTheyWere)
        keys.append(u'\u201C' + ShownName::of(key) + u'\u201D');
    return u'\u201C' + ShownName::of(location.fileName()) + u"\u201D was written, but "_s +
           QString::number(keys.size()) + (keys.size() == 1 ? u" key keeps"_s : u" keys keep"_s) +
           u" what the catalogue held for "_s + Constants::name(language) + u": "_s + keys.join(u", "_s) +
           u". Their translations name a substitution or form the key lacks; correct them in the review "
           u"and export again."_s;
}

std::shared_ptr<XLIFFStrategy> ExportService::exportStrategy(const File &file)
{
    const std::optional<Constants::TextMimeType> type = file.type();
    // Exported to a file of its own, an App Store text is written as plain text and not by the
    // strategy the factory would choose.
    if (type == Constants::TextMimeType::appStoreConnect)
        return std::make_shared<PlainTextXLIFFStrategy>();
    return XLIFFStrategyFactory::strategy(type, file.configuration());
}

// Exports one document to where its type belongs: a Google document is created online, anything
// else is written into the folder. Outcomes settled within this call go through completeLater;
// those of a Google document arrive from the service's callbacks.
void ExportService::exportFile(const FilePtr &file, Constants::Language language,
                               const std::optional<QUrl> &folder, Completion<std::optional<QUrl>> completion,
                               const QList<FilePtr> &runFiles)
{
    const auto working = file->xliffPaths().constFind(language);
    if (working == file->xliffPaths().constEnd()) {
        completeLater(std::move(completion), AsyncResult<std::optional<QUrl>>::failure(
                                                 ExportServiceError::missingTranslation(file->name())));
        return;
    }
    const std::optional<Constants::TextMimeType> type = file->type();
    m_xliffService.setStrategy(exportStrategy(*file));

    if (type == Constants::TextMimeType::googleDoc) {
        const QString fileName = generateFileName(*file, language, runFiles);
        // The extension is cut off for the title: "Guide_German.txt" becomes "Guide_German -
        // Translations".
        const QString title = fileName.left(fileName.lastIndexOf(u'.')) + u" - Translations"_s;
        m_googleDocService.createDocument(
            title, [this, file, language, completion = std::move(completion)](AsyncResult<QString> created) {
                if (!created.isSuccess()) {
                    completion(AsyncResult<std::optional<QUrl>>::failure(created.sharedError()));
                    return;
                }
                // Needs what createDocument handed back, so it can only start from that callback;
                // success is reported once the content is in too.
                m_googleDocService.uploadTranslatedContent(
                    created.value(), {file}, {language}, [completion](AsyncResult<QString> link) {
                        if (!link.isSuccess()) {
                            completion(AsyncResult<std::optional<QUrl>>::failure(link.sharedError()));
                            return;
                        }
                        // The upload has succeeded by now, so a link that does not parse is still
                        // a success, only without a URL.
                        const QUrl url(link.value(), QUrl::StrictMode);
                        completion(AsyncResult<std::optional<QUrl>>::success(
                            url.isValid() ? std::optional<QUrl>(url) : std::nullopt));
                    });
            });
        return;
    }

    // Tested only after the Google branch, which needs no folder. Having none is a success with no
    // location, so the caller must look at the value to know whether a file was written.
    if (!folder) {
        completeLater(std::move(completion), AsyncResult<std::optional<QUrl>>::success(std::nullopt));
        return;
    }
    std::optional<AsyncResult<std::optional<QUrl>>> result;
    try {
        result = AsyncResult<std::optional<QUrl>>::success(
            writeTranslatedDocument(*file, language, *folder, runFiles).location);
    } catch (const LirnError &) {
        // Takes up the exception being handled, so it has to stay inside the catch block.
        result = AsyncResult<std::optional<QUrl>>::failureFromCurrentException();
    }
    completeLater(std::move(completion), std::move(*result));
}

// Each file gives at most one field, and files with none for the language are skipped. Should two
// files give the same field, the later one in the list wins. What assembleField throws passes on
// to the caller.
QMap<QString, QString> ExportService::assembleASCFields(const QList<FilePtr> &files,
                                                        Constants::Language language) const
{
    QMap<QString, QString> fields;
    for (const FilePtr &file : files) {
        if (const auto field = AppStoreConnectXLIFFStrategy::assembleField(*file, language))
            fields.insert(field->field, field->text);
    }
    return fields;
}

// Settles what it can before the first request: the credentials, then the texts. Only then does it
// look up the editable version and push the fields to it, so a failure before the push leaves the
// listing as it was.
void ExportService::exportToAppStoreConnect(const QList<FilePtr> &files, Constants::Language language,
                                            Completion<Done> completion)
{
    // The private key is read, off the window's thread, when each request is signed.
    const AppStoreConnectCredentials credentials = AppStoreConnectCredentials::stored();
    if (!credentials.namesKeyAndApp()) {
        completeLater(std::move(completion),
                      AsyncResult<Done>::failure(AppStoreConnectError::notConfigured()));
        return;
    }
    QMap<QString, QString> fields;
    try {
        fields = assembleASCFields(files, language);
    } catch (const LirnError &) {
        completeLater(std::move(completion), AsyncResult<Done>::failureFromCurrentException());
        return;
    }
    // Nothing translated is nothing pushed: the caller must not report the texts as written.
    if (fields.isEmpty()) {
        QStringList names;
        for (const FilePtr &file : files)
            names.append(file->name());
        // The error names the files joined by commas, or a fixed label when the list itself was
        // empty.
        completeLater(std::move(completion),
                      AsyncResult<Done>::failure(ExportServiceError::missingTranslation(
                          names.isEmpty() ? u"App Store Metadata"_s : names.join(u", "_s))));
        return;
    }
    const QString locale = Constants::appStoreConnectLocale(language);
    // The callback below keeps a reference to this client, so shared() has to give an object that
    // outlives the request.
    AppStoreConnectService &client = AppStoreConnectService::shared();
    client.getLatestEditableVersion(
        credentials.selectedAppID,
        [&client, locale, fields, completion = std::move(completion)](AsyncResult<QString> version) {
            if (!version.isSuccess()) {
                completion(AsyncResult<Done>::failure(version.sharedError()));
                return;
            }
            client.pushLocalization(version.value(), locale, fields, completion);
        });
}

// One file gathers the fields of all the documents given, so the name depends on the language
// alone and needs no mark to tell documents apart.
QString ExportService::appStoreFileName(Constants::Language language)
{
    return u"App Store Metadata_"_s + Constants::name(language) + u".json"_s;
}

ExportService::WrittenDocument ExportService::exportAppStoreConnectToFile(const QList<FilePtr> &files,
                                                                          Constants::Language language,
                                                                          const QUrl &folder,
                                                                          const Existing &existing)
{
    // An error from here goes straight to the caller, and an empty set of fields is not refused as
    // it is in exportToAppStoreConnect.
    const QMap<QString, QString> fields = assembleASCFields(files, language);
    QJsonObject object;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        object.insert(it.key(), it.value());
    const QString target = QDir(folderPath(folder)).filePath(appStoreFileName(language));
    const QByteArray bytes = SortedJSONWriter::write(object);
    // The lambda may hold `bytes` by reference because the staged write lives and ends within
    // writeInto.
    writeInto(
        target, [&bytes](QIODevice &file) { file.write(bytes); }, existing);
    // The whole content is still in memory, so the fingerprint is taken from it without reading
    // the file back. No catalogue is rebuilt here, hence the empty list of keys left as they were.
    return {QUrl::fromLocalFile(target), {}, fingerprintOf(bytes)};
}
