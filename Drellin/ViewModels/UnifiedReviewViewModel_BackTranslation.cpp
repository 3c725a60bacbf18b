// A fresh back-translation of an edited unit, and the verdict the unit sheet shows.

#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/ViewModels/FieldChange.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/UnitRetranslation.h"

#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

void UnifiedReviewViewModel::recomputeBackTranslation()
{
    if (!Settings::stored().backtranslationEnabled)
        return;
    // A blank text is no translation: there is nothing to check.
    if (m_footerTranslationText.trimmed().isEmpty())
        return;
    if (const std::optional<EditedUnit> edited = locateEditedUnit())
        startBackTranslation(*edited, m_footerTranslationText);
}

void UnifiedReviewViewModel::recomputeBackTranslation(const EditorUnit &unit, const QString &text)
{
    if (!Settings::stored().backtranslationEnabled || text.trimmed().isEmpty())
        return;
    startBackTranslation(unit, text);
}

void UnifiedReviewViewModel::askMissingBackTranslation()
{
    const std::optional<UnitKey> selected = selectedUnitKey();
    if (!selected || !m_missingBackTranslations.contains(*selected) || m_backTranslations.contains(*selected))
        return;
    const std::optional<EditedUnit> edited = locateEditedUnit();
    if (!edited)
        return;
    std::optional<QString> text;
    if (detailMode() == DetailMode::documentPreview) {
        if (const std::optional<XLIFFTranslationUnit> unit = selectedPreviewUnit())
            text = unit->target;
    } else if (const std::optional<XLIFFUnitContext> unit = selectedUnit()) {
        text = unit->translatedText;
    }
    // A unit emptied since has nothing left to check.
    if (!text || text->trimmed().isEmpty()) {
        noteMissingBackTranslation(*selected, std::nullopt);
        return;
    }
    recomputeBackTranslation(*edited, *text);
}

QString UnifiedReviewViewModel::footerBackTranslationFailure() const
{
    const std::optional<UnitKey> selected = selectedUnitKey();
    return selected ? m_missingBackTranslations.value(*selected) : QString();
}

void UnifiedReviewViewModel::noteMissingBackTranslation(const UnitKey &unit,
                                                        const std::optional<QString> &why)
{
    const auto found = m_missingBackTranslations.constFind(unit);
    const bool changed = why ? found == m_missingBackTranslations.cend() || *found != *why
                             : found != m_missingBackTranslations.cend();
    if (why)
        m_missingBackTranslations.insert(unit, *why);
    else
        m_missingBackTranslations.remove(unit);
    if (changed && selectedUnitKey() == unit)
        Q_EMIT footerQualityChanged();
}

QSet<UnitKey> UnifiedReviewViewModel::backTranslatingUnits() const
{
    QSet<UnitKey> units;
    for (auto it = m_backTranslations.cbegin(); it != m_backTranslations.cend(); ++it)
        units.insert(it.key());
    return units;
}

void UnifiedReviewViewModel::cancelBackTranslation()
{
    const std::optional<UnitKey> selected = selectedUnitKey();
    const TaskHandlePtr task = selected ? m_backTranslations.value(*selected) : nullptr;
    if (!task)
        return;
    task->cancel();
    // Dropped, not answered: the unit has no check of its text until it is asked for again.
    endBackTranslation(*selected, task);
    noteMissingBackTranslation(*selected, QString());
    invalidateConnectionIfIdle();
}

void UnifiedReviewViewModel::forgetBackTranslation(const UnitKey &unit)
{
    if (const TaskHandlePtr older = m_backTranslations.value(unit)) {
        older->cancel();
        endBackTranslation(unit, older);
    }
    noteMissingBackTranslation(unit, std::nullopt);
}

void UnifiedReviewViewModel::startBackTranslation(const EditedUnit &edited, const QString &text)
{
    // Only the latest target of a unit is back-translated: an answer for an older one would
    // stand beside a text it does not belong to.
    const UnitKey key = edited.key();
    if (const TaskHandlePtr older = m_backTranslations.value(key))
        older->cancel();
    const auto task = std::make_shared<TaskHandle>();
    m_backTranslations.insert(key, task);
    noteMissingBackTranslation(key, std::nullopt);
    updateIsRecomputingUnit();
    QTimer::singleShot(0, this, [this, task, edited, text] { runBackTranslation(task, edited, text); });
}

// Ended before the unit is told why it has no check: the sheet redraws at that notice, and must
// not show the reason beside a badge still saying the check is on its way.
bool UnifiedReviewViewModel::endBackTranslation(const UnitKey &unit, const TaskHandlePtr &task)
{
    if (m_backTranslations.value(unit) != task)
        return false;
    m_backTranslations.remove(unit);
    m_backTranslationsWaitingForKeyring.remove(unit);
    updateIsRecomputingUnit();
    return true;
}

bool UnifiedReviewViewModel::backTranslationWaitsForKeyring() const
{
    const std::optional<UnitKey> selected = selectedUnitKey();
    return selected && m_backTranslationsWaitingForKeyring.contains(*selected);
}

void UnifiedReviewViewModel::setBackTranslationWaitsForKeyring(const UnitKey &unit, bool waits)
{
    if (assignMember(m_backTranslationsWaitingForKeyring, unit, waits) && selectedUnitKey() == unit)
        Q_EMIT isRecomputingUnitChanged();
}

void UnifiedReviewViewModel::runBackTranslation(const TaskHandlePtr &task, const EditedUnit &edited,
                                                const QString &text)
{
    // Dropped before it was sent.
    if (task->isCancelled())
        return;
    // The rows do not hold the source language, and the working file may be big or on a share
    // that does not answer: its head is read off the window's thread.
    UnitRetranslation::readSourceLanguage(
        this, edited.workingFile,
        [this, task, edited, text](std::optional<Constants::Language> sourceLanguage) {
            // Dropped, or overtaken by a newer target's back-translation, while the file was read.
            if (task->isCancelled() || m_backTranslations.value(edited.key()) != task)
                return;
            // Without a readable working file there is no source language to translate back into.
            if (!sourceLanguage) {
                endBackTranslation(edited.key(), task);
                noteMissingBackTranslation(edited.key(), QString());
                return;
            }
            sendBackTranslation(task, edited, text, *sourceLanguage);
        });
}

void UnifiedReviewViewModel::sendBackTranslation(const TaskHandlePtr &task, const EditedUnit &edited,
                                                 const QString &text, Constants::Language sourceLanguage)
{
    // A locked keyring holds the request until its user unlocks it: the unit says so meanwhile.
    setBackTranslationWaitsForKeyring(edited.key(), true);
    const QPointer<UnifiedReviewViewModel> model(this);
    const QFuture<QStringList> request =
        m_parlvane->backtranslateTexts({text}, sourceLanguage, edited.language, [model, task, edited] {
            if (model && model->m_backTranslations.value(edited.key()) == task)
                model->setBackTranslationWaitsForKeyring(edited.key(), false);
        });
    FutureReply::whenFinished(this, request, [this, task, edited](QFuture<QStringList> reply) {
        // A reply for a superseded request is dropped: the newer request owns the unit's
        // back-translation.
        if (task->isCancelled() || m_backTranslations.value(edited.key()) != task)
            return;
        try {
            reply.waitForFinished();
        } catch (const std::exception &) {
            // The unit says why it has no check of its text, in the keyring's or the service's
            // words, until it is asked for again.
            const TranslationErrorType error =
                TranslationErrorType::classifyBackTranslation(std::current_exception());
            endBackTranslation(edited.key(), task);
            noteMissingBackTranslation(
                edited.key(), u"The accuracy check of this text could not be made. "_s + error.message());
            invalidateConnectionIfIdle();
            return;
        }
        // Cancelled without a reply: the connection stays as it is.
        if (reply.isCanceled() || reply.resultCount() < 1) {
            endBackTranslation(edited.key(), task);
            noteMissingBackTranslation(edited.key(), QString());
            return;
        }
        const QStringList texts = reply.result();
        storeBackTranslation(task, edited, texts.isEmpty() ? QString() : texts.first());
    });
}

void UnifiedReviewViewModel::storeBackTranslation(const TaskHandlePtr &task, const EditedUnit &edited,
                                                  const QString &backTranslation)
{
    auto change = std::make_shared<VerdictChange>(
        edited.file, edited.language,
        [unitId = edited.xliffUnitId, backTranslation](File::UnitScores &scores) {
            UnitQualityScore record;
            if (const auto found = scores.constFind(unitId); found != scores.cend()) {
                record = *found;
            } else {
                record.unitId = unitId;
                record.score = -1;
                record.attemptCount = 0;
            }
            record.backTranslation = backTranslation;
            scores.insert(unitId, record);
        });
    runInBackground(
        this, [change] { change->makeCopy(); },
        [this, task, edited, change, backTranslation] {
            // Cancelled, or overtaken by a newer target's back-translation, while the copy was made.
            if (task->isCancelled() || !endBackTranslation(edited.key(), task))
                return;
            changeVerdicts(*change, edited.xliffUnitId);
            if (const auto index = indexOfUnit(XLIFFUnitContext::fileIdOf(*edited.file), edited.language,
                                               edited.xliffUnitId)) {
                modifyUnit(*index, [&backTranslation](XLIFFUnitContext &changed) {
                    changed.backTranslation = backTranslation;
                });
            }
            invalidateConnectionIfIdle();
        });
}

namespace {

// A unit that holds no translation has no check of one: the verdict kept is of a text it no
// longer holds. Only why the run could not translate it stays.
UnitQualityScore withoutCheck(UnitQualityScore record)
{
    record.score = -1;
    record.feedback.clear();
    record.reasoning.clear();
    record.backTranslation.clear();
    return record;
}

} // namespace

bool UnifiedReviewViewModel::footerHoldsTranslation() const
{
    if (detailMode() == DetailMode::documentPreview) {
        const std::optional<XLIFFTranslationUnit> unit = selectedPreviewUnit();
        return unit && unit->holdsTranslation();
    }
    const std::optional<XLIFFUnitContext> unit = selectedUnit();
    return unit && unit->holdsTranslation();
}

std::optional<UnitQualityScore> UnifiedReviewViewModel::footerRecord() const
{
    if (detailMode() == DetailMode::documentPreview) {
        const std::optional<XLIFFTranslationUnit> unit = selectedPreviewUnit();
        if (!unit)
            return std::nullopt;
        // The unit's own document's verdicts: the preview's are keyed by unit id alone, and are
        // another document's until the one selected has been read.
        const File::UnitScores verdicts = selectedFile()->qualityScores().value(m_selectedLanguage);
        const auto found = verdicts.constFind(unit->id);
        if (found == verdicts.cend())
            return std::nullopt;
        return unit->holdsTranslation() ? *found : withoutCheck(*found);
    }
    const std::optional<XLIFFUnitContext> unit = selectedUnit();
    if (!unit)
        return std::nullopt;
    UnitQualityScore record;
    record.unitId = unit->xliffUnitId();
    record.score = unit->score;
    record.feedback = unit->feedback;
    record.reasoning = unit->reasoning;
    record.attemptCount = unit->attemptCount;
    record.backTranslation = unit->backTranslation;
    record.failure = unit->failure;
    return unit->holdsTranslation() ? record : withoutCheck(record);
}

std::optional<qint64> UnifiedReviewViewModel::footerQualityScore() const
{
    const std::optional<UnitQualityScore> record = footerRecord();
    if (!record || record->score < 0)
        return std::nullopt;
    return record->score;
}

QString UnifiedReviewViewModel::footerBackTranslation() const
{
    const std::optional<UnitQualityScore> record = footerRecord();
    return record ? record->backTranslation : QString();
}

QString UnifiedReviewViewModel::footerQualityAssessment() const
{
    const std::optional<UnitQualityScore> record = footerRecord();
    return record ? record->reasoning : QString();
}

QString UnifiedReviewViewModel::footerQualityFeedback() const
{
    const std::optional<UnitQualityScore> record = footerRecord();
    return record ? record->feedback : QString();
}

QString UnifiedReviewViewModel::footerFailure() const
{
    const std::optional<UnitQualityScore> record = footerRecord();
    return record ? record->failure : QString();
}
