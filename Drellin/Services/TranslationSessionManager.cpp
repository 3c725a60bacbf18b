#include "TranslationSessionManager.h"
#include "Drellin/Utilities/ConsoleOutput.h"

#include "Drellin/Services/ApplicationSupport.h"
#include "Drellin/Services/SessionUnitsFile.h"
#include "Drellin/Services/SkeletonService.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <algorithm>
#include <cstdio>

namespace {

// A file id names files inside our own folders only when it is one plain path component.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The sessions the user discarded whose files could not be removed, as their ids joined by spaces.
const QString discardedSessionsKey = QStringLiteral("discardedSessions");

} // namespace

TranslationSessionManager &TranslationSessionManager::shared()
{
    static TranslationSessionManager manager(ApplicationSupport::directory());
    return manager;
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
    auto lock =
        std::make_unique<QLockFile>(QDir(m_sessionsDirectory).filePath(idText(id) + QStringLiteral(".lock")));
    // A lock is stale only when its process has ended, however long a window has been open.
    lock->setStaleLockTime(0);
    return lock;
}

std::unique_ptr<QLockFile> TranslationSessionManager::lockSession(const QUuid &id) const
{
    std::unique_ptr<QLockFile> lock = sessionLock(id);
    if (!lock->tryLock(0))
        return nullptr;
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

void TranslationSessionManager::saveSession(const TranslationSession &session)
{
    // The units first: a session file is never newer than the units it goes with.
    FileAccess::writeAtomically(
        unitsPath(session.id), [&session](QIODevice &file) { SessionUnitsFile::write(session.units, file); });
    TranslationSession head = session;
    head.units.clear();
    head.updatedAt = QDateTime::currentDateTimeUtc();
    const QJsonValue encoded = JSONCoding::encodeValue(head);
    FileAccess::writeAtomically(sessionPath(head.id),
                                QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact));
}

void TranslationSessionManager::loadUnits(TranslationSession &session) const
{
    const QString path = unitsPath(session.id);
    if (!session.units.isEmpty() || !QFileInfo::exists(path))
        return;
    QString error;
    try {
        FileAccess::Reader file(path);
        if (std::optional<QList<TranslationUnit>> units = SessionUnitsFile::read(file)) {
            session.units = std::move(*units);
            return;
        }
        // Any other text, a damaged one included, is read as JSON of any layout, which also
        // names what is wrong.
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(FileAccess::readAll(path), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            error = parseError.errorString();
        else if (!document.isArray())
            error = QStringLiteral("not a JSON array");
        else
            session.units = JSONCoding::decodeValue<QList<TranslationUnit>>(document.array());
    } catch (const LirnError &readError) {
        error = readError.description();
    }
    if (!error.isEmpty())
        printLine(QStringLiteral("Could not read the units of session ") + idText(session.id) +
                  QStringLiteral(": ") + error);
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
        }
    }
    if (QFile::exists(path)) {
        QFile file(path);
        if (!file.remove())
            throw FileAccessError(FileAccessError::Code::removeFailed, path, file.errorString());
    }
    QFile::remove(unitsPath(id));
    deleteXLIFFFiles(id);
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

void TranslationSessionManager::cleanupCompletedSessions(int olderThanDays)
{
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
