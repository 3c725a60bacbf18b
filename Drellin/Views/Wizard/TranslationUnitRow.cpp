/*
 * Shows one translation unit as a row whose widgets are built once and then refilled. The
 * constructor lays out the header and the section below it, and the show functions fill them from
 * the stored unit, view mode and flags. reuseFor hands the row to another unit with new callbacks,
 * while setValues compares the new values with the stored ones and redraws only the parts they
 * touch; both end by having the layouts measured again. The row does not change its own expanded
 * or retranslating state: it reports clicks through the callbacks and shows what it is given next.
 */
#include "TranslationUnitRow.h"

#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/FlagLabel.h"
#include "Drellin/Views/Components/Glass.h"
#include "Drellin/Views/Components/KeptPicture.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/OutlinedTag.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/TextBox.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"

#include <QChildEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

constexpr OutlinedTag::Shape badgeShape{10, QFont::Medium, 4, 6, 2};

// The row's clickable header. It holds the retranslate button, which must keep its own clicks
// although everything else inside the header only shows.
class HeaderButton : public ScaleButton
{
public:
    using ScaleButton::ScaleButton;
    // Only notes the widget; its mouse flag is lifted in childEvent, when a child of the header is
    // polished. The header does not own the list's widgets through it, so they must live as long
    // as the header does.
    void keepClickable(QWidget *widget) { m_clickable.append(widget); }

protected:
    void childEvent(QChildEvent *event) override
    {
        // The base class goes first so that the kept widgets have the last word on the mouse flag.
        // Every kept widget is handled on each polished child, because the retranslate button sits
        // one level deeper and sends its own child events to its parent box, not to the header.
        ScaleButton::childEvent(event);
        if (event->type() == QEvent::ChildPolished) {
            for (QWidget *widget : std::as_const(m_clickable))
                widget->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        }
    }

private:
    QList<QWidget *> m_clickable;
};

// Empties a layout together with the widgets and nested layouts in it. takeAt hands over the item,
// so it has to be deleted here. The widgets are deleted at once rather than by deleteLater:
// showNewWidgets runs right after the refill and would otherwise find the old ones still among the
// children and show them again.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            delete widget;
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// A negative score means that there is none; 0 is a real score and shows as "0/10".
bool judged(const XLIFFUnitContext &unit)
{
    return unit.score >= 0;
}

// The assessment and the feedback appear only beside a score.
bool showsReasoning(const XLIFFUnitContext &unit)
{
    return judged(unit) && !unit.reasoning.isEmpty();
}

bool showsFeedback(const XLIFFUnitContext &unit)
{
    return judged(unit) && !unit.feedback.isEmpty();
}

// Compares what the text boxes and the score badge show. File name and language are left out
// because they appear only in the header line; setValues compares those itself.
bool sameTexts(const XLIFFUnitContext &a, const XLIFFUnitContext &b)
{
    return a.originalText == b.originalText && a.translatedText == b.translatedText && a.score == b.score &&
           a.reasoning == b.reasoning && a.feedback == b.feedback;
}

} // namespace

TranslationUnitRow::TranslationUnitRow(const XLIFFUnitContext &unit, ReviewTranslationsViewModel *viewModel,
                                       Constants::ViewMode viewMode, bool isExpanded, bool isRetranslating,
                                       bool isRetranslated, std::function<void()> onToggleExpanded,
                                       std::function<void(const QString &)> onRetranslate, QWidget *parent)
    : QWidget(parent)
    , m_unit(unit)
    , m_viewModel(viewModel)
    , m_viewMode(viewMode)
    , m_isExpanded(isExpanded)
    , m_isRetranslating(isRetranslating)
    , m_isRetranslated(isRetranslated)
    , m_onToggleExpanded(std::move(onToggleExpanded))
    , m_onRetranslate(std::move(onRetranslate))
{
    setObjectName(QStringLiteral("translationUnitRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new HeaderButton(this);
    header->setObjectName(QStringLiteral("rowHeader"));
    header->setFocusPolicy(Qt::NoFocus);
    // As wide as the row gives, as high as its wrapped texts need.
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_header = header;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(12, 12, 12, 12);
    headerRow->setSpacing(12);
    auto *textColumn = new QWidget(header);
    auto *textLayout = new QVBoxLayout(textColumn);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->setSpacing(8);
    textLayout->addWidget(metaLine());
    // The compact summary, or the boxes of the detailed layout.
    auto *body = new QVBoxLayout;
    body->setSpacing(4);
    m_source = new LineLimitedLabel(QString(), Theme::font(13), Qt::white, 2, textColumn);
    m_source->setObjectName(QStringLiteral("compactSource"));
    body->addWidget(m_source);
    m_translation = new LineLimitedLabel(QString(), Theme::font(13), white(0.6), 1, textColumn);
    m_translation->setObjectName(QStringLiteral("compactTranslation"));
    body->addWidget(m_translation);
    m_boxes = new QWidget(textColumn);
    m_boxesLayout = new QVBoxLayout(m_boxes);
    m_boxesLayout->setContentsMargins(0, 0, 0, 0);
    m_boxesLayout->setSpacing(8);
    body->addWidget(m_boxes);
    textLayout->addLayout(body);
    headerRow->addWidget(textColumn, 1, Qt::AlignTop);
    QWidget *buttons = controls();
    // Both calls are needed: a widget that is transparent for the mouse hides its children from it
    // too, so the button can be clicked only if the box around it takes mouse events as well.
    header->keepClickable(buttons);
    header->keepClickable(m_retranslateButton);
    headerRow->addWidget(buttons, 0, Qt::AlignTop);
    // A click only asks for the change; the row opens or closes when setValues brings the new
    // state. In the detailed view there is nothing to open, so the click does nothing.
    connect(header, &QAbstractButton::clicked, this, [this] {
        if (m_viewMode == Constants::ViewMode::compact && m_onToggleExpanded)
            m_onToggleExpanded();
    });
    column->addWidget(header);

    // The section is a sibling of the header, not a part of it, so clicks on the opened texts do
    // not close the row.
    m_expanded = new QWidget(this);
    m_expanded->setObjectName(QStringLiteral("expandedSection"));
    column->addWidget(m_expanded);

    // These use the widgets made above, the expanded section included, so they come after all of
    // them. The chevron takes its first angle without a turn.
    showMeta();
    showBody();
    showExpandedSection();
    showControls(false);
}

TranslationUnitRow::~TranslationUnitRow() = default;

void TranslationUnitRow::reuseFor(const XLIFFUnitContext &unit, Constants::ViewMode viewMode, bool isExpanded,
                                  bool isRetranslating, bool isRetranslated,
                                  std::function<void()> onToggleExpanded,
                                  std::function<void(const QString &)> onRetranslate)
{
    // The dialog goes before the callbacks are replaced; if it stayed open, confirming it would
    // send a note meant for the previous unit to the new one.
    closeRetranslateDialog();
    m_retranslateNote.clear();
    m_onToggleExpanded = std::move(onToggleExpanded);
    m_onRetranslate = std::move(onRetranslate);
    // Another unit's chevron does not turn: showControls(false) below draws it as it stands, and
    // a turn still running for the unit before ends there rather than where it was going.
    m_isExpanded = isExpanded;
    m_unit = unit;
    m_viewMode = viewMode;
    m_isRetranslating = isRetranslating;
    m_isRetranslated = isRetranslated;
    // Marks the detailed boxes as out of date, since they still hold the previous unit's texts.
    // showBody rebuilds them when the detailed view is next shown.
    m_boxesCurrent = false;
    showMeta();
    showBody();
    showExpandedSection();
    showControls(false);
    remeasure();
}

void TranslationUnitRow::setValues(const XLIFFUnitContext &unit, Constants::ViewMode viewMode,
                                   bool isExpanded, bool isRetranslating, bool isRetranslated)
{
    // All comparisons are made before the members are overwritten below. If only isRetranslating
    // turns true, for example, metaChanged and controlsChanged are set and textsChanged and
    // layoutChanged are not: the badge and the spinner change while the text boxes stay as they
    // are.
    const bool textsChanged = !sameTexts(unit, m_unit);
    const bool layoutChanged = viewMode != m_viewMode || isExpanded != m_isExpanded;
    const bool metaChanged = textsChanged || unit.fileName() != m_unit.fileName() ||
                             unit.targetLanguage() != m_unit.targetLanguage() ||
                             isRetranslating != m_isRetranslating || isRetranslated != m_isRetranslated;
    const bool expandedTurned = isExpanded != m_isExpanded;
    const bool controlsChanged = layoutChanged || isRetranslating != m_isRetranslating;
    if (textsChanged)
        m_boxesCurrent = false;
    m_unit = unit;
    m_viewMode = viewMode;
    m_isExpanded = isExpanded;
    m_isRetranslating = isRetranslating;
    m_isRetranslated = isRetranslated;
    if (metaChanged)
        showMeta();
    if (textsChanged || layoutChanged) {
        showBody();
        showExpandedSection();
    }
    // The chevron turns only when the row was opened or closed; after a change of view or of the
    // retranslating state it is set straight to its angle.
    if (controlsChanged)
        showControls(expandedTurned);
    if (metaChanged || textsChanged || layoutChanged || controlsChanged)
        remeasure();
}

void TranslationUnitRow::remeasure()
{
    // A widget that changes tells the layout of its parent, and the news travels further up one
    // turn of the event loop at a time, and not at all while the row is hidden. Every layout of
    // the row is told at once here, so that the row measures what it shows now, hidden or not,
    // when the list places it; the widgets inside keep the sizes they know.
    for (QLayout *layout : findChildren<QLayout *>())
        layout->invalidate();
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->layout())
            widget->updateGeometry();
    }
}

// MARK: Header

QWidget *TranslationUnitRow::metaLine()
{
    // The labels start empty and the badges without text; showMeta fills them, for the first unit
    // as for later ones.
    auto *line = new QWidget(this);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_flag = new FlagLabel(m_unit.targetLanguage(), 18, line);
    m_flag->setObjectName(QStringLiteral("rowFlag"));
    row->addWidget(m_flag);
    m_fileName = new ElidedLabel(QString(), Theme::font(11), white(0.6), line, Qt::ElideMiddle);
    m_fileName->setObjectName(QStringLiteral("rowFileName"));
    row->addWidget(m_fileName);
    // Painted labels rather than styled ones: a page holds fifty of these lines.
    row->addWidget(new ElidedLabel(QStringLiteral("\u2192"), Theme::font(11), white(0.6), line));
    m_languageCode = new ElidedLabel(QString(), Theme::font(11), Qt::white, line);
    m_languageCode->setObjectName(QStringLiteral("rowLanguage"));
    row->addWidget(m_languageCode);
    m_scoreBadge = new OutlinedTag(QString(), red(), badgeShape, line);
    m_scoreBadge->setObjectName(QStringLiteral("scoreBadge"));
    row->addWidget(m_scoreBadge);
    m_statusBadge = new OutlinedTag(QString(), orange(), badgeShape, line);
    m_statusBadge->setObjectName(QStringLiteral("statusBadge"));
    row->addWidget(m_statusBadge);
    row->addStretch(1);
    return line;
}

QWidget *TranslationUnitRow::controls()
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    m_retranslateButton = new ScaleButton(box);
    m_retranslateButton->setObjectName(QStringLiteral("retranslateButton"));
    m_retranslateButton->setFocusPolicy(Qt::NoFocus);
    m_retranslateButton->setFixedSize(32, 32);
    m_retranslateButton->setToolTip(QStringLiteral("Retranslate this unit"));
    m_retranslateButton->setLook({Qt::transparent, Qt::transparent, 8});
    // The arrow, or while the unit is retranslated the platform's indicator at seven tenths of
    // its size; one of them shows.
    auto *inside = new QHBoxLayout(m_retranslateButton);
    inside->setContentsMargins(0, 0, 0, 0);
    m_retranslateSymbol =
        new SymbolView(QStringLiteral("arrow.clockwise"), white(0.6), 14, m_retranslateButton);
    inside->addWidget(m_retranslateSymbol, 0, Qt::AlignCenter);
    m_spinner = new ActivityIndicator(brandPrimary(), 22, m_retranslateButton);
    m_spinner->setObjectName(QStringLiteral("retranslateSpinner"));
    inside->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_retranslateButton, &QAbstractButton::clicked, this, &TranslationUnitRow::openRetranslateDialog);
    row->addWidget(m_retranslateButton);

    m_chevron = new SymbolView(QStringLiteral("chevron.down"), white(0.6), 14, box);
    m_chevron->setObjectName(QStringLiteral("rowChevron"));
    row->addWidget(m_chevron);
    return box;
}

void TranslationUnitRow::showMeta()
{
    m_flag->setText(Constants::flagEmoji(m_unit.targetLanguage()));
    m_fileName->setText(ShownName::of(m_unit.fileName()));
    m_languageCode->setText(Constants::rawValue(m_unit.targetLanguage()).toUpper());
    m_scoreBadge->setVisible(judged(m_unit));
    // Text and colour are set only with a score, so a hidden badge may keep those of an earlier
    // unit. A score of 7 reads "7/10".
    if (judged(m_unit)) {
        m_scoreBadge->setText(QStringLiteral("%1/10").arg(m_unit.score));
        m_scoreBadge->setColour(alternativeScoreColour(double(m_unit.score)));
    }
    // Retranslating wins when both flags are set, so a unit sent again after an earlier
    // retranslation shows the running state.
    m_statusBadge->setVisible(m_isRetranslating || m_isRetranslated);
    m_statusBadge->setText(m_isRetranslating ? QStringLiteral("Retranslating")
                                             : QStringLiteral("Retranslated"));
    m_statusBadge->setColour(m_isRetranslating ? orange() : blue());
}

void TranslationUnitRow::showBody()
{
    const bool compact = m_viewMode == Constants::ViewMode::compact;
    m_source->setVisible(compact);
    // In an open compact row the translation stands in a box of the expanded section, so its
    // summary line is hidden to avoid showing it twice.
    m_translation->setVisible(compact && !m_isExpanded);
    if (compact) {
        m_source->setText(m_unit.originalText.trimmed());
        m_source->setMaxLines(m_isExpanded ? 0 : 2);
        // A blank translation shows its placeholder; any other its trimmed text.
        const QString trimmed = m_unit.translatedText.trimmed();
        TextBox::showText(m_translation, trimmed.isEmpty() ? m_unit.translatedText : trimmed, white(0.6));
    }
    // The detailed boxes stay built while the compact rows show, so switching back and forth
    // between the two views makes no widgets.
    m_boxes->setVisible(!compact);
    // In the compact view out-of-date boxes are left alone until they are needed. A text that
    // changes there clears m_boxesCurrent, and the next switch to the detailed view rebuilds them
    // once; a switch without a change reuses them.
    if (compact || m_boxesCurrent)
        return;
    clearLayout(m_boxesLayout);
    m_boxesCurrent = true;
    m_boxesLayout->addWidget(new TextBox(QStringLiteral("Original"), m_unit.originalText.trimmed(), m_boxes));
    m_boxesLayout->addWidget(
        new TextBox(QStringLiteral("Translation"), m_unit.translatedText.trimmed(), m_boxes));
    if (showsReasoning(m_unit))
        m_boxesLayout->addWidget(
            new TextBox(QStringLiteral("Quality Assessment"), m_unit.reasoning, m_boxes));
    if (showsFeedback(m_unit))
        m_boxesLayout->addWidget(
            new TextBox(QStringLiteral("Improvement Feedback"), m_unit.feedback, m_boxes));
    showNewWidgets(m_boxes);
}

void TranslationUnitRow::showNewWidgets(QWidget *holder)
{
    // Now rather than a turn of the event loop later, as a layout shows what is added to a shown
    // widget: the row measures with them at once.
    for (QWidget *widget : holder->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        widget->show();
}

// Rebuilds the section from nothing on each call and leaves it empty when closed, so a closed row
// carries no hidden text boxes. The detailed view never opens it, since its boxes are in the
// header.
void TranslationUnitRow::showExpandedSection()
{
    const bool open = m_viewMode == Constants::ViewMode::compact && m_isExpanded;
    // A widget accepts a new layout only when it has none, so the old one goes first. Deleting a
    // layout leaves its widgets alive as children of the section, which is why they are deleted
    // separately.
    delete m_expanded->layout();
    qDeleteAll(m_expanded->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_expanded->setVisible(open);
    if (!open)
        return;
    auto *column = new QVBoxLayout(m_expanded);
    // No side margins here, so that the rule runs across the full width of the row; the inner
    // layout insets the boxes by 12 instead.
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    column->addWidget(ColourFill::rule(white(0.1), Qt::Horizontal, m_expanded));
    auto *boxes = new QVBoxLayout;
    boxes->setContentsMargins(12, 0, 12, 0);
    boxes->setSpacing(8);
    boxes->addWidget(new TextBox(QStringLiteral("Translation"), m_unit.translatedText, m_expanded));
    if (showsReasoning(m_unit))
        boxes->addWidget(new TextBox(QStringLiteral("Quality Assessment"), m_unit.reasoning, m_expanded));
    if (showsFeedback(m_unit))
        boxes->addWidget(new TextBox(QStringLiteral("Improvement Feedback"), m_unit.feedback, m_expanded));
    column->addLayout(boxes);
    showNewWidgets(m_expanded);
}

void TranslationUnitRow::showControls(bool animated)
{
    // The button is disabled while the unit is being retranslated, so the dialog cannot be opened
    // from it a second time in the meantime.
    m_retranslateButton->setEnabled(!m_isRetranslating);
    m_retranslateSymbol->setVisible(!m_isRetranslating);
    m_spinner->setVisible(m_isRetranslating);
    m_chevron->setVisible(m_viewMode == Constants::ViewMode::compact);
    const qreal target = m_isExpanded ? 180 : 0;
    // A turn still running would go on to where it was going.
    if (m_chevronTurn)
        m_chevronTurn->stop();
    if (!animated || m_chevron->rotation() == target) {
        m_chevron->setRotation(target);
        return;
    }
    // The chevron turns whatever the reduce-motion setting.
    const qreal from = m_chevron->rotation();
    // The turn starts from the angle the chevron has now, not from the opposite end, so reversing
    // it midway does not jump. Stopped at 120 degrees while opening and then closed, it runs from
    // 120 to 0 and stands at 60 when t is 0.5.
    m_chevronTurn = Motion::play(
        m_chevron, AppAnimation::interactive(),
        [this, from, target](qreal t) { m_chevron->setRotation(from + (target - from) * t); }, {}, false);
}

// MARK: Retranslate dialog

RetranslateDialog *TranslationUnitRow::retranslateDialog() const
{
    return m_dialog;
}

void TranslationUnitRow::openRetranslateDialog()
{
    // Every opening starts with an empty note, even if the last dialog was dismissed with text in
    // it.
    m_retranslateNote.clear();
    m_showRetranslateDialog = true;
    if (m_dialog)
        delete m_dialog.data();
    auto *dialog = new RetranslateDialog(m_retranslateNote, this);
    // The dialog deletes itself once closed, so the code that dismisses it only has to call
    // close().
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &RetranslateDialog::noteChanged, this,
            [this](const QString &note) { m_retranslateNote = note; });
    connect(dialog, &RetranslateDialog::cancelled, this, [this] {
        closeRetranslateDialog();
        m_retranslateNote.clear();
    });
    connect(dialog, &RetranslateDialog::confirmed, this, &TranslationUnitRow::confirmRetranslation);
    // Closed by other means (Escape): the typed note stays until the next opening.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        // Guards against a dialog that is no longer the current one. closeRetranslateDialog
        // forgets the dialog before closing it, so this block acts only when the dialog finished
        // by itself.
        if (m_dialog == dialog) {
            m_dialog.clear();
            m_showRetranslateDialog = false;
        }
    });
    m_dialog = dialog;
    // open() returns at once instead of waiting for the answer, so everything that follows from
    // the dialog happens in the handlers connected above.
    dialog->open();
}

void TranslationUnitRow::closeRetranslateDialog()
{
    m_showRetranslateDialog = false;
    if (RetranslateDialog *dialog = m_dialog) {
        // Forgotten before close(), because closing emits finished while close() is still running,
        // and its handler must find that this dialog is no longer the current one. Without an open
        // dialog only the flag is reset.
        m_dialog.clear();
        dialog->close();
    }
}

void TranslationUnitRow::confirmRetranslation()
{
    // The callback receives a copy. It may lead back to reuseFor, which clears m_retranslateNote,
    // and a reference to the member would then turn empty while still in use.
    const QString note = m_retranslateNote;
    if (m_onRetranslate)
        m_onRetranslate(note);
    closeRetranslateDialog();
    m_retranslateNote.clear();
}

void TranslationUnitRow::paintEvent(QPaintEvent *)
{
    // Draws the fill, then the open section, then the border, so that the section's darker ground
    // does not cover the outline. A null `expanded` means that there is no open section.
    const auto drawGround = [](QPainter &painter, const QRect &area, const QRect &expanded) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The 1 pixel border is centred on the path, so the half pixel inset puts it on whole
        // pixels: a path at 0.5 covers 0 to 1 and stays inside the row.
        shape.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        painter.fillPath(shape, grey(0.17));
        if (!expanded.isNull()) {
            // The open section's darker ground, inside the row's rounded corners.
            painter.save();
            painter.setClipPath(shape);
            painter.fillRect(expanded, grey(0.08));
            painter.restore();
        }
        painter.setPen(QPen(white(0.1), 1));
        painter.drawPath(shape);
    };
    QPainter painter(this);
    // An open row is drawn directly. The pictures below are told apart only by size and pixel
    // ratio, so two rows of equal size whose sections begin at different heights would get the
    // same one.
    if (m_expanded->isVisible()) {
        drawGround(painter, rect(), m_expanded->geometry());
        return;
    }
    // Rows of one size share one picture of their ground: the painter splits the long edges of
    // a row across threads on every paint, which costs more than the drawing itself.
    static QHash<std::pair<QSize, qreal>, QPixmap> grounds;
    // The pixel ratio is part of the key, so a row moved to a screen with another scale gets a
    // picture of matching sharpness rather than a stretched one.
    const qreal ratio = devicePixelRatioF();
    painter.drawPixmap(0, 0,
                       keptPicture(grounds, std::pair(size(), ratio), size(), ratio,
                                   [&](QPainter &onPicture) { drawGround(onPicture, rect(), QRect()); }));
}
