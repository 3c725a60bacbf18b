// The unit sheet's editor: its texts and the saving of edited sources and translations.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/XLIFFUnitEdit.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/BackgroundWork.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/ViewModels/WorkingFileWrites.h"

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

bool hasFailedVerdict(const File &file, Constants::Language language, const QString &unitId)
{
    const auto scores = file.qualityScores().constFind(language);
    if (scores == file.qualityScores().cend())
        return false;
    const auto score = scores->constFind(unitId);
    return score != scores->cend() && score->hasFailed();
}

QFuture<UnifiedReviewViewModel::SaveFailure> nothingToSave()
{
    return QtFuture::makeReadyFuture(UnifiedReviewViewModel::SaveFailure());
}

} // namespace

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
        // The language's verdicts with the unit's failure gone, made beside the write.
        std::optional<File::UnitScores> cleared;
    };
    auto promise = std::make_shared<QPromise<SaveFailure>>();
    promise->start();
    // A translation the user writes is no longer one the run failed to make. The language's
    // verdicts are shared with the preview and the views, so changing one copies them all: the
    // copy is made with the write, off the window's thread, from the verdicts as they are now.
    std::shared_ptr<File::UnitScores> verdicts;
    if (field == EditedField::target && hasFailedVerdict(*edited.file, edited.language, edited.xliffUnitId))
        verdicts = std::make_shared<File::UnitScores>(edited.file->qualityScores().value(edited.language));
    // Written in its turn among the working file's writes, off the window's thread: a later edit
    // of the same unit lands after this one.
    WorkingFileWrites::shared().enqueue(
        this,
        [path = edited.workingFile.toLocalFile(), unitId = edited.xliffUnitId, field, text, verdicts] {
            Written written;
            try {
                // Saving what the file already holds leaves it alone.
                written.outcome = XLIFFUnitEdit::apply(path, unitId, [field, &text](XLIFFTranslationUnit &unit) {
                    if (field == EditedField::source)
                        unit.source = text;
                    else
                        unit.target = text;
                });
            } catch (...) {
                written.error = std::current_exception();
            }
            if (verdicts && !written.error && written.outcome != XLIFFUnitEdit::Outcome::notInFile) {
                written.cleared = *verdicts;
                (*written.cleared)[unitId].failure.clear();
            }
            return written;
        },
        [this, promise, edited, field, text, failurePhrase, verdicts](const Written &written) {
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
            // Before the session is told: the record it saves has the verdict without its failure.
            if (verdicts)
                clearFailure(edited, *verdicts, written.cleared);
            const bool changed = written.outcome == XLIFFUnitEdit::Outcome::changed;
            if (changed)
                m_state->noteWorkingFilesChanged();
            followSavedEdit(edited, field, text, field == EditedField::source && changed);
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
    // translation of the new source is in.
    if (sourceChanged && m_retranslatedUnits.remove(edited.key()))
        Q_EMIT retranslatedUnitsChanged();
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
            }
        });
    }
    // The editor's source follows only while the editor shows that unit.
    if (field == EditedField::source && selectedUnitKey() == edited.key())
        setFooterSourceText(text);
}

void UnifiedReviewViewModel::clearFailure(const EditedUnit &edited, File::UnitScores &before,
                                          const std::optional<File::UnitScores> &cleared)
{
    if (edited.file->qualityScores().contains(edited.language)) {
        changeVerdicts(edited, [&](File::UnitScores &verdicts) {
            if (cleared && verdicts.isSharedWith(before))
                // Nothing changed them meanwhile: the copy made with the write takes their place.
                verdicts = *cleared;
            else if (hasFailedVerdict(*edited.file, edited.language, edited.xliffUnitId))
                // They changed meanwhile (a back-translation came in): the change goes into them.
                verdicts[edited.xliffUnitId].failure.clear();
        });
    }
    releaseOnPool(std::move(before));
}

void UnifiedReviewViewModel::changeVerdicts(const EditedUnit &edited,
                                            const std::function<void(File::UnitScores &)> &change)
{
    File::UnitScores &verdicts = edited.file->qualityScores()[edited.language];
    // The preview shows the file's verdicts, and usually shares them: it takes the changed ones
    // in their place rather than changing its own, which would copy them all once more. What
    // the file and the preview held before goes on the pool once the views have let go of it:
    // hundreds of thousands of verdicts take a while to free.
    const bool previewShares = m_previewQualityScores.isSharedWith(verdicts);
    File::UnitScores fileHeld = previewShares ? verdicts : File::UnitScores();
    File::UnitScores previewHeld;
    change(verdicts);
    if (previewShares) {
        if (!verdicts.isSharedWith(fileHeld)) {
            previewHeld = std::exchange(m_previewQualityScores, verdicts);
            Q_EMIT previewQualityScoresChanged();
        }
    } else if (XLIFFUnitContext::fileIdOf(*edited.file) == m_selectedFileId && m_selectedLanguage == edited.language) {
        // The preview's verdicts are keyed by unit id alone: they take the record only while the
        // preview still shows the unit's file and language.
        if (const auto record = verdicts.constFind(edited.xliffUnitId); record != verdicts.cend()) {
            m_previewQualityScores.insert(edited.xliffUnitId, *record);
            Q_EMIT previewQualityScoresChanged();
        }
    }
    releaseOnPool(std::move(fileHeld), std::move(previewHeld));
}
