#include "Drellin/ViewModels/UnitRetranslation.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Models/XLIFFUnitEdit.h"
#include "Drellin/Services/SavedUnitVersions.h"
#include "Drellin/Services/TranslationJob.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace UnitRetranslation {

namespace {

// An optional plus sign and digits, nothing else, within the 64-bit range.
std::optional<qint64> decimal(QStringView text)
{
    QStringView digits = text.startsWith(u'+') ? text.sliced(1) : text;
    if (digits.isEmpty())
        return std::nullopt;
    for (QChar character : digits) {
        if (character < u'0' || character > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// What a request takes from the run, on the window's thread; the unit's texts and the source
// language come from the working file.
UnitRetranslationRequest requestFor(const QString &key, const FilePtr &file, Constants::Language language,
                                    const QUrl &workingFile, const std::optional<QString> &note)
{
    UnitRetranslationRequest request;
    request.key = key;
    request.file = file;
    request.targetLanguage = language;
    request.parameters = promptParametersText(file->configuration()->translationParameters());
    request.feedback = note.value_or(QString());
    request.xliffPath = workingFile;
    return request;
}

// The answer a unit holds, as the memory keeps a machine's answer: with its own verdict, and
// without a back-translation (the unit's record keeps that of the text the answer replaced).
TMStoreEntry machineAnswer(const QString &source, const ParlvaneClient::RetranslationResult &result)
{
    TMStoreEntry entry{source, result.translation};
    entry.score = result.score.value_or(-1);
    entry.feedback = result.feedback.value_or(QString());
    entry.reasoning = result.reasoning.value_or(QString());
    entry.attemptCount = 1;
    return entry;
}

// What the memory learns from the answer a unit took. The answer is the model's, not the user's,
// whoever asked for it: the memory keeps it as it keeps a job's, and only when the judge passed it
// (or could not judge it), so that a poor answer neither takes the place of a better one nor comes
// back in another document. Reads the settings, so runs off the window's thread: on the memory's
// own, so that a memory another program holds keeps no working-file write waiting.
void learnAnswer(const QString &unitId, const QString &source,
                 const ParlvaneClient::RetranslationResult &result,
                 std::pair<Constants::Language, Constants::Language> languages)
{
    const Settings settings = Settings::stored();
    if (!settings.translationMemoryEnabled ||
        (result.score && *result.score >= 0 &&
         *result.score < TranslationJob::usableScoreThreshold(settings)) ||
        !TranslationMemoryManager::sharesByText(unitId, source, result.translation))
        return;
    TranslationMemoryManager::shared().batchStore({machineAnswer(source, result)},
                                                  Constants::rawValue(languages.first),
                                                  Constants::rawValue(languages.second));
}

UnitRetranslationRequest withUnit(UnitRetranslationRequest request, const XLIFFTranslationUnit &unit,
                                  Constants::Language sourceLanguage)
{
    request.sourceText = unit.source;
    request.currentTarget = unit.target.value_or(QString());
    request.sourceLanguage = sourceLanguage;
    request.unitId = unit.id;
    return request;
}

FilePtr fileWithId(const QList<FilePtr> &files, const QString &fileId)
{
    for (const FilePtr &candidate : files) {
        if (candidate && XLIFFUnitContext::fileIdOf(*candidate) == fileId)
            return candidate;
    }
    ConsoleLine::print(u"Error: File not found with id: "_s + fileId);
    return nullptr;
}

std::optional<QUrl> workingFileOf(const File &file, Constants::Language language)
{
    const auto path = file.xliffPaths().constFind(language);
    if (path == file.xliffPaths().cend()) {
        ConsoleLine::print(u"Error: XLIFF path not found for language: "_s + Constants::rawValue(language));
        return std::nullopt;
    }
    return *path;
}

std::optional<XLIFFDocument> readUnitWorkingFile(const QUrl &path)
{
    try {
        return XLIFFDocument(FileAccess::readAll(path.toLocalFile()));
    } catch (const std::exception &) {
        ConsoleLine::print(u"Error: Could not read XLIFF file"_s);
        return std::nullopt;
    }
}

std::optional<Constants::Language> sourceLanguageOf(const XLIFFFile &element)
{
    const std::optional<Constants::Language> language = Constants::languageFromRawValue(element.sourceLanguage);
    if (!language)
        ConsoleLine::print(u"Error: Invalid source language: "_s + element.sourceLanguage);
    return language;
}

using Found = std::optional<UnitRetranslationRequest>;

// Reads the request's working file once every working-file write asked for before is done, off
// the window's thread, and hands `find` the document; `done` gets what it found on the thread of
// `context`.
void readQueued(QObject *context, UnitRetranslationRequest request,
                std::function<Found(const XLIFFDocument &, const UnitRetranslationRequest &)> find,
                std::function<void(Found)> done)
{
    WorkingFileWrites::shared().enqueue(
        context,
        [request = std::move(request), find = std::move(find)]() -> Found {
            const std::optional<XLIFFDocument> document = readUnitWorkingFile(request.xliffPath);
            return document ? find(*document, request) : std::nullopt;
        },
        [done = std::move(done)](const Found &found) { done(found); });
}

} // namespace

std::optional<Indices> parseIndices(const QString &unitContextId, Constants::Language language,
                                    IndexFailure *failure)
{
    // File URLs and language tags may hold "-" themselves, so the language is found from the end.
    const QString suffix = u'-' % Constants::rawValue(language) % u'-';
    const qsizetype at = unitContextId.lastIndexOf(suffix);
    if (at < 0) {
        if (failure)
            *failure = IndexFailure::noLanguageSuffix;
        return std::nullopt;
    }
    const QStringList pieces = unitContextId.mid(at + suffix.size()).split(u'-', Qt::SkipEmptyParts);
    const std::optional<qint64> fileIndex = pieces.size() == 2 ? decimal(pieces.at(0)) : std::nullopt;
    const std::optional<qint64> unitIndex = pieces.size() == 2 ? decimal(pieces.at(1)) : std::nullopt;
    if (!fileIndex || !unitIndex) {
        if (failure)
            *failure = IndexFailure::invalidFormat;
        return std::nullopt;
    }
    return Indices{*fileIndex, *unitIndex};
}

bool prepare(QObject *context, const QSet<QString> &inFlight, const QList<FilePtr> &files, const QString &fileId,
             Constants::Language language, const QString &unitContextId, const std::optional<QString> &note,
             std::function<void(std::optional<UnitRetranslationRequest>)> done)
{
    if (inFlight.contains(unitContextId))
        return false;
    IndexFailure failure{};
    const std::optional<Indices> indices = parseIndices(unitContextId, language, &failure);
    if (!indices) {
        ConsoleLine::print(failure == IndexFailure::noLanguageSuffix
                               ? u"Error: Could not find language suffix in unitId: "_s + unitContextId
                               : u"Error: Invalid index format in unitId: "_s + unitContextId);
        return false;
    }

    const FilePtr file = fileWithId(files, fileId);
    if (!file)
        return false;
    const std::optional<QUrl> path = workingFileOf(*file, language);
    if (!path)
        return false;
    readQueued(
        context, requestFor(unitContextId, file, language, *path, note),
        [indices = *indices](const XLIFFDocument &document, const UnitRetranslationRequest &request) -> Found {
            if (indices.fileIndex >= document.files.size()) {
                ConsoleLine::print(u"Error: Could not read XLIFF file"_s);
                return std::nullopt;
            }
            const XLIFFFile &element = document.files.at(indices.fileIndex);
            if (indices.unitIndex >= element.body.translationUnits.size()) {
                ConsoleLine::print(u"Error: Unit index out of bounds: "_s + QString::number(indices.unitIndex));
                return std::nullopt;
            }
            const std::optional<Constants::Language> sourceLanguage = sourceLanguageOf(element);
            if (!sourceLanguage)
                return std::nullopt;
            return withUnit(request, element.body.translationUnits.at(indices.unitIndex), *sourceLanguage);
        },
        std::move(done));
    return true;
}

bool prepare(QObject *context, const QList<FilePtr> &files, const UnitKey &unit, const std::optional<QString> &note,
             std::function<void(std::optional<UnitRetranslationRequest>)> done)
{
    const FilePtr file = fileWithId(files, unit.fileId);
    if (!file)
        return false;
    const std::optional<QUrl> path = workingFileOf(*file, unit.language);
    if (!path)
        return false;
    readQueued(
        context, requestFor(unit.xliffUnitId, file, unit.language, *path, note),
        [](const XLIFFDocument &document, const UnitRetranslationRequest &request) -> Found {
            for (const XLIFFFile &element : document.files) {
                for (const XLIFFTranslationUnit &candidate : element.body.translationUnits) {
                    if (candidate.id != request.key)
                        continue;
                    const std::optional<Constants::Language> sourceLanguage = sourceLanguageOf(element);
                    if (!sourceLanguage)
                        return std::nullopt;
                    return withUnit(request, candidate, *sourceLanguage);
                }
            }
            ConsoleLine::print(u"Error: Unit not found in the working file: "_s + request.key);
            return std::nullopt;
        },
        std::move(done));
    return true;
}

std::optional<UnitRetranslationRequest> prepareDocumentUnit(const FilePtr &file, Constants::Language language,
                                                            const XLIFFTranslationUnit &unit,
                                                            std::optional<Constants::Language> sourceLanguage,
                                                            const std::optional<QString> &note)
{
    const auto path = file->xliffPaths().constFind(language);
    if (path == file->xliffPaths().cend() || !sourceLanguage)
        return std::nullopt;
    return withUnit(requestFor(unit.id, file, language, *path, note), unit, *sourceLanguage);
}

void readSourceLanguage(QObject *context, const QUrl &workingFile,
                        std::function<void(std::optional<Constants::Language>)> done)
{
    // Not in the working files' write queue: a write held there (a whole file's, or one waiting for
    // its share) must not hold the check of an edit already saved, and the attribute is the same in
    // every version of the file a write leaves.
    runInBackground(
        context,
        [workingFile]() -> std::optional<Constants::Language> {
            try {
                // The language is an attribute of the first file element: nothing past its first
                // unit is read.
                const XLIFFDocument head = XLIFFDocument::read(
                    workingFile, [](qsizetype, XLIFFTranslationUnit &) { return XLIFFDocument::Sieved::stop; });
                if (!head.files.isEmpty())
                    return Constants::languageFromRawValue(head.files.first().sourceLanguage);
            } catch (const std::exception &) {
                // Without a readable working file there is no source language.
            }
            return std::nullopt;
        },
        [done = std::move(done)](const std::optional<Constants::Language> &language) { done(language); });
}

void withCurrentSource(QObject *context, const UnitRetranslationRequest &request,
                       std::function<void(std::optional<UnitRetranslationRequest>)> done)
{
    readQueued(
        context, request,
        [](const XLIFFDocument &document, const UnitRetranslationRequest &asked) -> Found {
            for (const XLIFFFile &element : document.files) {
                for (const XLIFFTranslationUnit &unit : element.body.translationUnits) {
                    if (unit.id != asked.unitId)
                        continue;
                    UnitRetranslationRequest current = asked;
                    current.sourceText = unit.source;
                    current.currentTarget = unit.target.value_or(QString());
                    return current;
                }
            }
            return std::nullopt;
        },
        std::move(done));
}

LirnError unitGoneError(const UnitRetranslationRequest &request)
{
    return LirnError(
        u"Retranslation"_s, 2,
        u"Unit %1 is no longer in the %2 translation of \"%3\", so it was not retranslated."_s.arg(
            request.unitId, Constants::name(request.targetLanguage), ShownName::of(request.file->name())));
}

QFuture<ParlvaneClient::RetranslationResult> send(ParlvaneClient &client,
                                                  const UnitRetranslationRequest &request,
                                                  std::function<void()> keyGiven)
{
    return client.retranslateUnit(request.sourceText, request.currentTarget, request.sourceLanguage,
                                  request.targetLanguage, request.parameters, request.feedback,
                                  request.xliffPath, request.unitId, std::move(keyGiven));
}

bool writeAnswer(const QString &path, const QString &unitId, const QString &source, const QString &translation)
{
    // Only the first unit of the id takes the answer.
    bool first = true;
    bool landed = false;
    const XLIFFUnitEdit::Outcome outcome = XLIFFUnitEdit::apply(path, unitId, [&](XLIFFTranslationUnit &unit) {
        // An answer for another text must not land on this one.
        if (std::exchange(first, false) && unit.source == source) {
            unit.target = translation;
            landed = true;
        }
    });
    if (outcome != XLIFFUnitEdit::Outcome::notInFile)
        return landed;
    // The unit went from the file while it was retranslated: the answer has no place to go.
    throw ParlvaneClient::clientError(u"Unit \"%1\" is not in the working file \"%2\""_s.arg(
        unitId, ShownName::of(QFileInfo(path).fileName())));
}

void write(QObject *context, const UnitRetranslationRequest &request,
           const ParlvaneClient::RetranslationResult &result, std::function<void(const Written &)> done)
{
    // The answer's verdict merges with the unit's record as the verdicts hold it when it lands.
    auto verdict = std::make_shared<VerdictChange>(
        request.file, request.targetLanguage, [unitId = request.unitId, result](File::UnitScores &verdicts) {
            const auto previous = verdicts.constFind(unitId);
            verdicts.insert(unitId,
                            mergedScore(previous == verdicts.cend() ? std::nullopt : std::optional(*previous),
                                        unitId, result));
        });
    WorkingFileWrites::shared().enqueue(
        context,
        [path = request.xliffPath.toLocalFile(), unitId = request.unitId, source = request.sourceText, result,
         verdict = std::move(verdict),
         languages = std::pair(request.sourceLanguage, request.targetLanguage)] {
            Written written;
            const std::optional<FileAccess::Version> before = FileAccess::versionOf(path);
            try {
                written.result = result;
                written.result->sourceChanged = !writeAnswer(path, unitId, source, result.translation);
            } catch (...) {
                written.result.reset();
                written.error = std::current_exception();
            }
            if (written.result && !written.result->sourceChanged) {
                // The answer stands over what a job that has the file out puts back.
                WorkingFileWrites::shared().noteUnitWritten(path, unitId);
                SavedUnitVersions::noteUnitSaved(path, before,
                                                 {unitId, source, result.translation, std::nullopt});
                verdict->makeCopy();
                written.verdict = verdict;
                TranslationMemoryManager::shared().inTurn(
                    [unitId, source, result, languages] { learnAnswer(unitId, source, result, languages); });
            }
            return written;
        },
        [done = std::move(done)](const Written &written) { done(written); });
}

UnitQualityScore mergedScore(const std::optional<UnitQualityScore> &previous, const QString &unitId,
                             const ParlvaneClient::RetranslationResult &result)
{
    UnitQualityScore merged;
    merged.unitId = unitId;
    // The earlier verdict is of the text the answer replaced: an answer the judge could not score
    // is not judged, as a run keeps its unjudged units.
    merged.score = result.score ? qint64(*result.score) : -1;
    merged.feedback = result.feedback.value_or(QString());
    merged.reasoning = result.reasoning.value_or(QString());
    merged.attemptCount = previous ? previous->attemptCount + 1 : 1;
    // The earlier back-translation is of the text the answer replaced: only the answer's own stands.
    merged.backTranslation = result.backTranslation;
    // The checks are made of every answer, judged or not.
    merged.structureIssues = result.structureIssues;
    return merged;
}

void printFailure(const QString &key, const std::exception_ptr &error)
{
    ConsoleLine::print(u"Error retranslating unit "_s + key + u": "_s +
                       TranslationErrorType::printedForm(error));
}

} // namespace UnitRetranslation
