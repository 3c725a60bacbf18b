#include "Drellin/Services/FinishedUnitsFile.h"

#include "Drellin/Services/TranslationSessionManager.h"
#include "Drellin/Utilities/ConsoleOutput.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Platform/LirnError.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QThreadPool>

using namespace Qt::StringLiterals;

namespace {

// The line that tells a unit's save beside the outcomes of its working file.
const QByteArray savedUnitEvent = "unit_saved";

// Held while outcomes or a save's mark go into a file beside a working file.
QMutex &sideFileOrder()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QString FinishedUnitsFile::pathOf(const QString &workingFile)
{
    return workingFile + u".finished"_s;
}

void FinishedUnitsFile::record(const File &file, Constants::Language language, const QString &workingFile,
                               const QString &lines,
                               std::shared_ptr<const WorkingFileWrites::UnitsWritten> unitsWritten)
{
    const std::optional<QString> named =
        TranslationSessionManager::shared().workingFilePath(file.id(), language);
    if (!named || QFileInfo(*named).absoluteFilePath() != QFileInfo(workingFile).absoluteFilePath())
        return;
    QByteArray outcomes;
    for (const QString &line : lines.split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"{\"event_type\":\"unit_"_s))
            outcomes += line.toUtf8() + '\n';
    }
    if (outcomes.isEmpty())
        return;
    // In turn with the saves, which remove the file once the session holds what it keeps.
    TranslationSessionManager::savingThread()->start(
        [path = pathOf(workingFile), outcomes, unitsWritten = std::move(unitsWritten)] {
            // A unit saved by hand since the job read the file was noted within its write, before its
            // mark went into this file: what the job reports of it is left out once it is noted, and
            // goes in before the mark otherwise.
            const QMutexLocker order(&sideFileOrder());
            QByteArray kept = outcomes;
            if (const QSet<QString> written = unitsWritten ? unitsWritten->unitIds() : QSet<QString>();
                !written.isEmpty()) {
                kept.clear();
                for (const QByteArray &line : outcomes.split('\n')) {
                    if (!line.isEmpty() &&
                        !written.contains(TranslationJob::unitIdOf(QJsonDocument::fromJson(line).object())))
                        kept += line + '\n';
                }
                if (kept.isEmpty())
                    return;
            }
            try {
                FileAccess::appendLines(path, kept);
            } catch (const FileAccessError &error) {
                printLine(u"Could not keep the finished units in "_s + path + u": "_s + error.description());
            }
        });
}

void FinishedUnitsFile::noteUnitSaved(const QString &workingFile, const QString &unitId)
{
    const QByteArray line = QJsonDocument(QJsonObject{{u"event_type"_s, QString::fromUtf8(savedUnitEvent)},
                                                      {u"unit_id"_s, unitId}})
                                .toJson(QJsonDocument::Compact) +
                            '\n';
    const QString path = pathOf(workingFile);
    try {
        // Only outcomes kept before the save are older than it.
        const QMutexLocker order(&sideFileOrder());
        FileAccess::appendLines(path, line, false);
    } catch (const FileAccessError &error) {
        printLine(u"Could not note the saved unit in "_s + path + u": "_s + error.description());
    }
}

std::optional<TranslationJob::FinishedUnits> FinishedUnitsFile::read(const QString &workingFile)
{
    const QString path = pathOf(workingFile);
    QByteArray bytes;
    try {
        bytes = FileAccess::readAll(path, FileAccess::storedDataLimit, FileAccess::Links::refuse);
    } catch (const FileAccessError &error) {
        if (!QFileInfo(path).isSymLink() && !QFileInfo::exists(path))
            return std::nullopt;
        printLine(u"Could not read the finished units in "_s + path + u": "_s + error.description());
        return TranslationJob::FinishedUnits();
    }
    TranslationJob::FinishedUnits units;
    QSet<QString> ids;
    // A last line without its end was cut short by a crash; every other stands alone.
    const qsizetype end = bytes.lastIndexOf('\n') + 1;
    for (qsizetype from = 0; from < end;) {
        const qsizetype to = bytes.indexOf('\n', from);
        const QByteArrayView line = QByteArrayView(bytes).sliced(from, to - from);
        from = to + 1;
        const QJsonObject event = QJsonDocument::fromJson(line.toByteArray()).object();
        if (event.value(u"event_type"_s).toString().toUtf8() == savedUnitEvent)
            units.remove(event.value(u"unit_id"_s).toString());
        else
            TranslationJob::parseAndReportProgress(QString::fromUtf8(line), 0, ids, {}, &units);
    }
    return units;
}

bool FinishedUnitsFile::takeIn(const QString &workingFile, File::UnitScores &verdicts)
{
    const TranslationJob::FinishedUnits units = read(workingFile).value_or(TranslationJob::FinishedUnits());
    if (units.isEmpty())
        return false;
    bool written = false;
    try {
        TranslationJob::writeFinishedUnits(workingFile, units);
        written = true;
    } catch (const LirnError &error) {
        printLine(u"Could not take in the finished units of "_s + workingFile + u": "_s +
                  error.description());
    }
    TranslationJob::keepVerdicts(verdicts, units, written);
    return true;
}
