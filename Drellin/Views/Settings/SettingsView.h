#pragma once

#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Models/Settings.h"
#include "Drellin/Services/AppStoreConnectTypes.h"
#include "Drellin/Services/TranslationMemoryManager.h"
#include "Drellin/Views/Settings/SettingsSection.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ActivityIndicator;
class AdvancedSettingRow;
class ElidedLabel;
class ExportFolderChooser;
class GlossaryEditorView;
class KeyFileChooser;
class ModelCard;
class QLabel;
class QLineEdit;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;
class RoundedBox;
class ScaleButton;
class SettingsSectionCard;
class SwitchToggle;
class SymbolView;

// The settings page. Every control edits the page's own copy of the settings, and every edit
// is stored at once through `store` (by default the user's stored settings) and announced with
// settingsChanged; there is no Save or Cancel. The keychain is asked off the window's thread:
// for the stored API key when the settings come without it, and to store a key the user typed,
// only then, once the edit is done. A key it could not give or refused is reported on the page instead of being lost
// without a word.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    // Stores the settings, the API key aside.
    using Store = std::function<void(const Settings &)>;

    explicit SettingsView(const Settings &settings, std::shared_ptr<ExportFolderChooser> folderChooser = {},
                          Store store = {}, QWidget *parent = nullptr);
    ~SettingsView() override;

    const Settings &localSettings() const { return m_localSettings; }
    bool showApiKey() const { return m_showApiKey; }

    // The format advice under the key field, as shown now.
    QString apiKeyFormatText() const;
    // The keychain failure shown under the key field: the last key typed could not be stored,
    // and the keyring has not taken it since, on whichever page it was typed; or the stored key
    // could not be read. Empty when neither.
    QString apiKeySaveError() const;
    // The folder row's text: the path, or "Not set".
    QString exportFolderText() const;

    // A whole edit of the key: shown, and given to the keychain.
    void setApiKey(const QString &key);
    // The key as typed so far: shown and announced, not yet given to the keychain.
    void editApiKey(const QString &key);
    // Gives the key typed to the keychain, once per edit: as the field loses the focus, on
    // Return, and as the page closes. Nothing when it was not edited since.
    void storeTypedKey();
    void toggleShowApiKey();
    void chooseExportFolder();
    void clearExportFolder();

    // Model selection.
    void selectModel(const QString &modelID);
    QList<ModelCard *> modelCards() const { return m_modelCards; }

    // App Store Connect.
    const AppStoreConnectCredentials &ascCredentials() const { return m_ascCredentials; }
    void setKeyFileChooser(std::shared_ptr<KeyFileChooser> chooser);
    void setIssuerID(const QString &issuerID);
    void setKeyID(const QString &keyID);
    // Reads the chosen key file; a file that is not an App Store Connect key is refused.
    void importP8Key();
    // Lists the account's apps (the first page App Store Connect returns).
    void fetchASCApps();
    void selectASCApp(const ASCApp &app);
    const QList<ASCApp> &ascApps() const { return m_ascApps; }
    bool isLoadingASCApps() const { return m_isLoadingASCApps; }
    // The last import or fetch failure shown in the section; empty when none shows.
    QString ascErrorText() const { return m_ascError.value_or(QString()); }
    // Why the keychain refused the private key imported (and has not taken it since) or could not
    // give back the stored one; empty when neither.
    QString ascKeySaveError() const;

    // Glossary, translation memory and accuracy check.
    int glossaryEntryCount() const { return m_glossaryEntryCount; }
    // Opens the glossary editor over the page; the term count is read again when it closes.
    void openGlossaryEditor();
    GlossaryEditorView *glossaryEditor() const;
    const TMStats &tmStats() const { return m_tmStats; }
    void setTranslationMemoryEnabled(bool enabled);
    void setBacktranslationEnabled(bool enabled);
    // Asks before emptying the translation memory; the question is the page's open message box.
    void requestClearTranslationMemory();
    QMessageBox *clearConfirmation() const;

    // Shows the page scrolled to the section, now or as it first comes on screen.
    void openAt(SettingsSection section);

    // Advanced settings and the tour.
    bool isAdvancedExpanded() const { return m_isAdvancedExpanded; }
    void toggleAdvancedExpanded();
    void resetAdvancedSettings();
    // Marks every tour as not finished, closes the page and asks for the tour of the current step.
    void restartTour();

Q_SIGNALS:
    void settingsChanged(const Settings &settings);
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *modelSelectionSection();
    QWidget *apiKeySection();
    QWidget *apiKeyInfoBox(QWidget *parent);
    QWidget *exportPreferencesSection();
    QWidget *appStoreConnectSection();
    QWidget *glossarySection();
    QWidget *translationMemorySection();
    QWidget *backtranslationSection();
    QWidget *advancedSettingsSection();
    QWidget *tourSection();
    AdvancedSettingRow *advancedSettingRow(const QString &title, const QString &description,
                                           int Settings::*field, int lowerBound, int upperBound, int step,
                                           QWidget *parent);

    void updateLocalSettings(const Settings &settings);
    // Keeps the credentials; with `keyImported`, the user imported their private key, which goes
    // to the keychain.
    void updateASCCredentials(const AppStoreConnectCredentials &credentials, bool keyImported = false);
    // Asks the keychain for the stored private key, off the window's thread, and shows whether
    // there is one.
    void readASCKey();
    void refreshASC();
    void loadFigures();
    // Reads the memory's figures and notice off the window's thread, where another program that
    // holds the memory is waited for, and shows them; with `clearFirst`, after emptying it.
    void readTranslationMemory(bool clearFirst);
    // Asks the keychain for the stored key, off the window's thread, and shows it.
    void readApiKey();
    void refreshApiKeyIndicator();
    // The lines under the two keys, as KeyringWrites and the reads say; every page alike.
    void refreshKeyringLines();
    void refreshExportFolder();
    void refreshModelCards();
    void refreshSwitches();
    void refreshAccuracyCheckText();
    void refreshAdvanced();
    void refreshGlossaryCount();
    void refreshTranslationMemory();
    void scrollTo(SettingsSection section);

    Settings m_localSettings;
    QScrollArea *m_scroll{nullptr};
    // Where the page is to be shown once it comes on screen.
    SettingsSection m_openAt{SettingsSection::top};
    std::shared_ptr<ExportFolderChooser> m_folderChooser;
    Store m_store;
    bool m_showApiKey{false};
    // Why the keychain could not give the stored key; none once a key is typed.
    std::optional<QString> m_apiKeyReadError;
    // The user typed a key: what the keychain answers to the read made before is not shown.
    bool m_apiKeyTyped{false};
    // The last key given to the keychain to store.
    std::optional<QString> m_apiKeyStored;
    AppStoreConnectCredentials m_ascCredentials;
    std::shared_ptr<KeyFileChooser> m_keyFileChooser;
    QList<ASCApp> m_ascApps;
    bool m_isLoadingASCApps{false};
    std::optional<QString> m_ascError;
    // Why the keychain could not give the stored private key; none once a key is imported.
    std::optional<QString> m_ascKeyReadError;
    bool m_isAdvancedExpanded{false};
    bool m_figuresLoaded{false};
    int m_glossaryEntryCount{0};
    TMStats m_tmStats;
    // Why the memory cannot be used or written, read with the statistics; empty while it works.
    QString m_tmNotice;

    QLineEdit *m_apiKeyField{nullptr};
    SymbolView *m_eyeSymbol{nullptr};
    SymbolView *m_formatSymbol{nullptr};
    QLabel *m_formatText{nullptr};
    QLabel *m_saveError{nullptr};
    ElidedLabel *m_folderPath{nullptr};
    ScaleButton *m_clearButton{nullptr};

    QLineEdit *m_issuerField{nullptr};
    QLineEdit *m_keyIDField{nullptr};
    ScaleButton *m_importKeyButton{nullptr};
    QWidget *m_keyImported{nullptr};
    QLabel *m_ascKeyError{nullptr};
    QWidget *m_chosenApp{nullptr};
    ElidedLabel *m_chosenAppName{nullptr};
    ScaleButton *m_changeAppButton{nullptr};
    ScaleButton *m_selectAppButton{nullptr};
    ActivityIndicator *m_selectAppSpinner{nullptr};
    SymbolView *m_selectAppSymbol{nullptr};
    QLabel *m_selectAppText{nullptr};
    RoundedBox *m_appList{nullptr};
    QWidget *m_ascErrorRow{nullptr};
    QLabel *m_ascErrorText{nullptr};
    QList<ModelCard *> m_modelCards;
    QLabel *m_glossaryCount{nullptr};
    QLabel *m_glossaryCaption{nullptr};
    QLabel *m_glossaryNotice{nullptr};
    QPointer<GlossaryEditorView> m_glossaryEditor;
    SwitchToggle *m_memorySwitch{nullptr};
    SwitchToggle *m_backtranslationSwitch{nullptr};
    QLabel *m_accuracyCheckText{nullptr};
    QLabel *m_tmTotal{nullptr};
    QLabel *m_tmTotalCaption{nullptr};
    QWidget *m_tmPairsFigure{nullptr};
    QLabel *m_tmPairCount{nullptr};
    QLabel *m_tmPairCaption{nullptr};
    QWidget *m_tmPairList{nullptr};
    QLabel *m_memoryNotice{nullptr};
    ScaleButton *m_clearMemoryButton{nullptr};
    QPointer<QMessageBox> m_clearConfirmation;
    SettingsSectionCard *m_advancedCard{nullptr};
    QList<std::pair<AdvancedSettingRow *, int Settings::*>> m_advancedRows;
};
