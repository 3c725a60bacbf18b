/*
 * Shows a form for four App Store texts and keeps it in step with a FileSelectionViewModel, which
 * holds the texts and decides whether they can be confirmed. The constructor builds header, fields
 * and footer from top to bottom and calls refresh last. Typing goes from an editor to the view
 * model's setter, and appStoreTextsChanged brings refresh back to update editors, counter and
 * button. Closing and confirming are only asked of the view model; the form does not hide itself.
 * While shown, it also filters the window's events to catch its two keys.
 */
#include "AppStoreConnectModal.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/Wizard/FileSelectionViewModel.h"
#include "Drellin/Views/Components/ScaleButton.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>

using namespace BrandColors;

namespace {

constexpr int cardWidth = 620;
constexpr int cardMaximumHeight = 560;
// Has to equal the number of entries marked as required in the constructor's table: Description,
// Keywords and Promotional Text.
constexpr int requiredFieldCount = 3;

// The cast is unchecked, so callers test the event type first; ShortcutOverride and KeyPress both
// arrive as QKeyEvent.
bool isPlainEscape(const QEvent *event)
{
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

// Control-Return, the wizard's "go on", confirms the form while it is shown.
bool isConfirmKey(const QEvent *event)
{
    // The keypad flag is masked out so that Control with the keypad's Enter counts too, while
    // Control-Shift-Return does not.
    const auto *key = static_cast<const QKeyEvent *>(event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

QWidget *divider(QWidget *parent)
{
    auto *line = new RoundedBox(white(0.1), Qt::transparent, 0, parent);
    line->setFixedHeight(1);
    return line;
}

// A multi-line plain-text editor that grows with its text from its minimum height, so that only
// the form's field area scrolls.
class MetadataEditor : public QTextEdit
{
public:
    MetadataEditor(int minHeight, QWidget *parent)
        : QTextEdit(parent)
        , m_minHeight(minHeight)
    {
        setAcceptRichText(false);
        setFrameShape(QFrame::NoFrame);
        setFont(Theme::font(13));
        // Both bars stay off because the height follows the text and lines wrap at the width.
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        document()->setDocumentMargin(4);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Base, Qt::transparent);
        palette.setColor(QPalette::Text, Qt::white);
        palette.setColor(QPalette::PlaceholderText, white(0.4));
        setPalette(palette);
        viewport()->setAutoFillBackground(false);
        // Covers changes of the text; a change of width, which wraps the lines anew, is covered by
        // resizeEvent as well.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fitHeight(); });
        fitHeight();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QTextEdit::resizeEvent(event);
        fitHeight();
    }

private:
    void fitHeight()
    {
        // Rounded up so that a fraction of a pixel does not cut the last line: with a minimum of
        // 104, a document 110.2 high gives 111 and one 40 high gives 104.
        const int content = qCeil(document()->documentLayout()->documentSize().height());
        const int height = qMax(m_minHeight, content);
        // setFixedHeight causes a resize, which calls fitHeight again; the comparison ends that
        // round once the height is right.
        if (height != this->height())
            setFixedHeight(height);
    }

    int m_minHeight;
};

} // namespace

AppStoreConnectModal::AppStoreConnectModal(FileSelectionViewModel *viewModel, QWidget *parent)
    : RoundedBox(grey(0.11), white(0.1), 20, parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("appStoreConnectModal"));
    // Clicks on the card stay on it: the backdrop behind it closes the form.
    setAttribute(Qt::WA_NoMousePropagation);
    setFixedWidth(cardWidth);
    // Once the fields need more room than this leaves, the scroll area between header and footer
    // takes up the difference.
    setMaximumHeight(cardMaximumHeight);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerSection());
    column->addWidget(divider(this));

    m_fieldsArea = new QScrollArea(this);
    m_fieldsArea->setObjectName(QStringLiteral("metadataFields"));
    // Lets the field column take the area's width, so the editors wrap to it and only vertical
    // scrolling remains.
    m_fieldsArea->setWidgetResizable(true);
    m_fieldsArea->setFrameShape(QFrame::NoFrame);
    m_fieldsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_fieldsArea->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *fields = new QWidget;
    fields->setAutoFillBackground(false);
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(20, 20, 20, 20);
    fieldColumn->setSpacing(20);
    // Each row carries the view model's getter and setter as member pointers, so metadataField and
    // refresh treat all fields alike. The order here is the order on screen, and the first row is
    // the one focusFirstField picks.
    const QList<Field> table{
        {QStringLiteral("Description"),
         QStringLiteral("Enter your app's description as shown on the App Store..."),
         &FileSelectionViewModel::appStoreDescription, &FileSelectionViewModel::setAppStoreDescription, true,
         QString(), 120},
        {QStringLiteral("Keywords"), QStringLiteral("Enter comma-separated keywords for App Store search..."),
         &FileSelectionViewModel::appStoreKeywords, &FileSelectionViewModel::setAppStoreKeywords, true,
         QStringLiteral("Comma-separated."), 60},
        {QStringLiteral("Promotional Text"),
         QStringLiteral("Enter promotional text shown at the top of your app's page..."),
         &FileSelectionViewModel::appStorePromotionalText,
         &FileSelectionViewModel::setAppStorePromotionalText, true, QString(), 80},
        {QStringLiteral("What's New"), QStringLiteral("Describe what's new in this version..."),
         &FileSelectionViewModel::appStoreWhatsNew, &FileSelectionViewModel::setAppStoreWhatsNew, false,
         QString(), 80},
    };
    for (const Field &field : table)
        fieldColumn->addWidget(metadataField(field));
    fieldColumn->addStretch(1);
    // The scroll area takes ownership of the column, which was created without a parent.
    // metadataField needs the area to exist when the cursor moves, but not yet its widget.
    m_fieldsArea->setWidget(fields);
    fields->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(m_fieldsArea, 1);

    column->addWidget(divider(this));
    column->addWidget(footerSection());

    connect(m_viewModel, &FileSelectionViewModel::appStoreTextsChanged, this, &AppStoreConnectModal::refresh);
    // Comes last because it uses the counter, the button and the label that footerSection creates;
    // until then the counter is empty.
    refresh();
}

// Takes the event filter off the window for the case that the form is destroyed without having
// been hidden first.
AppStoreConnectModal::~AppStoreConnectModal()
{
    watchWindowKeys(false);
}

QWidget *AppStoreConnectModal::headerSection()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(14);

    auto *tile = new RoundedBox(QColor::fromRgbF(0.32f, 0.47f, 0.93f), Qt::transparent, 12, header);
    tile->setFixedSize(40, 40);
    centredSymbol(tile, QStringLiteral("app.grid"), Qt::white, 20);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        Theme::label(QStringLiteral("App Store Connect Metadata"), 16, QFont::DemiBold, Qt::white, header));
    titles->addWidget(
        Theme::label(QStringLiteral("Enter the text you want to translate for your App Store listing"), 13,
                     QFont::Normal, white(0.6), header));
    row->addLayout(titles);
    row->addStretch(1);

    auto *close = new ScaleButton(header);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(28, 28);
    close->setLook({white(0.08), Qt::transparent, 8});
    centredSymbol(close, QStringLiteral("xmark"), white(0.6), 13);
    // The click goes straight to the view model, the same slot that "Cancel" uses, so both ways
    // out behave alike.
    connect(close, &QAbstractButton::clicked, m_viewModel,
            &FileSelectionViewModel::dismissAppStoreConnectModal);
    row->addWidget(close, 0, Qt::AlignVCenter);
    return header;
}

// Builds one labelled editor, ties it to the view model in both directions and adds it to
// m_editors, which refresh goes through. The widget has no parent yet; the layout it is added to
// gives it one.
QWidget *AppStoreConnectModal::metadataField(const Field &field)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("metadataField"));
    box->setProperty("label", field.label);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(Theme::label(field.label, 13, QFont::DemiBold, Qt::white, box));
    if (!field.isRequired) {
        auto *optional = Theme::label(QStringLiteral("Optional"), 11, QFont::Medium, white(0.4), box);
        optional->setObjectName(QStringLiteral("optionalTag"));
        labelRow->addWidget(optional);
    }
    labelRow->addStretch(1);
    column->addLayout(labelRow);

    // The box takes its height from the editor inside it: the field's minimum, or more text.
    auto *editorBox = new RoundedBox(white(0.06), white(0.1), 12, box);
    auto *editorLayout = new QVBoxLayout(editorBox);
    const QMargins inset(7, 8, 7, 8);
    editorLayout->setContentsMargins(inset);
    // The field's minimum counts the whole box, so the inset is taken off: 120 for Description
    // leaves 104 for the editor, 60 for Keywords leaves 44.
    auto *editor = new MetadataEditor(field.minHeight - inset.top() - inset.bottom(), editorBox);
    editor->setObjectName(QStringLiteral("metadataEditor"));
    editor->setPlaceholderText(field.placeholder);
    // Filled before textChanged is connected, so the first text is not written back to the view
    // model.
    editor->setPlainText((m_viewModel->*field.text)());
    connect(editor, &QTextEdit::textChanged, this,
            [this, editor, setText = field.setText] { (m_viewModel->*setText)(editor->toPlainText()); });
    // The field area follows the text cursor, as the editors themselves never scroll.
    connect(editor, &QTextEdit::cursorPositionChanged, this, [this, editor] {
        // refresh can replace the text of an editor the user is not in, which moves its cursor
        // too; the area must not jump to it.
        if (!editor->hasFocus())
            return;
        const QRect cursor = editor->cursorRect();
        // The cursor's rectangle is in the editor viewport's coordinates, while ensureVisible
        // expects those of the scrolled widget.
        const QPoint at = editor->viewport()->mapTo(m_fieldsArea->widget(), cursor.center());
        // The margin is counted from the cursor's centre: a cursor 16 high gives 24, which shows
        // the line and 16 pixels beyond it above and below.
        m_fieldsArea->ensureVisible(at.x(), at.y(), 0, cursor.height() + 8);
    });
    editorLayout->addWidget(editor);
    column->addWidget(editorBox);
    // Stores a copy of the field, since the constructor's table is gone by the time refresh needs
    // the getter.
    m_editors.append({field, editor});

    if (!field.hint.isEmpty())
        column->addWidget(Theme::label(field.hint, 11, QFont::Normal, white(0.4), box));
    return box;
}

QWidget *AppStoreConnectModal::footerSection()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 20, 20, 20);

    m_counter = Theme::label(QString(), 13, QFont::Normal, white(0.6), footer);
    m_counter->setObjectName(QStringLiteral("requiredFieldsCounter"));
    row->addWidget(m_counter);
    row->addStretch(1);

    m_cancelButton = new ScaleButton(footer);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setLook({white(0.08), Qt::transparent, 10});
    auto *cancelLayout = new QHBoxLayout(m_cancelButton);
    cancelLayout->setContentsMargins(20, 10, 20, 10);
    cancelLayout->addWidget(
        Theme::label(QStringLiteral("Cancel"), 14, QFont::DemiBold, white(0.6), m_cancelButton));
    connect(m_cancelButton, &QAbstractButton::clicked, m_viewModel,
            &FileSelectionViewModel::dismissAppStoreConnectModal);
    row->addWidget(m_cancelButton);

    m_addButton = new ScaleButton(footer);
    m_addButton->setObjectName(QStringLiteral("addMetadataButton"));
    auto *addLayout = new QHBoxLayout(m_addButton);
    addLayout->setContentsMargins(20, 10, 20, 10);
    m_addLabel = Theme::label(QStringLiteral("Add Metadata"), 14, QFont::DemiBold, Qt::white, m_addButton);
    addLayout->addWidget(m_addLabel);
    // Connected without a check of its own: refresh disables the button while the view model
    // refuses, and a disabled button sends no clicks.
    connect(m_addButton, &QAbstractButton::clicked, m_viewModel,
            &FileSelectionViewModel::confirmAppStoreConnectInput);
    row->addWidget(m_addButton);
    return footer;
}

// Runs at the end of the constructor and on each appStoreTextsChanged, including those set off by
// typing in one of the editors.
void AppStoreConnectModal::refresh()
{
    int filled = 0;
    for (const auto &[field, editor] : std::as_const(m_editors)) {
        const QString &text = (m_viewModel->*field.text)();
        // A text changed from outside replaces the editor's; the editor's own writes match already.
        if (editor->toPlainText() != text)
            editor->setPlainText(text);
        // Blank text does not count: with Description and Keywords filled and only spaces in
        // Promotional Text, the counter reads "2/3 required fields filled". Optional fields are
        // left out altogether.
        if (field.isRequired && !text.trimmed().isEmpty())
            ++filled;
    }
    m_counter->setText(QString::number(filled) + QStringLiteral("/") + QString::number(requiredFieldCount) +
                       QStringLiteral(" required fields filled"));
    // The view model decides this, not the counter, which is only for display.
    const bool enabled = m_viewModel->canConfirmAppStoreConnect();
    m_addButton->setEnabled(enabled);
    // The tinted button dims while it cannot be used.
    m_addButton->setLook({withAlpha(brandPrimary(), enabled ? 0.85 : 0.35), white(enabled ? 0.22 : 0.1), 10});
    Theme::setLabelColour(m_addLabel, white(enabled ? 1.0 : 0.5));
}

void AppStoreConnectModal::focusFirstField()
{
    if (!m_editors.isEmpty())
        m_editors.first().second->setFocus(Qt::OtherFocusReason);
}

void AppStoreConnectModal::showEvent(QShowEvent *event)
{
    RoundedBox::showEvent(event);
    // Called on showing and not in the constructor, because the form may only then sit in its
    // final window.
    watchWindowKeys(true);
}

void AppStoreConnectModal::hideEvent(QHideEvent *event)
{
    RoundedBox::hideEvent(event);
    watchWindowKeys(false);
}

// Drops the old window before taking a new one, so at most one window is watched and calling it
// twice with the same value changes nothing.
void AppStoreConnectModal::watchWindowKeys(bool watch)
{
    // Escape belongs to "Cancel" and Control-Return to "Add Metadata" wherever the focus is in
    // the window, ahead of the window's own shortcuts, and only while the form is shown.
    if (m_watchedWindow) {
        m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = nullptr;
    }
    if (watch && window()) {
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
}

// Each key comes in two steps. Qt first sends a ShortcutOverride; accepting it keeps the window's
// shortcuts from firing and makes the key arrive as an ordinary KeyPress, which the branches below
// act on. Without the first step a shortcut on the same keys would take the press.
bool AppStoreConnectModal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && isVisible()) {
        if (event->type() == QEvent::ShortcutOverride && (isPlainEscape(event) || isConfirmKey(event))) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress && isPlainEscape(event)) {
            // Goes through the button, so the key takes the same path as a mouse click.
            m_cancelButton->click();
            return true;
        }
        if (event->type() == QEvent::KeyPress && isConfirmKey(event)) {
            // The press is used up even when the button is disabled, so that an incomplete form
            // does not let Control-Return through to the window behind it.
            if (m_addButton->isEnabled())
                m_addButton->click();
            return true;
        }
    }
    return RoundedBox::eventFilter(watched, event);
}
