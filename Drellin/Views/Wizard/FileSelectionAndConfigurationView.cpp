/*
 * Shows the two ways to bring in source files and, below them, one row per file that opens in
 * place to its settings. The view model and its wizard state hold the truth: clicks change them,
 * and their signals come back to syncRows(), showExpandedRow() and updateModalLayer(), which bring
 * the widgets in line. Rows are made as the list is scrolled and reused while their file stays,
 * and their previews are read on a worker pool. The App Store form lies on a separate layer over a
 * host widget, so this class sizes, shows, hides and deletes that layer by hand.
 */
#include "FileSelectionAndConfigurationView.h"

#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/Views/CoachMark/CoachMarkAnchorKey.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/AppStoreConnectModal.h"
#include "Drellin/Views/Wizard/FilePicker.h"
#include "Drellin/Views/Wizard/IntakeControls.h"
#include "Drellin/Views/Wizard/ParameterPanel.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace BrandColors;

namespace {

// Counted in QString's UTF-16 units; the number of bytes read in previewOf() follows from it.
constexpr int previewCharacters = 150;
// A closed row is never lower than its icon in the head's insets; rows lie this far apart.
constexpr int rowMinimumHeight = 20 + 48 + 20;
// Used both as the real spacing of the list and in the estimate of rowsInView(), which have to
// agree.
constexpr int rowSpacing = 12;

// The dark layer behind a form over the screen: a click on it dismisses the form.
class Scrim : public QWidget
{
public:
    Scrim(std::function<void()> onClick, QWidget *parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        setObjectName(QStringLiteral("scrim"));
    }

protected:
    // An alpha of 102 out of 255 darkens what lies behind by 40 percent.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 102)); }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Accepted so that the press does not travel on to the parent widget. The callback may
        // take this layer down, which is why updateModalLayer() deletes it later and not at once.
        event->accept();
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// One file's row: its head (icon, name, summary, preview, buttons) and, while open, the
// file's parameters. It changes in place, so its preview and hover state stay with it.
class FileSelectionAndConfigurationView::FileRow : public RoundedBox
{
public:
    // Both callbacks come from the screen: the row changes no state of the run itself. Head and
    // chevron share onToggle, so a click on either has the same effect.
    FileRow(FilePtr file, const std::function<void()> &onToggle, const std::function<void()> &onRemove)
        : RoundedBox(white(0.06), white(0.1), 16)
        , m_file(std::move(file))
    {
        setObjectName(QStringLiteral("fileRow"));
        setProperty("fileId", m_file->id());
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);

        auto *headLine = new QHBoxLayout;
        headLine->setContentsMargins(0, 0, 20, 0);
        headLine->setSpacing(0);
        auto *head = new ScaleButton(this, 1.0);
        head->setObjectName(QStringLiteral("fileRowHead"));
        auto *headLayout = new QHBoxLayout(head);
        headLayout->setContentsMargins(20, 20, 16, 20);
        headLayout->setSpacing(16);
        auto *icon = new RoundedBox(white(0.12), Qt::transparent, 12, head);
        icon->setFixedSize(48, 48);
        centredSymbol(icon, QStringLiteral("doc.text"), Qt::white, 22);
        headLayout->addWidget(icon, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        auto *nameLine = new QHBoxLayout;
        nameLine->setSpacing(8);
        // Cut in the middle, so a long name keeps its extension in view.
        m_name = new ElidedLabel(ShownName::ofDocument(*m_file), Theme::font(14), Qt::white, head,
                                 Qt::ElideMiddle);
        m_name->setObjectName(QStringLiteral("fileName"));
        nameLine->addWidget(m_name);
        m_badge = Theme::label(QStringLiteral("Configuring"), 11, QFont::DemiBold, brandPrimary(), head);
        m_badge->setObjectName(QStringLiteral("configuringBadge"));
        m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; "
                                              "border-radius: 6px; padding: 2px 6px; }")
                                   .arg(css(brandPrimary()), css(withAlpha(brandPrimary(), 0.2)),
                                        css(withAlpha(brandPrimary(), 0.3))));
        m_badge->hide();
        nameLine->addWidget(m_badge);
        // Kept for setBusy(), which relies on the stretch added next being the last item of the
        // line.
        m_nameLine = nameLine;
        nameLine->addStretch(1);
        texts->addLayout(nameLine);

        auto *summary = Theme::label(QString(), 12, QFont::Normal, white(0.6), head);
        summary->setObjectName(QStringLiteral("fileSummary"));
        // The lambda holds the file by its own pointer and is connected with the label as context,
        // so the connections end with the label even if the parameters live on.
        const auto refreshSummary = [summary, file = m_file] {
            summary->setText(ParameterPanel::formatFileSize(file->size()) + QStringLiteral("  •  ") +
                             ParameterPanel::getConfigSummary(*file));
        };
        refreshSummary();
        // A parameter can change by its chosen index or by its typed text, and the summary is
        // rebuilt for both.
        for (const auto &parameter : m_file->configuration()->translationParameters()) {
            connect(parameter.get(), &TranslationParameter::selectedIndexChanged, summary, refreshSummary);
            connect(parameter.get(), &TranslationParameter::textValueChanged, summary, refreshSummary);
        }
        texts->addWidget(summary);

        m_preview = Theme::label(QString(), 11, QFont::Normal, white(0.6), head);
        m_preview->setObjectName(QStringLiteral("filePreview"));
        // With a width that may shrink to 1 and an ignored size hint, a long preview takes the
        // width the row offers instead of forcing the row wider.
        m_preview->setMinimumWidth(1);
        m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_preview->setContentsMargins(0, 4, 0, 0);
        // Hidden until loadPreview() delivers a text; showPreviewLine() decides from then on.
        m_preview->hide();
        texts->addWidget(m_preview);
        headLayout->addLayout(texts, 1);
        connect(head, &QAbstractButton::clicked, this, onToggle);
        headLine->addWidget(head, 1);
        m_head = head;

        m_chevron = new IconButton(QStringLiteral("chevron.down"), white(0.6), white(0.08), this);
        m_chevron->setObjectName(QStringLiteral("toggleButton"));
        connect(m_chevron, &QAbstractButton::clicked, this, onToggle);
        auto *remove = new IconButton(QStringLiteral("xmark"), white(0.6), withAlpha(red(), 0.15), this);
        remove->setObjectName(QStringLiteral("removeButton"));
        connect(remove, &QAbstractButton::clicked, this, onRemove);
        // The buttons sit in the head's top inset, beside the file icon.
        auto *buttons = new QVBoxLayout;
        buttons->setContentsMargins(0, 20, 0, 0);
        auto *buttonRow = new QHBoxLayout;
        buttonRow->setSpacing(4);
        buttonRow->addWidget(m_chevron);
        buttonRow->addWidget(remove);
        buttons->addLayout(buttonRow);
        buttons->addStretch(1);
        headLine->addLayout(buttons);
        auto *headHolder = new QWidget(this);
        // Setting the layout moves the head and the buttons into this holder, so the row's own
        // layout has one item for the head, with the divider and the panel added below it while
        // open.
        headHolder->setLayout(headLine);
        m_layout->addWidget(headHolder);
    }

    const FilePtr &file() const { return m_file; }
    // The row's first stop for the keyboard.
    ScaleButton *head() const { return m_head; }

    // The name that tells the file apart from the others of the run.
    void setShownName(const QString &name) { m_name->setText(name); }

    // While the file's working files are prepared, a turning indicator follows its name.
    void setBusy(bool busy)
    {
        // Returns when nothing changes, so a repeated signal cannot add a second indicator.
        if (busy == bool(m_busy))
            return;
        if (!busy) {
            m_busy->hide();
            m_busy->deleteLater();
            // Cleared by hand: the guarded pointer would turn null only when the deletion really
            // happens, and a new busy state before that would find the old indicator and make
            // none.
            m_busy = nullptr;
            return;
        }
        m_busy = new QWidget(this);
        m_busy->setObjectName(QStringLiteral("preparingIndicator"));
        auto *line = new QHBoxLayout(m_busy);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        line->addWidget(new ActivityIndicator(white(0.6), 12, m_busy));
        line->addWidget(Theme::label(QStringLiteral("Preparing…"), 11, QFont::Normal, white(0.6), m_busy));
        // Inserted before the closing stretch. With name, badge and stretch the count is 3, so the
        // indicator goes to index 2, right after the badge.
        m_nameLine->insertWidget(m_nameLine->count() - 1, m_busy);
    }

    void setPreview(const QString &preview)
    {
        // The text can arrive while the row is open; it is stored and comes into view when the row
        // closes.
        m_preview->setText(preview);
        showPreviewLine();
    }

    void setExpanded(bool expanded)
    {
        // The panel's existence is the open state, so there is no separate flag to keep in step,
        // and asking for the state the row already has does nothing.
        if (expanded == bool(m_panel))
            return;
        m_badge->setVisible(expanded);
        m_chevron->setSystemName(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
        if (expanded) {
            m_divider = new QWidget(this);
            m_divider->setFixedHeight(1);
            m_divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(white(0.06))));
            m_layout->addWidget(m_divider);
            m_panel = new QWidget(this);
            m_panel->setObjectName(QStringLiteral("parameterPanel"));
            auto *panelLayout = new QVBoxLayout(m_panel);
            panelLayout->setContentsMargins(24, 24, 24, 24);
            panelLayout->setSpacing(24);
            // The sections are built at each opening from the file's parameters. The values live
            // in those parameters, so closing the row loses no settings.
            for (const auto &parameter : m_file->configuration()->translationParameters())
                panelLayout->addWidget(ParameterPanel::parameterSection(parameter, m_panel));
            m_layout->addWidget(m_panel);
        } else {
            // The click that closed the row may still be running inside the panel.
            for (QWidget *part : {m_divider.data(), m_panel.data()}) {
                // Taken out of the layout and hidden at once, so the row closes now although the
                // widgets are deleted later.
                m_layout->removeWidget(part);
                part->hide();
                part->deleteLater();
            }
            // Both pointers are cleared before showPreviewLine() runs, since it reads m_panel to
            // tell whether the row is open.
            m_divider = nullptr;
            m_panel = nullptr;
        }
        showPreviewLine();
    }

private:
    // The preview shows only on a closed row and only when there is text, so a file without a
    // readable preview leaves no blank line.
    void showPreviewLine() { m_preview->setVisible(!m_panel && !m_preview->text().isEmpty()); }

    FilePtr m_file;
    QVBoxLayout *m_layout;
    ScaleButton *m_head;
    ElidedLabel *m_name;
    QHBoxLayout *m_nameLine;
    QPointer<QWidget> m_busy;
    QLabel *m_badge;
    QLabel *m_preview;
    IconButton *m_chevron;
    QPointer<QWidget> m_divider;
    QPointer<QWidget> m_panel;
};

FileSelectionAndConfigurationView::FileSelectionAndConfigurationView(FileSelectionViewModel *viewModel,
                                                                     std::shared_ptr<FilePicker> filePicker,
                                                                     QWidget *layerHost, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_filePicker(std::move(filePicker))
    , m_layerHost(layerHost ? layerHost : this)
{
    // The host's size changes do not reach the form's layer through any layout; eventFilter()
    // passes them on. Without a host given, the screen watches itself.
    m_layerHost->installEventFilter(this);
    setObjectName(QStringLiteral("intakeScreen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = Theme::pageScrollArea(QStringLiteral("intakeScroll"), this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);
    m_main = scroll;
    m_scroll = scroll;

    auto *content = new QWidget;
    // 1024 for the content plus the two margins of 32. In a narrower window the page scrolls
    // sideways instead of squeezing the cards.
    content->setMinimumWidth(1024 + 64);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);

    auto *cards = new QGridLayout;
    cards->setSpacing(12);
    auto *upload =
        new SourceCard(QStringLiteral("Local Files"), QStringLiteral("Upload Files"),
                       QStringLiteral("Import your files to translate. Files are read on this computer "
                                      "and their text is sent to OpenAI for translation."),
                       QStringLiteral("square.and.arrow.down"), false, content);
    upload->setObjectName(QStringLiteral("uploadFilesCard"));
    m_uploadCard = upload;
    coachMarkAnchor(upload, QStringLiteral("uploadFilesCard"));
    connect(upload, &QAbstractButton::clicked, this, [this] {
        // Set before the importer is asked for, because openImporter() reads the filter when it
        // builds the dialog's name filters.
        m_viewModel->setImporterFilter(FileSelectionViewModel::ImporterFilter::all);
        m_viewModel->setShowImporter(true);
    });
    auto *appStore =
        new SourceCard(QStringLiteral("App Store Connect"), QStringLiteral("App Store Metadata"),
                       QStringLiteral("Translate app descriptions, keywords, and release notes for your "
                                      "App Store listings."),
                       QStringLiteral("app.grid"), false, content);
    appStore->setObjectName(QStringLiteral("appStoreConnectCard"));
    coachMarkAnchor(appStore, QStringLiteral("appStoreConnectCard"));
    connect(appStore, &QAbstractButton::clicked, m_viewModel,
            &FileSelectionViewModel::startAppStoreConnectImport);
    cards->addWidget(upload, 0, 0);
    cards->addWidget(appStore, 0, 1);
    cards->setColumnStretch(0, 1);
    cards->setColumnStretch(1, 1);
    column->addLayout(cards);
    column->addSpacing(24);

    // Files of the last pick that could not be taken in, each with the reason, and the keys of a
    // catalogue taken in that are not translated.
    auto *refused = Theme::label(QString(), 12, QFont::Normal, red(), content, true);
    refused->setObjectName(QStringLiteral("refusedFilesLine"));
    refused->setContentsMargins(0, 0, 0, 16);
    const auto showRefused = [this, refused] {
        refused->setText(m_viewModel->refusedFilesMessage().value_or(QString()));
        refused->setVisible(m_viewModel->refusedFilesMessage().has_value());
    };
    // Called once by hand for a message that is already there; later changes come through the
    // signal.
    showRefused();
    connect(m_viewModel, &FileSelectionViewModel::refusedFilesMessageChanged, refused, showRefused);
    column->addWidget(refused);

    m_countLine = new QWidget(content);
    auto *countRow = new QHBoxLayout(m_countLine);
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->setSpacing(8);
    countRow->addWidget(
        new SymbolView(QStringLiteral("checkmark.circle.fill"), brandPrimary(), 14, m_countLine));
    m_countLabel = Theme::label(QString(), 13, QFont::Medium, brandPrimary(), m_countLine);
    m_countLabel->setObjectName(QStringLiteral("fileCountLine"));
    countRow->addWidget(m_countLabel);
    countRow->addWidget(Theme::label(QStringLiteral("Click any file to configure translation settings"), 13,
                                     QFont::Normal, white(0.5), m_countLine));
    countRow->addStretch(1);
    column->addWidget(m_countLine);
    column->addSpacing(16);

    m_rows = new QVBoxLayout;
    m_rows->setSpacing(rowSpacing);
    column->addLayout(m_rows);
    column->addStretch(1);
    scroll->setWidget(content);

    connect(m_viewModel->state(), &WizardState::filesChanged, this,
            &FileSelectionAndConfigurationView::syncRows);
    // Scrolling down is what makes further rows, see showRowsInView().
    connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &FileSelectionAndConfigurationView::showRowsInView);
    connect(m_viewModel, &FileSelectionViewModel::expandedFileIdChanged, this,
            &FileSelectionAndConfigurationView::showExpandedRow);
    // The signal names one file. If that file has no row yet, nothing is done here, and fileRow()
    // reads the state when the row is made.
    connect(m_viewModel->state(), &WizardState::preparingChanged, this, [this](const QString &fileId) {
        for (FileRow *row : std::as_const(m_fileRows)) {
            if (row->file()->id() == fileId)
                row->setBusy(m_viewModel->state()->isPreparing(fileId));
        }
    });
    connect(m_viewModel, &FileSelectionViewModel::showImporterChanged, this, [this] {
        // Queued, so the dialog, which may block until it is answered, opens after the click and
        // the setter have returned. Clearing the flag sends the signal too and must not open
        // anything.
        if (m_viewModel->showImporter())
            QMetaObject::invokeMethod(this, &FileSelectionAndConfigurationView::openImporter,
                                      Qt::QueuedConnection);
    });
    connect(m_viewModel, &FileSelectionViewModel::showAppStoreConnectModalChanged, this,
            &FileSelectionAndConfigurationView::updateModalLayer);
    // The state may already hold files or an open form when the screen is made, so both are
    // brought in line once without waiting for a signal.
    syncRows();
    updateModalLayer();
}

// The form's layer may lie on another widget: it goes with the screen that made it.
FileSelectionAndConfigurationView::~FileSelectionAndConfigurationView()
{
    // Deleting null does nothing, so this holds with and without an open form. The host may
    // outlive the screen, and the layer's callback uses this object.
    delete m_modalLayer;
}

QStringList FileSelectionAndConfigurationView::allowedNameFilters() const
{
    if (m_viewModel->importerFilter() == FileSelectionViewModel::ImporterFilter::xcstrings)
        return {QStringLiteral("String Catalogs (*.xcstrings)")};
    return {QStringLiteral("Plain Text and Markdown (*.txt *.md)"), QStringLiteral("Plain Text (*.txt)"),
            QStringLiteral("Markdown (*.md)")};
}

void FileSelectionAndConfigurationView::openImporter()
{
    // The call was queued, and the request may have been withdrawn in the meantime.
    if (!m_viewModel->showImporter())
        return;
    const QList<QUrl> urls = m_filePicker->pickFiles(window(), allowedNameFilters());
    // Cleared after a cancel as well as after a pick. If it stayed set, the next click on the card
    // would not change the flag.
    m_viewModel->setShowImporter(false);
    if (!urls.isEmpty())
        m_viewModel->addFiles(urls);
}

void FileSelectionAndConfigurationView::syncRows()
{
    const QList<FilePtr> &files = m_viewModel->state()->files();
    // Without files the whole line goes, including the hint to click a file.
    m_countLine->setVisible(!files.isEmpty());
    const qsizetype count = m_viewModel->state()->documentCount();
    m_countLabel->setText(QString::number(count) +
                          (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files")) +
                          QStringLiteral(" ready"));

    // A file keeps its row; only the rows of files that came or went are made or dropped. A few
    // hundred files would take seconds to make rows for: the first ones are made, as many as
    // fill the view and a screen below it, and those already made as the list was scrolled.
    const qsizetype made = std::min(files.size(), std::max(rowsInView(), m_fileRows.size()));
    // Starts with all present rows. Those whose file is still wanted are taken out below, so what
    // remains are the rows to drop.
    QHash<const File *, FileRow *> unused;
    for (FileRow *row : std::as_const(m_fileRows))
        unused.insert(row->file().get(), row);
    QList<FileRow *> rows;
    rows.reserve(made);
    // A name depends on the files before it: a file that came or went may change another's.
    const QHash<QString, QString> names = ShownName::ofDocuments(files);
    for (qsizetype index = 0; index < made; ++index) {
        const FilePtr &file = files.at(index);
        FileRow *row = unused.take(file.get());
        rows.append(row ? row : fileRow(file));
        // Set on reused rows too, because their file may have been renamed by a change elsewhere
        // in the list.
        rows.last()->setShownName(names.value(file->id()));
    }
    QWidget *focusTarget = nullptr;
    // Decides whether the new target shows a focus mark; it stays like this unless the focus was
    // on a button without one.
    Qt::FocusReason focusReason = Qt::OtherFocusReason;
    if (QWidget *focus = QApplication::focusWidget()) {
        // The keyboard stays in the list when its row goes: on the row that takes the row's place,
        // else the row before it, else the upload card. It keeps its mark only when it had one.
        qsizetype kept = 0;
        for (const FileRow *row : std::as_const(m_fileRows)) {
            // Counts the rows that stay above the one that goes. With rows A, B, C and the focus
            // in B, kept is 1 when B is reached, and index 1 of the new list is C.
            if (!unused.contains(row->file().get())) {
                ++kept;
                continue;
            }
            if (row->isAncestorOf(focus)) {
                // If the last of three rows goes, kept is 2 but the new list ends at index 1, so
                // the limit picks the row before it. An empty list leaves the upload card.
                focusTarget =
                    rows.isEmpty() ? m_uploadCard : rows.at(std::min(kept, rows.size() - 1))->head();
                const auto *button = qobject_cast<const ScaleButton *>(focus);
                if (button && !button->showsFocusMark())
                    focusReason = Qt::MouseFocusReason;
                break;
            }
        }
    }
    // The focus moves before the old row is hidden, since Qt would otherwise pass it on to a
    // widget of its own choosing.
    if (focusTarget)
        focusTarget->setFocus(focusReason);
    // The row leaves the layout at once, so the positions compared below count only rows that
    // stay.
    for (FileRow *row : std::as_const(unused)) {
        m_rows->removeWidget(row);
        row->hide();
        // The click that removed the file may still be running inside this row.
        row->deleteLater();
    }
    // Brings the layout into the order of the new list with few moves. If B and A must follow from
    // A and B, B is moved to index 0, and A is then already in place at index 1.
    for (qsizetype index = 0; index < rows.size(); ++index) {
        FileRow *row = rows.at(index);
        // Null past the end of the layout, which is the case for new rows at the bottom; they go
        // straight to the insertion.
        const QLayoutItem *placed = m_rows->itemAt(int(index));
        if (placed && placed->widget() == row)
            continue;
        // Does nothing for a new row; a row that is already placed must come out first, or the
        // layout would hold it twice.
        m_rows->removeWidget(row);
        m_rows->insertWidget(int(index), row);
        row->show();
    }
    m_fileRows = rows;
    if (focusTarget) {
        // In view once the list has been laid out without the row.
        QMetaObject::invokeMethod(
            this,
            [this, target = QPointer<QWidget>(focusTarget)] {
                // By the time this runs the target may be gone or the user may have moved the
                // focus; the list then stays where it is.
                if (target && target->hasFocus())
                    m_scroll->ensureWidgetVisible(target);
            },
            Qt::QueuedConnection);
    }
}

qsizetype FileSelectionAndConfigurationView::rowsInView() const
{
    // Rows lie below the source cards, so counting from the top of the list makes enough.
    const int shown = std::max(m_scroll->viewport()->height(), 800);
    // One row with its gap takes at least 88 + 12 = 100. At the top with a view of 700, taken as
    // 800, this gives 1600 / 100 + 1 = 17; scrolled by 2000 it gives 3600 / 100 + 1 = 37. Open
    // rows are taller, so the count errs towards too many.
    return (m_scroll->verticalScrollBar()->value() + 2 * shown) / (rowMinimumHeight + rowSpacing) + 1;
}

void FileSelectionAndConfigurationView::showRowsInView()
{
    // Runs at every step of scrolling, so it compares counts first: once all files have rows, or
    // enough are made for this position, the list is left alone.
    if (m_fileRows.size() < m_viewModel->state()->files().size() && rowsInView() > m_fileRows.size())
        syncRows();
}

void FileSelectionAndConfigurationView::showExpandedRow()
{
    const std::optional<QString> &expanded = m_viewModel->expandedFileId();
    // There is a single open id, so at most one file is open, and opening one closes the other
    // here. With no id set, the comparison is false for every row and all close.
    for (FileRow *row : std::as_const(m_fileRows))
        row->setExpanded(expanded == row->file()->id());
}

FileSelectionAndConfigurationView::FileRow *FileSelectionAndConfigurationView::fileRow(const FilePtr &file)
{
    // The callbacks carry the file's id and not the row, so they depend on no widget. Removing the
    // file comes back through filesChanged to syncRows(), which drops the row.
    auto *row = new FileRow(
        file, [this, id = file->id()] { toggleRow(id); },
        [this, id = file->id()] { m_viewModel->removeFile(id); });
    // A row can be made long after its file was added, when the list is scrolled to it, so it
    // takes over the open and busy states that earlier signals announced.
    row->setExpanded(m_viewModel->expandedFileId() == file->id());
    row->setBusy(m_viewModel->state()->isPreparing(file->id()));
    loadPreview(row);
    return row;
}

void FileSelectionAndConfigurationView::loadPreview(FileRow *row)
{
    // Only the start of the file is read, away from the window, so a large file or a slow disk
    // never holds up the screen.
    auto *watcher = new QFutureWatcher<QString>(row);
    connect(watcher, &QFutureWatcherBase::finished, row, [row, watcher] {
        // Deletion waits for the event loop, so the result can still be read on the next line.
        watcher->deleteLater();
        row->setPreview(watcher->result());
    });
    // Set after the connection is made, so the end of a very quick read is not missed. The worker
    // gets its own copy of the URL and touches no widget.
    watcher->setFuture(QtConcurrent::run(workPool(), [url = row->file()->url()] { return previewOf(url); }));
}

// Runs on a worker thread, so it must not use the screen or its rows; it works from the URL alone.
QString FileSelectionAndConfigurationView::previewOf(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    try {
        // Three bytes at most per character of the preview, and one more to tell there is more.
        const FileAccess::TextStart start =
            FileAccess::readUtf8Start(url.toLocalFile(), (previewCharacters + 1) * 3);
        // For 150 characters, 151 * 3 = 453 bytes are asked for. A plain text of exactly 150
        // letters is shown whole; with 151 it is cut to 150 and gets the dots.
        QString preview = start.text.left(previewCharacters);
        if (start.truncated || start.text.size() > previewCharacters)
            preview += QStringLiteral("...");
        // Replaced after the cut and one for one, so the preview stays on a single line and its
        // length does not change.
        return preview.replace(u'\n', u' ');
    } catch (const FileAccessError &) {
        // A file whose text cannot be read shows no preview; the translation step names the fault.
        return QString();
    }
}

void FileSelectionAndConfigurationView::toggleRow(const QString &fileId)
{
    // Clicking the open row closes it; clicking another one replaces the id. The rows themselves
    // change in showExpandedRow().
    if (m_viewModel->expandedFileId() == fileId)
        m_viewModel->setExpandedFileId(std::nullopt);
    else
        m_viewModel->setExpandedFileId(fileId);
}

void FileSelectionAndConfigurationView::updateModalLayer()
{
    const bool shown = m_viewModel->showAppStoreConnectModal();
    Motion::transitionalBlur(m_main, shown, 4);
    // Disabled as well as blurred, so neither mouse nor keyboard reaches the controls behind the
    // form.
    m_main->setEnabled(!shown);
    if (!shown) {
        // The dismissing click may still be running inside the layer or its form, so deletion is
        // put off; the pointer is cleared now so that a new request builds a new layer.
        if (m_modalLayer)
            m_modalLayer->deleteLater();
        m_modalLayer = nullptr;
        return;
    }
    // A repeated signal keeps the open form, along with whatever has been typed into it.
    if (m_modalLayer)
        return;
    m_modalLayer = new Scrim([this] { m_viewModel->dismissAppStoreConnectModal(); }, m_layerHost);
    auto *layout = new QVBoxLayout(m_modalLayer);
    auto *form = new AppStoreConnectModal(m_viewModel, m_modalLayer);
    layout->addWidget(form, 0, Qt::AlignCenter);
    // No layout of the host manages the layer, so it is given the host's full area here and again
    // in eventFilter().
    m_modalLayer->setGeometry(m_layerHost->rect());
    m_modalLayer->show();
    m_modalLayer->raise();
    // Asked for after the layer is shown and raised, since a hidden field cannot take the keyboard
    // yet.
    form->focusFirstField();
    Motion::blurIn(form, 8, AppAnimation::enter(), Qt::transparent);
}

void FileSelectionAndConfigurationView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A taller window shows more of the list, which may need rows that scrolling has not made yet.
    showRowsInView();
}

bool FileSelectionAndConfigurationView::eventFilter(QObject *watched, QEvent *event)
{
    // The resize is only observed: the event goes on to the base class below, so the host still
    // handles it.
    if (watched == m_layerHost && event->type() == QEvent::Resize && m_modalLayer)
        m_modalLayer->setGeometry(m_layerHost->rect());
    return QWidget::eventFilter(watched, event);
}

// The form's layer lies beside the screen, not in it: it shows and hides with the screen (a page
// laid over the wizard hides both).
void FileSelectionAndConfigurationView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_modalLayer) {
        // Raised again because other widgets of the host may have come to lie above the layer
        // while the screen was away.
        m_modalLayer->show();
        m_modalLayer->raise();
    }
}

void FileSelectionAndConfigurationView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hidden but kept, so the form comes back as it was when the screen is shown again.
    if (m_modalLayer)
        m_modalLayer->hide();
}
