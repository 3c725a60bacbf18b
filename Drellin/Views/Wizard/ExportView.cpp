/*
 * Shows one of three stacked pages, chosen from the model's state: the list of what can be
 * exported, the running progress, or the result. The constructor builds the pages first, then
 * connects the model's signals to refresh methods that read the model again and write into the
 * stored widgets. A chosen folder goes through a bookmark and the stored settings to an access
 * object. That object is kept in a list and handed to the model's export as two callbacks, one
 * asking whether access still holds and one giving it up. Steps that follow the chooser are put
 * off to the event loop so that its handler can return first.
 */
#include "ExportView.h"

#include "Drellin/Models/Settings.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/OverwriteQuestion.h"

#include "Platform/FolderBookmark.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace BrandColors;

namespace {

constexpr int boxMaximumWidth = 600;
constexpr int exportedListMaximumHeight = 200;

QColor boxGrey()
{
    return grey(0.17);
}

// One of the three views: its content centred, 24 apart, 32 from every edge.
QVBoxLayout *centredColumn(QWidget *view)
{
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    // The first of two stretches. The caller adds the second after its own content, and the equal
    // factors centre whatever lies between; without the closing one the content would sink to the
    // bottom.
    column->addStretch(1);
    return column;
}

QLabel *centredLabel(const QString &text, int size, QFont::Weight weight, const QColor &colour,
                     QWidget *parent)
{
    QLabel *label = Theme::label(text, size, weight, colour, parent, true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A widget that takes the width the column offers, up to its maximum, and stays centred in it.
template <typename Base> class UpTo : public Base
{
public:
    // The first argument is the maximum width; the rest go on unchanged to the base's constructor,
    // so any widget type can be wrapped without a constructor of its own.
    template <typename... Args>
    explicit UpTo(int maximumWidth, Args &&...args)
        : Base(std::forward<Args>(args)...)
    {
        // The base depends on the template parameter, so the member is found only through this->.
        this->setMaximumWidth(maximumWidth);
    }
    // A layout gives a widget aligned in its cell no more than its hinted width. Hinting the
    // maximum makes a 600 point box 600 wide in a column of 900, and lets it shrink to about 500
    // in a column of 500.
    QSize sizeHint() const override { return {this->maximumWidth(), Base::sizeHint().height()}; }
};

// A box of the screen's grey, as wide as the column allows up to 600 points.
RoundedBox *listBox(const QString &heading, QWidget *parent, QVBoxLayout *&layout)
{
    // The layout comes back through the reference with the heading already in it, so what the
    // caller adds lands below the heading. Spacing is left to the caller.
    auto *box = new UpTo<RoundedBox>(boxMaximumWidth, boxGrey(), Qt::transparent, 12, parent);
    layout = new QVBoxLayout(box);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(Theme::label(heading, 16, QFont::DemiBold, Qt::white, box));
    return box;
}

// Makes the frame shared by the rows of both lists. The caller fills the returned layout from left
// to right, adds the row to its list and shows it.
RoundedBox *listRow(QWidget *parent, QHBoxLayout *&layout)
{
    auto *row = new RoundedBox(boxGrey(), Qt::transparent, 8, parent);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);
    return row;
}

void clearRows(QVBoxLayout *layout)
{
    // takeAt() hands over the item and returns null once the layout is empty, which ends the loop.
    // Deleting an item does not delete its widget, so the two are disposed of separately.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop. Hiding at once keeps an old row from being seen
            // together with the new ones until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Access to the export folder held for one export. Here access is the right to read and write
// in the folder, checked when it starts; it is given up at most once, by stop() or on release.
class ExportView::SecurityScopedAccess
{
public:
    // m_path must stay declared before m_isAccessing: members are initialised in the order of
    // declaration, and the access check reads m_path, not the parameter that was moved from.
    explicit SecurityScopedAccess(QString path)
        : m_path(std::move(path))
        , m_isAccessing(FolderBookmark::startAccessing(m_path))
    {}
    ~SecurityScopedAccess() { stop(); }
    SecurityScopedAccess(const SecurityScopedAccess &) = delete;
    SecurityScopedAccess &operator=(const SecurityScopedAccess &) = delete;

    const QString &path() const { return m_path; }
    bool isAccessing() const { return m_isAccessing; }
    // Clears the flag and nothing more, so calling it again, or destroying the object afterwards,
    // changes nothing. Copies of the shared pointer see the change, among them the callback that
    // the export asks.
    void stop() { m_isAccessing = false; }

private:
    QString m_path;
    bool m_isAccessing;
};

ExportView::ExportView(std::shared_ptr<WizardState> state, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(new ExportViewModel(state, this))
{
    setObjectName(QStringLiteral("folderExport"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Many rows scroll rather than stretch the window.
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // Page and views are made without a parent: the stacked layout takes in the views, and the
    // scroll area takes ownership of the page in setWidget(), after its layout is in place.
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    m_pages = new QStackedLayout(page);
    m_selection = selectionView();
    m_exporting = exportingView();
    m_success = successView();
    for (QWidget *view : {m_selection, m_exporting, m_success})
        m_pages->addWidget(view);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    // The five signals have the same signature, which lets one list hold them. They share one
    // handler because refresh() reads the whole state again instead of a single change.
    for (auto signal : {&ExportViewModel::isExportingChanged, &ExportViewModel::exportSuccessChanged,
                        &ExportViewModel::exportProgressChanged, &ExportViewModel::statusMessageChanged,
                        &ExportViewModel::exportErrorChanged})
        connect(m_viewModel, signal, this, &ExportView::refresh);
    // A finished run may have changed what is there to export.
    connect(m_viewModel, &ExportViewModel::isExportingChanged, this, &ExportView::refreshItems);
    connect(m_viewModel, &ExportViewModel::exportedFilesChanged, this, &ExportView::refreshExportedFiles);
    connect(m_viewModel, &ExportViewModel::pendingOverwriteConfirmationChanged, this,
            &ExportView::refreshQuestion);
    connect(state.get(), &WizardState::filesChanged, this, &ExportView::refreshItems);
    connect(state.get(), &WizardState::selectedLanguagesChanged, this, &ExportView::refreshItems);
    // The first fill comes after the pages are built, since these methods write to widgets that
    // would still be null before. The screen then also shows a state the model already had.
    refreshItems();
    refreshExportedFiles();
    refresh();
}

ExportView::~ExportView() = default;

QWidget *ExportView::selectionView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("exportSelectionView"));
    QVBoxLayout *column = centredColumn(view);

    auto *header = new QVBoxLayout;
    header->setSpacing(16);
    header->addWidget(new SymbolView(QStringLiteral("square.and.arrow.up"), brandPrimary(), 48, view), 0,
                      Qt::AlignHCenter);
    header->addWidget(centredLabel(QStringLiteral("Export Translations"), 24, QFont::Bold, Qt::white, view));
    header->addWidget(
        centredLabel(QStringLiteral("Choose a destination folder to export your translated files"), 14,
                     QFont::Normal, white(0.6), view));
    column->addLayout(header);

    QVBoxLayout *files = nullptr;
    RoundedBox *filesBox = listBox(QStringLiteral("Files to Export"), view, files);
    filesBox->setObjectName(QStringLiteral("filesToExport"));
    files->setSpacing(12);
    // This line and m_itemRows share the place below the heading; refreshItems() shows exactly one
    // of them.
    m_noItems = Theme::label(QStringLiteral("No translated files available for export"), 13, QFont::Normal,
                             white(0.6), filesBox);
    m_noItems->setObjectName(QStringLiteral("noExportableFiles"));
    m_noItems->setContentsMargins(0, 8, 0, 8);
    files->addWidget(m_noItems);
    m_itemRows = new QWidget(filesBox);
    m_itemLayout = new QVBoxLayout(m_itemRows);
    m_itemLayout->setContentsMargins(0, 0, 0, 0);
    m_itemLayout->setSpacing(8);
    files->addWidget(m_itemRows);
    column->addWidget(filesBox, 0, Qt::AlignHCenter);

    const QColor warning = orange();
    auto *errorBox = new RoundedBox(withAlpha(warning, 0.1), withAlpha(warning, 0.3), 12, view);
    errorBox->setObjectName(QStringLiteral("exportErrorBox"));
    auto *errorRow = new QHBoxLayout(errorBox);
    // These insets and the spacing, with the 14 point symbol, are counted again in fitErrorText().
    // Change them in both places, or the text gets the wrong width.
    errorRow->setContentsMargins(16, 16, 16, 16);
    errorRow->setSpacing(12);
    errorRow->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), warning, 14, errorBox));
    // Its size is fixed by fitErrorText() whenever the text or the width of the screen changes, so
    // the layout does not choose it.
    m_errorText = Theme::label(QString(), 13, QFont::Normal, Qt::white, errorBox, true);
    m_errorText->setObjectName(QStringLiteral("exportErrorText"));
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorRow->addWidget(m_errorText, 1);
    m_errorBox = errorBox;
    column->addWidget(errorBox, 0, Qt::AlignHCenter);

    m_chooseButton = new ScaleButton(view);
    m_chooseButton->setObjectName(QStringLiteral("chooseExportLocation"));
    auto *label = new QHBoxLayout(m_chooseButton);
    label->setContentsMargins(32, 12, 32, 12);
    label->setSpacing(8);
    m_chooseSymbol = new SymbolView(QStringLiteral("folder"), Qt::white, 14, m_chooseButton);
    label->addWidget(m_chooseSymbol);
    m_chooseText = Theme::label(QStringLiteral("Choose Export Location"), 14, QFont::DemiBold, Qt::white,
                                m_chooseButton);
    label->addWidget(m_chooseText);
    connect(m_chooseButton, &QAbstractButton::clicked, this, &ExportView::selectExportFolder);
    column->addWidget(m_chooseButton, 0, Qt::AlignHCenter);

    column->addStretch(1);
    return view;
}

QWidget *ExportView::exportingView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("exportingView"));
    QVBoxLayout *column = centredColumn(view);
    m_progressBar = new UpTo<QProgressBar>(400, view);
    m_progressBar->setObjectName(QStringLiteral("exportProgressBar"));
    // The bar counts in thousandths, so it moves in steps of a tenth of a percent; refresh()
    // scales the model's fraction to match.
    m_progressBar->setRange(0, 1000);
    m_progressBar->setTextVisible(false);
    // The radius of 3 in the style below is half of this height, which gives the bar round ends.
    // Change the two together.
    m_progressBar->setFixedHeight(6);
    m_progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
            .arg(css(white(0.12)), css(brandPrimary())));
    column->addWidget(m_progressBar, 0, Qt::AlignHCenter);
    m_exportingStatus = centredLabel(QString(), 14, QFont::Normal, white(0.8), view);
    m_exportingStatus->setObjectName(QStringLiteral("exportingStatus"));
    column->addWidget(m_exportingStatus);
    m_percentage = centredLabel(QString(), 16, QFont::DemiBold, Qt::white, view);
    m_percentage->setObjectName(QStringLiteral("exportPercentage"));
    column->addWidget(m_percentage);
    column->addStretch(1);
    return view;
}

QWidget *ExportView::successView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("exportSuccessView"));
    QVBoxLayout *column = centredColumn(view);
    column->addWidget(new SymbolView(QStringLiteral("checkmark.circle.fill"), green(), 64, view), 0,
                      Qt::AlignHCenter);
    column->addWidget(centredLabel(QStringLiteral("Export Complete"), 24, QFont::Bold, Qt::white, view));
    m_successStatus = centredLabel(QString(), 14, QFont::Normal, white(0.6), view);
    m_successStatus->setObjectName(QStringLiteral("exportSuccessStatus"));
    column->addWidget(m_successStatus);

    QVBoxLayout *exported = nullptr;
    RoundedBox *box = listBox(QStringLiteral("Exported Files"), view, exported);
    box->setObjectName(QStringLiteral("exportedFiles"));
    exported->setSpacing(8);
    m_exportedScroll = new QScrollArea(box);
    m_exportedScroll->setWidgetResizable(true);
    m_exportedScroll->setFrameShape(QFrame::NoFrame);
    // A long name or folder is shortened by its label, so rows need no sideways scrolling; the
    // height is set in refreshExportedFiles().
    m_exportedScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_exportedScroll->viewport()->setAutoFillBackground(false);
    m_exportedRows = new QWidget;
    m_exportedRows->setAutoFillBackground(false);
    m_exportedLayout = new QVBoxLayout(m_exportedRows);
    m_exportedLayout->setContentsMargins(0, 0, 0, 0);
    m_exportedLayout->setSpacing(8);
    m_exportedScroll->setWidget(m_exportedRows);
    exported->addWidget(m_exportedScroll);
    m_exportedBox = box;
    column->addWidget(box, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return view;
}

void ExportView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The working files may have changed while the screen was away.
    refreshItems();
}

void ExportView::resizeEvent(QResizeEvent *event)
{
    // The room for the error text follows from the width of the screen, so it is fitted again
    // after a resize.
    QWidget::resizeEvent(event);
    fitErrorText();
}

void ExportView::fitErrorText()
{
    // The box is as wide as its text, up to the width of the column; a longer text wraps. Without
    // a text the box is hidden and there is nothing to fit (an empty label has no height).
    if (m_errorText->text().isEmpty())
        return;
    // What the box needs beside its text: two insets of 16, the spacing of 12 and the symbol of
    // 14, together 58.
    const int besideText = 2 * 16 + 12 + 14;
    // The two column margins of 32 go off as well: a screen 800 wide leaves 800 - 64 - 58 = 678
    // for the text. A screen of 200 would leave 78, so the floor of 120 applies.
    const int available = std::max(120, width() - 2 * 32 - besideText);
    const int wanted = m_errorText->fontMetrics().size(0, m_errorText->text()).width() + 1;
    // With 678 available, a text measuring 300 gets a label 300 wide, and one measuring 900 gets
    // 678 and the height its wrapped lines need at that width.
    const int textWidth = std::min(wanted, available);
    m_errorText->setFixedSize(textWidth, m_errorText->heightForWidth(textWidth));
}

void ExportView::refresh()
{
    const ExportViewModel &model = *m_viewModel;
    // A running export comes before a success, so a second run shows its progress even if the
    // earlier success is still set. With neither, the list and any error are shown.
    m_pages->setCurrentWidget(model.isExporting()     ? m_exporting
                              : model.exportSuccess() ? m_success
                                                      : m_selection);

    const std::optional<QString> &error = model.exportError();
    m_errorBox->setVisible(error.has_value());
    // The text is set before the fit, which measures it; an absent error becomes an empty text,
    // and the fit then returns early.
    m_errorText->setText(error.value_or(QString()));
    fitErrorText();

    // Rounded, not cut off: a progress of 0.4567 becomes 457 of 1000.
    m_progressBar->setValue(int(std::lround(model.exportProgress() * 1000)));
    // The same message feeds this page and the success page, so it is right on whichever of the
    // two is shown.
    m_exportingStatus->setText(model.statusMessage());
    m_percentage->setText(QString::number(model.exportPercentage()) + u'%');
    m_successStatus->setText(model.statusMessage());
}

void ExportView::refreshItems()
{
    // The list stays as it was while an export runs. Nothing is lost by returning here, because
    // the change of isExporting at the end of the run calls this method again.
    if (m_viewModel->isExporting())
        return;
    m_items = m_viewModel->exportableItems();
    clearRows(m_itemLayout);
    for (const ExportViewModel::ExportableItem &item : std::as_const(m_items)) {
        QHBoxLayout *layout = nullptr;
        // Rows are built afresh on each call and keep no state of their own, so nothing outside
        // this method should hold on to one.
        RoundedBox *row = listRow(m_itemRows, layout);
        row->setObjectName(QStringLiteral("exportableItem"));
        layout->addWidget(new SymbolView(QStringLiteral("doc.text"), white(0.6), 14, row));
        auto *name = new ElidedLabel(ShownName::of(item.file->name()), Theme::font(13), Qt::white, row,
                                     Qt::ElideMiddle);
        name->setObjectName(QStringLiteral("exportableFileName"));
        layout->addWidget(name);
        layout->addWidget(Theme::label(QStringLiteral("\u2192"), 13, QFont::Normal, white(0.6), row));
        QLabel *code = Theme::label(Constants::rawValue(item.language).toUpper(), 13, QFont::Medium,
                                    brandPrimary(), row);
        code->setObjectName(QStringLiteral("exportableLanguage"));
        layout->addWidget(code);
        layout->addStretch(1);
        m_itemLayout->addWidget(row);
        // A child made for a parent already on screen starts hidden, so the row has to be shown
        // explicitly.
        row->show();
    }
    const bool empty = m_items.isEmpty();
    m_noItems->setVisible(empty);
    m_itemRows->setVisible(!empty);
    // Drawn at half opacity while disabled: each part at half its own opacity, since the button
    // keeps its graphics effect for the press.
    const double opacity = empty ? 0.5 : 1.0;
    // With nothing to export the button is disabled, so a folder cannot be asked for in vain.
    m_chooseButton->setEnabled(!empty);
    m_chooseButton->setLook({withAlpha(brandPrimary(), opacity), Qt::transparent, 12});
    m_chooseSymbol->setColour(white(opacity));
    Theme::setLabelColour(m_chooseText, white(opacity));
}

void ExportView::refreshExportedFiles()
{
    clearRows(m_exportedLayout);
    const QList<ExportViewModel::ExportedFile> &files = m_viewModel->exportedFiles();
    for (const ExportViewModel::ExportedFile &file : files) {
        QHBoxLayout *layout = nullptr;
        RoundedBox *row = listRow(m_exportedRows, layout);
        row->setObjectName(QStringLiteral("exportedFile"));
        layout->addWidget(new SymbolView(QStringLiteral("doc.text.fill"), green(), 14, row));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Splits the written path into the two lines of the row: /out/de/a.md shows a.md above and
        // /out/de below it.
        const QFileInfo written(file.url.toLocalFile());
        auto *name = new ElidedLabel(ShownName::of(written.fileName()), Theme::font(13), Qt::white, row,
                                     Qt::ElideMiddle);
        name->setObjectName(QStringLiteral("exportedFileName"));
        texts->addWidget(name);
        auto *folder = new ElidedLabel(ShownName::of(written.absolutePath()), Theme::font(11), white(0.5),
                                       row, Qt::ElideMiddle);
        folder->setObjectName(QStringLiteral("exportedFileFolder"));
        texts->addWidget(folder);
        layout->addLayout(texts, 1);
        m_exportedLayout->addWidget(row);
        // A layout leaves hidden widgets out of its size hint, so the rows must be shown before
        // the height is measured below.
        row->show();
    }
    // A run that wrote nothing shows its message without an empty box.
    m_exportedBox->setVisible(!files.isEmpty());
    // The list is as tall as its rows, up to 200 points; beyond that it scrolls.
    m_exportedScroll->setFixedHeight(
        std::min(m_exportedLayout->sizeHint().height(), exportedListMaximumHeight));
}

void ExportView::refreshQuestion()
{
    const std::optional<ExportViewModel::PendingOverwriteConfirmation> &pending =
        m_viewModel->pendingOverwriteConfirmation();
    // A question on screen that is no longer the model's goes away without answering.
    if (OverwriteQuestion *shown = m_questionBox) {
        // Cleared before close(): if closing makes the old box send an answer, the check in the
        // handler below no longer matches and the model is not answered for a question it has
        // dropped.
        m_questionBox = nullptr;
        shown->close();
    }
    if (!pending)
        return;
    auto *box = new OverwriteQuestion({pending->fileName, pending->linkDestination, {}}, this);
    // Whichever way the alert goes away it answers once, "Overwrite" only from its button.
    connect(box, &OverwriteQuestion::answered, this, [this, box](bool overwrite) {
        if (m_questionBox != box)
            return;
        // Cleared before the model is told, because the answer may change the pending question and
        // lead straight back into refreshQuestion(), which must not find this box as the one on
        // screen.
        m_questionBox = nullptr;
        m_viewModel->confirmOverwrite(overwrite);
    });
    // Stored before the box opens, as the handler takes an answer only from the box stored here.
    m_questionBox = box;
    box->open();
}

void ExportView::selectExportFolder()
{
    // A chooser is made for every click and the window stays usable beside it, so several can be
    // open at once. That is why folder accesses are kept in a list and not in a single member.
    auto *chooser = new QFileDialog(this);
    chooser->setObjectName(QStringLiteral("exportFolderChooser"));
    chooser->setWindowTitle(QStringLiteral("Choose a destination folder to export your translated files"));
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly, true);
    chooser->setLabelText(QFileDialog::Accept, QStringLiteral("Select Export Folder"));
    chooser->setWindowModality(Qt::NonModal);
    connect(chooser, &QFileDialog::finished, this, [this, chooser](int result) {
        // The deletion waits for the event loop, so the chooser can still be asked for its
        // selection on the next line, and it is released after a cancel too.
        chooser->deleteLater();
        const QStringList chosen = chooser->selectedFiles();
        // Cancelling, or accepting without a folder, leaves the settings, the error and the screen
        // as they were.
        if (result != QDialog::Accepted || chosen.isEmpty() || chosen.first().isEmpty())
            return;
        handleChosenFolder(chosen.first());
    });
    chooser->show();
}

void ExportView::handleChosenFolder(const QString &path)
{
    // Declared outside the try block since the resolved path is used after it.
    QByteArray bookmark;
    FolderBookmark::Resolved resolved;
    try {
        bookmark = FolderBookmark::create(path);
        // Path and bookmark are stored in one update so that they belong to the same folder. If
        // the bookmark cannot be created, this line is not reached and the earlier folder stays in
        // the settings.
        Settings::updateStored([&](Settings &settings) {
            settings.defaultExportFolder = path;
            settings.defaultExportFolderBookmark = bookmark;
        });
        // Resolved from the bookmark just made, and the export goes to the resolved path. If this
        // fails, the new folder has already been stored.
        resolved = FolderBookmark::resolve(bookmark);
    } catch (const FolderBookmarkError &error) {
        showErrorLater(QStringLiteral("Failed to save export folder access: ") + error.description());
        return;
    }
    auto access = std::make_shared<SecurityScopedAccess>(resolved.path);
    // The folder can exist and still refuse access. The object is then dropped here without
    // entering the list, and no export starts.
    if (!access->isAccessing()) {
        showErrorLater(QStringLiteral(
            "Permission denied to access the selected folder. Please try selecting the folder again."));
        return;
    }
    // Listed before the export is started, so holdsFolderAccess() is already true in the gap
    // before the timer fires.
    m_folderAccesses.append(access);
    // Started from the event loop, after the chooser's handler has returned. With this view as
    // context, the call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this, access] { startExport(access->path(), access); });
}

void ExportView::startExport(const QString &folder, const std::shared_ptr<SecurityScopedAccess> &access)
{
    // The first callback lets the model ask whether access still holds; the second gives it up.
    // Both hold the shared pointer, so the object outlives its removal from the list inside the
    // second one.
    m_viewModel->exportFiles(
        QUrl::fromLocalFile(folder), [access] { return access->isAccessing(); },
        [this, access] {
            // Shared pointers compare by the object they point to, so this takes out the access of
            // this export and leaves those of others in place.
            m_folderAccesses.removeOne(access);
            access->stop();
        });
}

void ExportView::showErrorLater(const QString &message)
{
    // The model holds the error, not this view: setting it there brings the text back through
    // exportErrorChanged and refresh(). The message is captured by value because the caller's
    // string is gone by then.
    QTimer::singleShot(0, this, [this, message] { m_viewModel->setExportError(message); });
}
