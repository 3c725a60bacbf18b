#pragma once

#include "Drellin/Models/WizardState.h"
#include "Drellin/Services/ParlvaneClient.h"
#include "Drellin/Utilities/Constants.h"
#include "Drellin/ViewModels/ReviewStatistics.h"
#include "Drellin/ViewModels/ReviewTranslationExportItem.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "Drellin/ViewModels/UnitRetranslation.h"
#include "Drellin/ViewModels/UnitRetryQueue.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// The paged list of every reviewable unit of a wizard run across files and languages, with
// file, language, failed-only and text filters; the export step uses its export rows only. Lives on the GUI
// thread; each published field notifies only when a write changes it, except the loaded unit
// list, which notifies on every write.
class ReviewTranslationsViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(
        QString selectedFileId READ selectedFileId WRITE setSelectedFileId NOTIFY selectedFileIdChanged)
    Q_PROPERTY(QString selectedLanguage READ selectedLanguage WRITE setSelectedLanguage NOTIFY
                   selectedLanguageChanged)
    Q_PROPERTY(bool showOnlyFailed READ showOnlyFailed WRITE setShowOnlyFailed NOTIFY showOnlyFailedChanged)
    Q_PROPERTY(qint64 currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(bool isLoadingUnits READ isLoadingUnits NOTIFY isLoadingUnitsChanged)

public:
    using RetranslateCallback = std::function<void(const QString &, Constants::Language)>;

    struct FileChoice
    {
        QString id;
        QString name;
    };

    // The value of the file and language filters that lets everything through.
    static QString allFilter();

    // `derived` is what each load makes on the pool besides the rows; the export step, which
    // shows only export rows, holds no rows.
    ReviewTranslationsViewModel(std::shared_ptr<WizardState> state, RetranslateCallback onRetranslate,
                                QObject *parent = nullptr,
                                ReviewUnitLoader::Derived derived = {.exportItems = true});
    ~ReviewTranslationsViewModel() override;

    const std::shared_ptr<WizardState> &state() const { return m_state; }
    const RetranslateCallback &onRetranslate() const { return m_onRetranslate; }

    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &value);
    const QString &selectedFileId() const { return m_selectedFileId; }
    void setSelectedFileId(const QString &value);
    const QString &selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(const QString &value);
    Constants::ViewMode viewMode() const { return m_viewMode; }
    void setViewMode(Constants::ViewMode value);
    bool showOnlyFailed() const { return m_showOnlyFailed; }
    void setShowOnlyFailed(bool value);
    qint64 currentPage() const { return m_currentPage; }
    void setCurrentPage(qint64 value);
    const QSet<QString> &expandedUnits() const { return m_expandedUnits; }
    void setExpandedUnits(const QSet<QString> &value);
    const QSet<QString> &retranslatingUnits() const { return m_retranslatingUnits; }
    void setRetranslatingUnits(const QSet<QString> &value);
    const QSet<QString> &retranslatedUnits() const { return m_retranslatedUnits; }
    void setRetranslatedUnits(const QSet<QString> &value);
    const QUuid &refreshTrigger() const { return m_refreshTrigger; }
    bool isLoadingUnits() const { return m_isLoadingUnits; }
    // The working files the last load could not read: their units are missing, and the review
    // says which and why.
    const QList<ReviewUnitLoader::UnreadableFile> &unreadableFiles() const { return m_unreadableFiles; }
    const QList<XLIFFUnitContext> &cachedUnitsWithBackTranslations() const
    {
        return m_cachedUnitsWithBackTranslations;
    }

    // Empties the loaded list.
    void invalidateCache();
    // Empties the list, renews the refresh trigger and loads again; while a load runs, another
    // one follows it, so that the list shows what was written meanwhile.
    void refresh();
    const QList<XLIFFUnitContext> &allUnits() const { return m_cachedUnitsWithBackTranslations; }
    // Reads every working file of the run in the background; ignored while a load runs.
    void loadUnits();

    std::optional<double> averageScore() const;
    qint64 retranslatedCount() const;
    QList<ReviewStatistics::LanguageStats> perLanguageStats() const;

    // Computed on every read from allUnits and the filters.
    QList<XLIFFUnitContext> filteredUnits() const;
    // The number of filtered units, without copying them.
    qint64 filteredCount() const;
    QList<XLIFFUnitContext> paginatedUnits() const;
    qint64 totalPages() const;
    // The pages that many filtered units fill: at least one.
    static qint64 pageCount(qint64 unitCount);
    QList<FileChoice> uniqueFiles() const;
    QList<Constants::Language> uniqueLanguages() const;
    // Made with the list, off the window's thread.
    const QList<ReviewTranslationExportItem> &exportItems() const { return m_exportItems; }
    // Any of search, file or language filter set; the failed-only switch does not count.
    bool hasActiveFilters() const;

    void toggleUnitExpanded(const QString &unitId);
    // Clears search, file and language filters and goes to page 1.
    void clearFilters();
    // Goes back to page 1 after a filter changed.
    void changeFilter();
    // Retranslates every untranslated or low-scoring unit of every file and language, never more
    // at once than the concurrency limit of the settings; the rest wait their turn.
    void retryAllFailed();
    // Translates one unit afresh, optionally with a note for the model; `unitId` is its
    // reviewable-unit id, read from its working file after the edits saved before. A failed
    // check prints its line and sends nothing. After a success the list is loaded again.
    void handleRetranslateUnit(const QString &fileId, Constants::Language language, const QString &unitId,
                               const std::optional<QString> &note = std::nullopt);

    static constexpr qint64 itemsPerPage = 50;

Q_SIGNALS:
    void searchQueryChanged();
    void selectedFileIdChanged();
    void selectedLanguageChanged();
    void viewModeChanged();
    void showOnlyFailedChanged();
    void currentPageChanged();
    void expandedUnitsChanged();
    void retranslatingUnitsChanged();
    void retranslatedUnitsChanged();
    void refreshTriggerChanged();
    void isLoadingUnitsChanged();
    void unreadableFilesChanged();
    void cachedUnitsWithBackTranslationsChanged();

private:
    // Ends a unit's retranslation with its written answer (none: its error).
    // Sends the request read from the working file and writes its answer in its turn.
    void sendRetranslation(UnitRetranslationRequest request);
    void endRetranslation(const UnitRetranslationRequest &request, const UnitRetranslation::Written &written);
    // The positions in allUnits of the units that pass the filters, in order: lists of tens of
    // thousands of units are counted and paged without copying them.
    QList<qsizetype> filteredPositions() const;
    void setRefreshTrigger(const QUuid &value);
    void setIsLoadingUnits(bool value);
    void setUnreadableFiles(const QList<ReviewUnitLoader::UnreadableFile> &files);
    void setCachedUnitsWithBackTranslations(const QList<XLIFFUnitContext> &units,
                                            QList<ReviewTranslationExportItem> exportItems = {});

    std::shared_ptr<WizardState> m_state;
    // Its own client, for one-unit retranslation.
    std::shared_ptr<ParlvaneClient> m_parlvane;
    QString m_searchQuery;
    QString m_selectedFileId;
    QString m_selectedLanguage;
    Constants::ViewMode m_viewMode{Constants::ViewMode::compact};
    bool m_showOnlyFailed{false};
    qint64 m_currentPage{1};
    QSet<QString> m_expandedUnits;
    QSet<QString> m_retranslatingUnits;
    QSet<QString> m_retranslatedUnits;
    QUuid m_refreshTrigger{QUuid::createUuid()};
    bool m_isLoadingUnits{false};
    QList<ReviewUnitLoader::UnreadableFile> m_unreadableFiles;
    QList<XLIFFUnitContext> m_cachedUnitsWithBackTranslations;
    QList<ReviewTranslationExportItem> m_exportItems;
    // Counts the lists written, so that the filtered positions know which list they belong to.
    quint64 m_unitsGeneration{0};
    // The last filtering: the count, the page and the next keystroke of a search reuse it.
    struct FilterResult
    {
        quint64 unitsGeneration;
        QString query;
        QString fileId;
        QString language;
        std::optional<qint64> failedBelow;
        QList<qsizetype> positions;
    };
    mutable std::optional<FilterResult> m_lastFilter;
    RetranslateCallback m_onRetranslate;
    ReviewUnitLoader::Derived m_derived;
    UnitRetryQueue m_retryQueue{[this] { return m_retranslatingUnits.size(); },
                                [this](const UnitRetryQueue::Entry &entry) {
                                    handleRetranslateUnit(entry.key.fileId, entry.key.language, entry.rowId,
                                                          std::nullopt);
                                }};
    // A refresh came while a load ran: load once more when it has published.
    bool m_reloadAfterLoad{false};
};
