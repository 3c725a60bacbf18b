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
};

QList<XLIFFUnitContext> readRows(const QList<WorkingFile> &workingFiles)
{
    QList<XLIFFUnitContext> rows;
    for (const WorkingFile &working : workingFiles) {
        const std::optional<XLIFFDocument> document = ReviewUnitLoader::readDocument(working.url);
        if (!document)
            continue;
        for (qsizetype fileIndex = 0; fileIndex < document->files.size(); ++fileIndex) {
            const QList<XLIFFTranslationUnit> &units = document->files.at(fileIndex).body.translationUnits;
            for (qsizetype unitIndex = 0; unitIndex < units.size(); ++unitIndex) {
                const XLIFFTranslationUnit &unit = units.at(unitIndex);
                rows.append(XLIFFUnitContext(working.file, working.language, fileIndex, unitIndex,
                                             unit.source, unit.target.value_or(QString()), unit.id));
            }
        }
    }
    return rows;
}

} // namespace

std::optional<XLIFFDocument> ReviewUnitLoader::readDocument(const QUrl &url)
{
    try {
        return XLIFFDocument(FileAccess::readAll(url.toLocalFile()));
    } catch (...) {
        ConsoleLine::print(u"Error loading XLIFF from "_s % url.toString(QUrl::FullyEncoded) % u": "_s %
                           TranslationErrorType::errorTexts(std::current_exception()).localizedDescription);
        return std::nullopt;
    }
}

void ReviewUnitLoader::load(QObject *context, const QList<FilePtr> &files, Deliver deliver)
{
    QList<WorkingFile> workingFiles;
    for (const FilePtr &file : files) {
        for (auto it = file->xliffPaths().cbegin(); it != file->xliffPaths().cend(); ++it)
            workingFiles.append({file, it.key(), it.value()});
    }
    runInBackground(
        context, [workingFiles] { return readRows(workingFiles); },
        [deliver = std::move(deliver)](QList<XLIFFUnitContext> rows) {
            applyScores(rows);
            deliver(std::move(rows));
        });
}

void ReviewUnitLoader::applyScores(QList<XLIFFUnitContext> &rows)
{
    const File *scoresOf = nullptr;
    Constants::Language scoresLanguage{};
    const File::UnitScores *scores = nullptr;
    static const File::UnitScores noScores;
    for (XLIFFUnitContext &row : rows) {
        // Rows of one working file are contiguous, so the map is looked up once per file.
        if (row.file().get() != scoresOf || row.targetLanguage() != scoresLanguage) {
            scoresOf = row.file().get();
            scoresLanguage = row.targetLanguage();
            const auto found = row.file()->qualityScores().constFind(scoresLanguage);
            scores = found == row.file()->qualityScores().cend() ? &noScores : &found.value();
        }
        const auto verdict = scores->constFind(row.xliffUnitId());
        if (verdict == scores->cend())
            continue;
        row.score = verdict->score;
        row.feedback = verdict->feedback;
        row.reasoning = verdict->reasoning;
        row.attemptCount = verdict->attemptCount;
        row.backTranslation = verdict->backTranslation;
    }
}
