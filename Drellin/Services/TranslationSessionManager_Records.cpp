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
    writeHead(session, TranslationSession::Records{generation, 0});
}

void TranslationSessionManager::writeHead(const TranslationSession &session,
                                          std::optional<TranslationSession::Records> records)
{
    TranslationSession head = session;
    head.units.clear();
    head.records = records;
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
    const QString path = changesPath(session.id);
    // The changes name the generation of the units file they go with; one of an earlier build
    // has none, and the whole record is written instead.
    const std::optional<quint64> generation = generationOf(unitsPath(session.id));
    std::optional<TranslationSession::Records> records;
    if (generation) {
        // What is there of the changes: a save that appends none leaves them as they are.
        struct stat there
        {
        };
        const bool file = ::lstat(QFile::encodeName(path).constData(), &there) == 0 && S_ISREG(there.st_mode);
        records = TranslationSession::Records{*generation, file ? qint64(there.st_size) : 0};
    }
    if (!changed.isEmpty()) {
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
        if (const int failure = FileAccess::writeWhole(fd, bytes.constData(), bytes.size()))
            throw fail(failure);
        if (::fsync(fd) != 0 && errno != EINVAL)
            throw fail(errno);
        if (::fstat(fd, &info) != 0)
            throw fail(errno);
        records->changesSize = info.st_size;
    }
    writeHead(session, records);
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
                                             std::optional<quint64> unitsGeneration, bool inUse)
{
    const QString path = changesPath(session.id);
    // The size of the changes the session's file was saved with, when they went with this units
    // file: less than that was cut or lost since.
    const qint64 recorded =
        session.records && unitsGeneration && session.records->generation == *unitsGeneration
            ? session.records->changesSize
            : 0;
    const auto lost = [&session] {
        printLine(QStringLiteral("The changed units of session ") + idText(session.id) +
                  QStringLiteral(" are missing"));
        return false;
    };
    // Anything but a file of the session's own was put there since it was saved; when that save
    // recorded every unit, the units file holds them all.
    if (QFileInfo(path).isSymLink() || (QFileInfo::exists(path) && !QFileInfo(path).isFile())) {
        if (!inUse)
            clearChangesPlace(session.id);
        return recorded == 0 || lost();
    }
    if (!QFileInfo::exists(path))
        return recorded == 0 || lost();
    QHash<QByteArray, TranslationUnit> changes;
    const auto keyOf = [](const TranslationUnit &unit) -> QByteArray {
        return unit.fileId.toUtf8() + '\0' + Constants::rawValue(unit.targetLanguage).toUtf8() + '\0' +
               QByteArray::number(unit.xliffFileIndex) + ':' + QByteArray::number(unit.unitIndex);
    };
    bool foreign = false;
    bool cut = false;
    qint64 size = 0;
    try {
        FileAccess::Reader file(path, SessionUnitsFile::sizeLimit, FileAccess::Links::refuse);
        QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
        QByteArray pending;
        bool first = true;
        bool atEnd = false;
        while (!atEnd && !foreign) {
            const qint64 got = file.read(piece.data(), piece.size());
            atEnd = got == 0;
            size += got;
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
                    // The units file holds them, unless the changes recorded over it are lost.
                    if (stale)
                        return recorded == 0 || lost();
                    foreign = true;
                    break;
                }
                // A line cut short by a crash or a copy is left out, and so is what it changed:
                // the records are not whole.
                if (std::optional<TranslationUnit> unit = SessionUnitsFile::readRecord(line))
                    changes.insert(keyOf(*unit), std::move(*unit));
                else
                    cut = true;
            }
            pending.remove(0, std::min(start, pending.size()));
        }
    } catch (const LirnError &error) {
        printLine(QStringLiteral("Could not read the changed units of session ") + idText(session.id) +
                  QStringLiteral(": ") + error.description());
        foreign = true;
    }
    if (foreign || cut || size < recorded) {
        // Kept under a name of their own, and the session goes on from what could be read: the
        // changes that do not go with this units file (one put back from a backup alone, say) are
        // left out, those read in full of changes cut short are taken.
        const std::optional<QString> aside = inUse ? std::nullopt : setAside(QFileInfo(path).fileName());
        printLine(
            QStringLiteral("The changed units of session ") + idText(session.id) +
            (foreign ? QStringLiteral(" do not go with its units file") : QStringLiteral(" were cut short")) +
            (aside ? QStringLiteral("; set aside as ") + *aside
                   : QStringLiteral("; they could not be set aside")));
        if (foreign)
            return false;
    }
    for (TranslationUnit &unit : session.units) {
        const auto change = changes.constFind(keyOf(unit));
        if (change != changes.cend())
            unit = *change;
    }
    return !cut && size >= recorded;
}

bool TranslationSessionManager::loadUnits(TranslationSession &session, bool lookOnly)
{
    const QString path = unitsPath(session.id);
    if (!session.units.isEmpty())
        return true;
    // The records a running window writes are only read: what they lack may be on its way.
    const bool inUse = lookOnly || isInUse(session.id);
    if (!QFileInfo::exists(path)) {
        // The session's file was saved with a units file, or changes were recorded over one: it
        // went since. The changes are kept, never replaced by the next save's.
        const QString changes = changesPath(session.id);
        const bool changed = QFileInfo::exists(changes) || QFileInfo(changes).isSymLink();
        if (!session.records && !changed)
            return true;
        std::optional<QString> aside;
        if (!inUse && QFileInfo(changes).isSymLink())
            clearChangesPlace(session.id);
        else if (!inUse && changed)
            aside = setAside(QFileInfo(changes).fileName());
        printLine(QStringLiteral("The units file of session ") + idText(session.id) +
                  QStringLiteral(" is missing") +
                  (aside ? QStringLiteral("; its changed units are set aside as ") + *aside : QString()));
        return false;
    }
    QString error;
    std::optional<quint64> generation;
    bool whole = true;
    try {
        FileAccess::Reader file(path, SessionUnitsFile::sizeLimit);
        if (std::optional<QList<TranslationUnit>> units =
                SessionUnitsFile::read(file, qsizetype(1) << 20, &generation)) {
            session.units = std::move(*units);
            whole = applyChanges(session, generation, inUse);
        } else {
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
            if (error.isEmpty())
                whole = applyChanges(session, std::nullopt, inUse);
        }
    } catch (const LirnError &readError) {
        error = readError.description();
    }
    // A units file older than the session's file was put back from before it: what it holds is
    // taken, and it is kept as damaged ones are.
    const bool older =
        error.isEmpty() && session.records && (!generation || *generation < session.records->generation);
    if (error.isEmpty() && !older)
        return whole;
    // Kept under a name of its own, so that the next save, which writes the units afresh, never
    // replaces what is left of the verdicts the user paid for; the changes recorded since go with it.
    if (inUse)
        return false;
    const std::optional<QString> aside = setAside(QFileInfo(path).fileName());
    if (aside && QFileInfo::exists(changesPath(session.id)))
        setAside(QFileInfo(changesPath(session.id)).fileName());
    const QString what = older ? QString(QStringLiteral("The units file of session ") + idText(session.id) +
                                         QStringLiteral(" is older than the session's file"))
                               : QString(QStringLiteral("Could not read the units of session ") +
                                         idText(session.id) + QStringLiteral(": ") + error);
    printLine(what + (aside ? QStringLiteral("; set aside as ") + *aside
                            : QStringLiteral("; it could not be set aside")));
    return false;
}
