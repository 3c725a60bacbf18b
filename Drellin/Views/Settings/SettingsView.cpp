#include "SettingsView.h"

#include "Drellin/Views/Settings/ExportFolderChooser.h"
#include "Drellin/Views/Settings/SettingsSectionCard.h"
#include "Drellin/Views/Wizard/Review/ReviewLook.h"

#include "Platform/BundleIdentifiers.h"
#include "Platform/FolderBookmark.h"
#include "Platform/Keychain.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QColor keyGold = QColor::fromRgbF(0.79f, 0.70f, 0.40f);
const QColor folderBlue = QColor::fromRgbF(0.32f, 0.47f, 0.93f);
const QColor validGreen = QColor::fromRgbF(0.20f, 0.78f, 0.35f);
const QColor warningOrange = QColor::fromRgbF(1.0f, 0.58f, 0.0f);

// User-perceived characters: an emoji or a letter with its accents counts once.
int characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

void printLine(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

QPushButton *flatButton(const QString &text, const QColor &fill, const QColor &textColour, int radius,
                        QFont::Weight weight, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ReviewLook::font(12, weight));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: %3px;"
                       " padding: 10px 16px; }"
                       "QPushButton:pressed { background: %4; }")
            .arg(ReviewLook::css(fill), ReviewLook::css(textColour))
            .arg(radius)
            .arg(ReviewLook::css(fill.darker(120))));
    return button;
}

QString boxStyle(const QString &selector)
{
    return QStringLiteral("%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
        .arg(selector, ReviewLook::css(ReviewLook::grey(0.22)), ReviewLook::css(ReviewLook::white(0.1)));
}

} // namespace

SettingsView::SettingsView(const Settings &settings, std::shared_ptr<ExportFolderChooser> folderChooser,
                           Store store, QWidget *parent)
    : QWidget(parent)
    , m_localSettings(settings)
    , m_folderChooser(folderChooser ? std::move(folderChooser)
                                    : std::make_shared<DialogExportFolderChooser>())
    , m_store(store ? std::move(store) : Store(&Settings::setShared))
{
    setObjectName(QStringLiteral("settingsPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ReviewLook::grey(0.11));
    setPalette(palette);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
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
    sections->addWidget(apiKeySection());
    sections->addWidget(exportPreferencesSection());
    column->addLayout(sections);
    column->addStretch(1);
    scroll->setWidget(page);

    refreshApiKeyIndicator();
    refreshExportFolder();
}

SettingsView::~SettingsView() = default;

QWidget *SettingsView::buildHeader()
{
    auto *header = new QWidget;
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(32, 32, 32, 0);
    layout->setSpacing(16);
    layout->setAlignment(Qt::AlignTop);

    auto *back = new QPushButton(QStringLiteral("\u2190"), header);
    back->setObjectName(QStringLiteral("backButton"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(32, 32);
    back->setFont(ReviewLook::font(20, QFont::Medium));
    back->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }")
            .arg(ReviewLook::css(ReviewLook::grey(0.17)), ReviewLook::css(ReviewLook::white(0.6))));
    connect(back, &QPushButton::clicked, this, &SettingsView::closeRequested);
    layout->addWidget(back, 0, Qt::AlignTop);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(ReviewLook::label(QStringLiteral("Settings"), 24, QFont::Bold, Qt::white, header));
    titles->addWidget(ReviewLook::label(QStringLiteral("Configure your translation preferences"), 14,
                                        QFont::Normal, ReviewLook::white(0.6), header));
    layout->addLayout(titles);
    layout->addStretch(1);
    return header;
}

QWidget *SettingsView::apiKeySection()
{
    auto *card =
        new SettingsSectionCard(QStringLiteral("\U0001F511"), keyGold, QStringLiteral("API Configuration"),
                                QStringLiteral("Connect your OpenAI API key"));
    card->setObjectName(QStringLiteral("apiKeySection"));
    auto *content = card->content();

    auto *keyBlock = new QVBoxLayout;
    keyBlock->setSpacing(8);
    keyBlock->addWidget(
        ReviewLook::label(QStringLiteral("OpenAI API Key"), 13, QFont::Medium, Qt::white, card));

    auto *box = new QFrame(card);
    box->setObjectName(QStringLiteral("apiKeyBox"));
    box->setStyleSheet(boxStyle(QStringLiteral("QFrame#apiKeyBox")));
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(16, 6, 8, 6);
    boxLayout->setSpacing(8);
    m_apiKeyField = new QLineEdit(box);
    m_apiKeyField->setObjectName(QStringLiteral("apiKeyField"));
    m_apiKeyField->setPlaceholderText(QStringLiteral("sk-..."));
    m_apiKeyField->setEchoMode(QLineEdit::Password);
    m_apiKeyField->setFont(ReviewLook::font(14));
    m_apiKeyField->setFrame(false);
    m_apiKeyField->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; color: white; border: none; }"));
    m_apiKeyField->setText(m_localSettings.apiKey);
    connect(m_apiKeyField, &QLineEdit::textEdited, this, &SettingsView::setApiKey);
    boxLayout->addWidget(m_apiKeyField, 1);
    m_eyeButton = new QPushButton(box);
    m_eyeButton->setObjectName(QStringLiteral("showApiKeyButton"));
    m_eyeButton->setFixedSize(32, 32);
    m_eyeButton->setCursor(Qt::PointingHandCursor);
    m_eyeButton->setFont(ReviewLook::font(14));
    m_eyeButton->setToolTip(QStringLiteral("Show or hide the key"));
    m_eyeButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; }")
            .arg(ReviewLook::css(ReviewLook::grey(0.17)), ReviewLook::css(ReviewLook::white(0.6))));
    connect(m_eyeButton, &QPushButton::clicked, this, &SettingsView::toggleShowApiKey);
    boxLayout->addWidget(m_eyeButton);
    keyBlock->addWidget(box);

    auto *indicator = new QHBoxLayout;
    indicator->setSpacing(8);
    m_formatSymbol = ReviewLook::label(QString(), 14, QFont::Normal, Qt::white, card);
    m_formatSymbol->setObjectName(QStringLiteral("apiKeyFormatSymbol"));
    m_formatText = ReviewLook::label(QString(), 11, QFont::Normal, Qt::white, card);
    m_formatText->setObjectName(QStringLiteral("apiKeyFormatText"));
    indicator->addWidget(m_formatSymbol);
    indicator->addWidget(m_formatText);
    indicator->addStretch(1);
    keyBlock->addLayout(indicator);
    m_saveError = ReviewLook::label(QString(), 12, QFont::Medium, ReviewLook::orange(), card);
    m_saveError->setObjectName(QStringLiteral("apiKeySaveError"));
    m_saveError->setWordWrap(true);
    m_saveError->hide();
    keyBlock->addWidget(m_saveError);
    content->addLayout(keyBlock);

    auto *info = new QFrame(card);
    info->setObjectName(QStringLiteral("apiKeyInfo"));
    QColor infoFill = keyGold;
    infoFill.setAlphaF(0.1f);
    QColor infoBorder = keyGold;
    infoBorder.setAlphaF(0.3f);
    info->setStyleSheet(
        QStringLiteral("QFrame#apiKeyInfo { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(ReviewLook::css(infoFill), ReviewLook::css(infoBorder)));
    auto *infoLayout = new QHBoxLayout(info);
    infoLayout->setContentsMargins(16, 16, 16, 16);
    infoLayout->setSpacing(12);
    infoLayout->setAlignment(Qt::AlignTop);
    auto *infoSymbol = ReviewLook::label(QStringLiteral("\u24D8"), 20, QFont::Bold, keyGold, info);
    infoSymbol->setFixedSize(20, 20);
    infoSymbol->setAlignment(Qt::AlignCenter);
    infoLayout->addWidget(infoSymbol, 0, Qt::AlignTop);
    auto *infoText = new QVBoxLayout;
    infoText->setSpacing(4);
    infoText->addWidget(
        ReviewLook::label(QStringLiteral("Your API key is stored locally and never sent to our servers."), 12,
                          QFont::Normal, Qt::white, info));
    auto *linkRow = new QHBoxLayout;
    linkRow->setSpacing(4);
    linkRow->addWidget(ReviewLook::label(QStringLiteral("Get your API key from"), 12, QFont::Normal,
                                         ReviewLook::white(0.6), info));
    auto *link = new QLabel(info);
    link->setObjectName(QStringLiteral("openAIPlatformLink"));
    link->setFont(ReviewLook::font(12));
    link->setTextFormat(Qt::RichText);
    link->setText(QStringLiteral("<a href=\"https://platform.openai.com/api-keys\" style=\"color:%1; "
                                 "text-decoration:none\">OpenAI Platform</a>")
                      .arg(keyGold.name()));
    link->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    link->setOpenExternalLinks(true);
    linkRow->addWidget(link);
    linkRow->addStretch(1);
    infoText->addLayout(linkRow);
    infoLayout->addLayout(infoText, 1);
    content->addWidget(info);
    return card;
}

QWidget *SettingsView::exportPreferencesSection()
{
    auto *card = new SettingsSectionCard(QStringLiteral("\U0001F4C1"), folderBlue,
                                         QStringLiteral("Export Preferences"),
                                         QStringLiteral("Choose where exported translations are saved"));
    card->setObjectName(QStringLiteral("exportPreferencesSection"));
    auto *content = card->content();

    auto *folderBlock = new QVBoxLayout;
    folderBlock->setSpacing(8);
    folderBlock->addWidget(
        ReviewLook::label(QStringLiteral("Default export folder"), 13, QFont::Medium, Qt::white, card));
    m_folderPath = ReviewLook::label(QString(), 13, QFont::Normal, Qt::white, card);
    m_folderPath->setObjectName(QStringLiteral("exportFolderPath"));
    m_folderPath->setMinimumWidth(100);
    m_folderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderBlock->addWidget(m_folderPath);
    content->addLayout(folderBlock);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *choose = flatButton(QStringLiteral("\U0001F4C2  Choose Folder"), ReviewLook::brand(0.85), Qt::white,
                              10, QFont::DemiBold, card);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    connect(choose, &QPushButton::clicked, this, &SettingsView::chooseExportFolder);
    buttons->addWidget(choose);
    m_clearButton = flatButton(QStringLiteral("\u2715  Clear"), ReviewLook::white(0.08),
                               ReviewLook::white(0.7), 10, QFont::Normal, card);
    m_clearButton->setObjectName(QStringLiteral("clearFolderButton"));
    connect(m_clearButton, &QPushButton::clicked, this, &SettingsView::clearExportFolder);
    buttons->addWidget(m_clearButton);
    buttons->addStretch(1);
    content->addLayout(buttons);
    return card;
}

QString SettingsView::apiKeyFormatText() const
{
    return m_formatText->text();
}

QString SettingsView::apiKeySaveError() const
{
    return m_apiKeySaveError.value_or(QString());
}

QString SettingsView::exportFolderText() const
{
    return m_folderPath->text();
}

void SettingsView::setApiKey(const QString &key)
{
    if (m_apiKeyField->text() != key)
        m_apiKeyField->setText(key);
    Settings changed = m_localSettings;
    changed.apiKey = key;
    updateLocalSettings(changed);
}

void SettingsView::toggleShowApiKey()
{
    m_showApiKey = !m_showApiKey;
    m_apiKeyField->setEchoMode(m_showApiKey ? QLineEdit::Normal : QLineEdit::Password);
    refreshApiKeyIndicator();
}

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

void SettingsView::updateLocalSettings(const Settings &settings)
{
    if (settings == m_localSettings)
        return;
    const bool keyChanged = settings.apiKey != m_localSettings.apiKey;
    m_localSettings = settings;
    m_store(m_localSettings);
    Q_EMIT settingsChanged(m_localSettings);
    if (keyChanged)
        checkStoredApiKey();
    refreshApiKeyIndicator();
    refreshExportFolder();
}

void SettingsView::checkStoredApiKey()
{
    // The store reports a refused key only on the console; reading it back tells the page
    // whether the key the user typed will be there next time.
    m_apiKeySaveError.reset();
    try {
        const std::optional<QString> stored =
            Keychain(BundleIdentifiers::application()).read(QStringLiteral("apiKey"));
        if (stored.value_or(QString()) != m_localSettings.apiKey)
            m_apiKeySaveError = QStringLiteral("Your API key could not be saved to the keychain.");
    } catch (const LirnError &error) {
        m_apiKeySaveError =
            QStringLiteral("Your API key could not be saved to the keychain: ") + error.description();
    }
}

void SettingsView::refreshApiKeyIndicator()
{
    m_eyeButton->setText(m_showApiKey ? QStringLiteral("\u25C9") : QStringLiteral("\u25CE"));
    const int length = characterCount(m_localSettings.apiKey);
    if (length >= 21) {
        m_formatSymbol->setText(QStringLiteral("\u2714"));
        m_formatSymbol->show();
        ReviewLook::setLabelColour(m_formatSymbol, validGreen);
        m_formatText->setText(QStringLiteral("Valid format"));
        ReviewLook::setLabelColour(m_formatText, validGreen);
    } else if (length >= 1) {
        m_formatSymbol->setText(QStringLiteral("\u26A0"));
        m_formatSymbol->show();
        ReviewLook::setLabelColour(m_formatSymbol, warningOrange);
        m_formatText->setText(QStringLiteral("API key seems incomplete"));
        ReviewLook::setLabelColour(m_formatText, warningOrange);
    } else {
        m_formatSymbol->hide();
        m_formatText->setText(QStringLiteral("Enter your OpenAI API key"));
        ReviewLook::setLabelColour(m_formatText, ReviewLook::white(0.6));
    }
    m_saveError->setText(apiKeySaveError());
    m_saveError->setVisible(m_apiKeySaveError.has_value());
}

void SettingsView::refreshExportFolder()
{
    const QString &path = m_localSettings.defaultExportFolder;
    m_folderPath->setText(path.isEmpty() ? QStringLiteral("Not set") : path);
    m_folderPath->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 12px; "
                       "padding: 12px 16px; }")
            .arg(ReviewLook::css(path.isEmpty() ? ReviewLook::white(0.5) : QColor(Qt::white)),
                 ReviewLook::css(ReviewLook::grey(0.22)), ReviewLook::css(ReviewLook::white(0.1))));
    m_folderPath->setToolTip(path);
    m_clearButton->setVisible(!path.isEmpty());
}
