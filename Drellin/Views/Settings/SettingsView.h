#pragma once

#include "Drellin/Models/Settings.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ElidedLabel;
class ExportFolderChooser;
class QLabel;
class QLineEdit;
class ScaleButton;
class SymbolView;

// The settings page. Every control edits the page's own copy of the settings, and every edit
// is stored at once through `store` (by default the user's stored settings) and announced with
// settingsChanged; there is no Save or Cancel. An API key the keychain refused is reported on
// the page instead of being lost without a word.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    // Stores the settings; hands back why the keychain refused the API key, or none.
    using Store = std::function<std::optional<QString>(const Settings &)>;

    explicit SettingsView(const Settings &settings, std::shared_ptr<ExportFolderChooser> folderChooser = {},
                          Store store = {}, QWidget *parent = nullptr);
    ~SettingsView() override;

    const Settings &localSettings() const { return m_localSettings; }
    bool showApiKey() const { return m_showApiKey; }

    // The format advice under the key field, as shown now.
    QString apiKeyFormatText() const;
    // The keychain failure shown under the key field; empty when the last save succeeded.
    QString apiKeySaveError() const;
    // The folder row's text: the path, or "Not set".
    QString exportFolderText() const;

    void setApiKey(const QString &key);
    void toggleShowApiKey();
    void chooseExportFolder();
    void clearExportFolder();

Q_SIGNALS:
    void settingsChanged(const Settings &settings);
    void closeRequested();

private:
    QWidget *buildHeader();
    QWidget *apiKeySection();
    QWidget *apiKeyInfoBox(QWidget *parent);
    QWidget *exportPreferencesSection();
    void updateLocalSettings(const Settings &settings);
    void refreshApiKeyIndicator();
    void refreshExportFolder();

    Settings m_localSettings;
    std::shared_ptr<ExportFolderChooser> m_folderChooser;
    Store m_store;
    bool m_showApiKey{false};
    std::optional<QString> m_apiKeySaveError;

    QLineEdit *m_apiKeyField{nullptr};
    SymbolView *m_eyeSymbol{nullptr};
    SymbolView *m_formatSymbol{nullptr};
    QLabel *m_formatText{nullptr};
    QLabel *m_saveError{nullptr};
    ElidedLabel *m_folderPath{nullptr};
    ScaleButton *m_clearButton{nullptr};
};
