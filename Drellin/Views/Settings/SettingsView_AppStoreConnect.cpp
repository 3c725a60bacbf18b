// The App Store Connect section of the settings page: the API credentials, the key file and
// the app that store texts are pushed to.
#include "SettingsView.h"

#include "Drellin/Services/AppStoreConnectService.h"
#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/FeatureTip.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/TextButton.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/KeyFileChooser.h"
#include "Drellin/Views/Settings/SettingsControls.h"
#include "Drellin/Views/Settings/SettingsSectionCard.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <variant>

using namespace BrandColors;

namespace {

const QColor storeBlue = QColor::fromRgbF(0.20f, 0.48f, 0.96f);
// The private key's writes in KeyringWrites.
const QString privateKeyItem = QStringLiteral("appStorePrivateKey");
// A ".p8" key is a few hundred bytes; anything near this size is not one.
constexpr qint64 keyFileLimit = 1024 * 1024;

// Puts a control into the rounded frame shared by the inputs of this section. The box becomes the
// owner of the control, so a caller may pass one that has no parent yet, as is done with the label
// of the chosen app.
RoundedBox *inputBox(QWidget *content, QWidget *parent)
{
    auto *box = new RoundedBox(grey(0.22), white(0.1), 12, parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    content->setParent(box);
    layout->addWidget(content, 1);
    return box;
}

// The line edit draws no frame and no background of its own, because inputBox supplies both. The
// stored text is filled in before the caller connects anything.
QLineEdit *credentialField(const QString &name, const QString &placeholder, const QString &text, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFont(Theme::font(14));
    field->setFrame(false);
    field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    field->setText(text);
    return field;
}

// The key file's text, or the reason it cannot be an App Store Connect key.
std::variant<QString, QString> readKeyFile(const QString &path)
{
    // Both alternatives are a QString, so only the index tells them apart: 0 is the key's text, 1
    // the reason for refusing the file. Access by type would not compile, which is why the results
    // are built with in_place_index.
    const QString failed = QStringLiteral("Failed to read .p8 file: ");
    // The checks go from cheap to costly: the kind of file, its size, its text, and last whether
    // the text is a key. A folder or a path that does not exist already ends at the first.
    const QFileInfo info(path);
    if (!info.isFile())
        return std::variant<QString, QString>(
            std::in_place_index<1>, failed + QStringLiteral("'%1' is not a regular file").arg(path));
    // Looked at before reading, so a large file picked by mistake is never loaded into memory. The
    // limit is 1048576 bytes; a file of exactly that size still passes.
    if (info.size() > keyFileLimit)
        return std::variant<QString, QString>(
            std::in_place_index<1>,
            failed + QStringLiteral("the file is larger than 1 MiB, far too large for a key"));
    QString text;
    // A failed read becomes the same kind of result as the other refusals, so importP8Key has a
    // single error path. Only FileAccessError is turned into one.
    try {
        text = FileAccess::readUtf8Text(path);
    } catch (const FileAccessError &error) {
        return std::variant<QString, QString>(std::in_place_index<1>, failed + error.description());
    }
    // The message can promise that nothing was stored because importP8Key returns on index 1
    // before it touches the credentials.
    if (!AppStoreConnectService::isSigningKey(text))
        return std::variant<QString, QString>(
            std::in_place_index<1>,
            QStringLiteral("This file holds no P-256 private key in PEM form, so it is not an "
                           "App Store Connect key (.p8). Nothing was stored."));
    return std::variant<QString, QString>(std::in_place_index<0>, text);
}

} // namespace

// Creates the widgets once and keeps pointers to those that change. Texts, visibility and enabled
// states that depend on the credentials are left to refreshASC, which uses these pointers without
// null checks.
QWidget *SettingsView::appStoreConnectSection()
{
    auto *card =
        new SettingsSectionCard(QStringLiteral("storefront"), storeBlue, QStringLiteral("App Store Connect"),
                                QStringLiteral("Push translations directly to your App Store listing"));
    card->setObjectName(QStringLiteral("appStoreConnectSection"));
    auto *content = card->content();
    // Appends a titled column to the card and returns it to be filled. As it adds to the card at
    // once, the order of the calls is the order of the blocks on the page.
    const auto block = [card, content](const QString &label) {
        auto *column = new QVBoxLayout;
        column->setSpacing(8);
        column->addWidget(Theme::label(label, 13, QFont::Medium, Qt::white, card));
        content->addLayout(column);
        return column;
    };

    m_issuerField =
        credentialField(QStringLiteral("issuerIDField"), QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx"),
                   m_ascCredentials.issuerID, card);
    // The textEdited signal fires for the user's edits but not for setText, so the setText inside
    // setIssuerID does not call the slot a second time.
    connect(m_issuerField, &QLineEdit::textEdited, this, &SettingsView::setIssuerID);
    block(QStringLiteral("Issuer ID"))->addWidget(inputBox(m_issuerField, card));
    m_keyIDField =
        credentialField(QStringLiteral("keyIDField"), QStringLiteral("XXXXXXXXXX"), m_ascCredentials.keyID, card);
    connect(m_keyIDField, &QLineEdit::textEdited, this, &SettingsView::setKeyID);
    block(QStringLiteral("Key ID"))->addWidget(inputBox(m_keyIDField, card));

    auto *keyRow = new QHBoxLayout;
    keyRow->setSpacing(12);
    m_importKeyButton = SettingsControls::labelledButton(
        QStringLiteral("importKeyButton"), QStringLiteral("key"), QStringLiteral("Import .p8 Key"),
        {SettingsControls::glass(10)}, card);
    connect(m_importKeyButton, &QAbstractButton::clicked, this, &SettingsView::importP8Key);
    keyRow->addWidget(m_importKeyButton);
    // The green check and its text sit in one widget so that refreshASC can show or hide them
    // together, depending on whether a key is held.
    m_keyImported = new QWidget(card);
    m_keyImported->setObjectName(QStringLiteral("keyImported"));
    auto *importedLayout = new QHBoxLayout(m_keyImported);
    importedLayout->setContentsMargins(0, 0, 0, 0);
    importedLayout->setSpacing(6);
    importedLayout->addWidget(
        new SymbolView(QStringLiteral("checkmark.circle.fill"), BrandColors::validGreen(), 14, m_keyImported));
    importedLayout->addWidget(
        Theme::label(QStringLiteral("Key imported"), 12, QFont::Normal, BrandColors::validGreen(), m_keyImported));
    keyRow->addWidget(m_keyImported);
    keyRow->addStretch(1);
    auto *keyBlock = block(QStringLiteral("Private Key (.p8)"));
    keyBlock->addLayout(keyRow);
    // Has its own line under the key row: trouble with keeping the key is told apart from
    // m_ascError, which appears below the app list.
    m_ascKeyError = Theme::label(QString(), 12, QFont::Medium, BrandColors::warningOrange(), card, true);
    m_ascKeyError->setObjectName(QStringLiteral("ascKeySaveError"));
    keyBlock->addWidget(m_ascKeyError);

    auto *appBlock = block(QStringLiteral("App"));
    // This row and the Select App button take turns: refreshASC shows the row when an app name is
    // stored and the button when none is. Both start the same fetch.
    m_chosenApp = new QWidget(card);
    m_chosenApp->setObjectName(QStringLiteral("chosenApp"));
    auto *chosenLayout = new QHBoxLayout(m_chosenApp);
    chosenLayout->setContentsMargins(0, 0, 0, 0);
    chosenLayout->setSpacing(12);
    // Created without a parent; inputBox takes it over two lines below.
    m_chosenAppName = new ElidedLabel(QString(), Theme::font(14), Qt::white);
    m_chosenAppName->setObjectName(QStringLiteral("chosenAppName"));
    chosenLayout->addWidget(inputBox(m_chosenAppName, m_chosenApp), 1);
    m_changeAppButton =
        TextButton::make(QStringLiteral("Change"),
                         {12, QFont::DemiBold, white(0.7), white(0.08), 10, {16, 10, 16, 10}}, m_chosenApp);
    m_changeAppButton->setObjectName(QStringLiteral("changeAppButton"));
    connect(m_changeAppButton, &QAbstractButton::clicked, this, &SettingsView::fetchASCApps);
    chosenLayout->addWidget(m_changeAppButton);
    appBlock->addWidget(m_chosenApp);

    // Spinner, symbol and text are all placed in the button from the start. While apps load the
    // spinner replaces the symbol, and refreshASC refits the button to what is then visible.
    m_selectAppButton = new ScaleButton(card);
    m_selectAppButton->setObjectName(QStringLiteral("selectAppButton"));
    auto *selectLayout = new QHBoxLayout(m_selectAppButton);
    selectLayout->setContentsMargins(16, 10, 16, 10);
    selectLayout->setSpacing(8);
    m_selectAppSpinner = new ActivityIndicator(Qt::white, 14, m_selectAppButton);
    m_selectAppSymbol = new SymbolView(QStringLiteral("app.badge"), Qt::white, 12, m_selectAppButton);
    m_selectAppText =
        Theme::label(QStringLiteral("Select App"), 12, QFont::DemiBold, Qt::white, m_selectAppButton);
    m_selectAppText->setObjectName(QStringLiteral("buttonText"));
    selectLayout->addWidget(m_selectAppSpinner);
    selectLayout->addWidget(m_selectAppSymbol);
    selectLayout->addWidget(m_selectAppText);
    connect(m_selectAppButton, &QAbstractButton::clicked, this, &SettingsView::fetchASCApps);
    auto *selectRow = new QHBoxLayout;
    selectRow->addWidget(m_selectAppButton);
    selectRow->addStretch(1);
    appBlock->addLayout(selectRow);

    // Starts empty. refreshASC fills and empties its layout and casts it to QVBoxLayout, so the
    // layout type set here must stay the same.
    m_appList = new RoundedBox(grey(0.22), white(0.1), 12, card);
    m_appList->setObjectName(QStringLiteral("appList"));
    auto *listLayout = new QVBoxLayout(m_appList);
    listLayout->setContentsMargins(8, 8, 8, 8);
    listLayout->setSpacing(4);
    appBlock->addWidget(m_appList);

    // Holds m_ascError, which comes either from an import that was refused or from a fetch that
    // failed.
    m_ascErrorRow = new QWidget(card);
    m_ascErrorRow->setObjectName(QStringLiteral("ascErrorRow"));
    auto *errorLayout = new QHBoxLayout(m_ascErrorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    errorLayout->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), BrandColors::warningOrange(), 12, m_ascErrorRow), 0,
        Qt::AlignTop);
    m_ascErrorText = Theme::label(QString(), 11, QFont::Normal, BrandColors::warningOrange(), m_ascErrorRow, true);
    m_ascErrorText->setObjectName(QStringLiteral("ascErrorText"));
    errorLayout->addWidget(m_ascErrorText, 1);
    appBlock->addWidget(m_ascErrorRow);

    auto *info = new RoundedBox(withAlpha(storeBlue, 0.1), withAlpha(storeBlue, 0.3), 12, card);
    info->setObjectName(QStringLiteral("appStoreConnectInfo"));
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(16, 16, 16, 16);
    infoLayout->setSpacing(12);
    infoLayout->addWidget(new SymbolView(QStringLiteral("info.circle.fill"), storeBlue, 16, info), 0,
                          Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(Theme::label(QStringLiteral("Credentials are stored in this computer's keyring."), 12,
                                  QFont::Normal, Qt::white, info));
    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(4);
    linkRow->addWidget(Theme::label(QStringLiteral("Learn how to get your credentials"), 12, QFont::Normal,
                                    white(0.6), info));
    auto *link = new QLabel(info);
    link->setObjectName(QStringLiteral("credentialsHelpLink"));
    link->setFont(Theme::font(12));
    link->setTextFormat(Qt::RichText);
    // Passing both values to one arg call replaces the two markers in a single pass, so a percent
    // sign followed by a digit in the address is not mistaken for a marker.
    link->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">here</a>")
                      .arg(FeatureTip::documentationPage(
                               QStringLiteral("/how-to-get-your-app-store-connect-api-credentials"))
                               .toString(),
                           storeBlue.name()));
    link->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    // Lets the label hand the address to the desktop itself; without it the click would only emit
    // linkActivated, to which nothing here is connected.
    link->setOpenExternalLinks(true);
    linkRow->addWidget(link);
    linkRow->addStretch(1);
    texts->addLayout(linkRow);
    infoLayout->addLayout(texts, 1);
    content->addWidget(info);

    // Both calls have to stay last: refreshASC needs every widget made above, and the answer to
    // readASCKey ends in refreshASC as well.
    refreshASC();
    readASCKey();
    return card;
}

// Takes only the key and its read error from the answer. Issuer ID, key ID and chosen app stay as
// m_ascCredentials has them, so what the user typed before the answer came is not overwritten.
void SettingsView::readASCKey()
{
    // A key imported in this start, here or on a page before, is the one read.
    AppStoreConnectCredentials::read(this, [this](const AppStoreConnectCredentials &read) {
        // Set directly and not through updateASCCredentials: there, a key differing from the one
        // held so far would count as other credentials and clear the chosen app.
        m_ascCredentials.privateKeyPEM = read.privateKeyPEM;
        m_ascCredentials.privateKeyReadError = read.privateKeyReadError;
        // A key the keychain would not give back is said: the form cannot show it.
        if (read.privateKeyReadError)
            m_ascKeyReadError = QStringLiteral("The stored private key could not be read from the keychain: ") +
                                *read.privateKeyReadError;
        refreshASC();
    });
}

// Replaces the way a key file is picked. If this is never called, or is given null, importP8Key
// creates the dialog version at its first use and keeps it.
void SettingsView::setKeyFileChooser(std::shared_ptr<KeyFileChooser> chooser)
{
    m_keyFileChooser = std::move(chooser);
}

// Serves both the user's typing and direct calls from code; in the second case the field has to be
// brought in line with the value first.
void SettingsView::setIssuerID(const QString &issuerID)
{
    // While the user types, the field already holds the text. Setting it again would move the
    // cursor to the end and break an edit in the middle.
    if (m_issuerField->text() != issuerID)
        m_issuerField->setText(issuerID);
    // The change is made on a copy because updateASCCredentials compares it with m_ascCredentials.
    // Edited in place, the two would be equal and nothing would be stored.
    AppStoreConnectCredentials changed = m_ascCredentials;
    changed.issuerID = issuerID;
    updateASCCredentials(changed);
}

// Works like setIssuerID. It runs at each edit, so a single changed character of the key ID is
// enough to drop the chosen app and the fetched list.
void SettingsView::setKeyID(const QString &keyID)
{
    if (m_keyIDField->text() != keyID)
        m_keyIDField->setText(keyID);
    AppStoreConnectCredentials changed = m_ascCredentials;
    changed.keyID = keyID;
    updateASCCredentials(changed);
}

// Runs from choosing the file through checking it to storing the key. The credentials change only
// after readKeyFile has accepted the text, so a wrong file leaves a working key in place.
void SettingsView::importP8Key()
{
    if (!m_keyFileChooser)
        m_keyFileChooser = std::make_shared<DialogKeyFileChooser>();
    // No value and an empty path are both taken as a cancelled choice: the method returns without
    // changing the credentials or the error shown.
    const std::optional<QString> path = m_keyFileChooser->chooseKeyFile(this);
    if (!path || path->isEmpty())
        return;
    const std::variant<QString, QString> read = readKeyFile(*path);
    if (read.index() == 1) {
        // The stored key stays; so does the chosen app.
        m_ascError = std::get<1>(read);
        refreshASC();
        return;
    }
    // The raw text of the file is what is kept as the key. The flag in the call below marks it as
    // imported, without which updateASCCredentials would leave the keychain alone.
    AppStoreConnectCredentials changed = m_ascCredentials;
    changed.privateKeyPEM = std::get<0>(read);
    updateASCCredentials(changed, true);
}

// Puts the page into its loading state, then asks for the apps. The refresh before the request
// disables both buttons that lead here, so a second click cannot start another fetch while one is
// running.
void SettingsView::fetchASCApps()
{
    // The old error and list go before the request starts, so that during loading the page does
    // not show the outcome of an earlier fetch.
    m_ascError.reset();
    m_isLoadingASCApps = true;
    m_ascApps.clear();
    refreshASC();
    // The answer may come after the page is gone. The QPointer turns null when the page is
    // destroyed, where a captured this would be left dangling.
    QPointer<SettingsView> page(this);
    AppStoreConnectService::shared().listApps([page](AsyncResult<QList<ASCApp>> result) {
        // A page closed meanwhile has nothing left to show it on.
        if (!page)
            return;
        // An answer sets either the list or the error, never both; the other was already cleared
        // when the fetch began.
        if (result.isSuccess())
            page->m_ascApps = result.value();
        else
            page->m_ascError = result.error().description();
        // Reset after success and failure alike. Left set after a failure, it would keep the
        // buttons disabled and the user could not try again.
        page->m_isLoadingASCApps = false;
        page->refreshASC();
    });
}

// Stores the choice and closes the list. The three fields that identify the account are unchanged
// in the copy, so updateASCCredentials keeps the app set here and does not clear it.
void SettingsView::selectASCApp(const ASCApp &app)
{
    AppStoreConnectCredentials changed = m_ascCredentials;
    // Id and name are copied out before the list is emptied below, since app may refer to an
    // element of that list.
    changed.selectedAppID = app.id;
    changed.selectedAppName = app.attributes.name;
    m_ascApps.clear();
    updateASCCredentials(changed);
    // Needed when the user picks the app that is already chosen: updateASCCredentials then finds
    // no difference and returns before its own refresh, and the list would stay on screen.
    refreshASC();
}

// Changes made on the page come through here. It compares them with m_ascCredentials, drops the
// app if the account may have changed, stores the result and refreshes. Callers must pass a
// changed copy and leave m_ascCredentials itself untouched.
void SettingsView::updateASCCredentials(const AppStoreConnectCredentials &credentials, bool keyImported)
{
    // Only a key the user imported goes to the keychain, once per import: offered again with an
    // edit of another field, a key the keyring refused would raise its prompt at every keystroke.
    // Try Again and the quit offer it again.
    const bool storeKey = keyImported && !credentials.privateKeyPEM.isEmpty();
    // Importing the same key again passes this check although nothing differs, so a key the
    // keyring refused earlier is offered once more.
    if (credentials == m_ascCredentials && !storeKey)
        return;
    // A second copy, because the parameter is const and the chosen app may have to be removed from
    // it.
    AppStoreConnectCredentials changed = credentials;
    // Other credentials may belong to another account: the chosen app no longer holds.
    if (changed.issuerID != m_ascCredentials.issuerID || changed.keyID != m_ascCredentials.keyID ||
        changed.privateKeyPEM != m_ascCredentials.privateKeyPEM) {
        // With key ID "AB" edited to "ABC", for example, the app, the fetched list and the last
        // error all go. If only the chosen app differs, as in selectASCApp, none of this runs.
        changed.selectedAppID.clear();
        changed.selectedAppName.clear();
        m_ascApps.clear();
        m_ascError.reset();
    }
    // Assigned after the comparisons above, which need the old values.
    m_ascCredentials = changed;
    AppStoreConnectCredentials::setStored(m_ascCredentials);
    if (storeKey) {
        // The key imported is the one this start signs with, whatever the keychain does with it.
        m_ascCredentials.privateKeyReadError.reset();
        m_ascKeyReadError.reset();
        // Called before the write is handed over, so the key is already in use while the keychain
        // has yet to answer or has refused it.
        AppStoreConnectCredentials::useImportedKey(changed.privateKeyPEM);
        // The task owns a copy of the key and does not refer to the page, so it can run again
        // after further edits or after the page is closed. Name and description let the refusal be
        // found and worded later.
        KeyringWrites::shared().write(
            privateKeyItem, QStringLiteral("The App Store private key you imported"),
            [pem = changed.privateKeyPEM] { return AppStoreConnectCredentials::storePrivateKey(pem); });
    }
    refreshASC();
}

// Gives one line for two possible troubles. A refused write of an imported key comes before a
// failed read of the stored one, and an empty string means there is neither.
QString SettingsView::ascKeySaveError() const
{
    if (const std::optional<QString> refusal = KeyringWrites::shared().refusal(privateKeyItem))
        return QStringLiteral("Your private key could not be saved to the keychain: ") + *refusal;
    return m_ascKeyReadError.value_or(QString());
}

// Derives the whole section from the credentials, the loading flag, the app list and the error. It
// can be called at any time once the widgets exist and as often as needed; methods that change
// this state end with it and do not touch single widgets.
void SettingsView::refreshASC()
{
    const bool hasKey = !m_ascCredentials.privateKeyPEM.isEmpty();
    // Icon and text are looked up inside the button and used without a check, so the button must
    // contain a SymbolView and a label named buttonText.
    m_importKeyButton->findChild<SymbolView *>()->setName(hasKey ? QStringLiteral("key.fill")
                                                                 : QStringLiteral("key"));
    auto *importText = m_importKeyButton->findChild<QLabel *>(QStringLiteral("buttonText"));
    importText->setText(hasKey ? QStringLiteral("Replace Key") : QStringLiteral("Import .p8 Key"));
    // The two texts differ in width and the size is fixed, so it has to be measured again after
    // the text is set.
    m_importKeyButton->setFixedSize(m_importKeyButton->layout()->sizeHint());
    m_keyImported->setVisible(hasKey);
    refreshKeyringLines();

    // Two conditions that part only during a fetch: configured is then true and usable false, so
    // the button cannot be clicked but keeps the look and white text of a ready one.
    const bool configured = m_ascCredentials.isConfigured();
    const bool usable = configured && !m_isLoadingASCApps;
    const bool chosen = !m_ascCredentials.selectedAppName.isEmpty();
    // A pressed button that greys out while the list loads would hand its focus on down the page,
    // and the scroll area would follow it there: the section holds the focus meanwhile.
    QWidget *section = m_changeAppButton->parentWidget();
    // Asked before the buttons are disabled further down, because Qt moves the focus away from a
    // widget as it is disabled and the answer would then be a different one.
    const QWidget *focused = window()->focusWidget();
    if (!usable && (focused == m_changeAppButton || focused == m_selectAppButton))
        section->setFocus(Qt::OtherFocusReason);
    m_chosenApp->setVisible(chosen);
    m_chosenAppName->setText(m_ascCredentials.selectedAppName);
    m_changeAppButton->setEnabled(usable);
    m_selectAppButton->setVisible(!chosen);
    m_selectAppButton->setEnabled(usable);
    // Comes after the buttons have been shown and enabled, as a hidden or disabled one would not
    // take the focus. If the user has moved the focus elsewhere meanwhile, it is left there.
    if (usable && window()->focusWidget() == section)
        (chosen ? m_changeAppButton : m_selectAppButton)->setFocus(Qt::OtherFocusReason);
    // The look follows configured and not usable, so it does not flicker between two styles at
    // every fetch.
    m_selectAppButton->setLook(configured ? SettingsControls::glass(10)
                                          : Glass::buttonLook(Glass::Kind::regular, 10));
    const QColor textColour = configured ? QColor(Qt::white) : white(0.4);
    m_selectAppSpinner->setVisible(m_isLoadingASCApps);
    m_selectAppSymbol->setVisible(!m_isLoadingASCApps);
    m_selectAppSymbol->setColour(textColour);
    m_selectAppText->setText(m_isLoadingASCApps ? QStringLiteral("Loading...")
                                                : QStringLiteral("Select App"));
    Theme::setLabelColour(m_selectAppText, textColour);
    // Measured last, when text and visible icon are settled: "Loading..." with the spinner needs
    // another width than "Select App" with the symbol.
    m_selectAppButton->setFixedSize(m_selectAppButton->layout()->sizeHint());

    auto *rows = static_cast<QVBoxLayout *>(m_appList->layout());
    // Takes the old rows out until the layout is empty and takeAt returns null. The layout no
    // longer owns an item it has given up, so item and widget both have to be freed here.
    while (QLayoutItem *item = rows->takeAt(0)) {
        // A chosen row is the sender of the click being handled: it goes once that is over.
        if (QWidget *row = item->widget()) {
            // Hidden at once because deleteLater only acts when control is back in the event loop;
            // until then the old row would show beside the new ones.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    for (const ASCApp &app : std::as_const(m_ascApps)) {
        // After Change, the list marks the app chosen so far with a tint and a check mark. With no
        // app chosen, the stored id is empty and no app with an id matches it.
        const bool isChosen = app.id == m_ascCredentials.selectedAppID;
        auto *row = new ScaleButton(m_appList);
        row->setObjectName(QStringLiteral("appRow-") + app.id);
        row->setLook({isChosen ? withAlpha(brandPrimary(), 0.15) : white(0.04), Qt::transparent, 10});
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 10, 16, 10);
        layout->setSpacing(12);
        auto *names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(Theme::label(app.attributes.name, 13, QFont::Medium, Qt::white, row));
        names->addWidget(Theme::label(app.attributes.bundleId, 11, QFont::Normal, white(0.5), row));
        layout->addLayout(names, 1);
        if (isChosen)
            layout->addWidget(new SymbolView(QStringLiteral("checkmark"), brandPrimary(), 12, row));
        // The row keeps its own copy of the app. The click leads to selectASCApp, which empties
        // m_ascApps while this handler is still running, so a reference into the list would not
        // last.
        connect(row, &QAbstractButton::clicked, this, [this, app] { selectASCApp(app); });
        rows->addWidget(row);
    }
    m_appList->setVisible(!m_ascApps.isEmpty());
    m_ascErrorText->setText(m_ascError.value_or(QString()));
    // Decided by whether an error is set and not by its text, so even an error without a
    // description shows the warning sign.
    m_ascErrorRow->setVisible(m_ascError.has_value());
}
