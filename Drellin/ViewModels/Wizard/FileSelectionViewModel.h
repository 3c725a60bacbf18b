#pragma once

#include "Drellin/Models/WizardState.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The model of the upload step: turns picked URLs into files of the run, removes them, keeps
// which file's settings are open and the state of the App Store fields form.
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

    void addFiles(const QList<QUrl> &urls);
    void removeFile(const QString &id);
    void updateConfig(const QString &id, const std::function<void(Configuration &)> &mutate);
    void startXcStringsImport();

    void startAppStoreConnectImport();
    void dismissAppStoreConnectModal();
    void confirmAppStoreConnectInput();

Q_SIGNALS:
    void isDraggingChanged();
    void expandedFileIdChanged();
    void showImporterChanged();
    void importerFilterChanged();
    void showAppStoreConnectModalChanged();
    void appStoreTextsChanged();

private:
    bool setText(QString &field, const QString &text);

    WizardState *m_state;
    bool m_isDragging;
    std::optional<QString> m_expandedFileId;
    bool m_showImporter;
    ImporterFilter m_importerFilter{ImporterFilter::all};
    bool m_isProcessingGoogleDoc{false};
    bool m_isProcessingXcStrings{false};
    std::optional<QString> m_googleDocError;
    bool m_showAppStoreConnectModal{false};
    QString m_appStoreDescription;
    QString m_appStoreKeywords;
    QString m_appStorePromotionalText;
    QString m_appStoreWhatsNew;
};
