#pragma once

#include "Drellin/Models/UnitQualityScore.h"
#include "Drellin/Models/WizardState.h"
#include "Drellin/Models/XLIFFTranslationUnit.h"
#include "Drellin/ViewModels/DetailMode.h"
#include "Drellin/ViewModels/PreviewDocument.h"
#include "Drellin/ViewModels/ReviewStatistics.h"
#include "Drellin/ViewModels/ReviewTranslationExportItem.h"
#include "Drellin/ViewModels/ReviewUnitLoader.h"
#include "Drellin/ViewModels/SidebarItem.h"
#include "Drellin/ViewModels/TaskHandle.h"
#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Drellin/ViewModels/UnitRetryQueue.h"
#include "Drellin/ViewModels/UnitSearch.h"
#include "Drellin/ViewModels/VerdictChange.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class ParlvaneClient;

// The model of the wizard's review step: the loaded units of every file and language, the
// selection (file, language, unit), the sidebar filters and rows, the document preview of the
// selected file, the unit sheet's texts and the state of retranslations. Lives on the GUI thread.
//
// Every field notifies when a write changes it; the unit lists, the preview document and scores and
// the two unit caches notify on every write, and an in-place change of a set, list or map always
// notifies. Writing allUnits, selectedLanguage, searchQuery or showOnlyFailed rebuilds the
// filtered caches on every write, before the change is announced. Derived values have signals of
// their own that follow their inputs (sidebarItemsChanged, selectedFileChanged, ...).
class UnifiedReviewViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isLoadingUnits READ isLoadingUnits NOTIFY isLoadingUnitsChanged)
    Q_PROPERTY(bool isLoadingPreview READ isLoadingPreview NOTIFY isLoadingPreviewChanged)
    Q_PROPERTY(bool showQualityHighlights READ showQualityHighlights WRITE setShowQualityHighlights NOTIFY
                   showQualityHighlightsChanged)
    Q_PROPERTY(bool showSourceInPreview READ showSourceInPreview WRITE setShowSourceInPreview NOTIFY
                   showSourceInPreviewChanged)
    Q_PROPERTY(QString footerSourceText READ footerSourceText NOTIFY footerSourceTextChanged)
    Q_PROPERTY(QString footerTranslationText READ footerTranslationText WRITE setFooterTranslationText NOTIFY
                   footerTranslationTextChanged)
    Q_PROPERTY(bool isRecomputingUnit READ isRecomputingUnit NOTIFY isRecomputingUnitChanged)
    Q_PROPERTY(bool isRetranslatingAll READ isRetranslatingAll NOTIFY isRetranslatingAllChanged)
    Q_PROPERTY(double retranslationProgress READ retranslationProgress NOTIFY retranslationProgressChanged)
    Q_PROPERTY(bool retranslationWaitsForKeyring READ retranslationWaitsForKeyring NOTIFY
                   retranslationWaitsForKeyringChanged)

public:
    explicit UnifiedReviewViewModel(std::shared_ptr<WizardState> state, QObject *parent = nullptr);
    ~UnifiedReviewViewModel() override;

    const std::shared_ptr<WizardState> &state() const { return m_state; }

    // MARK: Stored fields

    const std::optional<QString> &selectedFileId() const { return m_selectedFileId; }
    void setSelectedFileId(const std::optional<QString> &value);
    Constants::Language selectedLanguage() const { return m_selectedLanguage; }
    void setSelectedLanguage(Constants::Language value);
    // The selected unit's id in its working file, in either detail mode: with the selected file
    // and language it names the unit (selectedUnitKey()).
    const std::optional<QString> &selectedUnitId() const { return m_selectedUnitId; }
    void setSelectedUnitId(const std::optional<QString> &value);
    std::optional<UnitKey> selectedUnitKey() const;
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &value);
    bool showOnlyFailed() const { return m_showOnlyFailed; }
    void setShowOnlyFailed(bool value);
    const QSet<QString> &expandedFileIds() const { return m_expandedFileIds; }
    void setExpandedFileIds(const QSet<QString> &value);
    const QList<XLIFFUnitContext> &allUnits() const { return m_allUnits; }
    // Where the unit of that file, language and working-file id stands in allUnits().
    std::optional<qsizetype> indexOfUnit(const QString &fileId, Constants::Language language,
                                         const QString &xliffUnitId) const;
    void setAllUnits(const QList<XLIFFUnitContext> &units);
    bool isLoadingUnits() const { return m_isLoadingUnits; }
    // The working files the last load could not read: their units are missing, and the review
    // says which and why.
    const QList<ReviewUnitLoader::UnreadableFile> &unreadableFiles() const { return m_unreadableFiles; }
    const QList<XLIFFUnitContext> &cachedUnitsForLanguage() const;
    const QHash<QString, QList<XLIFFUnitContext>> &cachedUnitsForFile() const;
    const QHash<QString, double> &cachedAverageScoreForFile() const { return m_cachedAverageScoreForFile; }
    // The units whose new translation is on its way; a unit leaves as soon as its working file
    // holds the answer (a back-translation may follow: backTranslatingUnits()).
    const QSet<UnitKey> &retranslatingUnits() const { return m_retranslatingUnits; }
    void setRetranslatingUnits(const QSet<UnitKey> &value);
    // Whether the unit's retranslation waits for the keyring to give the OpenAI key, nothing of
    // it sent yet; a change is announced with retranslatingUnitsChanged().
    bool waitsForKeyring(const UnitKey &unit) const;
    // The units whose target is a retranslation of the source they hold now.
    const QSet<UnitKey> &retranslatedUnits() const { return m_retranslatedUnits; }
    void setRetranslatedUnits(const QSet<UnitKey> &value);
    // The units whose back-translation is on its way (after an edit or a retranslation).
    QSet<UnitKey> backTranslatingUnits() const;
    // The units whose source was changed and saved and whose target was made for an earlier
    // source: neither a retranslation's answer nor the user's own translation has come since.
    const QSet<UnitKey> &sourcesWithoutTranslation() const { return m_sourcesWithoutTranslation; }
    const std::optional<TranslationErrorType> &retranslationError() const { return m_retranslationError; }
    void setRetranslationError(const std::optional<TranslationErrorType> &value);
    const TaskHandlePtr &retranslateAllTask() const { return m_retranslateAllTask; }
    const QHash<UnitKey, TaskHandlePtr> &unitRetranslationTasks() const { return m_unitRetranslationTasks; }
    const std::optional<QString> &previewExternalSkeletonHref() const
    {
        return m_previewExternalSkeletonHref;
    }
    const QHash<QString, UnitQualityScore> &previewQualityScores() const { return m_previewQualityScores; }
    // The previewed document's text in both readings, built off the window's thread with each
    // read of its working file. None before the first read and while the selection shows no
    // document.
    const std::shared_ptr<const PreviewDocument> &previewDocument() const { return m_previewDocument; }
    const std::optional<QString> &hoveredUnitId() const { return m_hoveredUnitId; }
    void setHoveredUnitId(const std::optional<QString> &value);
    bool isLoadingPreview() const { return m_isLoadingPreview; }
    bool showQualityHighlights() const { return m_showQualityHighlights; }
    void setShowQualityHighlights(bool value);
    const QString &footerSourceText() const { return m_footerSourceText; }
    const QString &footerTranslationText() const { return m_footerTranslationText; }
    void setFooterTranslationText(const QString &value);
    // The selected unit's back-translation is on its way.
    bool isRecomputingUnit() const { return m_isRecomputingUnit; }
    // The selected unit's back-translation waits for the keyring to give the OpenAI key, nothing
    // of it sent yet; a change is announced with isRecomputingUnitChanged().
    bool backTranslationWaitsForKeyring() const;
    bool showSourceInPreview() const { return m_showSourceInPreview; }
    void setShowSourceInPreview(bool value);
    const QString &sourceText() const { return m_sourceText; }
    const QString &editedSourceText() const { return m_editedSourceText; }
    bool isRetranslatingAll() const { return m_isRetranslatingAll; }
    double retranslationProgress() const { return m_retranslationProgress; }
    // Whether the whole-document retranslation waits for the keyring to give the OpenAI key,
    // nothing of it sent yet.
    bool retranslationWaitsForKeyring() const { return m_retranslationWaitsForKeyring; }

    // MARK: Derived values

    const QList<FilePtr> &files() const { return m_state->files(); }
    // The selected target languages ordered by language tag.
    QList<Constants::Language> availableLanguages() const;
    FilePtr selectedFile() const;
    DetailMode detailMode() const;
    // The selected unit among the filtered units of the selected file.
    std::optional<XLIFFUnitContext> selectedUnit() const;
    bool hasSourceBeenEdited() const;

    // MARK: Filtered units and sidebar

    QList<SidebarItem> sidebarItems() const;
    const QList<XLIFFUnitContext> &unitsForLanguage() const { return cachedUnitsForLanguage(); }
    QList<XLIFFUnitContext> unitsForFile(const QString &fileId) const;
    QList<XLIFFUnitContext> filteredUnitsForSelectedFile() const;

    // MARK: Loading

    // Reads every working file in the background; ignored while a load runs. Selects and expands
    // the first file when none is selected.
    void loadUnits();
    // Loads again; the old rows stay until the new ones are published.
    void refresh();

    // MARK: Statistics and export rows

    qint64 unitCountForFile(const File &file) const;
    qint64 failedCountForFile(const File &file) const;
    std::optional<double> averageScoreForFile(const File &file) const;
    // Over the units of the selected language, whatever the search and failed-only filters say.
    std::optional<double> averageScore() const;
    qint64 totalUnits() const;
    QList<ReviewStatistics::LanguageStats> perLanguageStats() const;
    QList<ReviewTranslationExportItem> exportItems() const;

    // MARK: Selection

    void selectFile(const File &file);
    void selectUnit(const XLIFFUnitContext &unit);
    void toggleFileExpanded(const QString &fileId);

    // MARK: Document preview

    // Loads the selected file's working file for the selected language into the preview.
    void loadPreviewIfNeeded();
    // Reads the preview again after its working file changed.
    void reloadPreview(bool preserveSourceText);
    // Takes the document's source text from the preview document.
    void loadSourceText();
    QString previewDisplayName() const;
    // The selected unit of the previewed document, with its texts as the review's rows hold them.
    std::optional<XLIFFTranslationUnit> selectedPreviewUnit() const;

    // MARK: Unit editor

    // Loads the editor texts from the selected unit (preview unit or reviewable unit).
    void syncFooterTexts();
    // What a failed save tells the user; none when the working file holds the text (or there was
    // no unit to save).
    using SaveFailure = std::optional<QString>;
    // A save's outcome. Saves are written off the window's thread, in the order they were asked
    // for among every write of working files; the future finishes on the window's thread once the
    // file holds the text (the lists and the preview follow first) or the write failed.
    using Save = QFuture<SaveFailure>;
    // Writes footerTranslationText as the selected unit's target into its working file.
    Save saveFooterTranslation();
    // Writes `text` as the selected unit's source into its working file.
    Save saveFooterSource(const QString &text);

    // MARK: Back-translation of the edited unit

    // Asks the service for a fresh back-translation of footerTranslationText when back-translation
    // is on; the result goes into the unit's quality score (in memory only).
    void recomputeBackTranslation();
    // Drops the selected unit's back-translation under way, if any: its reply, should it still
    // come, is ignored, and the unit's back-translation stays missing until asked for again.
    void cancelBackTranslation();
    // Asks again for the selected unit's back-translation when one asked for did not come (it
    // failed or was dropped): the unit holds no check of its text meanwhile.
    void askMissingBackTranslation();
    // Why the selected unit's back-translation asked for did not come, in the keyring's or the
    // service's words; empty when it came, is on its way, or was dropped.
    QString footerBackTranslationFailure() const;
    // The selected unit's verdict: from the preview scores in document preview, else from the
    // selected reviewable unit. The score is none when there is none or it is not judged.
    std::optional<qint64> footerQualityScore() const;
    QString footerBackTranslation() const;
    QString footerQualityAssessment() const;
    QString footerQualityFeedback() const;
    // Why the run could not translate the unit; empty when it did.
    QString footerFailure() const;
    // The selected unit holds a translation (a text that is not blank) as its working file has
    // it; one that holds none has no score and no accuracy check.
    bool footerHoldsTranslation() const;

    // MARK: Saving edits of a given unit

    // What the working file takes of a translation the user typed for `source`: units are joined
    // back into their document, so it ends as the source does. The white space (tabs, spaces,
    // line breaks) after its last character gives way to the source's; an empty translation stays
    // empty.
    static QString savedTranslation(const QString &source, const QString &text);

    // A unit of the editor: its XLIFF unit id, file, target language and working file. Taken
    // when the editor loads its texts, it lets a delayed save reach the unit the edit was made
    // on after the selection moved.
    struct EditorUnit
    {
        QString xliffUnitId;
        FilePtr file;
        Constants::Language language{Constants::Language::enUS};
        QUrl workingFile;

        UnitKey key() const { return {XLIFFUnitContext::fileIdOf(*file), language, xliffUnitId}; }
    };
    // The selected unit as the editor sees it; none when no unit, file or working file is there.
    std::optional<EditorUnit> editorUnit() const { return locateEditedUnit(); }
    // Write `text` as the target or the source of that unit; an edit that changes nothing in the
    // working file does not rewrite it. A translation is written as savedTranslation() gives it.
    Save saveTranslation(const EditorUnit &unit, const QString &text);
    Save saveSource(const EditorUnit &unit, const QString &text);
    // A fresh back-translation of `text` for that unit, as recomputeBackTranslation() makes one
    // for the selected unit.
    void recomputeBackTranslation(const EditorUnit &unit, const QString &text);

    // MARK: Retranslating units and whole files

    // Translates one unit afresh from the source its working file holds once the edits saved
    // before are in it, optionally with a note for the model; ignored while the unit is being
    // retranslated. A failed check prints its line and sends nothing.
    void handleRetranslateUnit(const UnitKey &unit, const std::optional<QString> &note = std::nullopt);
    // Translates the previewed document again in the selected language. The working file is
    // replaced only when the new job succeeded.
    void retranslateAll(const std::optional<QString> &note = std::nullopt);
    // Retranslates the untranslated and low-scoring units of the selected file, never more at
    // once than the concurrency limit of the settings; the rest wait their turn.
    void retryAllFailed();
    // A cancelled retranslation's reply, if the service still sends one, is dropped.
    void cancelRetranslateUnit(const UnitKey &unit);
    void cancelAllRetranslations();
    void cancelRetranslateAll();

Q_SIGNALS:
    void selectedFileIdChanged();
    void selectedLanguageChanged();
    void selectedUnitIdChanged();
    void searchQueryChanged();
    void showOnlyFailedChanged();
    void expandedFileIdsChanged();
    void allUnitsChanged();
    void isLoadingUnitsChanged();
    void unreadableFilesChanged();
    void cachedUnitsForLanguageChanged();
    void cachedUnitsForFileChanged();
    void cachedAverageScoreForFileChanged();
    void retranslatingUnitsChanged();
    void retranslatedUnitsChanged();
    void retranslationErrorChanged();
    void retranslateAllTaskChanged();
    void unitRetranslationTasksChanged();
    void previewDocumentChanged();
    void previewExternalSkeletonHrefChanged();
    void previewQualityScoresChanged();
    void hoveredUnitIdChanged();
    void isLoadingPreviewChanged();
    void showQualityHighlightsChanged();
    void footerSourceTextChanged();
    void footerTranslationTextChanged();
    void isRecomputingUnitChanged();
    void showSourceInPreviewChanged();
    void sourceTextChanged();
    void editedSourceTextChanged();
    void isRetranslatingAllChanged();
    void retranslationProgressChanged();
    void retranslationWaitsForKeyringChanged();

    // Derived values: emitted whenever one of their inputs changed.
    void availableLanguagesChanged();
    void selectedFileChanged();
    void selectedUnitChanged();
    void sidebarItemsChanged();
    void selectedPreviewUnitChanged();
    void footerQualityChanged();

private:
    // Writers of the fields that only the model itself changes (loading, preview, unit editor,
    // back-translation and retranslation).
    void setIsLoadingUnits(bool value);
    void setUnreadableFiles(const QList<ReviewUnitLoader::UnreadableFile> &files);
    void setPreviewExternalSkeletonHref(const std::optional<QString> &value);
    void setPreviewQualityScores(const QHash<QString, UnitQualityScore> &scores);
    void setIsLoadingPreview(bool value);
    void setFooterSourceText(const QString &value);
    // Follows the selected unit and the back-translations under way.
    void updateIsRecomputingUnit();
    void setBackTranslationWaitsForKeyring(const UnitKey &unit, bool waits);
    void setSourceText(const QString &value);
    void setEditedSourceText(const QString &value);
    void setIsRetranslatingAll(bool value);
    void setRetranslationProgress(double value);
    void setRetranslationWaitsForKeyring(bool value);
    void setRetranslateAllTask(const TaskHandlePtr &task);
    void setUnitRetranslationTasks(const QHash<UnitKey, TaskHandlePtr> &tasks);
    // In-place change of one loaded unit; the caches follow before it is announced.
    void modifyUnit(qsizetype index, const std::function<void(XLIFFUnitContext &)> &change);

    // Closes the client's connection when no retranslation runs.
    void invalidateConnectionIfIdle();
    const std::shared_ptr<ParlvaneClient> &parlvane() const { return m_parlvane; }

    struct PreviewRead;
    // The unit the editor, back-translation and retranslation work on.
    using EditedUnit = EditorUnit;
    enum class EditedField { source, target };

    // The unit the editor works on: its XLIFF unit id, file and working file; none when any is
    // missing.
    std::optional<EditedUnit> locateEditedUnit() const;
    // Queues the rewrite of the working file with the text in every trans-unit of that id; once
    // written, followSavedEdit() mirrors it. The failure when the file could not be rewritten.
    Save saveEditedText(const EditedUnit &edited, EditedField field, const QString &text,
                        const QString &failurePhrase);
    // Mirrors a saved edit into the preview units, the loaded units and the marks.
    void followSavedEdit(const EditedUnit &edited, EditedField field, const QString &text, bool sourceChanged);
    // Lands the change of the file's verdicts (copied off the window's thread) and lets the preview
    // follow; `unitId` is the unit it changes. Returns the file's verdicts.
    const File::UnitScores &changeVerdicts(VerdictChange &change, const QString &unitId);
    // Back-translates the unit's new target `text`; a back-translation of an older target of the
    // unit still under way is dropped.
    void startBackTranslation(const EditedUnit &edited, const QString &text);
    void runBackTranslation(const TaskHandlePtr &task, const EditedUnit &edited, const QString &text);
    // Sends the request once the working file's source language is known.
    void sendBackTranslation(const TaskHandlePtr &task, const EditedUnit &edited, const QString &text,
                             Constants::Language sourceLanguage);
    // Ends the unit's back-translation `task` when it is still the unit's latest.
    bool endBackTranslation(const UnitKey &unit, const TaskHandlePtr &task);
    // Notes that the unit's back-translation asked for did not come, and why (empty: dropped);
    // none: it is no longer missing.
    void noteMissingBackTranslation(const UnitKey &unit, const std::optional<QString> &why);
    // Drops the unit's back-translation under way and the note that one did not come: both are
    // of a text the unit no longer holds.
    void forgetBackTranslation(const UnitKey &unit);
    // Puts the back-translation into the unit's verdict, copied on the work pool; the unit's
    // back-translation `task` ends once it is in, unless it was cancelled or overtaken meanwhile.
    void storeBackTranslation(const TaskHandlePtr &task, const EditedUnit &edited,
                              const QString &backTranslation);
    // The verdict the footer shows: a preview score record, or the selected unit's own fields.
    std::optional<UnitQualityScore> footerRecord() const;

    void rebuildFilteredCache();
    void connectDerivedSignals();
    // Starts a preview read for the current selection; `store` runs on the GUI thread only when
    // the selection is still the one the read started for and no newer read has started.
    void readPreview(bool isLoad, const std::function<void(const PreviewRead &)> &store);
    void bumpPreviewGeneration();
    // Reads and parses a working file and builds its document off the GUI thread; a failure
    // prints its line and gives an empty preview.
    static PreviewRead readPreviewFile(const QUrl &url, std::optional<Constants::TextMimeType> fileType,
                                       const QString &fileName,
                                       const std::shared_ptr<const PreviewDocument> &shown);
    // Stores a read's document, skeleton reference and verdicts before announcing any of them,
    // so that the document is shown once, with its scores.
    void showPreviewRead(const PreviewRead &read);
    // Shows `document` in place of the one shown; that one is let go on the pool.
    void replacePreviewDocument(std::shared_ptr<const PreviewDocument> document);
    // Shows a unit's saved source or translation in the preview, which shows its file and
    // language: the shown document is changed off the window's thread, or, where the change
    // cannot be placed in it, the working file is read again. Runs before the unit's row follows.
    void followUnitInPreview(const QString &unitId, EditedField field, const QString &text);

    std::shared_ptr<WizardState> m_state;
    std::shared_ptr<ParlvaneClient> m_parlvane;
    std::optional<QString> m_selectedFileId;
    Constants::Language m_selectedLanguage{Constants::Language::enUS};
    std::optional<QString> m_selectedUnitId;
    QString m_searchQuery;
    bool m_showOnlyFailed{false};
    QSet<QString> m_expandedFileIds;
    QList<XLIFFUnitContext> m_allUnits;
    bool m_isLoadingUnits{false};
    QList<ReviewUnitLoader::UnreadableFile> m_unreadableFiles;
    QHash<QString, double> m_cachedAverageScoreForFile;
    QSet<UnitKey> m_retranslatingUnits;
    QSet<UnitKey> m_retranslatedUnits;
    QSet<UnitKey> m_sourcesWithoutTranslation;
    std::optional<TranslationErrorType> m_retranslationError;
    TaskHandlePtr m_retranslateAllTask;
    QHash<UnitKey, TaskHandlePtr> m_unitRetranslationTasks;
    std::optional<QString> m_previewExternalSkeletonHref;
    QHash<QString, UnitQualityScore> m_previewQualityScores;
    std::shared_ptr<const PreviewDocument> m_previewDocument;
    std::optional<QString> m_hoveredUnitId;
    bool m_isLoadingPreview{false};
    bool m_showQualityHighlights{false};
    QString m_footerSourceText;
    QString m_footerTranslationText;
    bool m_isRecomputingUnit{false};
    // The back-translation under way for each unit: the latest of its targets.
    QHash<UnitKey, TaskHandlePtr> m_backTranslations;
    // The units whose back-translation waits for the keyring.
    QSet<UnitKey> m_backTranslationsWaitingForKeyring;
    // The units whose back-translation was asked for and did not come, with why (empty when it
    // was dropped): asked for again when the unit is opened.
    QHash<UnitKey, QString> m_missingBackTranslations;
    bool m_showSourceInPreview{false};
    QString m_sourceText;
    QString m_editedSourceText;
    bool m_isRetranslatingAll{false};
    double m_retranslationProgress{0};
    bool m_retranslationWaitsForKeyring{false};

    // The hashes of the working-file ids of allUnits, position by position, for indexOfUnit(); made
    // with a load's rows, or when it first looks after allUnits was replaced otherwise (ids never
    // change in place).
    mutable QList<size_t> m_unitIdHashes;
    static QList<size_t> unitIdHashes(const QList<XLIFFUnitContext> &units);

    // The filtered caches last built for each language, with the filters they were built for:
    // switching back to a language reuses them instead of copying its units again. Emptied
    // whenever allUnits changes.
    // What a file's kept units add up to: judged units and their scores, untranslated units.
    struct FileFigures
    {
        qint64 scoreSum{0};
        qint64 judged{0};
        qint64 untranslated{0};

        // Counts the unit in (1) or out (-1).
        void add(const XLIFFUnitContext &unit, int sign);
    };
    struct FilteredCaches
    {
        UnitSearch search;
        bool showOnlyFailed{false};
        qint64 threshold{0};
        // Positions in m_allUnits. The rows themselves are copied out only when someone asks
        // for them (mostly the files the sidebar shows open) and then kept with the lists:
        // copying tens of thousands of rows on every load or filter change would cost more
        // than the filtering.
        QList<qsizetype> forLanguage;
        QHash<QString, QList<qsizetype>> forFile;
        QHash<QString, double> averages;
        // The units without a translation among each file's positions, for files with any.
        QHash<QString, qint64> untranslated;
        QHash<QString, FileFigures> figures;
        mutable std::optional<QList<XLIFFUnitContext>> unitsForLanguage;
        mutable QHash<QString, QList<XLIFFUnitContext>> unitsForFile;
        mutable bool allFilesCopied{false};
    };
    QHash<Constants::Language, std::shared_ptr<FilteredCaches>> m_filteredCaches;
    // The lists of the selected language under the current filters; none before the first load.
    std::shared_ptr<FilteredCaches> m_shown;
    // Builds the caches of `units` in `language` under these filters.
    static std::shared_ptr<FilteredCaches> filteredCaches(const QList<XLIFFUnitContext> &units,
                                                          Constants::Language language, const UnitSearch &search,
                                                          bool showOnlyFailed, qint64 threshold);
    // What a load makes on the pool beside its rows, as walking every row would hold up the window:
    // the caches of the language selected when the rows came, under the filters then, and the ids'
    // hashes.
    struct PreparedUnits
    {
        Constants::Language language{Constants::Language::enUS};
        std::shared_ptr<FilteredCaches> caches;
        QList<size_t> idHashes;
    };
    // Stores loaded units, as an assignment of allUnits does, with what was made for them.
    void publishUnits(QList<XLIFFUnitContext> units, PreparedUnits prepared);
    QList<XLIFFUnitContext> unitsAt(const QList<qsizetype> &positions) const;
    // The caches of a language follow a change of the unit at `index` (of that language), which
    // was `before`: its row, whether the filters keep it, its file's figures.
    void followChangedUnit(FilteredCaches &caches, qsizetype index, const XLIFFUnitContext &before) const;
    // The file's average and untranslated count from its figures.
    static void storeFigures(FilteredCaches &caches, const QString &fileId);
    const FilteredCaches &shown() const;

    // A preview read is stored only while this still has the value taken when it started: it
    // moves on every change of the selected file or language and with every newer read.
    quint64 m_previewGeneration{0};
    // The generation of the last read that set isLoadingPreview.
    quint64 m_previewLoadGeneration{0};
    // The generation of the document shown: while a newer one is under way, a change to the
    // shown one would miss what that one brings.
    quint64 m_previewShownGeneration{0};

    // MARK: Retranslation state
    struct UnitRetranslationRun;
    struct RetranslateAllRun;
    void startUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run);
    void sendUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run);
    // Brings the lists, the preview and the marks in line with the answer the working file holds
    // now and its verdict `merged`, which the file's verdicts hold already, and asks for its
    // back-translation.
    void applyUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run, const QString &translation,
                                const UnitQualityScore &merged);
    void endUnitRetranslation(const std::shared_ptr<UnitRetranslationRun> &run,
                              const std::exception_ptr &error);
    // Sends the run again for the source its unit holds now.
    void retranslateCurrentSource(const std::shared_ptr<UnitRetranslationRun> &run);
    // True when the run is still the one the task table holds for its id.
    bool isCurrentUnitRun(const std::shared_ptr<UnitRetranslationRun> &run) const;
    void removeUnitRun(const UnitKey &key);
    void cancelUnitRun(UnitRetranslationRun &run);
    // Cancels the one-unit retranslations of the file's units in the language.
    void cancelUnitRetranslationsOf(const FilePtr &file, Constants::Language language);
    void runRetranslateAll(const std::shared_ptr<RetranslateAllRun> &run);
    void finishRetranslateAll(const std::shared_ptr<RetranslateAllRun> &run, const std::exception_ptr &error);
    // The run's end once its working file holds the outcome.
    void settleRetranslateAll(const std::shared_ptr<RetranslateAllRun> &run, const std::exception_ptr &error);
    // Takes the run's note out of the file's settings.
    void discardRetranslateAllRun(RetranslateAllRun &run);
    // Ends a run still under way without a word: its copy, rebuilt skeleton and note go, and the
    // working file stays as it was.
    void abandonRetranslateAll();
    // Builds a new working file at `to` from the edited source text, leaving the user's source
    // document alone; returns the number of units.
    int rebuildXLIFFFromEditedSource(const File &file, const QUrl &to, Constants::Language targetLanguage);
    // Writes a copy of the working file `from` without any translation to `to`; returns the
    // number of units.
    static int stripTargetsFromXLIFF(const QUrl &from, const QUrl &to);

    QHash<UnitKey, std::shared_ptr<UnitRetranslationRun>> m_unitRuns;
    UnitRetryQueue m_retryQueue{
        [this] { return m_retranslatingUnits.size(); },
        [this](const UnitRetryQueue::Entry &entry) { handleRetranslateUnit(entry.key, std::nullopt); }};
    std::shared_ptr<RetranslateAllRun> m_retranslateAllRun;
};
