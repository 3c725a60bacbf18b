#pragma once

#include "Drellin/Models/WizardState.h"
#include "Drellin/ViewModels/TaskHandle.h"
#include "Platform/AsyncResult.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class GoogleService;

// The model of the upload step: turns picked URLs into files of the run, removes them, keeps
// which file's settings are open and the state of the App Store fields form, and imports one
// Google Docs document picked in the browser.
class FileSelectionViewModel : public QObject
{
    Q_OBJECT

public:
    enum class ImporterFilter : quint8 { all, xcstrings };

    // The file extensions taken in, lower case.
    static const QSet<QString> &supportedExtensions();

    explicit FileSelectionViewModel(WizardState *state, bool isDragging = false,
                                    std::optional<QString> expandedFileId = std::nullopt,
                                    bool showImporter = false, QObject *parent = nullptr);
    ~FileSelectionViewModel() override;

    WizardState *state() const { return m_state; }

    bool isDragging() const { return m_isDragging; }
    void setIsDragging(bool dragging);
    const std::optional<QString> &expandedFileId() const { return m_expandedFileId; }
    void setExpandedFileId(const std::optional<QString> &id);
    bool showImporter() const { return m_showImporter; }
    void setShowImporter(bool show);
    ImporterFilter importerFilter() const { return m_importerFilter; }
    void setImporterFilter(ImporterFilter filter);
    bool isProcessingGoogleDoc() const { return m_isProcessingGoogleDoc; }
    bool isProcessingXcStrings() const { return m_isProcessingXcStrings; }
    const std::optional<QString> &googleDocError() const { return m_googleDocError; }
    // Why files of the last pick were not taken in, and which keys of a catalogue it took in are
    // not translated, one line per file; none when all were taken in whole. It tells of that pick
    // only: the next thing the user does (texts added, a file removed, the next step) clears it.
    const std::optional<QString> &refusedFilesMessage() const { return m_refusedFilesMessage; }
    void clearRefusedFilesMessage() { setRefusedFilesMessage(std::nullopt); }

    bool showAppStoreConnectModal() const { return m_showAppStoreConnectModal; }
    void setShowAppStoreConnectModal(bool show);
    const QString &appStoreDescription() const { return m_appStoreDescription; }
    void setAppStoreDescription(const QString &text);
    const QString &appStoreKeywords() const { return m_appStoreKeywords; }
    void setAppStoreKeywords(const QString &text);
    const QString &appStorePromotionalText() const { return m_appStorePromotionalText; }
    void setAppStorePromotionalText(const QString &text);
    const QString &appStoreWhatsNew() const { return m_appStoreWhatsNew; }
    void setAppStoreWhatsNew(const QString &text);

    bool canProceed() const;
    bool canConfirmAppStoreConnect() const;
    // Listing texts typed and not added yet: a quit would drop them.
    bool hasTypedAppStoreTexts() const;

    // Takes in the picked files of a supported kind that can be translated, refusing the others
    // with a reason (refusedFilesMessage); the files are checked away from the window, and
    // pickTakenIn tells when this pick is done.
    void addFiles(const QList<QUrl> &urls);
    void removeFile(const QString &id);
    void updateConfig(const QString &id, const std::function<void(Configuration &)> &mutate);
    void startXcStringsImport();

    void startAppStoreConnectImport();
    void dismissAppStoreConnectModal();
    void confirmAppStoreConnectInput();

    // Opens Google's file picker in the browser, then fetches the picked document and adds it as
    // a file. Returns at once; `isProcessingGoogleDoc` is true until the import ends. While one
    // import runs a second start does nothing.
    void startGoogleDocUpload();

Q_SIGNALS:
    void isDraggingChanged();
    void expandedFileIdChanged();
    void showImporterChanged();
    void importerFilterChanged();
    void showAppStoreConnectModalChanged();
    void appStoreTextsChanged();
    void isProcessingGoogleDocChanged();
    void googleDocErrorChanged();
    void refusedFilesMessageChanged();
    void pickTakenIn();

private:
    // What the worker thread found of one picked file: why it is refused, or the path that
    // names it with links resolved and what the user is told of it when it is taken in.
    struct PickCheck
    {
        QUrl url;
        std::optional<QString> refusal;
        QString identity;
        std::optional<QString> notice;
    };
    struct PickChecks
    {
        QList<PickCheck> picked;
        // Files of the run this model had not looked up yet, by id.
        QHash<QString, QString> known;
    };

    bool setText(QString &field, const QString &text);
    void takeIn(const PickChecks &checks);

    void setRefusedFilesMessage(const std::optional<QString> &message);
    void detectSourceLanguage(const FilePtr &file);
    void setIsProcessingGoogleDoc(bool processing);
    void setGoogleDocError(const std::optional<QString> &error);
    void runGoogleDocImport(const TaskHandlePtr &task);
    void googleDocPicked(const AsyncResult<QStringList> &picked);
    void googleDocFetched(const QString &fileId, const AsyncResult<QByteArray> &fetched);
    void failGoogleDocImport(const LirnError &error);
    void endGoogleDocImport();
    void startActivationWatcher();
    void removeActivationWatcher();
    void cancelGoogleDocTask();

    WizardState *m_state;
    bool m_isDragging;
    std::optional<QString> m_expandedFileId;
    bool m_showImporter;
    ImporterFilter m_importerFilter{ImporterFilter::all};
    bool m_isProcessingGoogleDoc{false};
    bool m_isProcessingXcStrings{false};
    std::optional<QString> m_googleDocError;
    std::optional<QString> m_refusedFilesMessage;
    // The path, links resolved, of each file of the run by id.
    QHash<QString, QString> m_identities;
    QThreadPool m_pickChecks;
    TaskHandlePtr m_googleDocTask;
    // Only a wait for the picker's answer can be cancelled; a fetch under way runs to its end.
    bool m_awaitingGooglePick{false};
    std::optional<QMetaObject::Connection> m_activationObserver;
    bool m_showAppStoreConnectModal{false};
    QString m_appStoreDescription;
    QString m_appStoreKeywords;
    QString m_appStorePromotionalText;
    QString m_appStoreWhatsNew;
    std::unique_ptr<GoogleService> m_googleService;
};
