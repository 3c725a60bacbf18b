/*
 * Builds a scrolling upload screen and turns picked or dropped files into addFiles calls on the
 * view model. Widgets and drag handlers do not change each other directly: they set flags on the
 * model, and its change signals restyle the drop zone, open the file dialog, sync the rows or show
 * the open one. Both ways in pass through the event loop before any file is added, so no click or
 * drop handler has to wait for that work. The drop zone must exist before the model's signals are
 * connected, because the handlers use it without a null check.
 */
#include "FileUploadAndConfigView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Wizard/GuidanceCard.h"
#include "Drellin/Views/Wizard/ParameterPanel.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

using namespace BrandColors;
using namespace Qt::StringLiterals;

namespace {

// Measured in graphemes, not in UTF-16 units, so the cut string can hold more than 150 QChars.
constexpr int previewLength = 150;

// The local files a drag carries; links to anything else are not files to take in.
QList<QUrl> droppedFileUrls(const QMimeData *mime)
{
    // Missing mime data or a drag without links gives an empty list, which the drag handlers take
    // as a refusal. A mixed drag is filtered, not refused: two local files and one web link give
    // two URLs. The kind of file is not looked at here.
    QList<QUrl> urls;
    if (!mime || !mime->hasUrls())
        return urls;
    for (const QUrl &url : mime->urls()) {
        if (url.isLocalFile())
            urls.append(url);
    }
    return urls;
}

} // namespace

// The drop zone: a dashed rounded outline over a faint fill, an icon tile, two lines of text
// and the "Browse Files" button; outline, fill and tile turn to the brand colour during a drag.
class FileUploadAndConfigView::DropZone : public QWidget
{
public:
    // The callback is connected with this widget as context, so it cannot run once the zone is
    // gone.
    DropZone(std::function<void()> onBrowse, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"uploadArea"_s);
        setFixedHeight(220);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        column->addStretch(1);

        m_tile = new RoundedBox(Qt::transparent, Qt::transparent, 16, this);
        m_tile->setObjectName(u"uploadIconTile"_s);
        m_tile->setFixedSize(64, 64);
        m_arrow = centredSymbol(m_tile, u"square.and.arrow.down"_s, Qt::white, 28);
        column->addWidget(m_tile, 0, Qt::AlignHCenter);
        column->addWidget(Theme::label(u"Drop files here"_s, 16, QFont::Medium, Qt::white, this), 0,
                          Qt::AlignHCenter);
        column->addWidget(
            Theme::label(u"or click to browse your files"_s, 13, QFont::Normal, white(0.6), this), 0,
            Qt::AlignHCenter);

        auto *browse =
            new ReviewButton({u"doc.text"_s, 14, u"Browse Files"_s, 14, QFont::DemiBold, 8, {16, 10, 16, 10}},
                             Qt::white, Glass::buttonLook(Glass::Kind::regular, 12, brandPrimary()), this);
        browse->setObjectName(u"browseFilesButton"_s);
        connect(browse, &QAbstractButton::clicked, this, std::move(onBrowse));
        column->addWidget(browse, 0, Qt::AlignHCenter);
        column->addStretch(1);
        // Comes last because it colours the tile and the arrow, which must both exist by now; the
        // tile was made transparent and gets its resting colour here.
        setDragging(false);
    }

    bool isDragging() const { return m_dragging; }
    // Both colours are worked out from the flag on each paint, so a change of state needs only the
    // flag and a repaint.
    QColor outlineColour() const { return m_dragging ? brandPrimary() : white(0.2); }
    QColor fillColour() const { return m_dragging ? withAlpha(brandPrimary(), 0.1) : white(0.05); }

    // The tile and arrow keep their own colours and are told the new ones, while the outline and
    // fill follow through update().
    void setDragging(bool dragging)
    {
        m_dragging = dragging;
        m_tile->setColours(dragging ? brandPrimary() : white(0.12), Qt::transparent);
        m_arrow->setColour(dragging ? QColor(Qt::white) : white(0.6));
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(shape, fillColour());
        // Six points drawn, six left out: Qt counts dash lengths in pen widths.
        QPen dashed(outlineColour(), 2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashed.setDashPattern({3, 3});
        dashed.setMiterLimit(10);
        dashed.setDashOffset(0);
        painter.setPen(dashed);
        // A pen 2 wide straddles its path by 1 on each side. Moving the path in by 1 keeps the
        // whole stroke inside the widget, and the radius of 15 plus that 1 matches the fill's
        // corner of 16.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
        painter.drawPath(outline);
    }

private:
    bool m_dragging{false};
    RoundedBox *m_tile;
    SymbolView *m_arrow;
};

FileUploadAndConfigView::FileUploadAndConfigView(FileUploadViewModel *viewModel,
                                                 std::shared_ptr<FilePicker> filePicker, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel ? viewModel : new FileUploadViewModel(this))
    , m_filePicker(std::move(filePicker))
{
    setObjectName(u"uploadAndConfigScreen"_s);
    // The screen itself takes the drops, so files can land outside the dashed zone, which only
    // displays the drag state.
    setAcceptDrops(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"uploadScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    // The column is never narrower than 1024 points; a narrower window scrolls sideways.
    content->setMinimumWidth(1024 + 2 * 32);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);

    m_guidanceCard = new GuidanceCard(int(m_viewModel->files().size()), content);
    column->addWidget(m_guidanceCard);
    column->addSpacing(32);
    column->addWidget(uploadArea());
    column->addSpacing(24);
    // Files of the last pick or drop that could not be taken in, each with the reason.
    auto *refused = Theme::label(QString(), 12, QFont::Normal, red(), content, true);
    refused->setObjectName(u"refusedFilesLine"_s);
    refused->setContentsMargins(0, 0, 0, 16);
    // Runs once for the message the model may already hold and again on each change. Hiding the
    // label also removes its bottom margin of 16, so no gap is left without a message.
    const auto showRefused = [this, refused] {
        refused->setText(m_viewModel->refusedFilesMessage().value_or(QString()));
        refused->setVisible(m_viewModel->refusedFilesMessage().has_value());
    };
    showRefused();
    connect(m_viewModel, &FileUploadViewModel::refusedFilesMessageChanged, refused, showRefused);
    column->addWidget(refused);

    m_rowList = new QWidget(content);
    m_rowList->setObjectName(u"fileRowList"_s);
    m_rows = new QVBoxLayout(m_rowList);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(12);
    column->addWidget(m_rowList);
    column->addStretch(1);
    scroll->setWidget(content);

    connect(m_viewModel, &FileUploadViewModel::filesChanged, this, &FileUploadAndConfigView::syncRows);
    connect(m_viewModel, &FileUploadViewModel::expandedFileIdChanged, this,
            &FileUploadAndConfigView::showExpandedRow);
    connect(m_viewModel, &FileUploadViewModel::isDraggingChanged, this,
            [this] { m_dropZone->setDragging(m_viewModel->isDragging()); });
    connect(m_viewModel, &FileUploadViewModel::showImporterChanged, this, [this] {
        // The dialog runs its own event loop: open it after the click that asked for it.
        if (m_viewModel->showImporter())
            QMetaObject::invokeMethod(this, &FileUploadAndConfigView::openImporter, Qt::QueuedConnection);
    });
    // The model may have been in use before this screen was made, and changes from before the
    // connections send no signal here, so the drag state, the rows and a pending import request
    // are read once by hand.
    m_dropZone->setDragging(m_viewModel->isDragging());
    syncRows();
    if (m_viewModel->showImporter())
        QMetaObject::invokeMethod(this, &FileUploadAndConfigView::openImporter, Qt::QueuedConnection);
}

QWidget *FileUploadAndConfigView::uploadArea()
{
    // A click only raises the model's flag; the dialog opens later through showImporterChanged and
    // openImporter.
    m_dropZone = new DropZone([this] { m_viewModel->setShowImporter(true); }, this);
    return m_dropZone;
}

QList<FileUploadAndConfigView::TextOption> FileUploadAndConfigView::toneOptions()
{
    QList<TextOption> options;
    for (const Constants::Tone tone :
         {Constants::Tone::formal, Constants::Tone::neutral, Constants::Tone::friendly})
        options.append({Constants::rawValue(tone), Constants::label(tone), Constants::description(tone),
                        Constants::icon(tone)});
    return options;
}

QList<FileUploadAndConfigView::TextOption> FileUploadAndConfigView::domainOptions()
{
    // Legal and medical texts are not offered here, and the everyday domain comes first.
    QList<TextOption> options;
    for (const Constants::Domain domain : {Constants::Domain::general, Constants::Domain::technical,
                                           Constants::Domain::business, Constants::Domain::creative})
        options.append({Constants::rawValue(domain), Constants::label(domain),
                        Constants::descriptionText(domain), Constants::icon(domain)});
    return options;
}

const QList<FileUploadAndConfigView::TokenUnitOption> &FileUploadAndConfigView::tokenUnitOptions()
{
    // Built on the first call and kept for the life of the program, which is why a reference can
    // be returned; the texts stay as they were at that call.
    static const QList<TokenUnitOption> options = [] {
        QList<TokenUnitOption> rows;
        for (const Constants::TokenUnit unit : Constants::allTokenUnits())
            rows.append({unit, Constants::label(unit), Constants::details(unit), Constants::icon(unit),
                         Constants::recommended(unit)});
        return rows;
    }();
    return options;
}

QString FileUploadAndConfigView::formatFileSize(qint64 bytes)
{
    return ParameterPanel::formatFileSize(bytes);
}

QString FileUploadAndConfigView::previewText(const QString &content)
{
    // Counted in characters as a reader sees them, so an emoji or an accented letter is one.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, content);
    // Each step moves to the next grapheme boundary, and end remembers the last one reached as a
    // QChar offset. Running out of boundaries first means the text is short, or empty, and is
    // returned whole.
    int count = 0;
    qsizetype end = 0;
    while (count < previewLength) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0)
            return content;
        end = next;
        ++count;
    }
    // A text of exactly 150 graphemes leaves the loop with end at its size and gets no dots; with
    // 151, the first 150 are kept and "..." is added.
    if (end >= content.size())
        return content;
    return content.left(end) + u"..."_s;
}

void FileUploadAndConfigView::openImporter()
{
    // This call was queued, so the request may have been withdrawn, or already served by an
    // earlier queued call, by the time it runs.
    if (!m_viewModel->showImporter())
        return;
    const QList<QUrl> urls = m_filePicker->pickFiles(window(), {u"Plain Text (*.txt)"_s});
    // Lowered after a cancel too, so the next click on the button raises it afresh, and before the
    // files are added, so the request is over by then.
    m_viewModel->setShowImporter(false);
    // Plain paths need no access grant here; a cancelled dialog gives no files and no message.
    if (!urls.isEmpty())
        m_viewModel->addFiles(urls);
}

void FileUploadAndConfigView::dragEnterEvent(QDragEnterEvent *event)
{
    // A refused drag never raises the flag, so the zone lights up only for drags that carry at
    // least one local file.
    if (droppedFileUrls(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    m_viewModel->setIsDragging(true);
}

void FileUploadAndConfigView::dragMoveEvent(QDragMoveEvent *event)
{
    // Every move event carries its own answer, so the check from the enter event is repeated.
    if (droppedFileUrls(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void FileUploadAndConfigView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    m_viewModel->setIsDragging(false);
}

void FileUploadAndConfigView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight is cleared here, ahead of the check,
    // and a refused drop clears it as well.
    m_viewModel->setIsDragging(false);
    // Taken out now because the mime data belongs to the drag and may not outlive this handler;
    // the queued call works on its own copy of the list.
    const QList<QUrl> urls = droppedFileUrls(event->mimeData());
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The files are read after the drop has been answered, so the dragging application is not
    // kept waiting.
    QMetaObject::invokeMethod(
        this,
        [model = QPointer<FileUploadViewModel>(m_viewModel), urls] {
            // A model passed in from outside can be deleted before the queued call runs, and the
            // QPointer is null then. If the screen itself goes first, Qt drops the call.
            if (model)
                model->addFiles(urls);
        },
        Qt::QueuedConnection);
}
