// The attachments of the feedback sheet: the window picture, dropped images and the drop zone.
#include "FeedbackView.h"

#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/FileAccess.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/ConsoleLine.h"
#include "Drellin/Views/Components/LayerFade.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace BrandColors;
using namespace Qt::StringLiterals;

namespace {

// The size of the picture within a tile, and of the drop zone, so that both line up in the row. A
// whole tile is wider by the overhang: 80 + 5 = 85 pixels.
constexpr QSize tileSize(80, 56);

// One attachment: the picture filled into a small rounded frame with its caption, and, on
// tiles that can go, a remove button on the top right corner while the pointer rests on it.
class AttachmentThumbnail : public QWidget
{
public:
    // Room kept above and to the right of the picture for the part of the remove button that
    // sticks out. rebuildTiles() puts the same margin above the drop zone.
    static constexpr int overhang = 5;

    // `isAuto` merely adds the camera symbol to the caption. Whether the tile can be removed
    // depends on `onRemove`: with an empty function no button is made.
    AttachmentThumbnail(const QImage &image, const QString &label, bool isAuto,
                        std::function<void()> onRemove, QWidget *parent)
        : QWidget(parent)
        , m_image(image)
        , m_onRemove(std::move(onRemove))
    {
        setObjectName(u"attachmentTile"_s);
        setProperty("label", label);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, overhang, overhang, 0);
        column->setSpacing(5);
        // The picture is painted by paintEvent() and is not a child widget, so the layout has to
        // leave its height free above the caption.
        column->addSpacing(tileSize.height());
        auto *caption = Theme::label(label, 9, QFont::Medium, white(0.4), this);
        QWidget *captionRow =
            isAuto ? FeedbackView::symbolRow(u"camera.fill"_s, white(0.35), 8, caption, 3, this) : caption;
        column->addWidget(captionRow, 0, Qt::AlignHCenter);
        setFixedWidth(tileSize.width() + overhang);
        if (m_onRemove) {
            // The button sits in a holder of its own: the holder fades, the button plays its press.
            m_removeHolder = new QWidget(this);
            // With these sizes the button runs from x = 69 to 85 and from y = 0 to 16, while the
            // picture ends at x = 80 and starts at y = 5: it stands out by 5 pixels on both sides.
            // The holder is placed by hand, outside the layout.
            m_removeHolder->setGeometry(tileSize.width() + overhang - 16, 0, 16, 16);
            auto *remove = new ScaleButton(m_removeHolder);
            remove->setObjectName(u"removeAttachment"_s);
            remove->setLook({grey(0.28), white(0.15), 8, true});
            remove->setGeometry(0, 0, 16, 16);
            auto *layout = new QHBoxLayout(remove);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(new SymbolView(u"xmark"_s, Qt::white, 8, remove), 0, Qt::AlignCenter);
            m_removeHolder->hide();
            QObject::connect(remove, &QAbstractButton::clicked, this, [this] { m_onRemove(); });
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF frame(0, overhang, tileSize.width(), tileSize.height());
        QPainterPath shape;
        // The inset of half a pixel keeps the one-pixel outline, which is centred on the path,
        // inside the frame.
        shape.addRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // The clip must hold for the picture alone. restore() lifts it before the outline is
        // drawn, or the outer half of that line would be cut away.
        painter.save();
        painter.setClipPath(shape);
        // Filled: the picture covers the frame and what sticks out is cut off.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(frame.size(), Qt::KeepAspectRatioByExpanding);
        // A picture of 200 by 100 is scaled to 112 by 56 for the frame of 80 by 56; centred, it
        // stands out by 16 pixels on the left and on the right, which the clip removes.
        painter.drawImage(QRectF(frame.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled),
                          m_image);
        painter.restore();
        painter.setPen(QPen(white(0.12), 1));
        painter.drawPath(shape);
    }

    // Moving onto the remove button does not count as leaving, because the button is inside the
    // tile, so it stays in reach of the pointer.
    void enterEvent(QEnterEvent *) override { setHovered(true); }
    void leaveEvent(QEvent *) override { setHovered(false); }

private:
    // Does nothing on tiles without a button, or when the button is already as wanted, so a fade
    // is not started for no change. With reduced motion the button appears and goes at once.
    void setHovered(bool hovered)
    {
        if (!m_removeHolder || hovered == m_removeHolder->isVisible())
            return;
        if (AppAnimation::reduceMotion())
            m_removeHolder->setVisible(hovered);
        else if (hovered)
            LayerFade::show(m_removeHolder, 3, AppAnimation::hover());
        else
            LayerFade::hide(m_removeHolder, 3, AppAnimation::hover());
    }

    // Kept at its full size and scaled each time the tile is painted.
    QImage m_image;
    std::function<void()> m_onRemove;
    QWidget *m_removeHolder{nullptr};
};

// The dashed place that takes dropped images and says how many more fit.
class DropZone : public QWidget
{
public:
    // `freePlaces` is used for the text alone; the zone does not count for itself and is built
    // anew by rebuildTiles() when the number changes. `onDrop` returns whether anything was taken.
    DropZone(qsizetype freePlaces, std::function<bool(const QMimeData &)> onDrop, QWidget *parent)
        : QWidget(parent)
        , m_onDrop(std::move(onDrop))
    {
        setObjectName(u"dropZone"_s);
        setAcceptDrops(true);
        setFixedSize(tileSize.width(), tileSize.height());
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        column->addStretch(1);
        column->addWidget(new SymbolView(u"arrow.down.to.line"_s, white(0.35), 11, this), 0,
                          Qt::AlignHCenter);
        auto *left =
            Theme::label(QString::number(freePlaces) + u" left"_s, 9, QFont::Normal, white(0.3), this);
        left->setObjectName(u"placesLeft"_s);
        column->addWidget(left, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // Inset by half of the 1.5 pixel border, so that the line lies wholly within the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
        painter.fillPath(shape, mix(grey(0.17), white(0.07), m_highlight));
        QPen border(mix(white(0.12), withAlpha(brandPrimary(), 0.5), m_highlight), 1.5);
        // Qt measures dashes in pen widths, so dividing by 1.5 gives dashes of 5 pixels and gaps
        // of 4. A change of the pen's width must be made here too.
        border.setDashPattern({5 / 1.5, 4 / 1.5});
        painter.setPen(border);
        painter.drawPath(shape);
    }

    // Qt delivers the drop only if the drag was accepted on entering. Any URL is let in here;
    // whether it names a readable picture is found out after the drop.
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (!event->mimeData()->hasImage() && !event->mimeData()->hasUrls() &&
            !event->mimeData()->formats().filter(u"image/"_s).size())
            return;
        event->acceptProposedAction();
        setTargeted(true);
    }
    void dragLeaveEvent(QDragLeaveEvent *) override { setTargeted(false); }
    void dropEvent(QDropEvent *event) override
    {
        // A drop ends the drag without a leave event, so the highlight has to be taken back here.
        setTargeted(false);
        // The answer tells the drag's source whether the drop was used. It is given before the
        // pictures are loaded, so it says that loading began, not that it worked.
        if (m_onDrop(*event->mimeData()))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    void setTargeted(bool targeted)
    {
        if (targeted == m_targeted)
            return;
        m_targeted = targeted;
        // The glide starts from the present value, so a drag that leaves halfway does not make the
        // colours jump: from 0.4 back to 0, the value at t = 0.5 is 0.2.
        const qreal from = m_highlight;
        const qreal to = targeted ? 1.0 : 0.0;
        Motion::play(this, AppAnimation::hover(), [this, from, to](qreal t) {
            m_highlight = from + (to - from) * t;
            update();
        });
    }

    // Calls back into the sheet's handleDrop(). The zone survives that call, since the tiles are
    // rebuilt later, when a picture has arrived.
    std::function<bool(const QMimeData &)> m_onDrop;
    bool m_targeted{false};
    // 0 at rest, 1 while a drag is over the zone; the colours glide between the two.
    qreal m_highlight{0};
};

} // namespace

// Creates the empty containers; the tiles themselves come from rebuildTiles(), which must not run
// before this has set m_tilesLayout and m_screenshotNote.
QWidget *FeedbackView::attachmentsArea()
{
    auto *area = new QWidget(this);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *caption = new QHBoxLayout;
    caption->setSpacing(6);
    caption->addWidget(fieldLabel(u"Attachments"_s, area));
    m_screenshotNote = Theme::label(u"page screenshot included"_s, 10, QFont::Normal, white(0.35), area);
    m_screenshotNote->setObjectName(u"screenshotNote"_s);
    caption->addWidget(m_screenshotNote);
    caption->addStretch(1);
    column->addLayout(caption);
    m_tiles = new QWidget(area);
    m_tiles->setObjectName(u"attachmentTiles"_s);
    m_tilesLayout = new QHBoxLayout(m_tiles);
    m_tilesLayout->setContentsMargins(0, 0, 0, 0);
    m_tilesLayout->setSpacing(10);
    column->addWidget(m_tiles);
    m_leftOutNotice = Theme::label(QString(), 11, QFont::Normal, orange(), area);
    m_leftOutNotice->setObjectName(u"attachmentsLeftOut"_s);
    // The notice quotes file names. As plain text, a name such as "<b>x.png" is shown as it is
    // instead of being read as markup.
    m_leftOutNotice->setTextFormat(Qt::PlainText);
    m_leftOutNotice->setWordWrap(true);
    m_leftOutNotice->hide();
    column->addWidget(m_leftOutNotice);
    return area;
}

// Adds a line to those already shown, so that several refusals from one drop stand below each
// other. handleDrop() empties the notice when the next drop is taken up.
void FeedbackView::noteLeftOut(const QString &why)
{
    ConsoleLine::print(why);
    const QString line = u"Not attached: "_s + why;
    m_leftOutNotice->setText(m_leftOutNotice->text().isEmpty() ? line : m_leftOutNotice->text() + u'\n' + line);
    m_leftOutNotice->show();
}

// Throws the row away and builds it again from m_screenshotData and m_droppedImages. Whatever
// changes either of them must call this, because captions, remove handlers and the count of free
// places are fixed when a tile is made.
void FeedbackView::rebuildTiles()
{
    // takeAt() hands the item to the caller, and deleting an item does not delete its widget, so
    // both are dealt with. The closing stretch is an item without a widget.
    while (QLayoutItem *item = m_tilesLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Deletion is put off because a tile's own remove button can lead here: the click is
            // still being handled inside the tile that is going away.
            widget->deleteLater();
        }
        delete item;
    }
    // With no screenshot, or with bytes that cannot be decoded, the image is null, and both the
    // tile and the note beside the caption are left out.
    const QImage page = m_screenshotData ? QImage::fromData(*m_screenshotData) : QImage();
    if (!page.isNull())
        m_tilesLayout->addWidget(new AttachmentThumbnail(
                                     page, u"Page"_s, true, [this] { removeScreenshot(); }, m_tiles),
                                 0, Qt::AlignTop);
    m_screenshotNote->setVisible(!page.isNull());
    // Each handler captures its index by value. That stays right because a removal rebuilds the
    // row: when the first of two pictures goes, the second becomes index 0 and "Image 1".
    for (qsizetype index = 0; index < m_droppedImages.size(); ++index) {
        m_tilesLayout->addWidget(new AttachmentThumbnail(
                                     m_droppedImages.at(index), u"Image "_s + QString::number(index + 1),
                                     false, [this, index] { removeDroppedImage(index); }, m_tiles),
                                 0, Qt::AlignTop);
    }
    // The zone is there while places are free: with one picture held it says "2 left", with three
    // it is gone. The screenshot takes up none of these places.
    if (m_droppedImages.size() < maxDroppedImages) {
        auto *zone = new DropZone(
            maxDroppedImages - m_droppedImages.size(),
            [this](const QMimeData &mime) { return handleDrop(droppedItems(mime)); }, m_tiles);
        // Level with the pictures of the tiles, which leave room above for their remove buttons.
        auto *holder = new QWidget(m_tiles);
        auto *holderLayout = new QVBoxLayout(holder);
        holderLayout->setContentsMargins(0, AttachmentThumbnail::overhang, 0, 0);
        holderLayout->addWidget(zone);
        m_tilesLayout->addWidget(holder, 0, Qt::AlignTop);
    }
    m_tilesLayout->addStretch(1);
}

// Turns a drag's data into items without decoding anything. Image data comes before the URLs, so
// it is first in line when places are short.
QList<FeedbackView::DroppedItem> FeedbackView::droppedItems(const QMimeData &mimeData)
{
    QList<DroppedItem> items;
    if (mimeData.hasImage()) {
        items.append({DroppedItem::Kind::image, mimeData.imageData()});
    } else {
        // Without a ready image, the raw bytes of the first image format are taken. The formats of
        // a drag are different forms of the same content, so going on would add one picture
        // several times.
        for (const QString &format : mimeData.formats()) {
            if (format.startsWith(u"image/"_s)) {
                items.append({DroppedItem::Kind::image, mimeData.data(format)});
                break;
            }
        }
    }
    for (const QUrl &url : mimeData.urls())
        items.append({DroppedItem::Kind::fileURL, url});
    return items;
}

// Starts loading as many items as there are free places and returns at once; the pictures arrive
// later through appendDroppedImage(). True means that at least one load was started, even if it
// then yields no picture.
bool FeedbackView::handleDrop(const QList<DroppedItem> &items)
{
    // Counts the pictures that have arrived, not those still loading. With two held, two quick
    // drops each see one free place, and appendDroppedImage() turns away whichever picture comes
    // second.
    const qsizetype freePlaces = maxDroppedImages - m_droppedImages.size();
    if (freePlaces < 1)
        return false;
    // What the sheet says of a drop tells of that drop only.
    m_leftOutNotice->clear();
    m_leftOutNotice->hide();
    // Items beyond the free places are not loaded, even when some of those considered yield
    // no image.
    for (const DroppedItem &item : items.mid(freePlaces)) {
        if (item.kind == DroppedItem::Kind::fileURL)
            noteLeftOut(u"\u201C%1\u201D: at most %2 pictures are taken"_s.arg(
                ShownName::of(item.payload.toUrl().fileName()), QString::number(maxDroppedImages)));
        else if (item.kind == DroppedItem::Kind::image)
            noteLeftOut(u"a dropped image: at most %1 pictures are taken"_s.arg(maxDroppedImages));
    }
    bool taken = false;
    for (const DroppedItem &item : items.mid(0, freePlaces)) {
        // The picture, or why there is none.
        using Loaded = std::pair<QImage, QString>;
        // The work is chosen here by kind but runs on the pool. Each variant captures its own copy
        // of the data and nothing of the sheet, so it can finish after the sheet has gone.
        std::function<Loaded()> load;
        if (item.kind == DroppedItem::Kind::image) {
            const QVariant payload = item.payload;
            load = [payload]() -> Loaded {
                // The payload is either a finished QImage or encoded bytes, as droppedItems() put
                // it there; bytes are decoded here, away from the interface thread.
                const QImage image = payload.typeId() == QMetaType::QImage ? payload.value<QImage>()
                                                                           : QImage::fromData(payload.toByteArray());
                return {image, image.isNull() ? u"the dropped image could not be read"_s : QString()};
            };
        } else if (item.kind == DroppedItem::Kind::fileURL) {
            const QUrl url = item.payload.toUrl();
            load = [url]() -> Loaded {
                // Only a regular file of picture size is read: a dropped pipe or device would
                // otherwise hold a pool thread for ever.
                if (!url.isLocalFile())
                    return {QImage(), u"\u201C%1\u201D is a link, not a file on this computer"_s.arg(
                                          ShownName::of(url.toDisplayString()))};
                // A failed read becomes a reason in the result, so that the handler below treats
                // it like any other picture that could not be had.
                try {
                    const QString path = url.toLocalFile();
                    // The content decides whether this is a picture, not the file's extension.
                    const QImage image = QImage::fromData(FileAccess::readAll(path, FileAccess::pictureLimit));
                    if (image.isNull())
                        return {image, FileAccessError(FileAccessError::Code::readFailed, path, u"it is not a picture"_s)
                                           .description()};
                    return {image, QString()};
                } catch (const FileAccessError &error) {
                    return {QImage(), error.description()};
                }
            };
        } else {
            // An item of another kind starts no load and leaves `taken` alone, so a drop made up
            // of such items returns false.
            continue;
        }
        taken = true;
        // One watcher for each item, owned by the sheet. The handler runs on the sheet's thread,
        // so m_droppedImages and the notice are not touched from the pool.
        auto *watcher = new QFutureWatcher<Loaded>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            const auto [image, why] = watcher->result();
            watcher->deleteLater();
            // A null image is the sign of failure, and each load gives a reason along with it.
            if (image.isNull())
                noteLeftOut(why);
            else
                appendDroppedImage(image);
        });
        watcher->setFuture(QtConcurrent::run(workPool(), load));
    }
    return taken;
}

// The one place where a picture joins the list, and so where the limit of three is finally kept.
void FeedbackView::appendDroppedImage(const QImage &image)
{
    // Several loads finish in any order: the limit is applied again as each arrives.
    if (m_droppedImages.size() >= maxDroppedImages) {
        noteLeftOut(u"a dropped image: at most %1 pictures are taken"_s.arg(maxDroppedImages));
        return;
    }
    m_droppedImages.append(image);
    rebuildTiles();
    // Sent after the rebuild, so that listeners see tiles that match the list.
    Q_EMIT droppedImagesChanged();
}

// Once reset, submit() passes on no screenshot, and the rebuild takes away both the tile and the
// note. There is no way back within the sheet, and a second call does nothing.
void FeedbackView::removeScreenshot()
{
    if (!m_screenshotData)
        return;
    m_screenshotData.reset();
    rebuildTiles();
}

// An index outside the list is ignored. Later pictures move down by one place, and the rebuild
// gives their tiles the new indices and captions.
void FeedbackView::removeDroppedImage(qsizetype index)
{
    if (index < 0 || index >= m_droppedImages.size())
        return;
    m_droppedImages.removeAt(index);
    rebuildTiles();
    Q_EMIT droppedImagesChanged();
}
