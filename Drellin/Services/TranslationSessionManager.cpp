#include "TranslationSessionManager.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/OwnFiles.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/ApplicationEnd.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>

namespace {

// A file id names files inside our own folders only when it is one plain path component.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The sessions the user discarded whose files could not be removed, as their ids joined by spaces.
const QString discardedSessionsKey = QStringLiteral("discardedSessions");

// What a set-aside session file's name ends in, before any number that makes it a name of its own.
const QString setAsideSuffix = QStringLiteral(".unreadable");

bool isIdCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Adds to `ids` every upper-case UUID text in `bytes`, the form of every id the application gives
// a session or a document.
void collectIds(QByteArrayView bytes, QSet<QString> &ids)
{
    constexpr qsizetype length = 36;
    for (qsizetype start = 0; start + length <= bytes.size(); ++start) {
        qsizetype i = 0;
        for (; i < length; ++i) {
            const char c = bytes[start + i];
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? c != '-' : !isIdCharacter(c))
                break;
        }
        if (i == length) {
            ids.insert(QString::fromLatin1(bytes.sliced(start, length)));
            start += length - 1;
        }
    }
}

// The ids in a file, read a piece at a time so that a big units file is never held whole; a
// file that cannot be read gives none.
void collectIdsOfFile(const QString &path, QSet<QString> &ids)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    constexpr qint64 piece = qint64(1) << 20;
    QByteArray carried;
    while (!file.atEnd()) {
        const QByteArray read = file.read(piece);
        if (read.isEmpty())
            break;
        const QByteArray bytes = carried + read;
        collectIds(bytes, ids);
        // An id cut by the end of a piece is found whole with the next one.
        carried = bytes.right(35);
    }
}

} // namespace

TranslationSessionManager &TranslationSessionManager::shared()
{
    static TranslationSessionManager manager(ApplicationSupport::directory());
    return manager;
}

QThreadPool *TranslationSessionManager::savingThread()
{
    static QThreadPool pool;
    // Waited for as the application ends, while all a save may use is still there: what the
    // process made after the pool is destroyed before it.
    static const bool oneAtATime =
        (pool.setMaxThreadCount(1),
         ApplicationEnd::add(ApplicationEnd::Step::sessionSaves, [] { savingThread()->waitForDone(); }),
         true);
    Q_UNUSED(oneAtATime);
    return &pool;
}

TranslationSessionManager::TranslationSessionManager(const QString &supportDirectory)
    : m_appSupportDirectory(supportDirectory)
    , m_sessionsDirectory(QDir(supportDirectory).filePath(QStringLiteral("sessions")))
    , m_xliffDirectory(QDir(supportDirectory).filePath(QStringLiteral("xliff")))
{
    FileAccess::makePrivateFolder(m_appSupportDirectory);
    FileAccess::makePrivateFolder(m_sessionsDirectory);
    FileAccess::makePrivateFolder(m_xliffDirectory);
}

QString TranslationSessionManager::idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QString TranslationSessionManager::sessionPath(const QUuid &id) const
{
    return QDir(m_sessionsDirectory).filePath(idText(id) + QStringLiteral(".json"));
}

std::unique_ptr<QLockFile> TranslationSessionManager::sessionLock(const QUuid &id) const
{
    const QString path = QDir(m_sessionsDirectory).filePath(idText(id) + QStringLiteral(".lock"));
    // A lock is a file the application makes; a link in its place is no one's lock, and what it
    // leads to is never read or written.
    if (QFileInfo(path).isSymLink()) {
        QFile::remove(path);
        printLine(QStringLiteral("Removed a link in the place of the session lock ") + path);
    }
    auto lock = std::make_unique<QLockFile>(path);
    // A lock is stale only when its process has ended, however long a window has been open.
    lock->setStaleLockTime(0);
    return lock;
}

std::unique_ptr<QLockFile> TranslationSessionManager::lockSession(const QUuid &id) const
{
    std::unique_ptr<QLockFile> lock = sessionLock(id);
    if (!lock->tryLock(0))
        return nullptr;
    // It names the process and the machine, which are the user's to know alone, like every file
    // of the application's data. The folder is the user's alone, so nobody opened it meanwhile.
    QFile::setPermissions(lock->fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return lock;
}

bool TranslationSessionManager::isInUse(const QUuid &id) const
{
    const std::unique_ptr<QLockFile> lock = sessionLock(id);
    if (lock->tryLock(0)) {
        lock->unlock();
        return false;
    }
    return lock->error() == QLockFile::LockFailedError;
}

std::optional<QString> TranslationSessionManager::workingFilePath(const QString &fileId,
                                                                  Constants::Language language) const
{
    if (!isPlainName(fileId))
        return std::nullopt;
    return QDir(m_xliffDirectory)
        .filePath(fileId + QLatin1Char('_') + Constants::rawValue(language) + QStringLiteral(".xliff"));
}

QString TranslationSessionManager::unitsPath(const QUuid &id) const
{
    return QDir(m_sessionsDirectory).filePath(idText(id) + QStringLiteral(".units"));
}

QString TranslationSessionManager::changesPath(const QUuid &id) const
{
    return QDir(m_sessionsDirectory).filePath(idText(id) + QStringLiteral(".changes"));
}

std::optional<QString> TranslationSessionManager::setAside(const QString &name) const
{
    QDir folder(m_sessionsDirectory);
    QString aside = name + setAsideSuffix;
    for (int number = 2; QFileInfo::exists(folder.filePath(aside)) || QFileInfo(folder.filePath(aside)).isSymLink();
         ++number)
        aside = name + setAsideSuffix + u'-' + QString::number(number);
    if (!folder.rename(name, aside))
        return std::nullopt;
    return folder.filePath(aside);
}

std::optional<TranslationSession> TranslationSessionManager::readSession(const QString &path, QString *error)
{
    QByteArray bytes;
    try {
        // A pipe or device in the sessions folder is refused rather than waited on.
        bytes = FileAccess::readAll(path);
    } catch (const FileAccessError &readError) {
        *error = readError.description();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                              : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    try {
        return JSONCoding::decodeValue<TranslationSession>(document.object());
    } catch (const LirnError &decodingError) {
        *error = decodingError.description();
        return std::nullopt;
    }
}

QList<TranslationSession> TranslationSessionManager::loadAllSessions() const
{
    QDir folder(m_sessionsDirectory);
    if (!folder.exists())
        return {};
    const QStringList names =
        folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    QList<TranslationSession> sessions;
    for (const QString &name : names) {
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        QString error;
        if (auto session = readSession(folder.filePath(name), &error))
            sessions.append(std::move(*session));
        else
            printLine(QStringLiteral("Skipping unreadable session file ") + name + QStringLiteral(": ") +
                      error);
    }
    std::stable_sort(
        sessions.begin(), sessions.end(),
        [](const TranslationSession &a, const TranslationSession &b) { return a.updatedAt > b.updatedAt; });
    return sessions;
}

std::optional<TranslationSession> TranslationSessionManager::loadIncompleteSession() const
{
    const QStringList discarded = discardedSessionIds();
    for (const TranslationSession &session : loadAllSessions()) {
        if (!session.isComplete && !discarded.contains(idText(session.id)) && !isInUse(session.id))
            return session;
    }
    return std::nullopt;
}

QStringList TranslationSessionManager::discardedSessionIds()
{
    return UserDefaults::standard()
        .string(discardedSessionsKey)
        .value_or(QString())
        .split(u' ', Qt::SkipEmptyParts);
}

void TranslationSessionManager::discardSession(const QUuid &id)
{
    try {
        deleteSession(id);
    } catch (const LirnError &) {
        QStringList discarded = discardedSessionIds();
        // Ids whose session file has gone since are forgotten.
        discarded.removeIf(
            [this](const QString &text) { return !QFileInfo::exists(sessionPath(QUuid::fromString(text))); });
        discarded.append(idText(id));
        UserDefaults::standard().setString(discardedSessionsKey, discarded.join(u' '));
        throw;
    }
}

void TranslationSessionManager::deleteSession(const QUuid &id)
{
    const QString path = sessionPath(id);
    QString error;
    if (const auto session = readSession(path, &error)) {
        for (const SerializableFile &file : session->files) {
            // An id that is not a plain name could reach outside the skeletons folder.
            if (isPlainName(file.id))
                SkeletonService::shared().deleteSkeletonFiles(file.id);
            // A text the application made as this run's document goes with the run.
            if (file.url.isLocalFile())
                OwnFiles::removeText(file.url.toLocalFile());
        }
    }
    deleteSessionRecord(id);
}

void TranslationSessionManager::deleteSessionRecord(const QUuid &id)
{
    const QString path = sessionPath(id);
    if (QFile::exists(path)) {
        QFile file(path);
        if (!file.remove())
            throw FileAccessError(FileAccessError::Code::removeFailed, path, file.errorString());
    }
    removeRecordsOf(id);
    deleteXLIFFFiles(id);
}

void TranslationSessionManager::removeRecordsOf(const QUuid &id) const
{
    // Its units, its changes and whatever of it was set aside: what a set-aside file names is
    // kept while it is there, so none may outlive the session. Its lock is its window's.
    const QDir folder(m_sessionsDirectory);
    const QString lock = idText(id) + QStringLiteral(".lock");
    const QStringList names =
        folder.entryList({idText(id) + QStringLiteral(".*")},
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (name == lock)
            continue;
        const QFileInfo info(folder.filePath(name));
        const bool removed =
            info.isDir() && !info.isSymLink() ? folder.rmdir(name) : QFile::remove(info.filePath());
        if (!removed)
            printLine(QStringLiteral("Could not remove ") + info.filePath());
    }
}

void TranslationSessionManager::deleteXLIFFFiles(const QUuid &id)
{
    const QString path = QDir(m_xliffDirectory).filePath(idText(id));
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

void TranslationSessionManager::setAsideUnreadableSessions()
{
    QDir folder(m_sessionsDirectory);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        // The files the listing reads: named "<id>.json", the suffix in lower case.
        if (QFileInfo(name).suffix() != QLatin1String("json"))
            continue;
        QString error;
        if (readSession(folder.filePath(name), &error))
            continue;
        // A window that records the session writes it again; it is that window's.
        const QUuid id = QUuid::fromString(QFileInfo(name).completeBaseName());
        if (!id.isNull() && isInUse(id))
            continue;
        const std::optional<QString> aside = setAside(name);
        if (!aside) {
            printLine(QStringLiteral("Could not set aside the unreadable session file ") + name +
                      QStringLiteral(": ") + error);
            continue;
        }
        printLine(QStringLiteral("Set aside the unreadable session file ") + name + QStringLiteral(" as ") +
                  *aside + QStringLiteral(" (") + error + QStringLiteral("); the files of its run are kept"));
    }
}

QStringList TranslationSessionManager::namesOfSetAsideSessions() const
{
    const QDir folder(m_sessionsDirectory);
    QSet<QString> ids;
    const QStringList names = folder.entryList({u'*' + setAsideSuffix + u'*'},
                                               QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name : names) {
        collectIds(name.toLatin1(), ids);
        collectIdsOfFile(folder.filePath(name), ids);
        const QUuid id = QUuid::fromString(name.left(36));
        if (!id.isNull())
            collectIdsOfFile(unitsPath(id), ids);
    }
    return QStringList(ids.cbegin(), ids.cend());
}

std::optional<TranslationSessionManager::DamagedSession> TranslationSessionManager::damagedSession() const
{
    const QDir folder(m_sessionsDirectory);
    std::optional<DamagedSession> latest;
    const QStringList setAsideFiles = folder.entryList({QStringLiteral("*.json") + setAsideSuffix + u'*'},
                                                       QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : setAsideFiles) {
        const QUuid id = QUuid::fromString(name.left(36));
        // A session file readable again in its place is that session's.
        if (id.isNull() || QFileInfo::exists(sessionPath(id)))
            continue;
        const QDateTime savedAt = QFileInfo(folder.filePath(name)).lastModified();
        if (!latest || savedAt > latest->savedAt)
            latest = DamagedSession{id, savedAt, {}, {}, {}};
    }
    if (!latest)
        return std::nullopt;
    QSet<QString> ids{idText(latest->id)};
    const QStringList files = folder.entryList({idText(latest->id) + QStringLiteral(".*")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files) {
        if (!name.endsWith(QStringLiteral(".lock")))
            collectIdsOfFile(folder.filePath(name), ids);
    }
    latest->names = QStringList(ids.cbegin(), ids.cend());
    latest->names.sort();
    // Working files are named by their document's id and their language.
    QSet<Constants::Language> languages;
    const QStringList workingFiles =
        QDir(m_xliffDirectory)
            .entryList({QStringLiteral("*.xliff")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : workingFiles) {
        const QString stem = name.chopped(6);
        const qsizetype split = stem.indexOf(u'_');
        const std::optional<Constants::Language> language =
            split > 0 ? Constants::languageFromRawValue(stem.mid(split + 1)) : std::nullopt;
        if (!language || !ids.contains(stem.left(split)))
            continue;
        if (!latest->documents.contains(stem.left(split)))
            latest->documents.append(stem.left(split));
        languages.insert(*language);
    }
    latest->languages = QList<Constants::Language>(languages.cbegin(), languages.cend());
    std::sort(latest->languages.begin(), latest->languages.end());
    return latest;
}

void TranslationSessionManager::discardDamagedSession(const QUuid &id)
{
    removeRecordsOf(id);
    deleteXLIFFFiles(id);
}

void TranslationSessionManager::cleanupCompletedSessions(int olderThanDays)
{
    setAsideUnreadableSessions();
    const QDateTime cutoff = QDateTime::currentDateTime().addDays(-olderThanDays);
    for (const TranslationSession &session : loadAllSessions()) {
        // A session another window still records is that window's to finish.
        if (!session.isComplete || session.updatedAt >= cutoff || isInUse(session.id))
            continue;
        try {
            deleteSession(session.id);
        } catch (const LirnError &) {
            // The others are still tried; this one is tried again at the next clean-up.
        }
    }
}
