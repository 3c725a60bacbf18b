// The unit sheet's editor: its texts and the saving of edited sources and translations.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/XLIFFUnitEdit.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ConsoleLine.h"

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

UnifiedReviewViewModel::SaveFailure UnifiedReviewViewModel::saveFooterTranslation()
{
    if (const std::optional<EditedUnit> edited = locateEditedUnit())
        return saveTranslation(*edited, m_footerTranslationText);
    return std::nullopt;
}

UnifiedReviewViewModel::SaveFailure UnifiedReviewViewModel::saveFooterSource(const QString &text)
{
    if (const std::optional<EditedUnit> edited = locateEditedUnit())
        return saveSource(*edited, text);
    return std::nullopt;
}

UnifiedReviewViewModel::SaveFailure UnifiedReviewViewModel::saveTranslation(const EditorUnit &unit,
                                                                            const QString &text)
{
    return saveEditedText(unit, EditedField::target, text, u"Error saving footer translation: "_s);
}

UnifiedReviewViewModel::SaveFailure UnifiedReviewViewModel::saveSource(const EditorUnit &unit,
                                                                       const QString &text)
{
    if (SaveFailure failure = saveEditedText(unit, EditedField::source, text, u"Error saving footer source: "_s))
        return failure;
    // The editor's text follows only while the editor shows that unit.
    if (selectedUnitKey() == unit.key())
        setFooterSourceText(text);
    return std::nullopt;
}

UnifiedReviewViewModel::SaveFailure UnifiedReviewViewModel::saveEditedText(const EditedUnit &target, EditedField field, const QString &text,
                                            const QString &failurePhrase)
{
    const EditedUnit *const edited = &target;
    bool sourceChanged = false;
    try {
        // Saving what the file already holds leaves it alone.
        const XLIFFUnitEdit::Outcome outcome =
            XLIFFUnitEdit::apply(edited->workingFile.toLocalFile(), edited->xliffUnitId,
                                 [field, &text](XLIFFTranslationUnit &unit) {
                                     if (field == EditedField::source)
                                         unit.source = text;
                                     else
                                         unit.target = text;
                                 });
        // The unit went from the file (its document was translated again meanwhile): the edit
        // has no place to go.
        if (outcome == XLIFFUnitEdit::Outcome::notInFile)
            throw LirnError(u"Review"_s, 1,
                            u"Unit %1 is no longer in the %2 translation of \"%3\", so your edit was not saved."_s
                                .arg(edited->xliffUnitId, Constants::name(edited->language),
                                     ShownName::of(edited->file->name())));
        const bool changed = outcome == XLIFFUnitEdit::Outcome::changed;
        if (changed)
            m_state->noteWorkingFilesChanged();
        sourceChanged = field == EditedField::source && changed;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        ConsoleLine::print(failurePhrase % TranslationErrorType::printedForm(error));
        return TranslationErrorType::errorTexts(error).localizedDescription;
    }

    // The lists follow only once the file holds the text; the preview only while it still shows
    // the unit's file and language.
    const QString fileId = XLIFFUnitContext::fileIdOf(*edited->file);
    const bool previewShowsUnit = m_selectedFileId == fileId && m_selectedLanguage == edited->language;
    for (XLIFFTranslationUnit &unit : m_previewUnits) {
        if (previewShowsUnit && unit.id == edited->xliffUnitId) {
            if (field == EditedField::source)
                unit.source = text;
            else
                unit.target = text;
            Q_EMIT previewUnitsChanged();
            // The document's text is built again from the file as it now is, off the window's
            // thread.
            reloadPreview(true);
            break;
        }
    }
    // A translation the user wrote is no longer one the run failed to make.
    if (field != EditedField::source) {
        const auto scores = edited->file->qualityScores().find(edited->language);
        if (scores != edited->file->qualityScores().end()) {
            if (const auto score = scores->find(edited->xliffUnitId); score != scores->end() && score->hasFailed()) {
                score->failure.clear();
                if (previewShowsUnit && m_previewQualityScores.contains(edited->xliffUnitId)) {
                    m_previewQualityScores.insert(edited->xliffUnitId, *score);
                    Q_EMIT previewQualityScoresChanged();
                }
            }
        }
    }
    // A retranslation done before belongs to the old source, and so does the target until a
    // translation of the new source is in.
    if (sourceChanged && m_retranslatedUnits.remove(edited->key()))
        Q_EMIT retranslatedUnitsChanged();
    if (sourceChanged)
        m_sourcesWithoutTranslation.insert(edited->key());
    else if (field == EditedField::target)
        m_sourcesWithoutTranslation.remove(edited->key());
    if (const auto index = indexOfUnit(fileId, edited->language, edited->xliffUnitId)) {
        modifyUnit(*index, [field, &text](XLIFFUnitContext &changed) {
            if (field == EditedField::source) {
                changed.originalText = text;
            } else {
                changed.translatedText = text;
                changed.failure.clear();
            }
        });
    }
    return std::nullopt;
}
