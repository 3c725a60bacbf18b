/*
 * Builds the fixed-size feedback dialog, keeps its footer in step with the message and the send
 * state, and runs the send itself. The constructor creates header, form and footer first; after
 * that the footer's two changeable parts are swapped for newly built widgets rather than altered
 * in place. Typing leads to refreshFooter(), while submit() moves the state through
 * setSubmitState(), which redraws the outcome line and the button. The blocking part of a send
 * runs on the work pool, and its result comes back through a future watcher that sets success or
 * failure. The attachments live in the same class and share m_screenshotData and m_droppedImages,
 * which submit() passes on.
 */
#include "FeedbackView.h"

#include "Drellin/Services/AppMonitoring.h"
#include "Drellin/Utilities/BackgroundWork.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/LayerFade.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/TextButton.h"
#include "Drellin/Views/Components/Theme.h"
#include "Platform/UserDefaults.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent>

using namespace BrandColors;
using namespace Qt::StringLiterals;

namespace {

QWidget *separator(QWidget *parent)
{
    auto *line = new RoundedBox(white(0.08), Qt::transparent, 0, parent);
    line->setFixedHeight(1);
    return line;
}

} // namespace

// The text itself is put in capitals, so the label's text() returns "MESSAGE" for "Message". The
// spacing is set on a copy of the font, which has to be handed back with setFont() to take effect.
QLabel *FeedbackView::fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = Theme::label(text.toUpper(), 10, QFont::DemiBold, Qt::white, parent);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    return label;
}

// Callers may pass `text` without a parent, as footer() and setSubmitState() do; the row becomes
// its parent and deletes it along with itself.
QWidget *FeedbackView::symbolRow(const QString &symbol, const QColor &symbolColour, int symbolSize,
                                 QLabel *text, int spacing, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(new SymbolView(symbol, symbolColour, symbolSize, row));
    text->setParent(row);
    layout->addWidget(text);
    return row;
}

// `onClose` must hold something callable: the close buttons call it unchecked, and an empty
// std::function would throw std::bad_function_call. Whether sending is possible is asked once,
// here, and holds for the life of the sheet.
FeedbackView::FeedbackView(std::optional<QByteArray> screenshotData, std::function<void()> onClose,
                           QWidget *parent)
    : QDialog(parent)
    , m_screenshotData(std::move(screenshotData))
    , m_onClose(std::move(onClose))
    , m_canSend(AppMonitoring::hasReportingAddress())
{
    setObjectName(u"feedbackView"_s);
    setWindowTitle(u"Send Feedback"_s);
    setFixedSize(500, 520);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, grey(0.11));
    setPalette(background);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    column->addWidget(separator(this));
    // The stretch gives the form whatever height header and footer leave of the fixed 520 pixels;
    // a taller form scrolls.
    column->addWidget(formContent(), 1);
    column->addWidget(separator(this));
    column->addWidget(footer());
    // These two come last because they use members the builders above set: m_tilesLayout and
    // m_screenshotNote from the form, m_message, m_footerLayout and m_submitArea for the footer.
    rebuildTiles();
    refreshFooter();
}

QWidget *FeedbackView::header()
{
    auto *bar = new QWidget(this);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(24, 18, 24, 18);
    row->setSpacing(16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(Theme::label(u"Send Feedback"_s, 20, QFont::Bold, Qt::white, bar));
    titles->addWidget(Theme::label(u"Help us improve the app"_s, 13, QFont::Normal, white(0.5), bar));
    row->addLayout(titles);
    row->addStretch(1);
    auto *close = new ScaleButton(bar);
    close->setObjectName(u"closeButton"_s);
    close->setFixedSize(32, 32);
    close->setLook({white(0.09), Qt::transparent, 16, true});
    auto *closeLayout = new QHBoxLayout(close);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->addWidget(new SymbolView(u"xmark"_s, white(0.6), 11, close), 0, Qt::AlignCenter);
    connect(close, &QAbstractButton::clicked, this, [this] { m_onClose(); });
    row->addWidget(close, 0, Qt::AlignTop);
    return bar;
}

QWidget *FeedbackView::formContent()
{
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the content widget, a grandchild of the scroll area through its
    // viewport, so that the dialog's own grey shows behind the form.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(identityRow());
    column->addWidget(messageField());
    column->addWidget(attachmentsArea());
    column->addStretch(1);
    // Content was made without a parent; from here the scroll area owns it.
    scroll->setWidget(content);
    return scroll;
}

// Builds a caption above a line edit and hands the edit out through `field`, which must not be
// null. `key` names the stored preference that fills the edit and receives its changes.
QWidget *FeedbackView::inlineField(const QString &label, const QString &placeholder, const QString &key,
                                   QLineEdit **field)
{
    auto *box = new QWidget(this);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(fieldLabel(label, box));
    auto *edit = new QLineEdit(box);
    // The object name follows from the caption: "Email" gives "emailField". Changing a caption
    // therefore changes the name by which the field is found.
    edit->setObjectName(label.toLower() + u"Field"_s);
    edit->setPlaceholderText(placeholder);
    edit->setFont(Theme::font(13));
    edit->setStyleSheet(u"QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                        u"padding: 10px 12px; }"_s.arg(css(white(0.85)), css(white(0.05)), css(white(0.09))));
    QPalette palette = edit->palette();
    palette.setColor(QPalette::PlaceholderText, white(0.25));
    edit->setPalette(palette);
    // The two fields are remembered across launches; every edit is stored as typed.
    edit->setText(UserDefaults::standard().string(key).value_or(QString()));
    // textEdited reports the user's typing but not setText(), so filling in the stored value does
    // not write it back. The key is captured by value because the handler outlives this call.
    connect(edit, &QLineEdit::textEdited, this,
            [key](const QString &text) { UserDefaults::standard().setString(key, text); });
    column->addWidget(edit);
    *field = edit;
    return box;
}

QWidget *FeedbackView::identityRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Equal stretch makes the two fields share the width evenly. Each call also sets the member
    // whose address it is given, which submit() reads later.
    layout->addWidget(inlineField(u"Name"_s, u"Alex Morgan"_s, u"feedbackName"_s, &m_name), 1);
    layout->addWidget(inlineField(u"Email"_s, u"alex@example.com"_s, u"feedbackEmail"_s, &m_email), 1);
    return row;
}

QWidget *FeedbackView::messageField()
{
    auto *field = new QWidget(this);
    auto *column = new QVBoxLayout(field);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(fieldLabel(u"Message"_s, field));
    auto *box = new RoundedBox(white(0.05), white(0.09), 10, field);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_message = new QPlainTextEdit(box);
    m_message->setObjectName(u"messageEditor"_s);
    m_message->setFont(Theme::font(13));
    // The editor keeps this height whatever is typed; a longer message scrolls inside it.
    m_message->setFixedHeight(90);
    m_message->setFrameShape(QFrame::NoFrame);
    m_message->setPlaceholderText(u"What's on your mind? Describe what happened, what you expected, or share "
                                  u"suggestions\u2026"_s);
    m_message->setStyleSheet(
        u"QPlainTextEdit { color: %1; background: transparent; padding: 4px; }"_s.arg(css(white(0.85))));
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::PlaceholderText, white(0.25));
    m_message->setPalette(palette);
    // Whether Send is enabled depends on the text, so each change rebuilds the submit control.
    // refreshFooter() needs the layout that footer() creates later, so nothing may change the text
    // before the constructor has got that far.
    connect(m_message, &QPlainTextEdit::textChanged, this, &FeedbackView::refreshFooter);
    boxLayout->addWidget(m_message);
    column->addWidget(box);
    return field;
}

// Lays out the status on the left and the submit control on the right. Both start as plain
// holders, there so that refreshFooter() and setSubmitState() have a widget to replace.
QWidget *FeedbackView::footer()
{
    auto *bar = new RoundedBox(grey(0.095), Qt::transparent, 0, this);
    m_footerLayout = new QHBoxLayout(bar);
    m_footerLayout->setContentsMargins(24, 16, 24, 16);
    m_footerLayout->setSpacing(12);
    m_status = new QWidget(bar);
    m_status->setObjectName(u"submitStatus"_s);
    // This notice stays for as long as the sheet is open: canSubmit() is false without a reporting
    // address, so submit() never reaches setSubmitState(), which would replace it.
    if (!m_canSend) {
        auto *layout = new QHBoxLayout(m_status);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *notice =
            Theme::label(u"Sending feedback is not available in this build"_s, 13, QFont::Normal, white(0.7));
        notice->setObjectName(u"sendingUnavailable"_s);
        layout->addWidget(symbolRow(u"info.circle"_s, white(0.5), 13, notice, 6, m_status));
    }
    m_footerLayout->addWidget(m_status);
    m_footerLayout->addStretch(1);
    m_submitArea = new QWidget(bar);
    m_footerLayout->addWidget(m_submitArea);
    return bar;
}

// A failed send may be tried again, but not one that is running or has succeeded. A message of
// nothing but spaces and line breaks counts as empty.
bool FeedbackView::canSubmit() const
{
    return m_canSend && !m_message->toPlainText().trimmed().isEmpty() &&
           (m_submitState == SubmitState::idle || m_submitState == SubmitState::failure);
}

void FeedbackView::refreshFooter()
{
    // The submit control for the state: Send, a busy row while sending, Close once sent.
    auto *area = new QWidget(m_footerLayout->parentWidget());
    area->setObjectName(u"submitArea"_s);
    auto *layout = new QHBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sending row below repeats this font size, weight, corner radius and padding, so the
    // control keeps its look when the state changes.
    const TextButton::Style style{13, QFont::DemiBold, grey(0.11), brandPrimary(), 8, {28, 9, 28, 9}};
    if (m_submitState == SubmitState::submitting) {
        auto *busy = new RoundedBox(withAlpha(brandPrimary(), 0.4), Qt::transparent, 8, area);
        busy->setObjectName(u"sendingRow"_s);
        auto *row = new QHBoxLayout(busy);
        row->setContentsMargins(28, 9, 28, 9);
        row->setSpacing(8);
        row->addWidget(new ActivityIndicator(white(0.5), 12, busy));
        row->addWidget(Theme::label(u"Sending\u2026"_s, 13, QFont::DemiBold, white(0.5), busy));
        layout->addWidget(busy);
    } else if (m_submitState == SubmitState::success) {
        auto *close = TextButton::make(u"Close"_s, style, area);
        connect(close, &QAbstractButton::clicked, this, [this] { m_onClose(); });
        layout->addWidget(close);
    } else {
        // The state is idle or failure in this branch, so what decides here is the reporting
        // address and the text. The faded colours are chosen by hand to go with setEnabled(false).
        const bool enabled = canSubmit();
        TextButton::Style sendStyle = style;
        if (!enabled) {
            sendStyle.text = grey(0.11, 0.5);
            sendStyle.fill = withAlpha(brandPrimary(), 0.4);
        }
        auto *send = TextButton::make(u"Send Feedback"_s, sendStyle, area);
        send->setEnabled(enabled);
        connect(send, &QAbstractButton::clicked, this, &FeedbackView::submit);
        layout->addWidget(send);
    }
    m_footerLayout->replaceWidget(m_submitArea, area);
    m_submitArea->hide();
    // The old area may hold the very button whose click is being handled, since Send leads here
    // through submit(). Deleting it at once would destroy the signal's sender in mid-call, so it
    // is hidden now and deleted from the event loop.
    m_submitArea->deleteLater();
    m_submitArea = area;
}

// Moves the sheet to `state` and redraws the footer to match; setting the present state again does
// nothing. A send goes from idle or failure to submitting, then to success or failure.
void FeedbackView::setSubmitState(SubmitState state)
{
    if (m_submitState == state)
        return;
    // Stored before anything is rebuilt, because refreshFooter() picks its control by this member.
    m_submitState = state;
    // The outcome line under the form: nothing while idle or sending.
    auto *status = new QWidget(m_footerLayout->parentWidget());
    status->setObjectName(u"submitStatus"_s);
    auto *layout = new QHBoxLayout(status);
    layout->setContentsMargins(0, 0, 0, 0);
    if (state == SubmitState::success) {
        layout->addWidget(symbolRow(u"checkmark.circle.fill"_s, QColor::fromRgbF(0.2f, 0.78f, 0.35f), 13,
                                    Theme::label(u"Sent \u2014 thank you!"_s, 13, QFont::Medium, white(0.7)),
                                    6, status));
    } else if (state == SubmitState::failure) {
        layout->addWidget(
            symbolRow(u"exclamationmark.triangle.fill"_s, orange(), 13,
                      Theme::label(u"Couldn't send \u2014 please try again"_s, 13, QFont::Normal, white(0.7)),
                      6, status));
    }
    m_footerLayout->replaceWidget(m_status, status);
    m_status->hide();
    m_status->deleteLater();
    // The member must follow the swap, or the next change of state would try to replace a widget
    // already due for deletion.
    m_status = status;
    if (state == SubmitState::success || state == SubmitState::failure)
        LayerFade::show(status, 4, AppAnimation::enter());
    refreshFooter();
    // Emitted last, so that a listener finds the new state and the new footer in place.
    Q_EMIT submitStateChanged();
}

// Starts one send and returns without waiting for it. Calls that canSubmit() refuses are dropped,
// so it may be called at any time after construction.
void FeedbackView::submit()
{
    const QString message = m_message->toPlainText().trimmed();
    if (message.isEmpty() || !canSubmit())
        return;
    // A blank name or address is passed on as absent rather than as an empty string: "  " gives
    // nullopt, " Ann " gives "Ann".
    const auto present = [](const QString &text) -> std::optional<QString> {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    };
    // Set before the hand-over: from here canSubmit() is false, which keeps a second call from
    // sending the same message twice. It also takes away the line left by an earlier failure.
    setSubmitState(SubmitState::submitting);
    AppMonitoring::submitFeedback(message, present(m_name->text()), present(m_email->text()),
                                  m_screenshotData, m_droppedImages);
    // Handed over is not yet sent: only a report that has reached the service counts, so the
    // sheet never thanks for feedback that stays on this machine.
    const bool sending = AppMonitoring::isSendingReports();
    // The watcher is a child of the sheet, so if the sheet is destroyed during the wait, the
    // handler below does not run on a dead object. The pool task captures just a bool and never
    // touches the sheet.
    auto *watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture(), so that a task that finishes at once is still noticed. The
    // handler runs on the sheet's thread, where widgets may be changed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        const bool delivered = watcher->result();
        watcher->deleteLater();
        setSubmitState(delivered ? SubmitState::success : SubmitState::failure);
    });
    // flush() waits for delivery, with a limit of 10 seconds, so it is kept off the interface
    // thread. When reports are not being sent, the task returns false without flushing and the
    // sheet shows failure.
    watcher->setFuture(
        QtConcurrent::run(workPool(), [sending] { return sending && AppMonitoring::flush(deliveryTimeoutSeconds); }));
}
