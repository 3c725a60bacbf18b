#include "ExportSummaryView.h"

#include "Drellin/Models/AppStoreConnectCredentials.h"
#include "Drellin/Services/AppStoreConnectError.h"
#include "Drellin/Services/ExportService.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/ReviewTranslationsViewModel.h"
#include "Drellin/Views/Wizard/ExportCard.h"
#include "Drellin/Views/Wizard/ExportErrorSheet.h"
#include "Drellin/Views/Wizard/RoundedBox.h"
#include "Drellin/Views/Wizard/ScaleButton.h"
#include "Drellin/Views/Wizard/SymbolIcon.h"
#include "Drellin/Views/Wizard/Theme.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace BrandColors;

namespace {

const QString appStoreConnectSite = QStringLiteral("https://appstoreconnect.apple.com");

QString plural(qint64 count, const QString &word)
{
    return count == 1 ? word : word + u's';
}

// Shows the file selected in the desktop's file manager; where no file manager answers, its
// folder opens instead.
void revealInFileManager(const QString &path)
{
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    // An apostrophe would end the string in the call's argument; %27 names the same file.
    const QString uri =
        QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()).replace(u'\'', QStringLiteral("%27"));
    auto *process = new QProcess;
    QObject::connect(process, &QProcess::finished, process,
                     [process, folder](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             QDesktopServices::openUrl(folder);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, folder](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart)
                             return;
                         QDesktopServices::openUrl(folder);
                         process->deleteLater();
                     });
    process->start(QStringLiteral("gdbus"),
                   {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                    QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("--object-path"),
                    QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("--method"),
                    QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                    QStringLiteral("['") + uri + QStringLiteral("']"), QString()});
}

// The footer's surface: the window grey at 95 % under a hairline.
class FooterBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), grey(0.11, 0.95));
        painter.fillRect(QRect(0, 0, width(), 1), white(0.1));
    }
};

} // namespace

ExportSummaryView::ExportSummaryView(std::shared_ptr<WizardState> state, const Settings &settings,
                                     QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_viewModel(new ReviewTranslationsViewModel(
          std::move(state), [](const QString &, Constants::Language) {}, this))
    , m_openUrl([](const QUrl &url) { QDesktopServices::openUrl(url); })
    , m_revealFile(&revealInFileManager)
{
    setObjectName(QStringLiteral("exportSummary"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("exportScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    // The column never narrows below 1024 points; a narrower window scrolls sideways.
    page->setMinimumWidth(1024 + 2 * 32);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    column->addWidget(headerSection());
    m_emptyState = emptyStateView();
    column->addWidget(m_emptyState);
    m_cardList = new QWidget(page);
    m_cardList->setObjectName(QStringLiteral("exportCards"));
    m_cardLayout = new QVBoxLayout(m_cardList);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(12);
    column->addWidget(m_cardList);
    m_progressPanel = progressIndicator();
    column->addWidget(m_progressPanel);
    column->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);
    outer->addWidget(footerSection());

    connect(m_viewModel, &ReviewTranslationsViewModel::cachedUnitsWithBackTranslationsChanged, this,
            &ExportSummaryView::rebuildCards);
    connect(this, &ExportSummaryView::exportStateChanged, this, &ExportSummaryView::refreshState);
    rebuildCards();
}

ExportSummaryView::~ExportSummaryView() = default;

QWidget *ExportSummaryView::headerSection()
{
    auto *header = new QWidget;
    auto *layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(
        Theme::label(QStringLiteral("Export Translations"), 20, QFont::DemiBold, Qt::white, header));
    m_countLine = Theme::label(QString(), 13, QFont::Normal, white(0.6), header);
    m_countLine->setObjectName(QStringLiteral("exportCountLine"));
    layout->addWidget(m_countLine);
    const QString folder = m_settings.defaultExportFolder.trimmed();
    if (!folder.isEmpty()) {
        auto *folderLine =
            Theme::label(QStringLiteral("Export folder: ") + folder, 11, QFont::Normal, white(0.5), header);
        folderLine->setObjectName(QStringLiteral("exportFolderLine"));
        layout->addWidget(folderLine);
    }
    return header;
}

QWidget *ExportSummaryView::emptyStateView()
{
    auto *empty = new RoundedBox(white(0.04), white(0.08), 18);
    empty->setObjectName(QStringLiteral("exportEmptyState"));
    auto *layout = new QVBoxLayout(empty);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->setSpacing(12);
    layout->addWidget(new SymbolView(QStringLiteral("tray"), white(0.6), 28, empty), 0, Qt::AlignHCenter);
    for (QLabel *label : {Theme::label(QStringLiteral("No translations available yet"), 15, QFont::DemiBold,
                                       Qt::white, empty),
                          Theme::label(QStringLiteral("Run translations first to export them."), 13,
                                       QFont::Normal, white(0.6), empty)}) {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    return empty;
}

QWidget *ExportSummaryView::progressIndicator()
{
    const QColor green = BrandColors::green();
    auto *panel = new RoundedBox(withAlpha(green, 0.1), withAlpha(green, 0.3), 18);
    panel->setObjectName(QStringLiteral("exportProgress"));
    auto *layout = new QHBoxLayout(panel);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    auto *tile = new RoundedBox(withAlpha(green, 0.15), Qt::transparent, 12, panel);
    tile->setFixedSize(48, 48);
    auto *tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new SymbolView(QStringLiteral("checkmark"), green, 18, tile), 0, Qt::AlignCenter);
    layout->addWidget(tile);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_progressText = Theme::label(QString(), 14, QFont::Medium, Qt::white, panel);
    m_progressText->setObjectName(QStringLiteral("exportProgressText"));
    texts->addWidget(m_progressText);
    m_progressReady = Theme::label(QStringLiteral("Ready to start a new translation"), 12, QFont::Normal,
                                   white(0.6), panel);
    m_progressReady->setObjectName(QStringLiteral("exportProgressReady"));
    texts->addWidget(m_progressReady);
    layout->addLayout(texts);
    layout->addStretch(1);
    m_progressPercent = Theme::label(QString(), 14, QFont::DemiBold, green, panel);
    m_progressPercent->setObjectName(QStringLiteral("exportProgressPercent"));
    layout->addWidget(m_progressPercent);
    return panel;
}

QWidget *ExportSummaryView::footerSection()
{
    auto *footer = new FooterBar(this);
    footer->setObjectName(QStringLiteral("exportFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(32, 17, 32, 16);
    row->setSpacing(12);

    auto *settingsButton = new ScaleButton(footer);
    settingsButton->setObjectName(QStringLiteral("exportSettingsButton"));
    settingsButton->setLook({white(0.08), Qt::transparent, 12});
    auto *settingsLayout = new QHBoxLayout(settingsButton);
    settingsLayout->setContentsMargins(16, 12, 16, 12);
    settingsLayout->setSpacing(8);
    auto *gear = new SymbolView(QStringLiteral("gear"), white(0.6), 14, settingsButton);
    auto *settingsText =
        Theme::label(QStringLiteral("Settings"), 14, QFont::DemiBold, white(0.6), settingsButton);
    settingsLayout->addWidget(gear);
    settingsLayout->addWidget(settingsText);
    connect(settingsButton, &ScaleButton::hoveredChanged, this, [gear, settingsText](bool hovered) {
        const QColor colour = hovered ? QColor(Qt::white) : white(0.6);
        gear->setColour(colour);
        Theme::setLabelColour(settingsText, colour);
    });
    connect(settingsButton, &QAbstractButton::clicked, this, &ExportSummaryView::openSettingsRequested);
    row->addWidget(settingsButton);
    row->addStretch(1);

    auto *restart = new ScaleButton(footer);
    restart->setObjectName(QStringLiteral("startNewTranslation"));
    restart->setLook({brandPrimary(), Qt::transparent, 12});
    auto *restartLayout = new QHBoxLayout(restart);
    restartLayout->setContentsMargins(32, 12, 32, 12);
    restartLayout->setSpacing(8);
    restartLayout->addWidget(
        new SymbolView(QStringLiteral("arrow.counterclockwise"), Qt::white, 14, restart));
    restartLayout->addWidget(
        Theme::label(QStringLiteral("Start New Translation"), 14, QFont::DemiBold, Qt::white, restart));
    connect(restart, &QAbstractButton::clicked, this, [this] {
        showAlert(QStringLiteral("restartQuestion"), QStringLiteral("Start New Translation?"),
                  QStringLiteral("Your current translations will be cleared. Make sure you've exported "
                                 "everything you need."),
                  QStringLiteral("Start New"), true, [this] { Q_EMIT restartRequested(); });
    });
    row->addWidget(restart);
    return footer;
}

void ExportSummaryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_viewModel->loadUnits();
}

QList<ReviewTranslationExportItem> ExportSummaryView::exportItems() const
{
    return m_viewModel->exportItems();
}

std::optional<QUrl> ExportSummaryView::exportedFile(const QString &id) const
{
    const auto found = m_exportedFiles.constFind(id);
    return found == m_exportedFiles.cend() ? std::nullopt : std::optional<QUrl>(*found);
}

std::optional<QString> ExportSummaryView::exportedGoogleDoc(const QString &id) const
{
    const auto found = m_exportedGoogleDocs.constFind(id);
    return found == m_exportedGoogleDocs.cend() ? std::nullopt : std::optional<QString>(*found);
}

int ExportSummaryView::exportedCount() const
{
    return int(m_exportedFiles.size() + m_exportedGoogleDocs.size() + m_exportedAppStoreConnect.size());
}

QString ExportSummaryView::progressPercentageString() const
{
    const qsizetype rows = exportItems().size();
    if (rows == 0)
        return QStringLiteral("0%");
    return QString::number(std::lround(double(exportedCount()) / double(rows) * 100.0)) + u'%';
}

std::optional<QUrl> ExportSummaryView::exportFolderURL()
{
    const Settings settings = Settings::shared();
    if (std::optional<QUrl> resolved = settings.resolveDefaultExportFolder())
        return resolved;
    const QString path = settings.defaultExportFolder.trimmed();
    if (path.isEmpty())
        return std::nullopt;
    return QUrl::fromLocalFile(QDir::cleanPath(path));
}

void ExportSummaryView::handleExportSingle(const ReviewTranslationExportItem &item)
{
    const QString id = item.id();
    if (m_exportingItems.contains(id) || exportedFile(id) || exportedGoogleDoc(id) || isPushed(id))
        return;
    QPointer<ExportSummaryView> self(this);

    if (item.isASCGroup()) {
        const AppStoreConnectCredentials credentials = AppStoreConnectCredentials::shared();
        if (!credentials.isConfigured() || credentials.selectedAppID.isEmpty()) {
            showAlert(
                QStringLiteral("missingASCAlert"), QStringLiteral("App Store Connect Not Configured"),
                QStringLiteral("Configure your App Store Connect credentials and select an app in Settings "
                               "before pushing translations."),
                QStringLiteral("Open Settings"), false, [this] { Q_EMIT openSettingsRequested(); });
            return;
        }
        startExporting(id);
        ExportService::shared().exportToAppStoreConnect(
            *item.ascFiles, item.language(), [self, id](AsyncResult<Done> result) {
                if (!self)
                    return;
                if (result.isSuccess()) {
                    self->m_exportedAppStoreConnect.insert(id);
                    self->finishExporting(id);
                    return;
                }
                const auto *asc = result.errorAs<AppStoreConnectError>();
                self->failExporting(id, result.error().description(),
                                    asc ? std::optional<std::optional<QString>>(asc->detailDescription())
                                        : std::nullopt);
            });
        return;
    }

    const FilePtr file = item.file();
    if (!file)
        return;
    if (file->type() == Constants::TextMimeType::googleDoc) {
        startExporting(id);
        ExportService::shared().exportFile(
            file, item.language(), std::nullopt, [self, id](AsyncResult<std::optional<QUrl>> result) {
                if (!self)
                    return;
                if (!result.isSuccess()) {
                    self->failExporting(id, result.error().description());
                } else if (!result.value()) {
                    self->failExporting(id, QStringLiteral("The Google document was made, but its address "
                                                           "could not be read."));
                } else {
                    self->m_exportedGoogleDocs.insert(id, result.value()->toString());
                    self->finishExporting(id);
                }
            });
        return;
    }

    const std::optional<QUrl> folder = exportFolderURL();
    if (!folder) {
        showMissingFolderAlert();
        return;
    }
    startExporting(id);
    const Constants::Language language = item.language();
    const QString name = ExportService::shared().generateFileName(*file, language);
    if (QFileInfo::exists(QDir(folder->toLocalFile()).filePath(name))) {
        requestOverwriteConfirmation(name, [self, id, file, language, folder = *folder](bool overwrite) {
            if (!self)
                return;
            if (overwrite)
                self->exportToFolder(id, file, language, folder);
            else
                self->finishExporting(id);
        });
        return;
    }
    exportToFolder(id, file, language, *folder);
}

void ExportSummaryView::exportToFolder(const QString &id, const FilePtr &file, Constants::Language language,
                                       const QUrl &folder)
{
    QPointer<ExportSummaryView> self(this);
    ExportService::shared().exportFile(
        file, language, folder, [self, id](AsyncResult<std::optional<QUrl>> result) {
            if (!self)
                return;
            if (!result.isSuccess()) {
                self->failExporting(id, result.error().description());
            } else if (!result.value()) {
                self->failExporting(id, QStringLiteral("The translated file was not written."));
            } else {
                self->m_exportedFiles.insert(id, *result.value());
                self->finishExporting(id);
            }
        });
}

void ExportSummaryView::handleExportASCToFile(const ReviewTranslationExportItem &item)
{
    const QString id = item.id();
    if (m_exportingItems.contains(id) || exportedFile(id) || isPushed(id))
        return;
    const std::optional<QUrl> folder = exportFolderURL();
    if (!folder) {
        showMissingFolderAlert();
        return;
    }
    const QList<FilePtr> files = item.ascFiles.value_or(QList<FilePtr>{item.file()});
    startExporting(id);
    try {
        m_exportedFiles.insert(
            id, ExportService::shared().exportAppStoreConnectToFile(files, item.language(), *folder));
        finishExporting(id);
    } catch (const LirnError &error) {
        failExporting(id, error.description());
    }
}

void ExportSummaryView::handleView(const ReviewTranslationExportItem &, const std::optional<QUrl> &fileURL,
                                   const std::optional<QString> &googleDocURL, bool isASC)
{
    if (isASC) {
        const QString appID = AppStoreConnectCredentials::shared().selectedAppID;
        const QUrl page(appStoreConnectSite + QStringLiteral("/apps/") + appID + QStringLiteral("/appstore"),
                        QUrl::StrictMode);
        if (page.isValid())
            m_openUrl(page);
        return;
    }
    if (googleDocURL) {
        const QUrl address(*googleDocURL, QUrl::StrictMode);
        if (address.isValid() && !address.scheme().isEmpty()) {
            m_openUrl(address);
            return;
        }
    }
    if (fileURL)
        m_revealFile(fileURL->toLocalFile());
}

void ExportSummaryView::startExporting(const QString &id)
{
    m_exportingItems.insert(id);
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::finishExporting(const QString &id)
{
    m_exportingItems.remove(id);
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::failExporting(const QString &id, const QString &message,
                                      std::optional<std::optional<QString>> detail)
{
    m_exportErrorMessage = message;
    if (detail)
        m_exportErrorDetail = *detail;
    m_exportingItems.remove(id);
    if (m_errorSheet) {
        m_errorSheet->setError(message, m_exportErrorDetail);
    } else {
        m_errorSheet = new ExportErrorSheet(message, m_exportErrorDetail, this);
        connect(m_errorSheet, &ExportErrorSheet::dismissRequested, this, &ExportSummaryView::dismissError);
        m_errorSheet->open();
    }
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::dismissError()
{
    m_exportErrorMessage.reset();
    m_exportErrorDetail.reset();
    if (ExportErrorSheet *sheet = m_errorSheet) {
        m_errorSheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::requestOverwriteConfirmation(const QString &fileName,
                                                     std::function<void(bool)> answer)
{
    // One question on screen at a time; the others wait their turn rather than replace it, so
    // that no export is left waiting for an answer that can no longer be given.
    m_overwriteQuestions.append({fileName, std::move(answer)});
    if (m_overwriteQuestions.size() == 1)
        showNextQuestion();
}

void ExportSummaryView::showNextQuestion()
{
    if (m_overwriteQuestions.isEmpty())
        return;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("File Already Exists"),
                                QStringLiteral("The file \"") + m_overwriteQuestions.first().fileName +
                                    QStringLiteral("\" already exists. Do you want to overwrite it?"),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("overwriteQuestion"));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *overwrite = box->addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // However the box closes (a button, Escape, the window's close button) the question is
    // answered once, "Overwrite" only when that button was pressed.
    connect(box, &QMessageBox::finished, this, [this, box, overwrite] {
        if (m_questionBox == box)
            answerOverwrite(box->clickedButton() == overwrite);
    });
    m_questionBox = box;
    box->open();
    Q_EMIT exportStateChanged();
}

std::optional<QString> ExportSummaryView::pendingOverwriteFileName() const
{
    if (m_overwriteQuestions.isEmpty())
        return std::nullopt;
    return m_overwriteQuestions.first().fileName;
}

void ExportSummaryView::answerOverwrite(bool overwrite)
{
    if (m_overwriteQuestions.isEmpty())
        return;
    const OverwriteQuestion question = m_overwriteQuestions.takeFirst();
    if (QMessageBox *box = m_questionBox) {
        m_questionBox = nullptr;
        box->close();
    }
    question.answer(overwrite);
    showNextQuestion();
    Q_EMIT exportStateChanged();
}

void ExportSummaryView::showMissingFolderAlert()
{
    showAlert(
        QStringLiteral("missingFolderAlert"), QStringLiteral("Set Export Folder"),
        QStringLiteral("Choose a default export folder in Settings before exporting your translations."),
        QStringLiteral("Open Settings"), false, [this] { Q_EMIT openSettingsRequested(); });
}

void ExportSummaryView::showAlert(const QString &name, const QString &title, const QString &message,
                                  const QString &acceptText, bool destructive, std::function<void()> onAccept)
{
    auto *box = new QMessageBox(destructive ? QMessageBox::Warning : QMessageBox::Information, title, message,
                                QMessageBox::NoButton, this);
    box->setObjectName(name);
    QPushButton *accept =
        box->addButton(acceptText, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, [box, accept, onAccept = std::move(onAccept)] {
        if (box->clickedButton() == accept)
            onAccept();
    });
    box->open();
}

void ExportSummaryView::rebuildCards()
{
    for (ExportCard *card : std::as_const(m_cards)) {
        m_cardLayout->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards.clear();
    for (const ReviewTranslationExportItem &item : exportItems()) {
        auto *card = new ExportCard(item, m_cardList);
        connect(card, &ExportCard::exportRequested, this, [this, card] { handleExportSingle(card->item()); });
        connect(card, &ExportCard::exportAsFileRequested, this,
                [this, card] { handleExportASCToFile(card->item()); });
        connect(card, &ExportCard::viewRequested, this, [this, card] {
            const QString id = card->item().id();
            handleView(card->item(), exportedFile(id), exportedGoogleDoc(id), isPushed(id));
        });
        m_cardLayout->addWidget(card);
        card->show();
        m_cards.insert(item.id(), card);
    }
    refreshState();
}

void ExportSummaryView::refreshState()
{
    const qsizetype rows = m_cards.size();
    m_countLine->setText(QString::number(rows) + QStringLiteral(" translated ") +
                         plural(rows, QStringLiteral("file")) + QStringLiteral(" ready to download"));
    m_emptyState->setVisible(rows == 0);
    m_cardList->setVisible(rows > 0);
    for (ExportCard *card : std::as_const(m_cards)) {
        const QString id = card->item().id();
        card->setStatus({exportedFile(id), exportedGoogleDoc(id), isPushed(id), isExporting(id)});
    }
    const int exported = exportedCount();
    m_progressPanel->setVisible(exported >= 1);
    m_progressText->setText(QString::number(exported) + QStringLiteral(" of ") + QString::number(rows) +
                            u' ' + plural(rows, QStringLiteral("file")) + QStringLiteral(" exported"));
    m_progressReady->setVisible(rows > 0 && exported == rows);
    m_progressPercent->setText(progressPercentageString());
}
