// The unit sheet's editor: its texts and the saving of edited sources and translations.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/XLIFFDocument.h"
#include "Drellin/Utilities/FileAccess.h"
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
    return EditedUnit{*unitId, file, workingFile.value()};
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

void UnifiedReviewViewModel::saveFooterTranslation()
{
    saveEditedText(EditedField::target, m_footerTranslationText, u"Error saving footer translation: "_s);
}

void UnifiedReviewViewModel::saveFooterSource(const QString &text)
{
    if (saveEditedText(EditedField::source, text, u"Error saving footer source: "_s))
        setFooterSourceText(text);
}

bool UnifiedReviewViewModel::saveEditedText(EditedField field, const QString &text,
                                            const QString &failurePhrase)
{
    const std::optional<EditedUnit> edited = locateEditedUnit();
    if (!edited)
        return false;

    try {
        const QString path = edited->workingFile.toLocalFile();
        XLIFFDocument document(FileAccess::readAll(path));
        for (XLIFFFile &element : document.files) {
            for (XLIFFTranslationUnit &unit : element.body.translationUnits) {
                if (unit.id != edited->xliffUnitId)
                    continue;
                if (field == EditedField::source)
                    unit.source = text;
                else
                    unit.target = text;
            }
        }
        FileAccess::writeAtomically(path, document.xmlData());
    } catch (...) {
        ConsoleLine::print(failurePhrase % TranslationErrorType::printedForm(std::current_exception()));
        return false;
    }

    // The lists follow only once the file holds the text.
    for (XLIFFTranslationUnit &unit : m_previewUnits) {
        if (unit.id == edited->xliffUnitId) {
            if (field == EditedField::source)
                unit.source = text;
            else
                unit.target = text;
            Q_EMIT previewUnitsChanged();
            break;
        }
    }
    const QString fileId = XLIFFUnitContext::fileIdOf(*edited->file);
    for (qsizetype index = 0; index < m_allUnits.size(); ++index) {
        const XLIFFUnitContext &unit = m_allUnits.at(index);
        if (unit.fileId() == fileId && unit.targetLanguage() == m_selectedLanguage &&
            unit.xliffUnitId() == edited->xliffUnitId) {
            modifyUnit(index, [field, &text](XLIFFUnitContext &changed) {
                if (field == EditedField::source)
                    changed.originalText = text;
                else
                    changed.translatedText = text;
            });
            break;
        }
    }
    return true;
}
