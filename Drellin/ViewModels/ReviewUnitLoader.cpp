#include "Drellin/ViewModels/ReviewUnitLoader.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/ViewModels/BackgroundWork.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/TranslationErrorType.h"


#include <QtConcurrent/QtConcurrentMap>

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

// The rows of one working file; none when it cannot be read.
QList<XLIFFUnitContext> readRows(const WorkingFile &working)
{
    QList<XLIFFUnitContext> rows;
    const std::optional<XLIFFDocument> document = ReviewUnitLoader::readDocument(working.url);
    if (!document)
        return rows;
    for (qsizetype fileIndex = 0; fileIndex < document->files.size(); ++fileIndex) {
        const QList<XLIFFTranslationUnit> &units = document->files.at(fileIndex).body.translationUnits;
        rows.reserve(rows.size() + units.size());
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
    return rows;
}

// The working files are independent of each other: they are read side by side, and their rows
// joined in the order of the walk.
QList<XLIFFUnitContext> readRows(const QList<WorkingFile> &workingFiles)
{
    const QList<QList<XLIFFUnitContext>> perFile =
        QtConcurrent::blockingMapped(workingFiles, [](const WorkingFile &working) { return readRows(working); });
    qsizetype total = 0;
    for (const QList<XLIFFUnitContext> &rows : perFile)
        total += rows.size();
    QList<XLIFFUnitContext> rows;
    rows.reserve(total);
    for (const QList<XLIFFUnitContext> &fileRows : perFile)
        rows.append(fileRows);
    return rows;
}

} // namespace

std::optional<XLIFFDocument> ReviewUnitLoader::readDocument(const QUrl &url)
{
    try {
        return XLIFFDocument::read(url);
    } catch (...) {
        ConsoleLine::print(u"Error loading XLIFF from "_s % url.toString(QUrl::FullyEncoded) % u": "_s %
                           TranslationErrorType::errorTexts(std::current_exception()).localizedDescription);
        return std::nullopt;
    }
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
            loaded.rows = readRows(workingFiles);
            if (withSearchKeys)
                loaded.searchKeys = searchKeys(loaded.rows);
            return loaded;
        },
        [deliver = std::move(deliver)](Loaded loaded) { deliver(std::move(loaded)); });
}
