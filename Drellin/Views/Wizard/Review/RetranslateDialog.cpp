/*
 * Builds a frameless, window-modal card with a folding note editor and two buttons, and manages
 * its life from opening to deletion in present. The buttons and reject only emit cancelled or
 * confirmed; the handlers that present connects hide and delete the card. Typed text travels
 * through noteChanged into a string of the owner, which is emptied when the card opens and again
 * when it closes, so the confirm callback has to run before the closing step. The layout sets the
 * window's size, paintEvent draws the visible shape, and showEvent puts it over the owner's
 * window.
 */
#include "RetranslateDialog.h"

#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/FocusReturn.h"
#include "Drellin/Views/Components/Motion.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"
#include "Drellin/Views/Wizard/Review/EditorText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

constexpr int cardWidth = 500;
constexpr qreal cardRadius = 16;
// Fills the card and also colours the Retranslate label, so the text looks cut out of its button.
const QColor cardGrey = grey(0.11);

} // namespace

RetranslateDialog::RetranslateDialog(const QString &note, QWidget *parent, const QString &title,
                                     const QString &description)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("retranslateDialog"));
    setWindowTitle(title);
    setWindowFlag(Qt::FramelessWindowHint);
    // The window itself stays see-through, so the corners outside the rounded shape that
    // paintEvent fills show what lies behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowModality(Qt::WindowModal);

    // The card keeps its width; its height follows the content as the comments open and close.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSizeConstraint(QLayout::SetFixedSize);
    auto *body = new QWidget(this);
    // The width sits on this inner widget because SetFixedSize makes the outer layout fix the
    // dialog to its own size hint, which would override a width set on the dialog.
    body->setFixedWidth(cardWidth);
    outer->addWidget(body);
    auto *card = new QVBoxLayout(body);
    card->setContentsMargins(0, 0, 0, 0);
    card->setSpacing(0);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(24, 24, 24, 24);
    content->setSpacing(16);
    auto *heading = new QVBoxLayout;
    heading->setSpacing(6);
    auto *titleLabel = Theme::label(title, 18, QFont::DemiBold, Qt::white, this);
    titleLabel->setObjectName(QStringLiteral("retranslateTitle"));
    heading->addWidget(titleLabel);
    auto *descriptionLabel = Theme::label(description, 13, QFont::Normal, white(0.6), this, true);
    descriptionLabel->setObjectName(QStringLiteral("retranslateDescription"));
    heading->addWidget(descriptionLabel);
    content->addLayout(heading);

    auto *comments = new QVBoxLayout;
    comments->setSpacing(0);
    auto *disclosure = new ScaleButton(this);
    disclosure->setObjectName(QStringLiteral("additionalCommentsToggle"));
    auto *disclosureRow = new QHBoxLayout(disclosure);
    disclosureRow->setContentsMargins(0, 0, 0, 0);
    disclosureRow->setSpacing(6);
    auto *chevronFrame = new QWidget(disclosure);
    // The frame is wider than the symbol and fixed, so the label next to it keeps its place while
    // the chevron turns.
    chevronFrame->setFixedWidth(12);
    auto *chevronLayout = new QHBoxLayout(chevronFrame);
    chevronLayout->setContentsMargins(0, 0, 0, 0);
    m_chevron = new SymbolView(QStringLiteral("chevron.right"), white(0.4), 9, chevronFrame);
    chevronLayout->addWidget(m_chevron, 0, Qt::AlignCenter);
    disclosureRow->addWidget(chevronFrame);
    m_disclosureText =
        Theme::label(QStringLiteral("Additional Comments"), 13, QFont::Medium, white(0.5), disclosure);
    disclosureRow->addWidget(m_disclosureText);
    disclosureRow->addStretch(1);
    m_disclosure = disclosure;
    comments->addWidget(disclosure);

    m_comments = new QWidget(this);
    m_comments->setObjectName(QStringLiteral("additionalComments"));
    auto *commentsColumn = new QVBoxLayout(m_comments);
    // The gap of 10 above the editor belongs to the folding widget, and the layout around it has
    // no spacing, so the gap disappears along with the comments.
    commentsColumn->setContentsMargins(0, 10, 0, 0);
    commentsColumn->setSpacing(8);
    auto *editorBox = new RoundedBox(white(0.06), white(0.1), 12, m_comments);
    // A longer note scrolls inside the box.
    editorBox->setFixedHeight(100);
    auto *editorLayout = new QVBoxLayout(editorBox);
    editorLayout->setContentsMargins(7, 8, 7, 8);
    m_editor = new QPlainTextEdit(editorBox);
    m_editor->setObjectName(QStringLiteral("retranslateNote"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(Theme::font(13));
    m_editor->setPlaceholderText(
        QStringLiteral("Add specific instructions or context for this retranslation..."));
    m_editor->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: white; border: none; }"));
    // The viewport is a widget of its own inside the editor; left to fill its background, it could
    // cover the tint of the box.
    m_editor->viewport()->setAutoFillBackground(false);
    QPalette editorPalette = m_editor->palette();
    // The style sheet names no placeholder colour, so the palette carries it.
    editorPalette.setColor(QPalette::PlaceholderText, white(0.4));
    editorPalette.setColor(QPalette::Text, Qt::white);
    m_editor->setPalette(editorPalette);
    m_editor->setPlainText(note);
    editorLayout->addWidget(m_editor);
    commentsColumn->addWidget(editorBox);
    commentsColumn->addWidget(Theme::label(
        QStringLiteral("Example: \"Use more formal language\" or \"Emphasize technical accuracy\""), 11,
        QFont::Normal, white(0.4), m_comments));
    comments->addWidget(m_comments);
    // Matches the initial false of m_showComments. setShowComments(false) would return early here
    // and leave the editor visible.
    m_comments->hide();
    content->addLayout(comments);
    card->addLayout(content);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 24);
    buttons->setSpacing(12);
    const QMargins padding(0, 12, 0, 12);
    auto *cancel = new ReviewButton({{}, 0, QStringLiteral("Cancel"), 14, QFont::DemiBold, 0, padding},
                                    Qt::white, {white(0.06), white(0.1), 12}, this);
    cancel->setObjectName(QStringLiteral("retranslateCancel"));
    auto *retranslate =
        new ReviewButton({{}, 0, QStringLiteral("Retranslate"), 14, QFont::DemiBold, 0, padding}, cardGrey,
                         {brandPrimary(), Qt::transparent, 12}, this);
    retranslate->setObjectName(QStringLiteral("retranslateConfirm"));
    // Equal stretches split the row evenly: 500 less the two margins of 24 and the spacing of 12
    // leaves 440, so 220 for each button. That is why the buttons need no padding at the sides.
    buttons->addWidget(cancel, 1);
    buttons->addWidget(retranslate, 1);
    card->addLayout(buttons);
    m_cancel = cancel;
    m_retranslate = retranslate;
    // The card opens on its safe answer, as a question does; the note's toggle is a Tab back.
    m_cancel->setFocus();

    connect(m_disclosure, &QAbstractButton::clicked, this, [this] { setShowComments(!m_showComments); });
    // Connected after the note has been loaded, so loading it is not reported as an edit. The
    // this-> is needed because the constructor's parameter note hides the method of the same name.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] { Q_EMIT noteChanged(this->note()); });
    connect(m_cancel, &QAbstractButton::clicked, this, &RetranslateDialog::cancelled);
    connect(m_retranslate, &QAbstractButton::clicked, this, &RetranslateDialog::confirmed);
    // Without animation, so the card opens with its chevron and colours already in place.
    refreshDisclosure(false);
}

// Opens a fresh card for the owner and wires its signals to the owner's slot, note and callbacks.
// The slot and the note are captured by reference and are used long after this returns, so they
// must be members or live as long as the owner, not locals of the caller.
void RetranslateDialog::present(QWidget *owner, QPointer<RetranslateDialog> &slot, QString &note,
                                std::function<void()> onConfirm, std::function<void()> onClosed)
{
    // An earlier card is deleted outright. Its connections go with it, so its onClosed does not
    // run, and the QPointer empties itself.
    if (slot)
        delete slot.data();
    note.clear();
    auto *dialog = new RetranslateDialog(note, owner);
    slot = dialog;
    // The slot and the note belong to the owner, which outlives these connections.
    const auto close = [&slot, &note, onClosed] {
        // The slot is emptied before the card is hidden, so code that looks at it from here on,
        // onClosed included, finds no open card.
        if (RetranslateDialog *shown = slot) {
            slot.clear();
            // Hidden rather than closed: closing a dialog asks it to reject, which is "Cancel".
            shown->hide();
            // Deletion is put off because this runs inside a signal of the card itself.
            shown->deleteLater();
        }
        note.clear();
        if (onClosed)
            onClosed();
    };
    FocusReturn::afterCover(dialog, owner);
    connect(dialog, &RetranslateDialog::noteChanged, owner, [&note](const QString &text) { note = text; });
    connect(dialog, &RetranslateDialog::cancelled, owner, close);
    connect(dialog, &RetranslateDialog::confirmed, owner, [onConfirm, close] {
        // The confirm callback comes before close, which empties the note; the other way round it
        // would find no text.
        if (onConfirm)
            onConfirm();
        close();
    });
    // open returns at once without waiting for an answer, which arrives through the connections
    // above.
    dialog->open();
}

// QDialog calls this for Escape, so that key counts as Cancel. The base method is not called, and
// the card stays up until a handler of cancelled hides it.
void RetranslateDialog::reject()
{
    Q_EMIT cancelled();
}

QString RetranslateDialog::note() const
{
    // As typed: the editor's own plain text would turn non-breaking spaces into plain ones.
    return EditorText::shown(*m_editor->document());
}

// The flag changes first because refreshDisclosure reads it to pick its targets, and the editor
// gets the focus once it is visible.
void RetranslateDialog::setShowComments(bool show)
{
    if (show == m_showComments)
        return;
    m_showComments = show;
    m_comments->setVisible(show);
    refreshDisclosure(true);
    if (show)
        m_editor->setFocus();
}

// Starts from the angle and colour the chevron has at this moment, so a toggle in the middle of an
// animation carries on from there. Closed again at 40 degrees, it runs from 40 to 0 and stands at
// 20 when t is 0.5. The label's colour changes at once in either case.
void RetranslateDialog::refreshDisclosure(bool animated)
{
    const qreal fromAngle = m_chevron->rotation();
    const qreal toAngle = m_showComments ? 90 : 0;
    const QColor toColour = m_showComments ? brandPrimary() : white(0.4);
    Theme::setLabelColour(m_disclosureText, white(m_showComments ? 0.8 : 0.5));
    if (!animated) {
        m_chevron->setRotation(toAngle);
        m_chevron->setColour(toColour);
        return;
    }
    const QColor fromColour = m_chevron->colour();
    Motion::play(m_chevron, AppAnimation::micro(), [this, fromAngle, toAngle, fromColour, toColour](qreal t) {
        m_chevron->setRotation(fromAngle + (toAngle - fromAngle) * t);
        m_chevron->setColour(
            QColor::fromRgbF(float(fromColour.redF() + (toColour.redF() - fromColour.redF()) * t),
                             float(fromColour.greenF() + (toColour.greenF() - fromColour.greenF()) * t),
                             float(fromColour.blueF() + (toColour.blueF() - fromColour.blueF()) * t),
                             float(fromColour.alphaF() + (toColour.alphaF() - fromColour.alphaF()) * t)));
    });
}

void RetranslateDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A pen of width 1 is centred on its path. On a card 500 wide the inset path runs from 0.5 to
    // 499.5, so the border fills the outermost pixel on each side and is not clipped.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cardRadius, cardRadius);
    painter.fillPath(shape, cardGrey);
    painter.setPen(QPen(white(0.2), 1));
    painter.drawPath(shape);
}

void RetranslateDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A sheet: centred over the window it belongs to.
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        move(owner->geometry().center() - rect().center());
}
