/*
 * Holds the state of the review step: the loaded units, the filters and page that select from
 * them, and the retranslations under way. Units arrive through ReviewUnitLoader and are replaced
 * as a whole, which advances a generation number that the remembered filter result is checked
 * against. Filtering yields positions in the unit list, and the page, the count and the filtered
 * list are cut from those. A retranslation is prepared, sent and written in nested callbacks; a
 * verdict reloads the units, and the callbacks that end it wake the retry queue.
 */
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"

#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/FieldChange.h"
#include "Drellin/ViewModels/FutureReply.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "Drellin/ViewModels/ScoreThreshold.h"
#include "Drellin/ViewModels/UnitRetranslation.h"
#include "Drellin/ViewModels/UnitSearch.h"

using namespace Qt::StringLiterals;

QString ReviewTranslationsViewModel::allFilter()
{
    // Shared by the file and the language selection as the value that switches either filter off.
    return u"all"_s;
}

ReviewTranslationsViewModel::ReviewTranslationsViewModel(std::shared_ptr<WizardState> state,
                                                         RetranslateCallback onRetranslate, QObject *parent,
                                                         ReviewUnitLoader::Derived derived)
    : QObject(parent)
    , m_state(std::move(state))
    , m_parlvane(std::make_shared<ParlvaneClient>())
    , m_selectedFileId(allFilter())
    , m_selectedLanguage(allFilter())
    , m_onRetranslate(std::move(onRetranslate))
    , m_derived(derived)
{}

ReviewTranslationsViewModel::~ReviewTranslationsViewModel()
{
    // Moved out so that the members destroyed after this body have little left to free.
    releaseOnPool(std::move(m_cachedUnitsWithBackTranslations), std::move(m_lastFilter),
                  std::move(m_exportItems));
}

// Leaves the current page as it is; changeFilter() is what puts it back to 1.
void ReviewTranslationsViewModel::setSearchQuery(const QString &value)
{
    if (assignChanged(m_searchQuery, value))
        Q_EMIT searchQueryChanged();
}

void ReviewTranslationsViewModel::setSelectedFileId(const QString &value)
{
    if (assignChanged(m_selectedFileId, value))
        Q_EMIT selectedFileIdChanged();
}

void ReviewTranslationsViewModel::setSelectedLanguage(const QString &value)
{
    if (assignChanged(m_selectedLanguage, value))
        Q_EMIT selectedLanguageChanged();
}

void ReviewTranslationsViewModel::setViewMode(Constants::ViewMode value)
{
    if (assignChanged(m_viewMode, value))
        Q_EMIT viewModeChanged();
}

void ReviewTranslationsViewModel::setShowOnlyFailed(bool value)
{
    if (assignChanged(m_showOnlyFailed, value))
        Q_EMIT showOnlyFailedChanged();
}

void ReviewTranslationsViewModel::setCurrentPage(qint64 value)
{
    if (assignChanged(m_currentPage, value))
        Q_EMIT currentPageChanged();
}

void ReviewTranslationsViewModel::setExpandedUnits(const QSet<QString> &value)
{
    if (assignChanged(m_expandedUnits, value))
        Q_EMIT expandedUnitsChanged();
}

void ReviewTranslationsViewModel::setRetranslatingUnits(const QSet<QString> &value)
{
    if (assignChanged(m_retranslatingUnits, value))
        Q_EMIT retranslatingUnitsChanged();
}

void ReviewTranslationsViewModel::setRetranslatedUnits(const QSet<QString> &value)
{
    if (assignChanged(m_retranslatedUnits, value))
        Q_EMIT retranslatedUnitsChanged();
}

void ReviewTranslationsViewModel::setRefreshTrigger(const QUuid &value)
{
    if (assignChanged(m_refreshTrigger, value))
        Q_EMIT refreshTriggerChanged();
}

void ReviewTranslationsViewModel::setIsLoadingUnits(bool value)
{
    if (assignChanged(m_isLoadingUnits, value))
        Q_EMIT isLoadingUnitsChanged();
}

void ReviewTranslationsViewModel::setUnreadableFiles(const QList<ReviewUnitLoader::UnreadableFile> &files)
{
    if (assignChanged(m_unreadableFiles, files))
        Q_EMIT unreadableFilesChanged();
}

void ReviewTranslationsViewModel::setCachedUnitsWithBackTranslations(
    const QList<XLIFFUnitContext> &units, QList<ReviewTranslationExportItem> exportItems)
{
    // Unit lists have no equality: every write is announced.
    releaseOnPool(std::exchange(m_cachedUnitsWithBackTranslations, units),
                  std::exchange(m_lastFilter, std::nullopt));
    m_exportItems = std::move(exportItems);
    // Raised before the signal, so that a slot which filters at once cannot be given positions of
    // the former list.
    ++m_unitsGeneration;
    Q_EMIT cachedUnitsWithBackTranslationsChanged();
}

void ReviewTranslationsViewModel::invalidateCache()
{
    // Goes through the setter so that the generation advances and listeners hear of it; until the
    // next load ends there are no units to show.
    setCachedUnitsWithBackTranslations({});
}

void ReviewTranslationsViewModel::refresh()
{
    invalidateCache();
    setRefreshTrigger(QUuid::createUuid());
    // A running load may have read a working file before a retranslation rewrote it.
    if (m_isLoadingUnits)
        m_reloadAfterLoad = true;
    // Returns at once while a load runs; the flag set above then makes that load's callback start
    // the next one.
    loadUnits();
}

// Keeps at most one load running. The units are stored before the loading flag is cleared, so a
// listener that waits for the flag finds the new units in place.
void ReviewTranslationsViewModel::loadUnits()
{
    if (m_isLoadingUnits)
        return;
    setIsLoadingUnits(true);
    ReviewUnitLoader::load(this, m_state->files(), m_derived, [this](ReviewUnitLoader::Loaded loaded) {
        setCachedUnitsWithBackTranslations(loaded.rows, std::move(loaded.exportItems));
        setUnreadableFiles(loaded.unreadable);
        // Must be cleared before the call below, since loadUnits() returns early while it is set.
        setIsLoadingUnits(false);
        // Reading the request also clears it, so several refreshes during one load lead to a
        // single further load.
        if (std::exchange(m_reloadAfterLoad, false))
            loadUnits();
    });
}

std::optional<double> ReviewTranslationsViewModel::averageScore() const
{
    return ReviewStatistics::averageScore(allUnits());
}

// Goes by the attempts recorded in the loaded units, not by m_retranslatedUnits, which holds only
// the keys answered through this object.
qint64 ReviewTranslationsViewModel::retranslatedCount() const
{
    return std::count_if(allUnits().cbegin(), allUnits().cend(),
                         [](const XLIFFUnitContext &unit) { return unit.attemptCount > 1; });
}

QList<ReviewStatistics::LanguageStats> ReviewTranslationsViewModel::perLanguageStats() const
{
    return ReviewStatistics::perLanguageStats(allUnits());
}

// Returns indices into allUnits() in list order, valid until the units are replaced. The result is
// remembered although the method is const, so that the count, the page and the list can each ask
// for it without another walk over the units.
QList<qsizetype> ReviewTranslationsViewModel::filteredPositions() const
{
    const bool byFile = m_selectedFileId != allFilter();
    const bool byLanguage = m_selectedLanguage != allFilter();
    // The threshold is part of what the remembered result is compared by: changing it forces a new
    // walk while only failed units are shown, and has no effect otherwise.
    const std::optional<qint64> failedBelow =
        m_showOnlyFailed ? std::optional<qint64>(ScoreThreshold::current()) : std::nullopt;
    const UnitSearch search(m_searchQuery);
    const QString &query = search.query();
    const QList<XLIFFUnitContext> &units = allUnits();

    // A text that contains the new query contains every part of it, so when the query only grew
    // (a keystroke while typing), the units kept last time are the only ones left to test.
    const FilterResult *last = m_lastFilter ? &*m_lastFilter : nullptr;
    // The generation has to match before the old positions are used, because in another list they
    // could point at different units or past its end.
    const bool sameOtherFilters = last && last->unitsGeneration == m_unitsGeneration &&
                                  last->fileId == m_selectedFileId && last->language == m_selectedLanguage &&
                                  last->failedBelow == failedBelow;
    if (sameOtherFilters && last->query == query)
        return last->positions;
    // Going from "sa" to "save" tests only the kept units; going back to "sa", or from "save" to
    // "safe", walks the whole list. An empty query is contained in every text, so the first letter
    // typed narrows as well.
    const bool narrowing = sameOtherFilters && query.contains(last->query);

    QList<qsizetype> kept;
    const auto consider = [&](qsizetype position) {
        const XLIFFUnitContext &unit = units.at(position);
        if (byFile && unit.fileId() != m_selectedFileId)
            return;
        if (byLanguage && Constants::rawValue(unit.targetLanguage()) != m_selectedLanguage)
            return;
        // Narrower than the failed rule elsewhere: only judged units below the threshold.
        if (failedBelow && !(unit.isJudged() && unit.score < *failedBelow))
            return;
        if (!search.matches(unit))
            return;
        kept.append(position);
    };
    if (narrowing) {
        for (const qsizetype position : last->positions)
            consider(position);
    } else {
        for (qsizetype position = 0; position < units.size(); ++position)
            consider(position);
    }
    // Stored only after the loop, because `last` points into m_lastFilter and the narrowing loop
    // reads its positions.
    m_lastFilter = FilterResult{m_unitsGeneration, query, m_selectedFileId, m_selectedLanguage, failedBelow, kept};
    return kept;
}

QList<XLIFFUnitContext> ReviewTranslationsViewModel::filteredUnits() const
{
    const QList<qsizetype> positions = filteredPositions();
    QList<XLIFFUnitContext> kept;
    kept.reserve(positions.size());
    for (qsizetype position : positions)
        kept.append(allUnits().at(position));
    return kept;
}

qint64 ReviewTranslationsViewModel::filteredCount() const
{
    return filteredPositions().size();
}

QList<XLIFFUnitContext> ReviewTranslationsViewModel::paginatedUnits() const
{
    const QList<qsizetype> positions = filteredPositions();
    // A page below 1 shows the first page.
    const qint64 start = std::max<qint64>(0, (m_currentPage - 1) * itemsPerPage);
    QList<XLIFFUnitContext> page;
    // If itemsPerPage were 25, page 3 of 60 units would cover positions 50 to 59, and page 4 would
    // start at 75 and come out empty.
    for (qint64 i = start; i < std::min<qint64>(start + itemsPerPage, positions.size()); ++i)
        page.append(allUnits().at(positions.at(i)));
    return page;
}

qint64 ReviewTranslationsViewModel::totalPages() const
{
    return pageCount(filteredCount());
}

qint64 ReviewTranslationsViewModel::pageCount(qint64 unitCount)
{
    // Rounds up: at 25 a page, 50 units need 2 pages and 51 need 3. No units still give 1, so the
    // first page exists at all times.
    return std::max<qint64>(1, (unitCount + itemsPerPage - 1) / itemsPerPage);
}

// Taken from the files of the run rather than from the units, so a file is offered even when no
// unit of it was loaded.
QList<ReviewTranslationsViewModel::FileChoice> ReviewTranslationsViewModel::uniqueFiles() const
{
    QList<FileChoice> choices;
    for (const FilePtr &file : m_state->files())
        choices.append({XLIFFUnitContext::fileIdOf(*file), ShownName::of(file->name())});
    return choices;
}

QList<Constants::Language> ReviewTranslationsViewModel::uniqueLanguages() const
{
    const QSet<Constants::Language> &languages = m_state->selectedLanguages();
    // The set has no defined order, so the languages come in no particular one.
    return QList<Constants::Language>(languages.cbegin(), languages.cend());
}

bool ReviewTranslationsViewModel::hasActiveFilters() const
{
    // Covers the filters that clearFilters() resets; m_showOnlyFailed belongs to neither.
    return !m_searchQuery.isEmpty() || m_selectedFileId != allFilter() || m_selectedLanguage != allFilter();
}

void ReviewTranslationsViewModel::toggleUnitExpanded(const QString &unitId)
{
    // remove() returns false when the key was absent, which is the case to insert. Either way the
    // set has changed, so the signal needs no comparison.
    if (!m_expandedUnits.remove(unitId))
        m_expandedUnits.insert(unitId);
    Q_EMIT expandedUnitsChanged();
}

// Each setter signals by itself, so a listener can run while the later filters still hold their
// old values.
void ReviewTranslationsViewModel::clearFilters()
{
    setSearchQuery(QString());
    setSelectedFileId(allFilter());
    setSelectedLanguage(allFilter());
    setCurrentPage(1);
}

void ReviewTranslationsViewModel::changeFilter()
{
    setCurrentPage(1);
}

void ReviewTranslationsViewModel::retryAllFailed()
{
    // Passes all loaded units, whatever the filters currently show.
    m_retryQueue.retry(allUnits());
}

void ReviewTranslationsViewModel::handleRetranslateUnit(const QString &fileId, Constants::Language language,
                                                        const QString &unitId,
                                                        const std::optional<QString> &note)
{
    // The unit's texts are read after the edits saved before, off the window's thread.
    const bool reading =
        UnitRetranslation::prepare(this, m_retranslatingUnits, m_state->files(), fileId, language, unitId,
                                   note, [this, unitId](std::optional<UnitRetranslationRequest> request) {
                                       if (request) {
                                           sendRetranslation(std::move(*request));
                                           return;
                                       }
                                       // Without a request nothing is sent and endRetranslation()
                                       // is not reached, so the mark is taken off and the queue
                                       // woken here.
                                       m_retranslatingUnits.remove(unitId);
                                       Q_EMIT retranslatingUnitsChanged();
                                       m_retryQueue.pump();
                                   });
    // No reading was started, so the unit is not marked and its earlier result mark stays.
    if (!reading)
        return;
    // Relies on the callback running after prepare() has returned: run inside it, its removal
    // would come before this insert and the unit would stay marked as busy.
    m_retranslatingUnits.insert(unitId);
    Q_EMIT retranslatingUnitsChanged();
    m_retranslatedUnits.remove(unitId);
    Q_EMIT retranslatedUnitsChanged();
}

void ReviewTranslationsViewModel::sendRetranslation(UnitRetranslationRequest request)
{
    // Sent before the request is moved into the callback, which needs it for the write and the
    // end.
    const QFuture<ParlvaneClient::RetranslationResult> reply = UnitRetranslation::send(*m_parlvane, request);
    FutureReply::whenFinished(
        this, reply,
        [this, request = std::move(request)](QFuture<ParlvaneClient::RetranslationResult> finished) {
            std::exception_ptr error;
            const std::optional<ParlvaneClient::RetranslationResult> answer =
                FutureReply::takeResult(finished, error);
            if (!answer) {
                // Carries neither verdict nor result, which endRetranslation() takes as a failure
                // to print.
                endRetranslation(request, {std::nullopt, error, nullptr});
                return;
            }
            // Written in its turn among the working file's writes.
            UnitRetranslation::write(this, request, *answer,
                                     [this, request](const UnitRetranslation::Written &written) {
                                         endRetranslation(request, written);
                                     });
        });
}

// Both outcomes of a sent request end here. A verdict marks the unit as retranslated and reloads;
// a result without a verdict only takes off the busy mark; with neither, the error is printed.
void ReviewTranslationsViewModel::endRetranslation(const UnitRetranslationRequest &request,
                                                   const UnitRetranslation::Written &written)
{
    m_retranslatingUnits.remove(request.key);
    Q_EMIT retranslatingUnitsChanged();
    // An answer for a source the unit no longer holds was not written, and is no result.
    if (written.verdict) {
        m_retranslatedUnits.insert(request.key);
        Q_EMIT retranslatedUnitsChanged();
        written.verdict->land();
        // Reloads the units of all files, not just this one, and with them the export rows.
        refresh();
    } else if (!written.result) {
        UnitRetranslation::printFailure(request.key, written.error);
    }
    // Comes last, when the unit is no longer marked as busy, and runs after a failure too, so that
    // one failed unit does not hold up the queue.
    m_retryQueue.pump();
}
