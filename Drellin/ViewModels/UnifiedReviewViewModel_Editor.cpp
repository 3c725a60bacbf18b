// The unit sheet's editor: its texts and the saving of edited sources and translations.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Models/XLIFFUnitEdit.h"
#include "Drellin/Services/SavedUnitVersions.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Services/WorkingFileWrites.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/VerdictChange.h"

#include <QPromise>

using namespace Qt::StringLiterals;

std::optional<UnifiedReviewViewModel::EditedUnit> UnifiedReviewViewModel::locateEditedUnit() const
{
    std::optional<QString> unitId;
    if (detailMode() == DetailMode::documentPreview) {
        if (const std::optional<XLIFFTranslationUnit> unit = selectedPreviewUnit())
            unitId = unit->id;
    } else if (const std::optional<XLIFFUnitContext> unit = selectedUnit()) {
        unitId = unit->xliffUnitId();
    }
    if (!unitId)
        return std::nullopt;
    const FilePtr file = selectedFile();
    if (!file)
        return std::nullopt;
    const auto workingFile = file->xliffPaths().constFind(m_selectedLanguage);
    if (workingFile == file->xliffPaths().cend())
        return std::nullopt;
    return EditedUnit{*unitId, file, m_selectedLanguage, workingFile.value()};
}

void UnifiedReviewViewModel::syncFooterTexts()
{
    const DetailMode mode = detailMode();
    if (mode == DetailMode::documentPreview) {
        if (const std::optional<XLIFFTranslationUnit> unit = selectedPreviewUnit()) {
            setFooterSourceText(unit->source);
            setFooterTranslationText(unit->target.value_or(QString()));
            return;
        }
    } else if (mode == DetailMode::unitDetail) {
        if (const std::optional<XLIFFUnitContext> unit = selectedUnit()) {
            setFooterSourceText(unit->originalText);
            setFooterTranslationText(unit->translatedText);
            return;
        }
    }
    setFooterSourceText(QString());
    setFooterTranslationText(QString());
}

namespace {

// No accuracy check, which was made of the earlier text; and for a blank `text`, which is no
// translation, no score either. The stored verdict and the review's row of a unit alike.
template <typename Verdict> void dropCheckOfEarlierText(Verdict &verdict, const QString &text)
{
    verdict.backTranslation.clear();
    if (text.trimmed().isEmpty()) {
        verdict.score = -1;
        verdict.feedback.clear();
        verdict.reasoning.clear();
    }
}

// What the verdict of a unit keeps once the user saved `text` as its translation: no failure of
// the run's and no checks of the model's answer, and no check of the earlier text. A score of the
// user's own text stays.
void keepForSavedText(UnitQualityScore &verdict, const QString &text)
{
    verdict.failure.clear();
    verdict.structureIssues.clear();
    dropCheckOfEarlierText(verdict, text);
}

// The unit's verdict holds something a saved translation `text` takes away.
bool changedBySavedText(const File &file, Constants::Language language, const QString &unitId,
                        const QString &text)
{
    const auto scores = file.qualityScores().constFind(language);
    if (scores == file.qualityScores().cend())
        return false;
    const auto score = scores->constFind(unitId);
    if (score == scores->cend())
        return false;
    UnitQualityScore kept = *score;
    keepForSavedText(kept, text);
    return !(kept == *score);
}

QFuture<UnifiedReviewViewModel::SaveFailure> nothingToSave()
{
    return QtFuture::makeReadyFuture(UnifiedReviewViewModel::SaveFailure());
}

// What the memory learns from a translation the user saved over `previous`: the text, as the
// approved translation of the source; a machine's text they removed, or replaced by one the memory
// cannot give back, is not given back either.
void learnSavedTranslation(const QString &unitId, const QString &source,
                           const std::optional<QString> &previous, const QString &text,
                           const std::pair<QString, QString> &languages)
{
    TranslationMemoryManager &memory = TranslationMemoryManager::shared();
    if (!text.trimmed().isEmpty() && TranslationMemoryManager::sharesByText(unitId, source, text))
        memory.approve({source, text}, languages.first, languages.second);
    else if (previous && TranslationMemoryManager::sharesByText(unitId, source, *previous))
        memory.forget(source, *previous, languages.first, languages.second);
}

} // namespace

QString UnifiedReviewViewModel::savedTranslation(const QString &source, const QString &text)
{
    const auto contentEnd = [](const QString &value) {
        qsizetype end = value.size();
        while (end > 0 && value.at(end - 1).isSpace())
            --end;
        return end;
    };
    if (text.isEmpty())
        return text;
    return text.first(contentEnd(text)) + source.sliced(contentEnd(source));
}

QFuture<UnifiedReviewViewModel::SaveFailure> UnifiedReviewViewModel::saveFooterTranslation()
{
    if (const std::optional<EditedUnit> edited = locateEditedUnit())
        return saveTranslation(*edited, m_footerTranslationText);
    return nothingToSave();
}

QFuture<UnifiedReviewViewModel::SaveFailure> UnifiedReviewViewModel::saveFooterSource(const QString &text)
{
    if (const std::optional<EditedUnit> edited = locateEditedUnit())
        return saveSource(*edited, text);
    return nothingToSave();
}

QFuture<UnifiedReviewViewModel::SaveFailure> UnifiedReviewViewModel::saveTranslation(const EditorUnit &unit,
                                                                                    const QString &text)
{
    return saveEditedText(unit, EditedField::target, text, u"Error saving footer translation: "_s);
}

QFuture<UnifiedReviewViewModel::SaveFailure> UnifiedReviewViewModel::saveSource(const EditorUnit &unit,
                                                                               const QString &text)
{
    return saveEditedText(unit, EditedField::source, text, u"Error saving footer source: "_s);
}

QFuture<UnifiedReviewViewModel::SaveFailure>
UnifiedReviewViewModel::saveEditedText(const EditedUnit &edited, EditedField field, const QString &text,
                                       const QString &failurePhrase)
{
    struct Written
    {
        XLIFFUnitEdit::Outcome outcome{XLIFFUnitEdit::Outcome::unchanged};
        std::exception_ptr error;
        // What the file took.
        QString text;
    };
    // A translation the user saves is theirs: the memory gives it back for the unit's source,
    // the text the working file holds (the user's own when they edited it), in place of what it
    // held, and no job's answer replaces it.
    std::optional<std::pair<QString, QString>> memoryLanguages;
    if (field == EditedField::target && Settings::stored().translationMemoryEnabled)
        memoryLanguages = {Constants::rawValue(edited.file->configuration()->sourceLanguage()),
                           Constants::rawValue(edited.language)};
    auto promise = std::make_shared<QPromise<SaveFailure>>();
    promise->start();
    // A translation the user writes is no longer one the run failed to make, nor the model's
    // answer that did not pass its checks, nor the text its accuracy check was made of: the
    // verdicts are copied without them with the write.
    std::shared_ptr<VerdictChange> cleared;
    if (field == EditedField::target &&
        changedBySavedText(*edited.file, edited.language, edited.xliffUnitId, text))
        cleared = std::make_shared<VerdictChange>(
            edited.file, edited.language, [unitId = edited.xliffUnitId, text](File::UnitScores &verdicts) {
                if (verdicts.contains(unitId))
                    keepForSavedText(verdicts[unitId], text);
            });
    // Written in its turn among the working file's writes, off the window's thread: a later edit
    // of the same unit lands after this one.
    WorkingFileWrites::shared().enqueue(
        this,
        [path = edited.workingFile.toLocalFile(), unitId = edited.xliffUnitId, field, text, cleared,
         memoryLanguages] {
            Written written;
            QString source;
            std::optional<QString> previous;
            XLIFFTranslationUnit saved;
            const std::optional<FileAccess::Version> before = FileAccess::versionOf(path);
            try {
                // Saving what the file already holds leaves it alone.
                written.outcome = XLIFFUnitEdit::apply(
                    path, unitId,
                    [field, &text, &source, &previous, &saved, &written](XLIFFTranslationUnit &unit) {
                        source = unit.source;
                        previous = unit.target;
                        if (field == EditedField::source) {
                            unit.source = written.text = text;
                        } else {
                            // A translation the user empties is to be made afresh: the unit is
                            // not filled from the memory again, until it holds a text once more.
                            const bool heldText = unit.target && !unit.target->trimmed().isEmpty();
                            unit.emptiedByUser = text.trimmed().isEmpty() && (unit.emptiedByUser || heldText);
                            unit.target = written.text = savedTranslation(unit.source, text);
                        }
                        saved = unit;
                    });
            } catch (...) {
                written.error = std::current_exception();
            }
            // Saving what the file holds (Return in an untouched editor) is no edit by hand: a job
            // that has the file out puts its answer for the unit back, and the memory and the
            // verdicts stay as they are.
            if (written.error || written.outcome != XLIFFUnitEdit::Outcome::changed)
                return written;
            // The user's text stands over what a job that has the file out puts back.
            WorkingFileWrites::shared().noteUnitWritten(path, unitId);
            SavedUnitVersions::noteUnitSaved(path, before, saved);
            // Learnt after the write, on the memory's own thread: a memory another program holds
            // keeps no write waiting.
            if (memoryLanguages)
                TranslationMemoryManager::shared().inTurn(
                    [unitId, source, previous, text = written.text, languages = *memoryLanguages] {
                        learnSavedTranslation(unitId, source, previous, text, languages);
                    });
            if (cleared)
                cleared->makeCopy();
            return written;
        },
        [this, promise, edited, field, failurePhrase, cleared](const Written &written) {
            try {
                if (written.error)
                    std::rethrow_exception(written.error);
                // The unit went from the file (its document was translated again meanwhile): the
                // edit has no place to go.
                if (written.outcome == XLIFFUnitEdit::Outcome::notInFile)
                    throw LirnError(
                        u"Review"_s, 1,
                        u"Unit %1 is no longer in the %2 translation of \"%3\", so your edit was not saved."_s.arg(
                            edited.xliffUnitId, Constants::name(edited.language), ShownName::of(edited.file->name())));
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                ConsoleLine::print(failurePhrase % TranslationErrorType::printedForm(error));
                promise->addResult(TranslationErrorType::errorTexts(error).localizedDescription);
                promise->finish();
                return;
            }
            if (written.outcome == XLIFFUnitEdit::Outcome::unchanged) {
                // The user kept the translation for a source they changed: it is theirs now.
                if (field == EditedField::target)
                    m_sourcesWithoutTranslation.remove(edited.key());
                promise->addResult(SaveFailure());
                promise->finish();
                return;
            }
            // Before the session is told: the record it saves has the verdict without its failure.
            if (cleared)
                changeVerdicts(*cleared, edited.xliffUnitId);
            m_state->noteWorkingFilesChanged();
            followSavedEdit(edited, field, written.text, field == EditedField::source);
            promise->addResult(SaveFailure());
            promise->finish();
        });
    return promise->future();
}

void UnifiedReviewViewModel::followSavedEdit(const EditedUnit &edited, EditedField field, const QString &text,
                                             bool sourceChanged)
{
    // The lists follow only once the file holds the text; the preview only while it still shows
    // the unit's file and language.
    const QString fileId = XLIFFUnitContext::fileIdOf(*edited.file);
    const bool previewShowsUnit = m_selectedFileId == fileId && m_selectedLanguage == edited.language;
    if (previewShowsUnit && m_previewDocument)
        followUnitInPreview(edited.xliffUnitId, field, text);
    // A retranslation done before belongs to the old source, and so does the target until a
    // translation of the new source is in. An emptied unit holds no retranslation either, and
    // no check of the text it held: none under way, none that could not be made.
    const bool emptied = field == EditedField::target && !XLIFFTranslationUnit::isTranslation(text);
    if ((sourceChanged || emptied) && m_retranslatedUnits.remove(edited.key()))
        Q_EMIT retranslatedUnitsChanged();
    if (emptied) {
        forgetBackTranslation(edited.key());
        invalidateConnectionIfIdle();
    }
    if (sourceChanged)
        m_sourcesWithoutTranslation.insert(edited.key());
    else if (field == EditedField::target)
        m_sourcesWithoutTranslation.remove(edited.key());
    if (const auto index = indexOfUnit(fileId, edited.language, edited.xliffUnitId)) {
        modifyUnit(*index, [field, &text](XLIFFUnitContext &changed) {
            if (field == EditedField::source) {
                changed.originalText = text;
            } else {
                changed.translatedText = text;
                changed.failure.clear();
                changed.failedChecks = false;
                dropCheckOfEarlierText(changed, text);
            }
        });
    }
    // The editor's source follows only while the editor shows that unit.
    if (field == EditedField::source && selectedUnitKey() == edited.key())
        setFooterSourceText(text);
}

const File::UnitScores &UnifiedReviewViewModel::changeVerdicts(VerdictChange &change, const QString &unitId)
{
    // The preview's verdicts are keyed by unit id alone: they follow only while the preview still
    // shows the file and language. It shows the file's verdicts, and usually shares them: it takes
    // the changed ones in their place rather than changing its own, which would copy them all once
    // more. What it held before goes on the pool once the views have let go of it: hundreds of
    // thousands of verdicts take a while to free.
    const bool previewFollows = XLIFFUnitContext::fileIdOf(*change.file()) == m_selectedFileId &&
                                m_selectedLanguage == change.language();
    const bool previewShares =
        m_previewQualityScores.isSharedWith(change.file()->qualityScores().value(change.language()));
    const File::UnitScores &verdicts = change.land();
    if (!previewFollows)
        return verdicts;
    if (previewShares) {
        if (!m_previewQualityScores.isSharedWith(verdicts)) {
            File::UnitScores previewHeld = std::exchange(m_previewQualityScores, verdicts);
            Q_EMIT previewQualityScoresChanged();
            releaseOnPool(std::move(previewHeld));
        }
    } else if (const auto record = verdicts.constFind(unitId); record != verdicts.cend()) {
        m_previewQualityScores.insert(unitId, *record);
        Q_EMIT previewQualityScoresChanged();
    }
    return verdicts;
}
