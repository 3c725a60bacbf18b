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

// What one working file gives: its rows, or its entry among the unreadable files.
ReviewUnitLoader::Loaded readRows(const WorkingFile &working, bool withSearchKeys)
{
    ReviewUnitLoader::Loaded loaded;
    QString reason;
    const std::optional<XLIFFDocument> document = ReviewUnitLoader::readDocument(working.url, &reason);
    if (!document) {
        loaded.unreadable.append({working.file, working.language, reason});
        return loaded;
    }
    QList<XLIFFUnitContext> &rows = loaded.rows;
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
    if (withSearchKeys)
        loaded.searchKeys = ReviewUnitLoader::searchKeys(rows);
    return loaded;
}

// The working files are independent of each other: they are read side by side (with their
// search keys when asked for), and what they give is joined in the order of the walk.
ReviewUnitLoader::Loaded readRows(const QList<WorkingFile> &workingFiles, bool withSearchKeys)
{
    const QList<ReviewUnitLoader::Loaded> perFile = QtConcurrent::blockingMapped(
        workingFiles, [withSearchKeys](const WorkingFile &working) { return readRows(working, withSearchKeys); });
    qsizetype total = 0;
    for (const ReviewUnitLoader::Loaded &file : perFile)
        total += file.rows.size();
    ReviewUnitLoader::Loaded loaded;
    loaded.rows.reserve(total);
    loaded.searchKeys.reserve(withSearchKeys ? total : 0);
    for (const ReviewUnitLoader::Loaded &file : perFile) {
        loaded.rows.append(file.rows);
        loaded.searchKeys.append(file.searchKeys);
        loaded.unreadable.append(file.unreadable);
    }
    return loaded;
}

} // namespace

std::optional<XLIFFDocument> ReviewUnitLoader::readDocument(const QUrl &url, QString *reason)
{
    try {
        return XLIFFDocument::read(url);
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
        context, [workingFiles, withSearchKeys] { return readRows(workingFiles, withSearchKeys); },
        [deliver = std::move(deliver)](Loaded loaded) { deliver(std::move(loaded)); });
}
