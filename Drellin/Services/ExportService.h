#pragma once

#include "Drellin/Models/File.h"
#include "Drellin/Models/RowExports.h"
#include "Drellin/Services/XLIFFService.h"
#include "Drellin/Utilities/Language.h"
#include "Platform/AsyncResult.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class GoogleDocService;

class ExportServiceError : public LirnError
{
public:
    enum class Case {
        writeFailed = 0,
        missingTranslation = 1,
        cancelled = 2,
        linkNotAgreed = 3,
        nameTaken = 4
    };

    static ExportServiceError writeFailed(const QString &fileName, const LirnError &underlying);
    static ExportServiceError missingTranslation(const QString &fileName);
    static ExportServiceError cancelled();
    static ExportServiceError linkNotAgreed(const QString &fileName, const QString &destination);
    // Something was put under the name after it was found free; where it leads when it is a link.
    static ExportServiceError nameTaken(const QString &fileName,
                                        const std::optional<QString> &linkDestination);

    Case kind() const { return m_case; }
    const std::optional<QString> &linkDestination() const { return m_linkDestination; }

private:
    ExportServiceError(Case kind, QString description);

    Case m_case;
    std::optional<QString> m_linkDestination;
};

// What an export's write into a folder does with what is under its name. One that does not replace
// takes the name only while nothing has it, and throws ExportServiceError::nameTaken when something
// does by then, however free it was found before; one that replaces puts the new file in the place
// of the one there at once, and writes through a link there only to `throughLink`, the destination
// the user agreed to (see ExportService::checkLinkAgreed).
struct ExportWriteOverExisting
{
    bool replace{true};
    std::optional<QString> throughLink;

    // The folder the write lands in: `folder`, or where the link it goes through leads.
    QString folderWritten(const QUrl &folder) const;
};

// Turns the translated working file of one source file and one language into the deliverable:
// a document in a folder, a new Google document, or App Store texts pushed or written as JSON.
// Used from the main thread.
class ExportService
{
public:
    static ExportService &shared();

    XLIFFService &xliffService() { return m_xliffService; }

    // Writes the translated document into the folder and hands back its location; for a Google
    // document (the folder is not used) creates a new document and hands back its web address;
    // without a folder writes nothing and hands back none.
    // `runFiles` are the files of the run, which the name must not collide with (see
    // generateFileName).
    void exportFile(const FilePtr &file, Constants::Language language, const std::optional<QUrl> &folder,
                    Completion<std::optional<QUrl>> completion, const QList<FilePtr> &runFiles = {});
    // What a written file holds, to tell later whether it still does: its size and SHA-256 digest.
    struct Fingerprint
    {
        qint64 size{-1};
        QString digest;
    };
    static Fingerprint fingerprintOf(const QByteArray &bytes);
    // Of the file at `path`, read whole; none when it cannot be read. Takes as long as the file's
    // storage takes to answer, which on a network mount may be for ever: never on the window's thread.
    static std::optional<Fingerprint> fingerprintOf(const QString &path);
    // Whether a file an export saved still holds what it wrote: gone when no regular file is at
    // its place, changed when the file holds other bytes. A record that keeps no fingerprint (made
    // before they were kept) is taken as written while a file is there. As slow as fingerprintOf.
    enum class SavedFile { asWritten, changed, gone };
    static SavedFile savedFileState(const QString &location, const Fingerprint &written);
    // The saved files of the rows' records that went out, looked at as they are now, by row: the
    // record each was looked at for and the state its file was found in. As slow as savedFileState.
    struct SavedFileLook
    {
        RowExports::Sent record;
        SavedFile state;
    };
    static QHash<QString, SavedFileLook> lookAtSavedFiles(const QMap<QString, RowExports> &exports);
    // The same, the files of each folder looked at on that folder's thread (exportFolderThread), so
    // that a folder that does not answer holds up the look at its own files alone. `found` gets, on
    // the thread of `context`, what was found in each folder as its look ends, and how many
    // folders are still to come; at once, with none to come, when no file went out.
    using SavedFilesFound = std::function<void(const QHash<QString, SavedFileLook> &found, qsizetype toCome)>;
    // A folder looked at this way is rid first of what an export staged there and left as the
    // application ended (see removeLeftStaged).
    static void lookAtSavedFilesByFolder(const QMap<QString, RowExports> &exports, QObject *context,
                                         SavedFilesFound found);
    // Removes from `folder` the files an export staged there under a name of its own, on a share
    // that keeps no unnamed file, and left as the application ended mid-write. Asks the folder:
    // never on the window's thread.
    static void removeLeftStaged(const QString &folder);
    // Where an export's write notes a file it staged under a name of its own while that file is
    // there (see FileAccess::StagedWrite): a folder of the application's data.
    static QString stagingNotes();

    using Existing = ExportWriteOverExisting;

    // A translated document written into a folder, what it holds, and the parts the rebuild left
    // as the source document has them although the working file translates them (catalogue keys).
    struct WrittenDocument
    {
        QUrl location;
        QStringList leftAsTheyWere;
        Fingerprint written;
    };

    // Rebuilds the translated document of the file in the language and writes it atomically into
    // the folder under its generated name, doing with a file there as `existing` says; hands back
    // the written file. A folder that is not there is not made: the write fails, saying so. Uses
    // no shared state, so it may run on a worker thread; throws ExportServiceError::
    // missingTranslation, linkNotAgreed, nameTaken and the errors of conversion and writing.
    static WrittenDocument writeTranslatedDocument(const File &file, Constants::Language language,
                                                   const QUrl &folder, const QList<FilePtr> &runFiles = {},
                                                   const Existing &existing = {});
    // Pushes the translated App Store texts of the files to the selected app's editable version.
    void exportToAppStoreConnect(const QList<FilePtr> &files, Constants::Language language,
                                 Completion<Done> completion);
    // Writes the translated App Store texts as one JSON object into the folder, under
    // appStoreFileName(), doing with a file there as `existing` says; throws.
    WrittenDocument exportAppStoreConnectToFile(const QList<FilePtr> &files, Constants::Language language,
                                                const QUrl &folder, const Existing &existing = {});
    // An export never writes through a link the user was not asked about: throws linkNotAgreed
    // when `target` is now a link leading elsewhere than `agreedDestination` (none: no link was
    // agreed to). A name that stopped being a link is written as any file there is.
    static void checkLinkAgreed(const QString &target, const std::optional<QString> &agreedDestination);
    // "App Store Metadata_" + the language's English name + ".json".
    static QString appStoreFileName(Constants::Language language);
    // base + "_" + the language's English name + "." + extension ("txt" when the name has none).
    // Path separators and ".." in the file's name are replaced, so the name stays in its folder.
    // Within `runFiles` (the files of one run, in their order) every file gets a name of its own:
    // a file whose name an earlier one already gives (compared as a case-insensitive file system
    // would) gets its folder's name after its base, then a number. A name longer than
    // FileAccess::longestFileName (what a file system takes) is shortened in its base, keeping
    // the language and the extension.
    QString generateFileName(const File &file, Constants::Language language,
                             const QList<FilePtr> &runFiles = {}) const;
    // What the user is told of a written document that left translated parts as they were.
    static QString leftAsTheyWereMessage(const QUrl &location, Constants::Language language,
                                         const QStringList &leftAsTheyWere);
    // The converter that rebuilds a file's translated document: the one of its kind, except that
    // App Store texts come out as plain text.
    static std::shared_ptr<XLIFFStrategy> exportStrategy(const File &file);

private:
    ExportService();

    QMap<QString, QString> assembleASCFields(const QList<FilePtr> &files, Constants::Language language) const;

    XLIFFService m_xliffService;
    GoogleDocService &m_googleDocService;
};
