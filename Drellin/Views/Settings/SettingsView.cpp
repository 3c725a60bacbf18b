/*
 * Builds a scrolling settings page and keeps its widgets in step with one working copy,
 * m_localSettings. The constructor creates the sections first and fills them afterwards, since the
 * refresh methods write straight to the widgets the sections made. An edit changes a copy of the
 * settings and hands it to updateLocalSettings, which replaces the working copy, stores it,
 * announces it and refreshes the page. The API key takes a second path as well: typing updates the
 * working copy, while the keyring is written only when the edit ends. A key read from the keyring
 * arrives later through a callback and gives way to one typed meanwhile.
 */
#include "SettingsView.h"

#include "Drellin/Services/KeyringWrites.h"
#include "Drellin/Services/SettingsWithKey.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/SettingsControls.h"
#include "Drellin/Views/Settings/SettingsSectionCard.h"

#include "Platform/FolderBookmark.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextStream>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

const QColor keyGold = QColor::fromRgbF(0.79f, 0.70f, 0.40f);
const QColor folderBlue = QColor::fromRgbF(0.32f, 0.47f, 0.93f);
const QString openAIPlatformKeys = QStringLiteral("https://platform.openai.com/api-keys");

// User-perceived characters: an emoji or a letter with its accents counts once.
int characterCount(const QString &text)
{
    // The finder starts at position 0 and each step ends one character, so "e" followed by a
    // combining accent is two QChars but one step. Empty text has no next boundary and gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void printLine(const QString &line)
{
    // Qt::endl flushes the stream, so the line appears at once even when the output is buffered.
    QTextStream(stdout) << line << Qt::endl;
}

} // namespace

// A null chooser is replaced by the dialog one and an empty store by Settings::setStored, so both
// can be called later without a check.
SettingsView::SettingsView(const Settings &settings, std::shared_ptr<ExportFolderChooser> folderChooser,
                           Store store, QWidget *parent)
    : QWidget(parent)
    , m_localSettings(settings)
    , m_folderChooser(folderChooser ? std::move(folderChooser)
                                    : std::make_shared<DialogExportFolderChooser>())
    , m_store(store ? std::move(store) : Store(&Settings::setStored))
    , m_ascCredentials(AppStoreConnectCredentials::stored())
{
    setObjectName(QStringLiteral("settingsPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, grey(0.11));
    setPalette(palette);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = Theme::pageScrollArea(QStringLiteral("settingsScroll"), this);
    m_scroll = scroll;
    // The page follows the width of the view and scrolls only up and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(32);
    column->addWidget(buildHeader());

    auto *sections = new QVBoxLayout;
    sections->setContentsMargins(32, 0, 32, 32);
    sections->setSpacing(24);
    sections->addWidget(modelSelectionSection());
    sections->addWidget(apiKeySection());
    sections->addWidget(exportPreferencesSection());
    sections->addWidget(appStoreConnectSection());
    sections->addWidget(glossarySection());
    sections->addWidget(translationMemorySection());
    sections->addWidget(backtranslationSection());
    sections->addWidget(advancedSettingsSection());
    sections->addWidget(tourSection());
    column->addLayout(sections);
    column->addStretch(1);
    scroll->setWidget(page);

    // These calls must follow the section builders: the indicator refresh goes on to
    // refreshKeyringLines, which writes to the error labels of both the API key and the private
    // key.
    refreshApiKeyIndicator();
    refreshExportFolder();
    refreshTranslationMemory();
    // A key refused on another page, or taken by a retry, is said here as well.
    connect(&KeyringWrites::shared(), &KeyringWrites::changed, this, &SettingsView::refreshKeyringLines);
    // The keyring is asked only when the settings came without the key or with a failed read;
    // otherwise the field already shows the key it was built with.
    if (m_localSettings.apiKeyUnread || m_localSettings.apiKeyReadError)
        readApiKey();
}

// Puts a waiting text in the field, then takes over the answer when the callback runs. The field
// stays editable in between, so the callback has to check whether the user was faster.
void SettingsView::readApiKey()
{
    m_apiKeyField->setPlaceholderText(QStringLiteral("Reading the key from the keyring\u2026"));
    SettingsWithKey::read(this, [this](const SettingsWithKey &read) {
        // Restored before the check below, so the waiting text goes away even when the answer is
        // dropped.
        m_apiKeyField->setPlaceholderText(QStringLiteral("sk-..."));
        if (m_apiKeyTyped)
            return;
        // Written straight into the working copy instead of through updateLocalSettings: a key
        // that was only read is not an edit, so it is neither stored again nor announced.
        m_localSettings.apiKey = read.settings.apiKey;
        m_localSettings.apiKeyReadError = read.settings.apiKeyReadError;
        m_localSettings.apiKeyUnread = false;
        // setText emits textChanged but not textEdited, so editApiKey does not run and the key
        // read is not mistaken for a typed one.
        m_apiKeyField->setText(m_localSettings.apiKey);
        m_apiKeyReadError.reset();
        if (read.settings.apiKeyReadError)
            m_apiKeyReadError = QStringLiteral("The stored API key could not be read from the keychain: ") +
                                *read.settings.apiKeyReadError;
        // Also refreshes the keyring lines, which is how a read error set just above reaches the
        // page.
        refreshApiKeyIndicator();
    });
}

// Catches a key still being edited when the page is destroyed; if the last edit was already handed
// over, storeTypedKey returns without a second write.
SettingsView::~SettingsView()
{
    storeTypedKey();
}

// A hidden page may not have been laid out yet, so its section positions cannot be relied on. The
// request is then kept in m_openAt for showEvent.
void SettingsView::openAt(SettingsSection section)
{
    if (isVisible())
        scrollTo(section);
    else
        m_openAt = section;
}

void SettingsView::scrollTo(SettingsSection section)
{
    // Sections are found by the object name their builder gives them, so the names must stay in
    // step. The top has no name, and an empty or unknown one scrolls to 0.
    const QString name = section == SettingsSection::exportFolder ? QStringLiteral("exportPreferencesSection")
                         : section == SettingsSection::appStoreConnect
                             ? QStringLiteral("appStoreConnectSection")
                             : QString();
    QWidget *shown = name.isEmpty() ? nullptr : m_scroll->widget()->findChild<QWidget *>(name);
    // The section's top goes to the top of the view, as far as the page scrolls.
    m_scroll->verticalScrollBar()->setValue(shown ? shown->mapTo(m_scroll->widget(), QPoint()).y() : 0);
}

void SettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange clears the request as it is used, so that showing the page again leaves the
    // user's scroll position alone. The value top doubles as "nothing pending".
    if (m_openAt != SettingsSection::top)
        scrollTo(std::exchange(m_openAt, SettingsSection::top));
    // The figures are read once, when the page first comes on screen.
    if (!m_figuresLoaded) {
        // Set before loading, so that another show event cannot start a second load.
        m_figuresLoaded = true;
        loadFigures();
    }
}

QWidget *SettingsView::buildHeader()
{
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(32, 32, 32, 0);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignTop);

    auto *back = new ScaleButton(header);
    back->setObjectName(QStringLiteral("backButton"));
    back->setFixedSize(32, 32);
    back->setLook({grey(0.17), Qt::transparent, 8});
    auto *backLayout = new QHBoxLayout(back);
    backLayout->setContentsMargins(0, 0, 0, 0);
    backLayout->addWidget(new SymbolView(QStringLiteral("arrow.left"), white(0.6), 18, back), 0,
                          Qt::AlignCenter);
    // The page only asks to be closed; whoever listens to closeRequested decides how.
    connect(back, &QAbstractButton::clicked, this, &SettingsView::closeRequested);
    layout->addWidget(back, 0, Qt::AlignTop);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(Theme::label(QStringLiteral("Settings"), 24, QFont::Bold, Qt::white, header));
    titles->addWidget(Theme::label(QStringLiteral("Configure your translation preferences"), 14,
                                   QFont::Normal, white(0.6), header));
    layout->addLayout(titles);
    layout->addStretch(1);
    return header;
}

// Builds the key field with its show button, the format advice and the error line. The last two
// start empty and get their content from refreshApiKeyIndicator and refreshKeyringLines once all
// sections exist.
QWidget *SettingsView::apiKeySection()
{
    auto *card =
        new SettingsSectionCard(QStringLiteral("key.fill"), keyGold, QStringLiteral("API Configuration"),
                                QStringLiteral("Connect your OpenAI API key"));
    card->setObjectName(QStringLiteral("apiKeySection"));
    auto *content = card->content();

    auto *keyBlock = new QVBoxLayout;
    keyBlock->setSpacing(8);
    keyBlock->addWidget(Theme::label(QStringLiteral("OpenAI API Key"), 13, QFont::Medium, Qt::white, card));

    auto *box = new RoundedBox(grey(0.22), white(0.1), 12, card);
    box->setObjectName(QStringLiteral("apiKeyBox"));
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(16, 6, 6, 6);
    boxLayout->setSpacing(8);
    m_apiKeyField = new QLineEdit(box);
    m_apiKeyField->setObjectName(QStringLiteral("apiKeyField"));
    m_apiKeyField->setPlaceholderText(QStringLiteral("sk-..."));
    m_apiKeyField->setEchoMode(QLineEdit::Password);
    m_apiKeyField->setFont(Theme::font(14));
    m_apiKeyField->setFrame(false);
    m_apiKeyField->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    m_apiKeyField->setText(m_localSettings.apiKey);
    // textEdited fires for the user's changes only, not for setText, so filling the field from
    // code does not count as typing. editingFinished comes on Return or when the focus leaves, and
    // that is when the key goes to the keyring.
    connect(m_apiKeyField, &QLineEdit::textEdited, this, &SettingsView::editApiKey);
    connect(m_apiKeyField, &QLineEdit::editingFinished, this, &SettingsView::storeTypedKey);
    boxLayout->addWidget(m_apiKeyField, 1);
    auto *eye = new ScaleButton(box);
    eye->setObjectName(QStringLiteral("showApiKeyButton"));
    eye->setFixedSize(32, 32);
    eye->setLook({grey(0.17), Qt::transparent, 8});
    eye->setToolTip(QStringLiteral("Show or hide the key"));
    auto *eyeLayout = new QHBoxLayout(eye);
    eyeLayout->setContentsMargins(0, 0, 0, 0);
    m_eyeSymbol = new SymbolView(QStringLiteral("eye.fill"), white(0.6), 14, eye);
    eyeLayout->addWidget(m_eyeSymbol, 0, Qt::AlignCenter);
    connect(eye, &QAbstractButton::clicked, this, &SettingsView::toggleShowApiKey);
    boxLayout->addWidget(eye);
    keyBlock->addWidget(box);

    auto *indicator = new QHBoxLayout;
    indicator->setSpacing(8);
    // Name and colour here are placeholders; refreshApiKeyIndicator sets both, or hides the symbol
    // when there is no key.
    m_formatSymbol = new SymbolView(QString(), BrandColors::validGreen(), 14, card);
    m_formatSymbol->setObjectName(QStringLiteral("apiKeyFormatSymbol"));
    m_formatText = Theme::label(QString(), 11, QFont::Normal, Qt::white, card);
    m_formatText->setObjectName(QStringLiteral("apiKeyFormatText"));
    indicator->addWidget(m_formatSymbol);
    indicator->addWidget(m_formatText);
    indicator->addStretch(1);
    keyBlock->addLayout(indicator);
    m_saveError = Theme::label(QString(), 12, QFont::Medium, BrandColors::warningOrange(), card, true);
    m_saveError->setObjectName(QStringLiteral("apiKeySaveError"));
    m_saveError->hide();
    keyBlock->addWidget(m_saveError);
    content->addLayout(keyBlock);
    content->addWidget(apiKeyInfoBox(card));
    return card;
}

QWidget *SettingsView::apiKeyInfoBox(QWidget *parent)
{
    // Fill and border are copies of the shared gold with their own opacity, 10% and 30%; keyGold
    // itself stays opaque for the symbol and the link.
    QColor fill = keyGold;
    fill.setAlphaF(0.1f);
    QColor border = keyGold;
    border.setAlphaF(0.3f);
    auto *info = new RoundedBox(fill, border, 12, parent);
    info->setObjectName(QStringLiteral("apiKeyInfo"));
    auto *layout = new QHBoxLayout(info);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(new SymbolView(QStringLiteral("info.circle.fill"), keyGold, 20, info), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(
        Theme::label(QStringLiteral("Your API key is stored locally and never sent to our servers."), 12,
                     QFont::Normal, Qt::white, info));
    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(4);
    linkRow->addWidget(
        Theme::label(QStringLiteral("Get your API key from"), 12, QFont::Normal, white(0.6), info));
    auto *link = new QLabel(info);
    link->setObjectName(QStringLiteral("openAIPlatformLink"));
    link->setFont(Theme::font(12));
    link->setTextFormat(Qt::RichText);
    // Both values go into a single arg call, which replaces the markers in one pass, so a percent
    // sign inside the address could not be taken for the second marker.
    link->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:none\">OpenAI Platform</a>")
            .arg(openAIPlatformKeys, keyGold.name()));
    link->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    // Lets the label open the address in the user's browser itself, without a linkActivated
    // handler.
    link->setOpenExternalLinks(true);
    linkRow->addWidget(link);
    linkRow->addStretch(1);
    texts->addLayout(linkRow);
    layout->addLayout(texts, 1);
    return info;
}

QWidget *SettingsView::exportPreferencesSection()
{
    auto *card = new SettingsSectionCard(QStringLiteral("folder.fill"), folderBlue,
                                         QStringLiteral("Export Preferences"),
                                         QStringLiteral("Choose where exported translations are saved"));
    card->setObjectName(QStringLiteral("exportPreferencesSection"));
    auto *content = card->content();

    auto *folderBlock = new QVBoxLayout;
    folderBlock->setSpacing(8);
    folderBlock->addWidget(
        Theme::label(QStringLiteral("Default export folder"), 13, QFont::Medium, Qt::white, card));
    auto *pathBox = new RoundedBox(grey(0.22), white(0.1), 12, card);
    pathBox->setObjectName(QStringLiteral("exportFolderBox"));
    auto *pathLayout = new QHBoxLayout(pathBox);
    pathLayout->setContentsMargins(16, 12, 16, 12);
    // Eliding in the middle keeps both the start of a long path and the folder's own name
    // readable.
    m_folderPath = new ElidedLabel(QString(), Theme::font(13), Qt::white, pathBox, Qt::ElideMiddle);
    m_folderPath->setObjectName(QStringLiteral("exportFolderPath"));
    pathLayout->addWidget(m_folderPath, 1);
    folderBlock->addWidget(pathBox);
    content->addLayout(folderBlock);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Only the look is given, so the other ButtonStyle defaults apply: white, size 12, DemiBold,
    // spacing 8. The Clear button below overrides colour, weight and spacing to stand back behind
    // this one.
    auto *choose = SettingsControls::labelledButton(
        QStringLiteral("chooseFolderButton"), QStringLiteral("folder.badge.plus"),
        QStringLiteral("Choose Folder"), {{withAlpha(brandPrimary(), 0.85), Qt::transparent, 10}}, card);
    connect(choose, &QAbstractButton::clicked, this, &SettingsView::chooseExportFolder);
    buttons->addWidget(choose);
    m_clearButton = SettingsControls::labelledButton(
        QStringLiteral("clearFolderButton"), QStringLiteral("xmark.circle"), QStringLiteral("Clear"),
        {{white(0.08), Qt::transparent, 10}, white(0.7), 12, QFont::Normal, 6}, card);
    connect(m_clearButton, &QAbstractButton::clicked, this, &SettingsView::clearExportFolder);
    buttons->addWidget(m_clearButton);
    buttons->addStretch(1);
    content->addLayout(buttons);
    return card;
}

QString SettingsView::apiKeyFormatText() const
{
    return m_formatText->text();
}

// A refused write comes before a failed read, so only one message shows at a time. The refusal is
// asked for afresh on each call, while the read error is this page's own.
QString SettingsView::apiKeySaveError() const
{
    if (const std::optional<QString> refusal = SettingsWithKey::keyRefusal())
        return QStringLiteral("Your API key could not be saved to the keychain: ") + *refusal;
    return m_apiKeyReadError.value_or(QString());
}

QString SettingsView::exportFolderText() const
{
    return m_folderPath->text();
}

// The order matters: editApiKey marks the key as typed and puts it in the working copy, and
// storeTypedKey does nothing without that mark.
void SettingsView::setApiKey(const QString &key)
{
    editApiKey(key);
    storeTypedKey();
}

void SettingsView::editApiKey(const QString &key)
{
    // When the call comes from the field itself the texts already match; setting the text again
    // would move the cursor to the end while the user types in the middle.
    if (m_apiKeyField->text() != key)
        m_apiKeyField->setText(key);
    // Set before the early return, so retyping the same key still counts as an edit and a late
    // answer from the keyring cannot replace it.
    m_apiKeyTyped = true;
    // While the key is unread, the empty key in the working copy only means "not known yet". An
    // empty key typed then equals it but must still go on, to clear the unread mark.
    if (key == m_localSettings.apiKey && !m_localSettings.apiKeyUnread)
        return;
    Settings changed = m_localSettings;
    changed.apiKey = key;
    changed.apiKeyUnread = false;
    changed.apiKeyReadError.reset();
    updateLocalSettings(changed);
}

// m_apiKeyStored holds no value until the first store, and that differs from an empty key too, so
// a key typed and then deleted is still passed on. Pressing Return and then closing the page gives
// one write, because the second call finds the same key.
void SettingsView::storeTypedKey()
{
    // Only a key the user typed goes to the keychain, once per edit: a keyring that does not
    // answer would otherwise hold a write for every keystroke.
    if (!m_apiKeyTyped || m_apiKeyStored == m_localSettings.apiKey)
        return;
    m_apiKeyStored = m_localSettings.apiKey;
    // What the keychain could not give no longer counts: the key typed is the one this start uses.
    m_apiKeyReadError.reset();
    SettingsWithKey::storeKey(m_localSettings.apiKey);
}

void SettingsView::toggleShowApiKey()
{
    m_showApiKey = !m_showApiKey;
    m_apiKeyField->setEchoMode(m_showApiKey ? QLineEdit::Normal : QLineEdit::Password);
    m_eyeSymbol->setName(m_showApiKey ? QStringLiteral("eye.slash.fill") : QStringLiteral("eye.fill"));
}

// Cancelling, or an empty path, leaves the settings as they are. Otherwise the path and its
// bookmark change together in one update.
void SettingsView::chooseExportFolder()
{
    const std::optional<QString> chosen = m_folderChooser->chooseFolder(this);
    if (!chosen || chosen->isEmpty())
        return;
    Settings changed = m_localSettings;
    changed.defaultExportFolder = *chosen;
    try {
        changed.defaultExportFolderBookmark = FolderBookmark::create(*chosen);
    } catch (const LirnError &error) {
        // The copy still carries the bookmark of the previous folder, so it is dropped; the new
        // path is kept without one, and the failure is only printed.
        changed.defaultExportFolderBookmark.reset();
        printLine(QStringLiteral("Failed to create bookmark: ") + error.description());
    }
    updateLocalSettings(changed);
}

void SettingsView::clearExportFolder()
{
    // The bookmark goes with the path: exports must not keep landing in a folder that the
    // page shows as "Not set".
    Settings changed = m_localSettings;
    changed.defaultExportFolder.clear();
    changed.defaultExportFolderBookmark.reset();
    updateLocalSettings(changed);
}

// The one way an edit enters the working copy. Callers pass a changed copy, since a change made
// directly to m_localSettings would compare equal here and be neither stored nor announced.
// Clearing a folder that is already clear, for instance, stops at the first check.
void SettingsView::updateLocalSettings(const Settings &settings)
{
    if (settings == m_localSettings)
        return;
    // Replaced before storing and announcing, so a listener that calls localSettings() sees the
    // new values. Directly connected listeners run before the refreshes below, while the widgets
    // may still show the old state.
    m_localSettings = settings;
    m_store(m_localSettings);
    Q_EMIT settingsChanged(m_localSettings);
    refreshApiKeyIndicator();
    refreshExportFolder();
    refreshModelCards();
    refreshSwitches();
    refreshAccuracyCheckText();
    refreshAdvanced();
}

// Only the length is judged: 0 characters ask for a key, 1 to 20 count as incomplete, and 21 or
// more as a valid format. It reads the working copy, not the field, so the copy must be up to date
// first.
void SettingsView::refreshApiKeyIndicator()
{
    const int length = characterCount(m_localSettings.apiKey);
    if (length >= 21) {
        m_formatSymbol->setName(QStringLiteral("checkmark.circle.fill"));
        m_formatSymbol->setColour(BrandColors::validGreen());
        m_formatSymbol->show();
        m_formatText->setText(QStringLiteral("Valid format"));
        Theme::setLabelColour(m_formatText, BrandColors::validGreen());
    } else if (length >= 1) {
        m_formatSymbol->setName(QStringLiteral("exclamationmark.triangle.fill"));
        m_formatSymbol->setColour(BrandColors::warningOrange());
        m_formatSymbol->show();
        m_formatText->setText(QStringLiteral("API key seems incomplete"));
        Theme::setLabelColour(m_formatText, BrandColors::warningOrange());
    } else {
        m_formatSymbol->hide();
        m_formatText->setText(QStringLiteral("Enter your OpenAI API key"));
        Theme::setLabelColour(m_formatText, white(0.6));
    }
    refreshKeyringLines();
}

// Computes both lines anew instead of taking them from the signal, so it can run on every keyring
// change as well as from the page's own refreshes. An empty line hides its label, leaving no gap
// in the section.
void SettingsView::refreshKeyringLines()
{
    const QString apiKeyLine = apiKeySaveError();
    m_saveError->setText(apiKeyLine);
    m_saveError->setVisible(!apiKeyLine.isEmpty());
    const QString privateKeyLine = ascKeySaveError();
    m_ascKeyError->setText(privateKeyLine);
    m_ascKeyError->setVisible(!privateKeyLine.isEmpty());
}

void SettingsView::refreshExportFolder()
{
    const QString &path = m_localSettings.defaultExportFolder;
    m_folderPath->setText(path.isEmpty() ? QStringLiteral("Not set") : ShownName::of(path));
    m_folderPath->setColour(path.isEmpty() ? white(0.5) : QColor(Qt::white));
    // With no folder set, the tooltip is made from the empty path and not from "Not set"; with
    // one, it gives the whole path that the label may have shortened.
    m_folderPath->setToolTip(ShownName::of(path));
    // Clear is offered only while there is a folder to clear.
    m_clearButton->setVisible(!path.isEmpty());
}
