/*
 * Holds the state of a translation review screen: the loaded units, the selected file, language
 * and unit, the filters, and the flags of running work. All units sit in one list; each language's
 * cache stores positions into that list, grouped by file and filtered, and copies rows when they
 * are first asked for. Setters store a value and announce it, and those that touch a filter or the
 * language also pass through rebuildFilteredCache, which picks or makes the cache to show.
 * publishUnits replaces the list and drops the caches with it, while modifyUnit patches one row in
 * both. The sidebar, statistics and selection getters then read from the shown cache.
 */
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"

#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/FieldChange.h"
#include "Drellin/ViewModels/ScoreThreshold.h"

#include <algorithm>

using namespace Qt::StringLiterals;

UnifiedReviewViewModel::UnifiedReviewViewModel(std::shared_ptr<WizardState> state, QObject *parent)
    : QObject(parent)
    , m_state(std::move(state))
    , m_parlvane(std::make_shared<ParlvaneClient>())
{
    // Stored directly: nothing is announced and no cache is built before the first load.
    const QList<Constants::Language> languages = availableLanguages();
    // The list is sorted, so the starting language does not hang on the order of a set. m_shown
    // stays null until the first rebuild, and until then shown() answers with an empty cache.
    m_selectedLanguage = languages.isEmpty() ? Constants::Language::enUS : languages.first();
    connectDerivedSignals();
}

// The abandon call comes first because it still works with the members; the large containers are
// moved out after it, so their rows are freed on the pool and not while the model closes.
UnifiedReviewViewModel::~UnifiedReviewViewModel()
{
    // A whole-file retranslation ends with the model's client; its note must not stay in the
    // file's settings for later jobs, nor its copy in the working-file folder.
    abandonRetranslateAll();
    releaseOnPool(std::move(m_allUnits), std::move(m_filteredCaches), std::move(m_shown),
                  std::move(m_previewDocument), std::move(m_previewQualityScores));
}

// Derived getters such as selectedFile() and sidebarItems() compute their answer on each call, so
// their change signals have to be wired to the signals of what they read. A getter that starts
// reading another value needs that value's signal added here. One change can arrive more than
// once: selectedFileIdChanged reaches footerQualityChanged through both selectedFileChanged and
// selectedUnitChanged.
void UnifiedReviewViewModel::connectDerivedSignals()
{
    WizardState *state = m_state.get();
    connect(state, &WizardState::selectedLanguagesChanged, this,
            &UnifiedReviewViewModel::availableLanguagesChanged);

    for (auto signal : {&UnifiedReviewViewModel::selectedFileIdChanged})
        connect(this, signal, this, &UnifiedReviewViewModel::selectedFileChanged);
    connect(state, &WizardState::filesChanged, this, &UnifiedReviewViewModel::selectedFileChanged);

    for (auto signal :
         {&UnifiedReviewViewModel::selectedUnitIdChanged, &UnifiedReviewViewModel::selectedFileIdChanged,
          &UnifiedReviewViewModel::cachedUnitsForFileChanged})
        connect(this, signal, this, &UnifiedReviewViewModel::selectedUnitChanged);

    // These are the inputs sidebarItems() reads: expansion, selection, rows, averages and the two
    // sets of retranslation marks. The untranslated counts have no signal of their own and travel
    // with cachedUnitsForFileChanged.
    for (auto signal :
         {&UnifiedReviewViewModel::expandedFileIdsChanged, &UnifiedReviewViewModel::selectedFileIdChanged,
          &UnifiedReviewViewModel::selectedUnitIdChanged, &UnifiedReviewViewModel::cachedUnitsForFileChanged,
          &UnifiedReviewViewModel::cachedAverageScoreForFileChanged,
          &UnifiedReviewViewModel::retranslatingUnitsChanged,
          &UnifiedReviewViewModel::retranslatedUnitsChanged})
        connect(this, signal, this, &UnifiedReviewViewModel::sidebarItemsChanged);
    connect(state, &WizardState::filesChanged, this, &UnifiedReviewViewModel::sidebarItemsChanged);

    for (auto signal :
         {&UnifiedReviewViewModel::selectedUnitIdChanged, &UnifiedReviewViewModel::allUnitsChanged,
          &UnifiedReviewViewModel::previewDocumentChanged})
        connect(this, signal, this, &UnifiedReviewViewModel::selectedPreviewUnitChanged);

    for (auto signal :
         {&UnifiedReviewViewModel::selectedPreviewUnitChanged, &UnifiedReviewViewModel::selectedUnitChanged,
          &UnifiedReviewViewModel::previewQualityScoresChanged, &UnifiedReviewViewModel::selectedFileChanged})
        connect(this, signal, this, &UnifiedReviewViewModel::footerQualityChanged);
}

// MARK: - Setters

void UnifiedReviewViewModel::setSelectedFileId(const std::optional<QString> &value)
{
    if (!assignChanged(m_selectedFileId, value))
        return;
    // Bumped before the signal, so a slot running on it already meets the new generation.
    bumpPreviewGeneration();
    Q_EMIT selectedFileIdChanged();
    updateIsRecomputingUnit();
}

void UnifiedReviewViewModel::setSelectedLanguage(Constants::Language value)
{
    // The language is stored before the rebuild, which reads it to choose the cache.
    // selectedLanguageChanged comes after the rebuild, so its listeners find the rows of the new
    // language.
    const bool changed = assignChanged(m_selectedLanguage, value);
    if (changed)
        bumpPreviewGeneration();
    // Runs for an unchanged language too: the score threshold lives outside this model and may
    // have moved since the last rebuild.
    rebuildFilteredCache();
    if (changed)
        Q_EMIT selectedLanguageChanged();
    updateIsRecomputingUnit();
}

void UnifiedReviewViewModel::setSelectedUnitId(const std::optional<QString> &value)
{
    if (assignChanged(m_selectedUnitId, value))
        Q_EMIT selectedUnitIdChanged();
    updateIsRecomputingUnit();
}

// A unit id alone does not name a unit, since the same id can occur in another file or language.
// The key therefore needs both a selected file and a selected unit, and takes the language from
// the selection.
std::optional<UnitKey> UnifiedReviewViewModel::selectedUnitKey() const
{
    if (!m_selectedFileId || !m_selectedUnitId)
        return std::nullopt;
    return UnitKey{*m_selectedFileId, m_selectedLanguage, *m_selectedUnitId};
}

void UnifiedReviewViewModel::setSearchQuery(const QString &value)
{
    // Stored first, because the rebuild compares the cache's query with m_searchQuery. Setting the
    // same text again still re-announces the rows, but not the query.
    const bool changed = assignChanged(m_searchQuery, value);
    rebuildFilteredCache();
    if (changed)
        Q_EMIT searchQueryChanged();
}

void UnifiedReviewViewModel::setShowOnlyFailed(bool value)
{
    const bool changed = assignChanged(m_showOnlyFailed, value);
    rebuildFilteredCache();
    if (changed)
        Q_EMIT showOnlyFailedChanged();
}

void UnifiedReviewViewModel::setExpandedFileIds(const QSet<QString> &value)
{
    if (assignChanged(m_expandedFileIds, value))
        Q_EMIT expandedFileIdsChanged();
}

void UnifiedReviewViewModel::setAllUnits(const QList<XLIFFUnitContext> &units)
{
    // Nothing is prepared here, so rebuildFilteredCache scans the list for the shown language and
    // the id hashes are made at the first lookup.
    publishUnits(units, {});
}

// List, caches and hashes are swapped together because positions and hashes mean nothing against
// another list. Whatever comes in prepared must have been made from these same units: later checks
// compare the filters and the number of hashes, not the rows themselves.
void UnifiedReviewViewModel::publishUnits(QList<XLIFFUnitContext> units, PreparedUnits prepared)
{
    // Unit lists have no equality: every write is announced, after the caches follow it. The
    // rows a reload replaces are let go of on the pool, as a closed review's are.
    releaseOnPool(std::exchange(m_allUnits, std::move(units)), std::exchange(m_filteredCaches, {}),
                  std::exchange(m_shown, {}), std::exchange(m_unitIdHashes, std::move(prepared.idHashes)));
    // Kept when the filters are still the ones they were made under.
    if (prepared.caches)
        m_filteredCaches.insert(prepared.language, std::move(prepared.caches));
    // Reuses the prepared cache if it is for the selected language and its query, failed-only flag
    // and threshold still match; otherwise it makes a new one from the list just stored.
    rebuildFilteredCache();
    Q_EMIT allUnitsChanged();
}

namespace {

// Stored hashes and looked-up ids must both go through here: they can be compared only because the
// seed is the same fixed 0.
size_t idHash(const QString &xliffUnitId)
{
    return qHash(xliffUnitId, 0);
}

} // namespace

std::optional<qsizetype> UnifiedReviewViewModel::indexOfUnit(const QString &fileId, Constants::Language language,
                                                             const QString &xliffUnitId) const
{
    // The rows are big and hundreds of thousands: their ids' hashes, side by side, are walked in
    // their place, and only a row whose hash matches is looked at.
    if (m_unitIdHashes.size() != m_allUnits.size())
        m_unitIdHashes = unitIdHashes(m_allUnits);
    const size_t hash = idHash(xliffUnitId);
    const size_t *hashes = m_unitIdHashes.constData();
    for (qsizetype index = 0; index < m_unitIdHashes.size(); ++index) {
        // A matching hash is just a hint. Two ids can share one, and the same id can stand in
        // several files and languages, so the row itself is checked on all three before its index
        // is returned.
        if (hashes[index] != hash)
            continue;
        const XLIFFUnitContext &unit = m_allUnits.at(index);
        if (unit.xliffUnitId() == xliffUnitId && unit.targetLanguage() == language && unit.fileId() == fileId)
            return index;
    }
    return std::nullopt;
}

QList<size_t> UnifiedReviewViewModel::unitIdHashes(const QList<XLIFFUnitContext> &units)
{
    QList<size_t> hashes;
    hashes.reserve(units.size());
    for (const XLIFFUnitContext &unit : units)
        hashes.append(idHash(unit.xliffUnitId()));
    return hashes;
}

// The index must be a valid position in m_allUnits. The change must leave the unit's id, file and
// language as they are, because the id hashes and the positions in the caches are not moved to
// follow them.
void UnifiedReviewViewModel::modifyUnit(qsizetype index,
                                        const std::function<void(XLIFFUnitContext &)> &change)
{
    // A real copy, not a reference: the file's figures still contain the old score and state, and
    // those have to be subtracted after the row has changed.
    const XLIFFUnitContext before = m_allUnits.at(index);
    change(m_allUnits[index]);
    const XLIFFUnitContext &unit = m_allUnits.at(index);
    // Only the caches of the unit's language hold it, and of them only its own file's lists
    // change: the one row, whether the filters keep it, and the file's figures.
    if (const auto found = m_filteredCaches.constFind(unit.targetLanguage()); found != m_filteredCaches.cend())
        followChangedUnit(**found, index, before);
    // Usually finds the cache just patched and merely announces it; a full scan follows only if
    // there is no cache for the selected language or its filters have gone stale.
    rebuildFilteredCache();
    Q_EMIT allUnitsChanged();
}

// Decides by the filters stored in the cache, not by the model's current ones, so that the cache
// stays true to the filters it is labelled with. rebuildFilteredCache can then go on trusting that
// label.
void UnifiedReviewViewModel::followChangedUnit(FilteredCaches &caches, qsizetype index,
                                               const XLIFFUnitContext &before) const
{
    const XLIFFUnitContext &unit = m_allUnits.at(index);
    if (caches.unitsForLanguage) {
        // forLanguage is ascending and ignores the filters, so the search lands on the unit's own
        // position. The copied list was made in the same order, which makes the offset valid there
        // too.
        const auto at = std::lower_bound(caches.forLanguage.cbegin(), caches.forLanguage.cend(), index);
        (*caches.unitsForLanguage)[at - caches.forLanguage.cbegin()] = unit;
    }
    QList<qsizetype> &kept = caches.forFile[unit.fileId()];
    // Gives the unit's place in the file's list or, if it is not there, the place it belongs. With
    // positions 2, 5, 9 and index 7 the offset is 2, so an insertion yields 2, 5, 7, 9 and the
    // list stays sorted for the next search.
    const auto at = std::lower_bound(kept.cbegin(), kept.cend(), index);
    const qsizetype offset = at - kept.cbegin();
    const bool wasKept = at != kept.cend() && *at == index;
    const bool keep = (!caches.showOnlyFailed || ReviewStatistics::isFailed(unit, caches.threshold)) &&
                      caches.search.matches(unit);
    FileFigures &figures = caches.figures[unit.fileId()];
    // The old state goes out and the new one comes in, each only if it counted under the filters.
    // With kept scores 60 and 80, changing 60 to 90 takes the sum from 140 to 170 over two judged
    // units, and the average from 70 to 85.
    if (wasKept)
        figures.add(before, -1);
    if (keep)
        figures.add(unit, 1);
    storeFigures(caches, unit.fileId());
    // The copied rows exist only if someone has asked for this file. When they do, they must get
    // the same replacement, removal or insertion as the positions; when they don't, unitsAt makes
    // them later from the updated positions.
    const auto copied = caches.unitsForFile.find(unit.fileId());
    if (wasKept && keep) {
        if (copied != caches.unitsForFile.end())
            (*copied)[offset] = unit;
    } else if (wasKept) {
        kept.removeAt(offset);
        if (copied != caches.unitsForFile.end())
            copied->removeAt(offset);
    } else if (keep) {
        kept.insert(offset, index);
        if (copied != caches.unitsForFile.end())
            copied->insert(offset, unit);
    }
}

// The sign is 1 to count a unit and -1 to take it out again. Judged and untranslated are tested on
// the unit passed in, so a unit that was unjudged before a change subtracts nothing and then adds
// its new score.
void UnifiedReviewViewModel::FileFigures::add(const XLIFFUnitContext &unit, int sign)
{
    if (unit.isJudged()) {
        scoreSum += sign * unit.score;
        judged += sign;
    }
    if (ReviewStatistics::isUntranslated(unit))
        untranslated += sign;
}

void UnifiedReviewViewModel::storeFigures(FilteredCaches &caches, const QString &fileId)
{
    // A missing entry means there is no figure. Without judged units there is no average, which
    // readers can tell apart from an average of 0, and the division by zero is avoided; a missing
    // untranslated count reads as 0.
    const FileFigures &figures = caches.figures.value(fileId);
    // The mean of the judged units, as the statistics make it.
    if (figures.judged > 0)
        caches.averages.insert(fileId, double(figures.scoreSum) / double(figures.judged));
    else
        caches.averages.remove(fileId);
    if (figures.untranslated > 0)
        caches.untranslated.insert(fileId, figures.untranslated);
    else
        caches.untranslated.remove(fileId);
}

void UnifiedReviewViewModel::setIsLoadingUnits(bool value)
{
    if (assignChanged(m_isLoadingUnits, value))
        Q_EMIT isLoadingUnitsChanged();
}

void UnifiedReviewViewModel::setUnreadableFiles(const QList<ReviewUnitLoader::UnreadableFile> &files)
{
    if (assignChanged(m_unreadableFiles, files))
        Q_EMIT unreadableFilesChanged();
}

// The keys carry the language, so a mark set for a unit in one language does not show on the same
// unit in another.
void UnifiedReviewViewModel::setRetranslatingUnits(const QSet<UnitKey> &value)
{
    if (assignChanged(m_retranslatingUnits, value))
        Q_EMIT retranslatingUnitsChanged();
}

void UnifiedReviewViewModel::setRetranslatedUnits(const QSet<UnitKey> &value)
{
    if (assignChanged(m_retranslatedUnits, value))
        Q_EMIT retranslatedUnitsChanged();
}

void UnifiedReviewViewModel::setRetranslationError(const std::optional<TranslationErrorType> &value)
{
    if (assignChanged(m_retranslationError, value))
        Q_EMIT retranslationErrorChanged();
}

void UnifiedReviewViewModel::setRetranslateAllTask(const TaskHandlePtr &task)
{
    if (assignChanged(m_retranslateAllTask, task))
        Q_EMIT retranslateAllTaskChanged();
}

void UnifiedReviewViewModel::setUnitRetranslationTasks(const QHash<UnitKey, TaskHandlePtr> &tasks)
{
    if (assignChanged(m_unitRetranslationTasks, tasks))
        Q_EMIT unitRetranslationTasksChanged();
}

void UnifiedReviewViewModel::setPreviewExternalSkeletonHref(const std::optional<QString> &value)
{
    if (assignChanged(m_previewExternalSkeletonHref, value))
        Q_EMIT previewExternalSkeletonHrefChanged();
}

void UnifiedReviewViewModel::setPreviewQualityScores(const QHash<QString, UnitQualityScore> &scores)
{
    // Stored without a comparison, so even equal scores are announced and set off
    // footerQualityChanged.
    m_previewQualityScores = scores;
    Q_EMIT previewQualityScoresChanged();
}

void UnifiedReviewViewModel::setHoveredUnitId(const std::optional<QString> &value)
{
    if (assignChanged(m_hoveredUnitId, value))
        Q_EMIT hoveredUnitIdChanged();
}

void UnifiedReviewViewModel::setIsLoadingPreview(bool value)
{
    if (assignChanged(m_isLoadingPreview, value))
        Q_EMIT isLoadingPreviewChanged();
}

void UnifiedReviewViewModel::setShowQualityHighlights(bool value)
{
    if (assignChanged(m_showQualityHighlights, value))
        Q_EMIT showQualityHighlightsChanged();
}

void UnifiedReviewViewModel::setFooterSourceText(const QString &value)
{
    if (assignChanged(m_footerSourceText, value))
        Q_EMIT footerSourceTextChanged();
}

void UnifiedReviewViewModel::setFooterTranslationText(const QString &value)
{
    if (assignChanged(m_footerTranslationText, value))
        Q_EMIT footerTranslationTextChanged();
}

// Derived from the selection and m_backTranslations, and stored so that it is announced only when
// it flips. It has to be called after either of them changes, as the setters for file, language
// and unit do.
void UnifiedReviewViewModel::updateIsRecomputingUnit()
{
    const std::optional<UnitKey> selected = selectedUnitKey();
    if (assignChanged(m_isRecomputingUnit, selected && m_backTranslations.contains(*selected)))
        Q_EMIT isRecomputingUnitChanged();
}

void UnifiedReviewViewModel::setShowSourceInPreview(bool value)
{
    if (assignChanged(m_showSourceInPreview, value))
        Q_EMIT showSourceInPreviewChanged();
}

void UnifiedReviewViewModel::setSourceText(const QString &value)
{
    if (assignChanged(m_sourceText, value))
        Q_EMIT sourceTextChanged();
}

void UnifiedReviewViewModel::setEditedSourceText(const QString &value)
{
    if (assignChanged(m_editedSourceText, value))
        Q_EMIT editedSourceTextChanged();
}

void UnifiedReviewViewModel::setIsRetranslatingAll(bool value)
{
    if (assignChanged(m_isRetranslatingAll, value))
        Q_EMIT isRetranslatingAllChanged();
}

void UnifiedReviewViewModel::setRetranslationProgress(double value)
{
    if (assignChanged(m_retranslationProgress, value))
        Q_EMIT retranslationProgressChanged();
}

void UnifiedReviewViewModel::setRetranslationWaitsForKeyring(bool value)
{
    if (assignChanged(m_retranslationWaitsForKeyring, value))
        Q_EMIT retranslationWaitsForKeyringChanged();
}

// MARK: - Derived values

QList<Constants::Language> UnifiedReviewViewModel::availableLanguages() const
{
    // A QSet has no dependable order, so the languages are sorted by raw value to keep the list
    // the same from call to call.
    const QSet<Constants::Language> &selected = m_state->selectedLanguages();
    QList<Constants::Language> languages(selected.cbegin(), selected.cend());
    std::sort(languages.begin(), languages.end(), [](Constants::Language a, Constants::Language b) {
        return Constants::rawValue(a) < Constants::rawValue(b);
    });
    return languages;
}

// Looked up on each call, so a selected id whose file has left the list gives null instead of an
// outdated file.
FilePtr UnifiedReviewViewModel::selectedFile() const
{
    if (!m_selectedFileId)
        return nullptr;
    for (const FilePtr &file : files()) {
        if (XLIFFUnitContext::fileIdOf(*file) == *m_selectedFileId)
            return file;
    }
    return nullptr;
}

DetailMode UnifiedReviewViewModel::detailMode() const
{
    const FilePtr file = selectedFile();
    if (!file)
        return DetailMode::empty;
    // Only xcstrings files open as single units. An appStoreConnect file gets the document
    // preview, although sidebarItems lists its units as it does for xcstrings.
    if (file->type() == Constants::TextMimeType::xcstrings)
        return DetailMode::unitDetail;
    return DetailMode::documentPreview;
}

std::optional<XLIFFUnitContext> UnifiedReviewViewModel::selectedUnit() const
{
    if (!m_selectedUnitId)
        return std::nullopt;
    // Searches the filtered rows only. A selected unit that the search or the failed-only filter
    // hides gives nullopt while its id stays selected, so it comes back once the filter lets it
    // through.
    for (const XLIFFUnitContext &unit : filteredUnitsForSelectedFile()) {
        if (unit.xliffUnitId() == *m_selectedUnitId)
            return unit;
    }
    return std::nullopt;
}

bool UnifiedReviewViewModel::hasSourceBeenEdited() const
{
    // Canonically equivalent texts are the same text.
    return m_editedSourceText.normalized(QString::NormalizationForm_C) !=
           m_sourceText.normalized(QString::NormalizationForm_C);
}

// MARK: - Selection

void UnifiedReviewViewModel::selectFile(const File &file)
{
    const QString fileId = XLIFFUnitContext::fileIdOf(file);
    setSelectedFileId(fileId);
    // The unit was picked within a file, so its id must not be carried over to the next one. It is
    // cleared even when the same file is chosen again.
    setSelectedUnitId(std::nullopt);
    setHoveredUnitId(std::nullopt);
    // Selecting a file opens it in the sidebar but does not close one that is already open; that
    // is left to toggleFileExpanded.
    if (!m_expandedFileIds.contains(fileId)) {
        m_expandedFileIds.insert(fileId);
        Q_EMIT expandedFileIdsChanged();
    }
    loadPreviewIfNeeded();
}

void UnifiedReviewViewModel::selectUnit(const XLIFFUnitContext &unit)
{
    const QString &fileId = unit.fileId();
    // The file is set before the unit so that the unit id is announced with its own file already
    // selected. Within the same file the preview is not requested again.
    if (!m_selectedFileId || *m_selectedFileId != fileId) {
        setSelectedFileId(fileId);
        loadPreviewIfNeeded();
    }
    setSelectedUnitId(unit.xliffUnitId());
}

void UnifiedReviewViewModel::toggleFileExpanded(const QString &fileId)
{
    // remove() reports whether the id was there, so one call both collapses an open file and
    // detects a closed one.
    if (!m_expandedFileIds.remove(fileId))
        m_expandedFileIds.insert(fileId);
    Q_EMIT expandedFileIdsChanged();
}

// MARK: - Filtered caches and sidebar

void UnifiedReviewViewModel::rebuildFilteredCache()
{
    // Read afresh each time, since a changed threshold alters which units count as failed and
    // nothing in this model stores it apart from the caches.
    const qint64 threshold = ScoreThreshold::current();
    const UnitSearch search(m_searchQuery);
    auto found = m_filteredCaches.find(m_selectedLanguage);
    // There is one cache per language, and inserting replaces the outdated one. Going from one
    // language to another and back with the same filters therefore costs no second scan.
    if (found == m_filteredCaches.end() || (*found)->search.query() != search.query() ||
        (*found)->showOnlyFailed != m_showOnlyFailed || (*found)->threshold != threshold)
        found = m_filteredCaches.insert(m_selectedLanguage, filteredCaches(m_allUnits, m_selectedLanguage, search,
                                                                           m_showOnlyFailed, threshold));

    // m_shown and the hash share one object, so a row patched by followChangedUnit is visible here
    // at once. That is also why the row signals fire even when the cache was reused.
    m_shown = *found;
    Q_EMIT cachedUnitsForLanguageChanged();
    Q_EMIT cachedUnitsForFileChanged();
    // Readers of averages use this copy, and its signal fires only when some average differs. It
    // follows the row signals, so sidebarItemsChanged is sent once more after new averages are in
    // place.
    if (assignChanged(m_cachedAverageScoreForFile, m_shown->averages))
        Q_EMIT cachedAverageScoreForFileChanged();
}

// Works from its arguments alone and touches no member, so a cache can be made ahead of time and
// handed to publishUnits along with its units.
std::shared_ptr<UnifiedReviewViewModel::FilteredCaches>
UnifiedReviewViewModel::filteredCaches(const QList<XLIFFUnitContext> &units, Constants::Language language,
                                       const UnitSearch &search, bool showOnlyFailed, qint64 threshold)
{
    auto made = std::make_shared<FilteredCaches>();
    FilteredCaches &caches = *made;
    caches.search = search;
    caches.showOnlyFailed = showOnlyFailed;
    caches.threshold = threshold;
    QList<qsizetype> &inLanguage = caches.forLanguage;
    inLanguage.reserve(units.size());
    // Walking the list in order leaves the positions ascending, which the binary searches in
    // followChangedUnit depend on. For languages fr, de, fr the list for fr is 0, 2.
    for (qsizetype index = 0; index < units.size(); ++index) {
        if (units.at(index).targetLanguage() == language)
            inLanguage.append(index);
    }

    QList<qsizetype> *kept = nullptr;
    FileFigures *figures = nullptr;
    const QString *keptFileId = nullptr;
    // Every file with units in the language gets an entry, also when the filters keep none.
    for (const qsizetype index : std::as_const(inLanguage)) {
        const XLIFFUnitContext &unit = units.at(index);
        // A file's units mostly come one after another, so its list is looked up once per run.
        if (!keptFileId || *keptFileId != unit.fileId()) {
            // Inserting into a QHash can move its values, so both pointers are taken anew whenever
            // the file changes, the only point where this loop inserts.
            kept = &caches.forFile[unit.fileId()];
            figures = &caches.figures[unit.fileId()];
            keptFileId = &unit.fileId();
        }
        if (showOnlyFailed && !ReviewStatistics::isFailed(unit, threshold))
            continue;
        if (!search.matches(unit))
            continue;
        kept->append(index);
        // Added after both filters, so a file's average and untranslated count cover just the
        // units the filters keep.
        figures->add(unit, 1);
    }
    for (auto it = caches.forFile.cbegin(); it != caches.forFile.cend(); ++it)
        storeFigures(caches, it.key());
    return made;
}

// The positions must belong to the current m_allUnits. The copies keep their order, so offsets
// match between a position list and its rows.
QList<XLIFFUnitContext> UnifiedReviewViewModel::unitsAt(const QList<qsizetype> &positions) const
{
    QList<XLIFFUnitContext> units;
    units.reserve(positions.size());
    for (const qsizetype position : positions)
        units.append(m_allUnits.at(position));
    return units;
}

const UnifiedReviewViewModel::FilteredCaches &UnifiedReviewViewModel::shown() const
{
    // Stands in before the first rebuild. Getters may fill its lazy fields, but from empty
    // position lists, so it stays empty.
    static const FilteredCaches none;
    return m_shown ? *m_shown : none;
}

const QList<XLIFFUnitContext> &UnifiedReviewViewModel::cachedUnitsForLanguage() const
{
    const FilteredCaches &caches = shown();
    // Copied at the first request and then kept up to date by followChangedUnit. The returned
    // reference belongs to the cache object and must not be held across a rebuild or reload that
    // may replace it.
    if (!caches.unitsForLanguage)
        caches.unitsForLanguage = unitsAt(caches.forLanguage);
    return *caches.unitsForLanguage;
}

const QHash<QString, QList<XLIFFUnitContext>> &UnifiedReviewViewModel::cachedUnitsForFile() const
{
    const FilteredCaches &caches = shown();
    // unitsForFile may already have copied some files, so just the missing ones are added. The
    // flag spares later calls the walk over all files.
    if (!caches.allFilesCopied) {
        for (auto it = caches.forFile.cbegin(); it != caches.forFile.cend(); ++it) {
            if (!caches.unitsForFile.contains(it.key()))
                caches.unitsForFile.insert(it.key(), unitsAt(it.value()));
        }
        caches.allFilesCopied = true;
    }
    return caches.unitsForFile;
}

QList<XLIFFUnitContext> UnifiedReviewViewModel::unitsForFile(const QString &fileId) const
{
    const FilteredCaches &caches = shown();
    auto copied = caches.unitsForFile.constFind(fileId);
    if (copied == caches.unitsForFile.cend()) {
        // Copies the rows of one file, not of the whole language. A file without units in this
        // language has no positions and gives an empty list without leaving an entry behind.
        const auto positions = caches.forFile.constFind(fileId);
        if (positions == caches.forFile.cend())
            return {};
        copied = caches.unitsForFile.insert(fileId, unitsAt(*positions));
    }
    return *copied;
}

QList<XLIFFUnitContext> UnifiedReviewViewModel::filteredUnitsForSelectedFile() const
{
    if (!m_selectedFileId)
        return {};
    return unitsForFile(*m_selectedFileId);
}

QList<SidebarItem> UnifiedReviewViewModel::sidebarItems() const
{
    // Documents get no unit rows even when expanded. A file with no known type differs from both
    // kinds and so counts as a document.
    const auto isDocument = [](const File &file) {
        const std::optional<Constants::TextMimeType> kind = file.type();
        return kind != Constants::TextMimeType::xcstrings && kind != Constants::TextMimeType::appStoreConnect;
    };
    const QList<FilePtr> &shownFiles = files();
    QStringList fileIds;
    fileIds.reserve(shownFiles.size());
    // Sized before it is filled: a unit item is large, and every growth would copy them all again.
    qsizetype count = 0;
    for (const FilePtr &file : shownFiles) {
        const QString &fileId = fileIds.emplace_back(XLIFFUnitContext::fileIdOf(*file));
        // The 2 stands for the header and the separator. A document, an expanded file with 5 kept
        // units and a collapsed one make 2 + 7 + 2 = 11 items. The condition must match the one
        // that appends the unit rows below.
        count += 2 + (!isDocument(*file) && m_expandedFileIds.contains(fileId)
                          ? shown().forFile.value(fileId).size()
                          : 0);
    }
    QList<SidebarItem> items;
    items.reserve(count);
    const QHash<QString, QString> names = ShownName::ofDocuments(shownFiles);
    for (qsizetype index = 0; index < shownFiles.size(); ++index) {
        const FilePtr &file = shownFiles.at(index);
        const QString &fileId = fileIds.at(index);
        const bool isExpanded = m_expandedFileIds.contains(fileId);
        const bool isDocumentFile = isDocument(*file);
        const qsizetype unitCount = shown().forFile.value(fileId).size();
        const auto average = m_cachedAverageScoreForFile.constFind(fileId);

        items.append({SidebarItem::FileHeader{
            file, fileId, isExpanded, m_selectedFileId == fileId, unitCount, isDocumentFile,
            average == m_cachedAverageScoreForFile.cend() ? std::nullopt : std::optional<double>(*average),
            shown().untranslated.value(fileId), names.value(file->id())}});
        if (!isDocumentFile && isExpanded) {
            // The file is compared as well as the unit id, or a unit with the same id in another
            // expanded file would be shown as selected too.
            const bool selectedFile = m_selectedFileId == fileId;
            for (const XLIFFUnitContext &unit : unitsForFile(fileId)) {
                const UnitKey key = unit.key();
                items.append({SidebarItem::Unit{unit, selectedFile && m_selectedUnitId == unit.xliffUnitId(),
                                                m_retranslatingUnits.contains(key),
                                                m_retranslatedUnits.contains(key)}});
            }
        }
        items.append({SidebarItem::Separator{fileId}});
    }
    return items;
}

// MARK: - Statistics and export rows

qint64 UnifiedReviewViewModel::unitCountForFile(const File &file) const
{
    return shown().forFile.value(XLIFFUnitContext::fileIdOf(file)).size();
}

qint64 UnifiedReviewViewModel::failedCountForFile(const File &file) const
{
    // Counts failures among the units the filters keep, so with a search active it is the number
    // of failed matches, not of all failed units in the file.
    const qint64 threshold = ScoreThreshold::current();
    const QList<XLIFFUnitContext> units = unitsForFile(XLIFFUnitContext::fileIdOf(file));
    return std::count_if(units.cbegin(), units.cend(), [threshold](const XLIFFUnitContext &unit) {
        return ReviewStatistics::isFailed(unit, threshold);
    });
}

std::optional<double> UnifiedReviewViewModel::averageScoreForFile(const File &file) const
{
    // Follows the filters like the cache it reads; nullopt means that none of the kept units is
    // judged.
    const auto found = m_cachedAverageScoreForFile.constFind(XLIFFUnitContext::fileIdOf(file));
    if (found == m_cachedAverageScoreForFile.cend())
        return std::nullopt;
    return *found;
}

std::optional<double> UnifiedReviewViewModel::averageScore() const
{
    // Uses the language's positions from before filtering, so unlike averageScoreForFile this does
    // not move when the search or the failed-only filter changes.
    return ReviewStatistics::averageScore(m_allUnits, shown().forLanguage);
}

qint64 UnifiedReviewViewModel::totalUnits() const
{
    return shown().forLanguage.size();
}

QList<ReviewStatistics::LanguageStats> UnifiedReviewViewModel::perLanguageStats() const
{
    // Takes the whole list, so neither the selected language nor the filters affect it;
    // exportItems does the same.
    return ReviewStatistics::perLanguageStats(m_allUnits);
}

QList<ReviewTranslationExportItem> UnifiedReviewViewModel::exportItems() const
{
    return ReviewStatistics::sortedExportItems(m_allUnits, m_state->files());
}
