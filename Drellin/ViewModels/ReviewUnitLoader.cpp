#include "Drellin/ViewModels/ReviewUnitLoader.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/ViewModels/BackgroundWork.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/TranslationErrorType.h"

#include "Drellin/Utilities/FileAccess.h"

using namespace Qt::StringLiterals;

namespace {

struct WorkingFile
{
    FilePtr file;
    Constants::Language language;
    QUrl url;
    // The file's verdicts for the language as they were when the load started.
    File::UnitScores scores;
};

QList<XLIFFUnitContext> readRows(const QList<WorkingFile> &workingFiles,
                                 QList<ReviewUnitLoader::UnreadableFile> &unreadable)
{
    QList<XLIFFUnitContext> rows;
    for (const WorkingFile &working : workingFiles) {
        QString reason;
        const std::optional<XLIFFDocument> document = ReviewUnitLoader::readDocument(working.url, &reason);
        if (!document) {
            unreadable.append({working.file, working.language, reason});
            continue;
        }
        for (qsizetype fileIndex = 0; fileIndex < document->files.size(); ++fileIndex) {
            const QList<XLIFFTranslationUnit> &units = document->files.at(fileIndex).body.translationUnits;
            for (qsizetype unitIndex = 0; unitIndex < units.size(); ++unitIndex) {
                const XLIFFTranslationUnit &unit = units.at(unitIndex);
                XLIFFUnitContext row(working.file, working.language, fileIndex, unitIndex, unit.source,
                                     unit.target.value_or(QString()), unit.id);
                const auto verdict = working.scores.constFind(unit.id);
                if (verdict != working.scores.cend()) {
                    row.score = verdict->score;
                    row.feedback = verdict->feedback;
                    row.reasoning = verdict->reasoning;
                    row.attemptCount = verdict->attemptCount;
                    row.backTranslation = verdict->backTranslation;
                }
                rows.append(std::move(row));
            }
        }
    }
    return rows;
}

} // namespace

std::optional<XLIFFDocument> ReviewUnitLoader::readDocument(const QUrl &url, QString *reason)
{
    try {
        return XLIFFDocument(FileAccess::readAll(url.toLocalFile()));
    } catch (...) {
        const QString why = TranslationErrorType::errorTexts(std::current_exception()).localizedDescription;
        ConsoleLine::print(u"Error loading XLIFF from "_s % url.toString(QUrl::FullyEncoded) % u": "_s % why);
        if (reason)
            *reason = why;
        return std::nullopt;
    }
}

QString ReviewUnitLoader::UnreadableFile::message() const
{
    return u"\u201C"_s % (file ? file->name() : QString()) % u"\u201D ("_s % Constants::name(language) %
           u") could not be read: "_s % reason;
}

ReviewUnitLoader::SearchKey ReviewUnitLoader::SearchKey::of(const XLIFFUnitContext &unit)
{
    return {unit.originalText.toLower(), unit.translatedText.toLower(), unit.backTranslation.toLower()};
}

bool ReviewUnitLoader::SearchKey::matches(const QString &query) const
{
    return query.isEmpty() || original.contains(query) || translated.contains(query) ||
           backTranslation.contains(query);
}

QList<ReviewUnitLoader::SearchKey> ReviewUnitLoader::searchKeys(const QList<XLIFFUnitContext> &rows)
{
    QList<SearchKey> keys;
    keys.reserve(rows.size());
    for (const XLIFFUnitContext &row : rows)
        keys.append(SearchKey::of(row));
    return keys;
}

void ReviewUnitLoader::load(QObject *context, const QList<FilePtr> &files, bool withSearchKeys,
                            Deliver deliver)
{
    QList<WorkingFile> workingFiles;
    for (const FilePtr &file : files) {
        for (auto it = file->xliffPaths().cbegin(); it != file->xliffPaths().cend(); ++it)
            workingFiles.append({file, it.key(), it.value(), file->qualityScores().value(it.key())});
    }
    runInBackground(
        context,
        [workingFiles, withSearchKeys] {
            Loaded loaded;
            loaded.rows = readRows(workingFiles, loaded.unreadable);
            if (withSearchKeys)
                loaded.searchKeys = searchKeys(loaded.rows);
            return loaded;
        },
        [deliver = std::move(deliver)](Loaded loaded) { deliver(std::move(loaded)); });
}
