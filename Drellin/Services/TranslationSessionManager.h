#pragma once

#include "Drellin/Models/TranslationSession.h"

#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// Owns the "sessions" folder (one JSON file per recoverable session) and the "xliff" working
// folder. Lists and offers stored sessions for recovery, deletes a session with its side files
// and removes completed sessions after some days. Used from the GUI thread, except that a
// session may be saved from a worker thread (the folders never change after construction).
class TranslationSessionManager
{
public:
    static TranslationSessionManager &shared();
    // The thread the session's records, and what is kept beside its working files, are written
    // on, one write after another.
    static QThreadPool *savingThread();
    // Both folders are made inside the given support folder.
    explicit TranslationSessionManager(const QString &supportDirectory);

    const QString &sessionsDirectory() const { return m_sessionsDirectory; }
    const QString &appSupportDirectory() const { return m_appSupportDirectory; }
    const QString &xliffDirectory() const { return m_xliffDirectory; }

    // The working file of a file and language inside the "xliff" folder; none for a file id that
    // is not a plain file name, so a stored session can never point a path elsewhere.
    std::optional<QString> workingFilePath(const QString &fileId, Constants::Language language) const;

    // Writes a copy stamped with the time of the save; throws the encoding or file error. The
    // units go to a side file beside the session's, "<id>.units", so that listing the sessions
    // never reads a big document's units. When `stop` says so while the units are written, it
    // throws SessionUnitsFile::WriteStopped and leaves the files as they were.
    void saveSession(const TranslationSession &session, const std::function<bool()> &stop = {});
    // Records the session as saveSession does, but of its units only those in `changed`: they
    // are appended to a record of changed units beside the units file, "<id>.changes", one line
    // each, which loadUnits reads over it; the next saveSession takes them in. A crash while
    // they are written loses none recorded before. The units file must exist.
    void saveSessionChanges(const TranslationSession &session, const QList<TranslationUnit> &changed);
    // The files that record a session's units: its units file and the changes recorded since.
    QStringList unitsRecordPaths(const QUuid &id) const { return {unitsPath(id), changesPath(id)}; }
    // Every readable session, most recently updated first; unreadable files are skipped. The
    // units kept in a side file are not read: `loadUnits` reads them for the session in use.
    QList<TranslationSession> loadAllSessions() const;
    // Reads the units of a session listed without them, with the changes recorded since; false
    // when they could not be read in full, with a console line: the units file cannot be read (its
    // units are then left empty), is missing or is older than the session's file, or the changes
    // are cut short, missing or do not go with it. What is read of them is given; the records
    // not read in full are set aside under a name of their own ending in ".unreadable", so that
    // the session's next save, which writes its units afresh, replaces none of them; those of a
    // session a running window records are left as they are, and so are those of a session only
    // looked at (`lookOnly`: offered, not taken up).
    bool loadUnits(TranslationSession &session, bool lookOnly = false);
    // The most recently updated unfinished session the user has not discarded and no running
    // window records.
    std::optional<TranslationSession> loadIncompleteSession() const;
    // The lock of a session a window records, held while it records; another process then
    // neither offers nor removes that session. A lock left by a process that has ended is taken
    // over. None when another running process holds it or it cannot be made.
    std::unique_ptr<QLockFile> lockSession(const QUuid &id) const;
    bool isInUse(const QUuid &id) const;
    // Removes the session's skeletons, its files and its "xliff" item; throws when the session's
    // file exists and cannot be removed.
    void deleteSession(const QUuid &id);
    // Removes the session's files and its "xliff" item as deleteSession() does, but leaves what was
    // made for its documents (skeletons, texts) to the caller, who removes it once nothing reads
    // it any more (OwnFiles); nothing refers to it from here on, so the next start's clean-up
    // removes it as well.
    void deleteSessionRecord(const QUuid &id);
    void deleteXLIFFFiles(const QUuid &id);
    // Deletes the session the user chose to discard. When its file cannot be removed the error
    // still goes to the caller, and the session is not offered for recovery again.
    void discardSession(const QUuid &id);
    // The start-up clean-up: sets aside every session file that cannot be read (see
    // `setAsideUnreadableSessions`), then deletes the completed sessions older than that.
    void cleanupCompletedSessions(int olderThanDays);
    // Renames each session file that cannot be read, and that no running window records, to a
    // name of its own ending in ".unreadable" (".unreadable-2" and so on when taken), with a
    // console line, so that it is listed no more and nothing of its run is deleted: its units
    // file stays, and `namesOfSetAsideSessions` keeps what it may name.
    void setAsideUnreadableSessions();
    // The ids a set-aside session file or its units file holds, and the session's own id: the
    // names of the working files and skeletons it may refer to.
    QStringList namesOfSetAsideSessions() const;

    // A session whose file could not be read and was set aside: what is known of it from the
    // files it left. It cannot be continued; its files stay until the user discards it.
    struct DamagedSession
    {
        QUuid id;
        // When its file was last written.
        QDateTime savedAt;
        // The ids its files hold, its own included: what was made for them is the session's.
        QStringList names;
        // The documents and the languages whose working files are still there.
        QStringList documents;
        QList<Constants::Language> languages;
    };
    // The most recently saved of the set-aside sessions; none when there is none.
    std::optional<DamagedSession> damagedSession() const;
    // Removes everything of a set-aside session in the sessions folder and its item in the
    // working folder; what was made for its documents is the caller's to remove (OwnFiles).
    void discardDamagedSession(const QUuid &id);

    static QString idText(const QUuid &id);

private:
    QString sessionPath(const QUuid &id) const;
    QString unitsPath(const QUuid &id) const;
    QString changesPath(const QUuid &id) const;
    // The generation the first line of a units or changes file names; none when there is none.
    static std::optional<quint64> generationOf(const QString &path);
    // Removes a link in the place of the session's changes, and sets aside anything else there;
    // false when nothing was there.
    bool clearChangesPlace(const QUuid &id) const;
    // Writes the session's file, which names the records of its units it goes with.
    void writeHead(const TranslationSession &session, std::optional<TranslationSession::Records> records);
    // Whether the changes whose first line is `header` go with the units file of
    // `unitsGeneration` (none for a file of an earlier build); `stale` when the units file was
    // written after them and holds them.
    bool changesBelong(const QUuid &id, QByteArrayView header, std::optional<quint64> unitsGeneration,
                       bool &stale) const;
    // Puts the changes recorded for the units file over its units, those read in full. Changes
    // recorded for an earlier one are left out; false when they were recorded for none that is
    // there, or are not all there, and are then set aside.
    // Nothing is set aside of a session `inUse`.
    bool applyChanges(TranslationSession &session, std::optional<quint64> unitsGeneration, bool inUse);
    std::unique_ptr<QLockFile> sessionLock(const QUuid &id) const;
    // Removes every file of the session in the sessions folder but its session file and its lock.
    void removeRecordsOf(const QUuid &id) const;
    // Renames a file of the sessions folder to a name of its own ending in ".unreadable"; its new
    // path, or none when it could not be renamed.
    std::optional<QString> setAside(const QString &name) const;
    static QStringList discardedSessionIds();
    static std::optional<TranslationSession> readSession(const QString &path, QString *error);

    QString m_appSupportDirectory;
    QString m_sessionsDirectory;
    QString m_xliffDirectory;
};
