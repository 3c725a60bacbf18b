// The records of a session's units: its units file, written whole, and the record of units
// changed since, appended to at each save and read over it.
#include "TranslationSessionManager.h"

#include "Drellin/Services/SessionUnitsFile.h"
#include "Drellin/Utilities/ConsoleOutput.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/JSONCoding.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TranslationSessionManager::saveSession(const TranslationSession &session,
                                            const std::function<bool()> &stop)
{
    // Above the generation of the units file before and of any changes beside it, so that no
    // changes recorded before ever read as this file's.
    const quint64 generation =
        std::max(generationOf(unitsPath(session.id)), generationOf(changesPath(session.id))).value_or(0) + 1;
    // The units first: a session file is never newer than the units it goes with.
    FileAccess::writeAtomically(unitsPath(session.id), [&session, &stop, generation](QIODevice &file) {
        SessionUnitsFile::write(session.units, file, stop, generation);
    });
    // The changes recorded since the units file before hold nothing it does not; should this
    // removal not happen, they name the units file before and are never read with this one.
    if (!QFile::remove(changesPath(session.id)))
        clearChangesPlace(session.id);
    writeHead(session);
}

void TranslationSessionManager::writeHead(const TranslationSession &session)
{
    TranslationSession head = session;
    head.units.clear();
    head.updatedAt = QDateTime::currentDateTimeUtc();
    const QJsonValue encoded = JSONCoding::encodeValue(head);
    FileAccess::writeAtomically(sessionPath(head.id),
                                QJsonDocument(encoded.toObject()).toJson(QJsonDocument::Compact));
}

std::optional<quint64> TranslationSessionManager::generationOf(const QString &path)
{
    QByteArray start(64, Qt::Uninitialized);
    try {
        FileAccess::Reader file(path, SessionUnitsFile::sizeLimit, FileAccess::Links::refuse);
        start.truncate(file.read(start.data(), start.size()));
    } catch (const FileAccessError &) {
        return std::nullopt;
    }
    const qsizetype end = start.indexOf('\n');
    return end < 0 ? std::nullopt : SessionUnitsFile::generationIn(QByteArrayView(start).first(end));
}

bool TranslationSessionManager::clearChangesPlace(const QUuid &id) const
{
    const QString path = changesPath(id);
    const QFileInfo info(path);
    if (info.isSymLink()) {
        // Whatever it leads to is no record of ours, and never read or written.
        QFile::remove(path);
        printLine(QStringLiteral("Removed a link in the place of the changed units of session ") +
                  idText(id));
        return true;
    }
    if (!info.exists())
        return false;
    const std::optional<QString> aside = setAside(info.fileName());
    printLine(
        QStringLiteral("Found what is not a record of session ") + idText(id) + QStringLiteral(" at ") +
        path +
        (aside ? QStringLiteral("; set aside as ") + *aside : QStringLiteral("; it could not be set aside")));
    return true;
}

void TranslationSessionManager::saveSessionChanges(const TranslationSession &session,
                                                   const QList<TranslationUnit> &changed)
{
    if (!changed.isEmpty()) {
        const QString path = changesPath(session.id);
        // The changes name the generation of the units file they go with; one of an earlier build
        // has none, and the whole record is written instead.
        const std::optional<quint64> generation = generationOf(unitsPath(session.id));
        if (!generation)
            throw FileAccessError(
                FileAccessError::Code::writeFailed, unitsPath(session.id),
                QStringLiteral("the units file the changes go with is missing or of an earlier "
                               "build"));
        const QByteArray header = SessionUnitsFile::generationLine(*generation);
        QByteArray lines;
        for (const TranslationUnit &unit : changed) {
            SessionUnitsFile::appendRecord(lines, unit);
            lines += '\n';
        }
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        const int openError = errno;
        const auto fail = [&path](int error) {
            return FileAccessError(FileAccessError::Code::writeFailed, path,
                                   QString::fromLocal8Bit(::strerror(error)));
        };
        // Only a file of the user's own, of one name, is appended to: a link, a folder or anything
        // else in its place goes, and the caller records every unit again.
        const auto own = [](const struct stat &info) {
            return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid();
        };
        struct stat info
        {
        };
        const auto closing = qScopeGuard([fd] {
            if (fd >= 0)
                ::close(fd);
        });
        if (fd < 0 || ::fstat(fd, &info) != 0 || !own(info)) {
            struct stat there
            {
            };
            const bool ours = ::lstat(QFile::encodeName(path).constData(), &there) == 0 && own(there);
            if (!ours && clearChangesPlace(session.id))
                throw FileAccessError(FileAccessError::Code::writeFailed, path,
                                      QStringLiteral("something else was in the place of the changes"));
            throw fail(fd < 0 ? openError : EINVAL);
        }
        // Changes recorded for another units file (one written since, or before a crash) are
        // never read with this one: they start again.
        QByteArray start(header.size(), '\0');
        const bool sameUnits = info.st_size >= header.size() &&
                               ::pread(fd, start.data(), size_t(start.size()), 0) == ssize_t(start.size()) &&
                               start == header;
        QByteArray bytes;
        if (!sameUnits) {
            if (::ftruncate(fd, 0) != 0)
                throw fail(errno);
            bytes = header;
        } else {
            // A line a crash cut short ends where it stopped, so that it never swallows the next.
            char last = '\n';
            if (::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
                bytes = "\n";
        }
        bytes += lines;
        for (qsizetype written = 0; written < bytes.size();) {
            const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (count < 0 && errno != EINTR)
                throw fail(errno);
            written += std::max<ssize_t>(count, 0);
        }
        if (::fsync(fd) != 0 && errno != EINVAL)
            throw fail(errno);
    }
    writeHead(session);
}

bool TranslationSessionManager::changesBelong(const QUuid &id, QByteArrayView header,
                                              std::optional<quint64> unitsGeneration, bool &stale) const
{
    stale = false;
    if (const std::optional<quint64> generation = SessionUnitsFile::generationIn(header)) {
        // Older changes were taken into the units file when it was written; newer ones belong to
        // a units file that is not there.
        stale = unitsGeneration && *generation < *unitsGeneration;
        return unitsGeneration && *generation == *unitsGeneration;
    }
    // An earlier build named the units file by its place on the disk and its times, which a copy,
    // a restore or a change of mode alters; its size and the time of its last write go with it.
    static const QRegularExpression earlier(QStringLiteral(R"(^\{"units":"\d+:\d+:(\d+):(-?\d+):-?\d+"\}$)"));
    const QRegularExpressionMatch match = earlier.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return false;
    // Units written since by this build hold them.
    stale = unitsGeneration.has_value();
    const std::optional<FileAccess::Version> units = FileAccess::versionOf(unitsPath(id));
    return !stale && units && match.captured(1).toLongLong() == units->size &&
           match.captured(2).toLongLong() == units->modifiedNs;
}

bool TranslationSessionManager::applyChanges(TranslationSession &session,
                                             std::optional<quint64> unitsGeneration, bool lookOnly)
{
    const QString path = changesPath(session.id);
    // Anything but a file of the session's own was put there since its last save, which recorded
    // every unit: the units file holds them all.
    if (QFileInfo(path).isSymLink() || (QFileInfo::exists(path) && !QFileInfo(path).isFile())) {
        if (!lookOnly)
            clearChangesPlace(session.id);
        return true;
    }
    if (!QFileInfo::exists(path))
        return true;
    QHash<QByteArray, TranslationUnit> changes;
    const auto keyOf = [](const TranslationUnit &unit) -> QByteArray {
        return unit.fileId.toUtf8() + '\0' + Constants::rawValue(unit.targetLanguage).toUtf8() + '\0' +
               QByteArray::number(unit.xliffFileIndex) + ':' + QByteArray::number(unit.unitIndex);
    };
    bool foreign = false;
    try {
        FileAccess::Reader file(path, SessionUnitsFile::sizeLimit, FileAccess::Links::refuse);
        QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
        QByteArray pending;
        bool first = true;
        bool atEnd = false;
        while (!atEnd && !foreign) {
            const qint64 got = file.read(piece.data(), piece.size());
            atEnd = got == 0;
            pending.append(piece.constData(), got);
            qsizetype start = 0;
            while (true) {
                qsizetype end = pending.indexOf('\n', start);
                if (end < 0) {
                    // A first line a crash cut short came with no change after it.
                    if (!atEnd || start >= pending.size() || first)
                        break;
                    end = pending.size();
                }
                const QByteArrayView line(pending.constData() + start, end - start);
                start = end + 1;
                if (std::exchange(first, false)) {
                    bool stale = false;
                    if (changesBelong(session.id, line, unitsGeneration, stale))
                        continue;
                    if (stale)
                        return true;
                    foreign = true;
                    break;
                }
                // A line cut short by a crash is left out alone.
                if (std::optional<TranslationUnit> unit = SessionUnitsFile::readRecord(line))
                    changes.insert(keyOf(*unit), std::move(*unit));
            }
            pending.remove(0, std::min(start, pending.size()));
        }
    } catch (const LirnError &error) {
        if (!lookOnly)
            printLine(QStringLiteral("Could not read the changed units of session ") + idText(session.id) +
                      QStringLiteral(": ") + error.description());
        foreign = true;
    }
    if (foreign && lookOnly)
        return false;
    if (foreign) {
        // Changes that do not go with this units file (one put back from a backup alone, say)
        // are kept under a name of their own, and the session goes on from its units file.
        const std::optional<QString> aside = setAside(QFileInfo(path).fileName());
        printLine(QStringLiteral("The changed units of session ") + idText(session.id) +
                  QStringLiteral(" do not go with its units file") +
                  (aside ? QStringLiteral("; set aside as ") + *aside
                         : QStringLiteral("; they could not be set aside")));
        return false;
    }
    for (TranslationUnit &unit : session.units) {
        const auto change = changes.constFind(keyOf(unit));
        if (change != changes.cend())
            unit = *change;
    }
    return true;
}

bool TranslationSessionManager::loadUnits(TranslationSession &session, bool lookOnly)
{
    const QString path = unitsPath(session.id);
    if (!session.units.isEmpty() || !QFileInfo::exists(path))
        return true;
    QString error;
    try {
        FileAccess::Reader file(path, SessionUnitsFile::sizeLimit);
        std::optional<quint64> generation;
        if (std::optional<QList<TranslationUnit>> units =
                SessionUnitsFile::read(file, qsizetype(1) << 20, &generation)) {
            session.units = std::move(*units);
            return applyChanges(session, generation, lookOnly);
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
    if (error.isEmpty())
        return applyChanges(session, std::nullopt, lookOnly);
    if (lookOnly)
        return false;
    // Kept under a name of its own, so that the next save, which writes the units afresh, never
    // replaces what is left of the verdicts the user paid for; the changes recorded since go with it.
    const std::optional<QString> aside = setAside(QFileInfo(path).fileName());
    if (aside && QFileInfo::exists(changesPath(session.id)))
        setAside(QFileInfo(changesPath(session.id)).fileName());
    printLine(
        QStringLiteral("Could not read the units of session ") + idText(session.id) + QStringLiteral(": ") +
        error +
        (aside ? QStringLiteral("; set aside as ") + *aside : QStringLiteral("; it could not be set aside")));
    return false;
}
