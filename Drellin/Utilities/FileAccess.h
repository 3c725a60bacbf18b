#pragma once

#include "Platform/LirnError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QIODevice;

// A file that could not be read or written; the description names the file and the reason.
class FileAccessError : public LirnError
{
public:
    enum class Code {
        readFailed = 1,
        writeFailed = 2,
        removeFailed = 3,
        notUtf8 = 4,
        notRegularFile = 5,
        tooLarge = 6
    };

    FileAccessError(Code code, const QString &path, const QString &reason);

    Code kind() const { return static_cast<Code>(code()); }
};

// Whole-file reads and writes of the user's documents. Writes are staged in the same folder and
// then given their name (see StagedWrite), so an older file survives a failed write.
//
// Every read follows one rule: after links are resolved the file must be a regular file no
// larger than the limit of its use. A pipe, a device or a folder is refused at once instead of
// blocking the caller or reading without end; the refusal says why.
namespace FileAccess {

// How much one use of a file may read, and what the files of that use are called in a refusal
// ("texts up to 64 MB are taken").
struct SizeLimit
{
    qint64 bytes;
    const char *use;
};

// A document the user brings to translate (and the skeleton kept of it).
inline constexpr SizeLimit documentLimit{qint64(64) << 20, "texts"};
// A picture attached to feedback.
inline constexpr SizeLimit pictureLimit{qint64(32) << 20, "pictures"};
// Files of the application's own (working files, stored sessions). A working file holds its
// document's text and the translation, which into a script of three bytes a character (Bengali,
// Hindi, Tamil, Thai) takes three times the bytes of a Latin text: room for a document at its
// limit four times over, and for the markup of its units.
inline constexpr SizeLimit storedDataLimit{qint64(320) << 20, "working files"};
// The most units a document may make. A unit's markup in a translated working file takes at most
// 128 bytes besides its texts, so a document at its limit with this many units, translated into
// targets up to three times the size of their sources, still makes a working file every later
// step reads (a text of short lines makes far more units per byte than one of sentences).
inline constexpr qint64 documentUnitLimit = (storedDataLimit.bytes - 4 * documentLimit.bytes) / 128;

// Checks the rule without reading and gives the file's size. Never blocks: only the file's
// status is asked for.
qint64 checkReadable(const QString &path, SizeLimit limit = storedDataLimit);
// Why a file the user picked or dropped cannot be taken in, or none when it can.
std::optional<QString> refusalOf(const QUrl &url, SizeLimit limit);
// The same for a text the user brings, whose start must also be UTF-8 text and which must hold
// more than white space: a UTF-16, binary or empty file is refused here rather than taken in
// and left out of the run later.
std::optional<QString> textRefusalOf(const QUrl &url, SizeLimit limit);
// Whether a read goes where a link leads: the application's own files that it only ever appends
// to are never links, and one planted in their place is refused.
enum class Links { follow, refuse };
QByteArray readAll(const QString &path, SizeLimit limit = storedDataLimit, Links links = Links::follow);

// A file opened under the rule above and read piece by piece, for readers that never hold the
// whole file. Reading past the limit (a file that grew after it was opened) is an error too.
class Reader
{
public:
    explicit Reader(const QString &path, SizeLimit limit = storedDataLimit, Links links = Links::follow);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    // Up to `length` bytes into `buffer`; 0 at the end of the file. Throws FileAccessError.
    qint64 read(char *buffer, qint64 length);
    // The size the file's status gave when it was opened.
    qint64 size() const { return m_size; }

private:
    QString m_path;
    SizeLimit m_limit;
    int m_fd{-1};
    qint64 m_size{0};
    qint64 m_read{0};
};

// Reads and decodes UTF-8 (a leading byte-order mark is dropped, and told in `byteOrderMark`
// where given); invalid UTF-8 is an error.
QString readUtf8Text(const QString &path, SizeLimit limit = storedDataLimit, bool *byteOrderMark = nullptr);

// The start of a text file, for a preview: at most `maxBytes` are read, a character cut off by
// that end is left out, and `truncated` tells whether the file holds more. Invalid UTF-8 within
// what was read is an error.
struct TextStart
{
    QString text;
    bool truncated{false};
};
TextStart readUtf8Start(const QString &path, qint64 maxBytes);

// The longest name, in bytes, of a file written here: what a Linux file system takes for one
// name. A write stages its bytes under no name, or under a short one of its own, never under the
// file's name made longer, so every name that fits the folder is written.
inline constexpr qsizetype longestFileName = 255;

// Who may read a file written: the user alone (the application's own data), or whoever the
// folder's usual rules let (a file written for the user, such as an export).
enum class Readers { ownerOnly, usual };
void writeAtomically(const QString &path, const QByteArray &bytes, Readers readers = Readers::ownerOnly);
// The same for bytes made piece by piece, so that a big file is never held whole: `write` writes
// them to the file it is given, and what it throws leaves `path` as it was.
void writeAtomically(const QString &path, const std::function<void(QIODevice &)> &write,
                     Readers readers = Readers::ownerOnly);

// The same write in two steps, for a caller that decides on one thread whether a file written on
// another takes its place: the bytes are written and synced to disk here, and place() or
// placeAsNew() only gives them their name. Until then `path` is as it was; dropped unplaced,
// nothing is left.
//
// The bytes are staged in the folder they land in. Where its file system allows it, in a file
// with no name (O_TMPFILE), which goes with the process however that ends. Where it does not
// (some network shares), under a short name of their own, ".lirn-" and ten letters; given
// `notes`, a folder of the application's own, that name is noted there while the file has it, so
// that one a process left as it ended is removed by the next write into its folder, or by
// removeLeftStaged() (only one this process staged, where another instance may be writing: see
// setSoleInstance). In the user's folders only a file under a noted name is ever removed; in the
// application's own, into which no other instance writes, removeStaged() removes any under a
// staged name. A note that cannot be made fails the write as a fault of the notes' folder.
class StagedWrite
{
public:
    // Throws FileAccessError, as place() does (and what `write` throws).
    StagedWrite(const QString &path, const QByteArray &bytes, Readers readers = Readers::ownerOnly,
                const QString &notes = {});
    StagedWrite(const QString &path, const std::function<void(QIODevice &)> &write,
                Readers readers = Readers::ownerOnly, const QString &notes = {});
    ~StagedWrite();
    StagedWrite(const StagedWrite &) = delete;
    StagedWrite &operator=(const StagedWrite &) = delete;

    // Puts the file in the place of whatever is at `path` at once, with its permissions; a link
    // there is written through to where it leads, as the bytes were staged beside that. A file
    // there that the user may not write is left as it is, and the write fails.
    void place();
    // Gives the file the name `path` only while nothing has it: false when anything is under that
    // name already (a link too, wherever it leads), which is left as it is. The name is taken in
    // one step where the file system allows that; where it refuses both a rename that replaces
    // nothing and a second name of a file, only a look right before the rename is left.
    bool placeAsNew();

private:
    QString m_path;
    // Where place() lands: `path`, or where its links lead.
    QString m_target;
    // Where the bytes are staged.
    QString m_folder;
    QString m_notes;
    // The folder the bytes are staged in, open while the write lasts.
    int m_folderFd{-1};
    // The unnamed file, open until it has a name.
    int m_fd{-1};
    // The staged file's name, while it has one, and its note.
    QByteArray m_staged;
    QString m_note;

    // Gives the staged file a short name of its own in m_folder, noted first: `make` makes the file
    // under the name it is given, or fails with errno. Unnamed still (m_staged empty, errno set)
    // when `make` fails for another reason than the name being taken.
    void name(const std::function<int(const QByteArray &)> &make);
    // Lets go of all the write holds: the staged file goes unless it was placed.
    void drop();
    // Lets go of the staged name; the file under it goes too unless it was `placed`, renamed to
    // where it lands, and its note once it is gone.
    void forgetName(bool placed = false);
};
// Removes what a write with `notes` staged in `folder` under a noted name and left there as its
// process ended, or that this process failed to remove. Asks the folder, which may not answer:
// never on the window's thread.
void removeLeftStaged(const QString &folder, const QString &notes);
// Whether this process is the only instance writing with the notes, as it is while it holds the
// instance lock (and is taken to be until told otherwise): a note it did not make was then left
// by a process that ended. Where it cannot tell, such a note may be another instance's export in
// flight, and removeLeftStaged() leaves it and its file alone.
void setSoleInstance(bool sole);
// Removes every file directly in `folder` under a staged name that no write of this process has
// out now: for a folder of the application's own, into which no other process writes.
void removeStaged(const QString &folder);
// Writes every one of `length` bytes to `fd`, however many calls that takes: 0, or the errno of
// why not all could be. A call that takes fewer bytes than it is given is followed by one for the
// rest, which tells why it stopped (a disk that filled part way); one that takes none and gives no
// reason is a full disk.
int writeWhole(int fd, const char *data, qint64 length);
// Appends whole lines to a file of the application's own, made for the user alone (0600) when
// `create` allows; false when it is missing and may not be made. A link, a file of several names
// or anything but a regular file is refused. A last line cut short (an append a crash ended
// half way) is ended first, so that it spoils no line after it. Throws FileAccessError.
bool appendLines(const QString &path, const QByteArray &lines, bool create = true);
// Whether anything is at `path`, a link that leads nowhere included: a write there replaces it.
bool occupied(const QString &path);
// Where a write to `path` lands when `path` is a symbolic link, as writeAtomically follows it:
// the absolute path at the end of its links, which need not exist. None when `path` is no link,
// or a loop of links, which the write replaces.
std::optional<QString> linkDestination(const QString &path);
// Puts the finished file `from`, in the same folder, in the place of `path` at once, whatever its
// size: `path` is either as it was or the new file, and `from` goes. Throws FileAccessError.
void replaceWith(const QString &path, const QString &from);
// Writes a file that must not replace another, whole or not at all: false when anything is under
// that name already, which is left as it is (see StagedWrite::placeAsNew).
bool writeAsNew(const QString &path, const QByteArray &bytes, Readers readers = Readers::ownerOnly);
bool writeAsNew(const QString &path, const std::function<void(QIODevice &)> &write,
                Readers readers = Readers::ownerOnly);
// What tells one version of a file from another without reading it: a write in place changes its
// size or times, a file renamed over it has another inode.
struct Version
{
    quint64 device{0};
    quint64 inode{0};
    qint64 size{0};
    qint64 modifiedNs{0};
    qint64 changedNs{0};
    bool operator==(const Version &) const = default;
    QByteArray text() const;
};
// The version of the file at `path` (a link is not followed); none when nothing is there.
std::optional<Version> versionOf(const QString &path);

// Makes a folder of the application's own, with its missing parents, readable by the user alone
// (0700). A folder already there is made private too, unless it is a link: where it leads is
// the user's. False when it cannot be made.
bool makePrivateFolder(const QString &path);
// The user's temporary folder. A folder that does not exist (TMPDIR naming a missing folder) is
// an error, so that a file meant for it never lands in the working folder instead.
QString temporaryFolder();

// The folder of this process for texts on their way to the converter (edited sources):
// readable by the user alone (mode 0700), inside the private runtime folder, with a name of its
// own, and removed with everything in it when the application ends. Throws when it cannot be made.
QString privateTextFolder();

} // namespace FileAccess
