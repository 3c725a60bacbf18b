/*
 * Builds the modal sheet that reports a failed export, then keeps its height matched to what it
 * shows. The constructor creates the widgets once; later calls change only texts, the chevron and
 * visibility. A new error and a press on the disclosure both end in refreshDetail, which derives
 * the visible state from m_detail and m_showDetail and then measures the sheet again. The OK
 * button, Return and reject emit dismissRequested and leave hiding and deleting the sheet to its
 * owner.
 */
#include "ExportErrorSheet.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/MessageText.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

// Both paddings go into the layouts and into the text width worked out in refreshDetail, so the
// margins and the measured height change together.
constexpr int contentPadding = 24;
constexpr int detailPadding = 10;

} // namespace

ExportErrorSheet::ExportErrorSheet(const QString &message, const std::optional<QString> &detail,
                                   QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("exportErrorSheet"));
    setWindowTitle(QStringLiteral("Export Failed"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(sheetWidth);

    // The outer layout has no margins, so that the divider runs from edge to edge; the content and
    // the OK row bring their own padding.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    content->setSpacing(16);
    content->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), orange(), 32, this), 0,
                       Qt::AlignHCenter);
    m_title = Theme::label(QStringLiteral("Export Failed"), 16, QFont::DemiBold, Qt::white, this);
    m_title->setObjectName(QStringLiteral("exportErrorTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    content->addWidget(m_title);
    m_message = new MessageText(Theme::font(13), white(0.8), maximumMessageHeight, this);
    m_message->setObjectName(QStringLiteral("exportErrorMessage"));
    m_message->setTextAlignment(Qt::AlignHCenter);
    content->addWidget(m_message);

    // The disclosure and its box share one parent widget, so hiding that widget removes both when
    // there is no detail.
    m_detailBlock = new QWidget(this);
    auto *detailLayout = new QVBoxLayout(m_detailBlock);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(8);
    auto *disclosure = new ScaleButton(m_detailBlock, 1.0);
    disclosure->setObjectName(QStringLiteral("responseDetailsButton"));
    auto *disclosureRow = new QHBoxLayout(disclosure);
    disclosureRow->setContentsMargins(0, 0, 0, 0);
    disclosureRow->setSpacing(4);
    m_chevron = new SymbolView(QStringLiteral("chevron.right"), white(0.5), 10, disclosure);
    disclosureRow->addWidget(m_chevron);
    disclosureRow->addWidget(
        Theme::label(QStringLiteral("Response Details"), 11, QFont::Medium, white(0.5), disclosure));
    connect(disclosure, &QAbstractButton::clicked, this, &ExportErrorSheet::toggleDetail);
    detailLayout->addWidget(disclosure, 0, Qt::AlignLeft);

    m_detailBox = new RoundedBox(grey(0.08), white(0.08), 8, m_detailBlock);
    m_detailBox->setObjectName(QStringLiteral("responseDetailsBox"));
    auto *boxLayout = new QVBoxLayout(m_detailBox);
    boxLayout->setContentsMargins(detailPadding, detailPadding, detailPadding, detailPadding);
    m_detailScroll = new QScrollArea(m_detailBox);
    // The label follows the width of the viewport and wraps there, which is why no horizontal
    // scroll bar is needed.
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailScroll->viewport()->setAutoFillBackground(false);
    // Created without a parent: setWidget below hands it to the scroll area, which then owns it.
    m_detailText = new QLabel;
    m_detailText->setObjectName(QStringLiteral("responseDetailsText"));
    // A response may hold HTML or other markup; as plain text it is shown literally instead of
    // being rendered.
    m_detailText->setTextFormat(Qt::PlainText);
    m_detailText->setWordWrap(true);
    m_detailText->setFont(Theme::font(11, QFont::Normal, true));
    m_detailText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_detailText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Theme::setLabelColour(m_detailText, white(0.6));
    m_detailScroll->setWidget(m_detailText);
    boxLayout->addWidget(m_detailScroll);
    detailLayout->addWidget(m_detailBox);
    content->addWidget(m_detailBlock);
    outer->addLayout(content);

    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(css(white(0.1))));
    outer->addWidget(divider);

    auto *ok = new ScaleButton(this);
    ok->setObjectName(QStringLiteral("exportErrorOK"));
    auto *okLayout = new QHBoxLayout(ok);
    okLayout->setContentsMargins(0, 12, 0, 12);
    auto *okText = Theme::label(QStringLiteral("OK"), 14, QFont::DemiBold, Qt::white, ok);
    okText->setAlignment(Qt::AlignCenter);
    okLayout->addWidget(okText, 1);
    connect(ok, &QAbstractButton::clicked, this, &ExportErrorSheet::dismissRequested);
    // The sheet opens on its answer, not in the message, whose text cursor would take Return.
    ok->setFocus();
    auto *okRow = new QVBoxLayout;
    okRow->setContentsMargins(contentPadding, 12, contentPadding, 12);
    okRow->addWidget(ok);
    outer->addLayout(okRow);

    // Comes last because refreshDetail uses the detail widgets and the finished layout; it also
    // gives the sheet its first height.
    setError(message, detail);
}

// The title and the open or closed state of the disclosure stay as they were, so a caller that
// reuses the sheet for another kind of message has to call setTitle too.
void ExportErrorSheet::setError(const QString &message, const std::optional<QString> &detail)
{
    // Set before refreshDetail, whose measuring of the sheet has to include the new message.
    m_message->setText(message);
    m_detail = detail;
    refreshDetail();
}

void ExportErrorSheet::setTitle(const QString &title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

QString ExportErrorSheet::title() const
{
    return m_title->text();
}

QString ExportErrorSheet::message() const
{
    return m_message->text();
}

void ExportErrorSheet::toggleDetail()
{
    m_showDetail = !m_showDetail;
    refreshDetail();
}

void ExportErrorSheet::refreshDetail()
{
    // An absent detail hides the whole block, while a present but empty one still offers the
    // disclosure.
    m_detailBlock->setVisible(m_detail.has_value());
    m_chevron->setName(m_showDetail ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    m_detailText->setText(m_detail.value_or(QString()));
    m_detailBox->setVisible(m_detail && m_showDetail);

    // The box is as tall as its text, up to a limit past which the text scrolls; an empty text
    // leaves the box with its padding alone. The sheet is as tall as what it shows.
    const QString text = m_detail.value_or(QString());
    m_detailScroll->setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        // The width left for the text inside both paddings: 420 - 2 * 24 - 2 * 10 = 352.
        const int textWidth = sheetWidth - 2 * contentPadding - 2 * detailPadding;
        int textHeight = m_detailText->heightForWidth(textWidth);
        if (textHeight > maximumDetailHeight)
            textHeight = maximumDetailHeight;
        // At least one line of the font and at most 160: a text measured at 90 gives a height of
        // 90, one measured at 500 gives 160 and scrolls.
        m_detailScroll->setFixedHeight(qMax(textHeight, m_detailText->fontMetrics().height()));
    }
    // Hiding and showing reach the nested layouts only on a later turn of the event loop; the
    // height is wanted now.
    m_detailBox->updateGeometry();
    m_detailBlock->updateGeometry();
    // With a null receiver this delivers the pending layout requests of every object in the
    // thread, not just those of the sheet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    layout()->invalidate();
    layout()->activate();
    // Wrapped text makes the height depend on the width, so the layout is asked for its height at
    // the fixed width; the plain size hint serves only a layout without such a dependency.
    setFixedHeight(layout()->hasHeightForWidth() ? layout()->heightForWidth(sheetWidth)
                                                 : sizeHint().height());
}

void ExportErrorSheet::keyPressEvent(QKeyEvent *event)
{
    // Return presses OK from anywhere on the sheet, the message too; a button with the focus takes
    // it first.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the keypad carries KeypadModifier and still counts as plain; with Ctrl or Shift
    // held, the key goes on to QDialog.
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        // The repeats of a held key are consumed without a signal, so holding Return asks once at
        // most.
        if (!event->isAutoRepeat())
            Q_EMIT dismissRequested();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog::reject is not called, so the sheet stays visible until its owner hides it. The owner
// should use hide(), as dismissError does: close() on a visible QDialog comes back here and would
// only emit the request again.
void ExportErrorSheet::reject()
{
    // Escape and the window's close button ask for what "OK" asks for.
    Q_EMIT dismissRequested();
}

void ExportErrorSheet::paintEvent(QPaintEvent *)
{
    // A dialog window of the desktop brings its own frame; only the dark surface is drawn.
    QPainter(this).fillRect(rect(), grey(0.11));
}
