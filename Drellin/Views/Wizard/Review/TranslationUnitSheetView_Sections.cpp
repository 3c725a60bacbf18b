// The visible sections of the unit sheet: the header with the language pair, the score and the
// close button; the source and translation columns; the back-translation row; the footer with
// "Retranslate", the status badge and "Done"; and the toast.

#include "TranslationUnitSheetView.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Components/ScoreDots.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

// A small heading in capitals with the letter spacing of the sheet's labels.
QLabel *capitals(const QString &text, QWidget *parent)
{
    // The text is capitalised here, so callers pass headings in ordinary case. The spacing is set
    // on a copy of the label's font, which has no effect until it is handed back with setFont.
    auto *label = Theme::label(text.toUpper(), 10, QFont::DemiBold, Qt::white, parent);
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    return label;
}

// Makes an empty label that refreshColumn later fills with a flag. Flags are emoji characters, so
// an emoji family is put ahead of the label's own family, which stays second in the list for
// anything the first cannot draw.
QLabel *flagLabel(QWidget *parent)
{
    auto *label = Theme::label(QString(), 11, QFont::Normal, Qt::white, parent);
    QFont emoji = label->font();
    emoji.setFamilies({QStringLiteral("Noto Color Emoji"), emoji.family()});
    label->setFont(emoji);
    return label;
}

} // namespace

// MARK: Header

QWidget *TranslationUnitSheetView::sheetHeader()
{
    // The header is built once with empty texts; refreshHeader fills it. That method uses the
    // title, score and failure labels without checking them, so this one has to run first.
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("sheetHeader"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(24, 18, 24, 18);
    row->setSpacing(16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(9);
    m_title = Theme::label(QString(), 20, QFont::Bold, Qt::white, header);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    titles->addWidget(m_title);
    m_scoreRow = new QWidget(header);
    m_scoreRow->setObjectName(QStringLiteral("sheetScore"));
    // A dynamic property, so the compiler checks neither its name nor its value. The two columns,
    // the back-translation row and the "Retranslate" button carry the same property, each with a
    // value of its own.
    m_scoreRow->setProperty("coachMarkAnchor", QStringLiteral("unitScore"));
    auto *score = new QHBoxLayout(m_scoreRow);
    score->setContentsMargins(0, 0, 0, 0);
    score->setSpacing(5);
    m_scoreDots = new ScoreDots(0, m_scoreRow);
    // Held at its size hint so that spare width in the row goes to the stretch after the score
    // text instead of spreading the dots.
    m_scoreDots->setFixedSize(m_scoreDots->sizeHint());
    score->addWidget(m_scoreDots);
    m_scoreText = Theme::label(QString(), 12, QFont::DemiBold, Qt::white, m_scoreRow);
    m_scoreText->setObjectName(QStringLiteral("sheetScoreText"));
    score->addWidget(m_scoreText);
    score->addStretch(1);
    titles->addWidget(m_scoreRow);
    // Why the run could not translate the unit: its text is what the unit holds from before.
    m_failure = Theme::label(QString(), 12, QFont::Medium, orange(), header);
    m_failure->setObjectName(QStringLiteral("sheetFailure"));
    // The reason can be of any length, so it wraps within the titles' width, and its text can be
    // selected for copying.
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    titles->addWidget(m_failure);
    row->addLayout(titles, 1);
    row->addStretch(0);

    m_close = new ReviewButton({QStringLiteral("xmark"), 11, {}, 0, QFont::Bold, 0, QMargins()}, white(0.6),
                               {white(0.09), Qt::transparent, 16, true}, header);
    m_close->setObjectName(QStringLiteral("sheetCloseButton"));
    m_close->setFixedSize(32, 32);
    // Connected to the same slot as "Done", so both buttons treat a waiting save or a refused edit
    // alike. A change to how the sheet is left belongs in leave(), not in one of the buttons.
    connect(m_close, &QAbstractButton::clicked, this, &TranslationUnitSheetView::leave);
    row->addWidget(m_close, 0, Qt::AlignTop);
    return header;
}

// Brings the header in line with the model. It only reads the model and may be called any number
// of times once the header is built.
void TranslationUnitSheetView::refreshHeader()
{
    m_title->setText(languageTitle());
    // A missing score and a score of zero differ: no value hides the whole row, while 0 is shown
    // as "0/10". While the row is hidden, the dots and the text keep the values of the last score.
    const std::optional<qint64> score = m_viewModel.footerQualityScore();
    m_scoreRow->setVisible(bool(score));
    if (score) {
        m_scoreDots->setScore(*score);
        m_scoreText->setText(QStringLiteral("%1/10").arg(*score));
        Theme::setLabelColour(m_scoreText, ScoreBands::colour(*score));
    }
    // A unit that holds no translation says so, with the run's reason when it failed to make one.
    const QString failure = m_viewModel.footerFailure();
    // Either a failure reason or a selected unit without a translation brings up the notice. With
    // the reason "timeout" it reads "Not translated: timeout", without one just "Not translated".
    // With nothing selected and no reason it stays hidden, though its text is still set, so test
    // its visibility and not its text.
    const bool notTranslated =
        !failure.isEmpty() || (m_viewModel.selectedUnitId() && !m_viewModel.footerHoldsTranslation());
    m_failure->setVisible(notTranslated);
    m_failure->setText(failure.isEmpty() ? QStringLiteral("Not translated")
                                         : QStringLiteral("Not translated: ") + failure);
}

// MARK: Columns

QWidget *TranslationUnitSheetView::column(ActiveEditField field)
{
    // Builds one column and stores its parts in m_source or m_translation, where refreshColumn
    // finds them. Any value other than source builds the translation column, so this is meant to
    // be called once with source and once with target; a second call for the same field would
    // overwrite the stored pointers.
    const bool source = field == ActiveEditField::source;
    Column &parts = source ? m_source : m_translation;
    parts.field = field;
    auto *column = new QWidget(this);
    column->setObjectName(source ? QStringLiteral("sourceColumn") : QStringLiteral("translationColumn"));
    column->setProperty("coachMarkAnchor", source ? QStringLiteral("unitSourceColumn")
                                                  : QStringLiteral("unitTranslationColumn"));
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(8);

    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    parts.flag = flagLabel(column);
    head->addWidget(parts.flag);
    head->addWidget(capitals(source ? QStringLiteral("Source") : QStringLiteral("Translation"), column));
    const QColor colour = source ? orange() : brandPrimary();
    parts.editingTag =
        Theme::label(QStringLiteral("editing"), 9, QFont::Medium, withAlpha(colour, 0.9), column);
    // Both columns use this name, as they do "editorLock", so a search by object name has to start
    // from the column and not from the sheet.
    parts.editingTag->setObjectName(QStringLiteral("editingTag"));
    parts.editingTag->setContentsMargins(5, 2, 5, 2);
    // Setting a style sheet replaces the label's previous one, so the text colour is named again
    // here beside the tag's tinted background.
    parts.editingTag->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border-radius: 3px; }")
            .arg(css(withAlpha(colour, 0.9)), css(withAlpha(colour, 0.12))));
    head->addWidget(parts.editingTag);
    head->addStretch(1);
    stack->addLayout(head);

    // The editor and, while the column is locked, a dark layer over it, in one cell.
    auto *cell = new QGridLayout;
    cell->setContentsMargins(0, 0, 0, 0);
    // These colours last only until the first refreshColumn, which chooses fill and outline from
    // the column's state.
    parts.box = new RoundedBox(white(0.04), white(0.07), 10, column);
    auto *padding = new QVBoxLayout(parts.box);
    padding->setContentsMargins(10, 10, 10, 10);
    parts.editor = new QPlainTextEdit(parts.box);
    parts.editor->setObjectName(source ? QStringLiteral("sourceEditor")
                                       : QStringLiteral("translationEditor"));
    parts.editor->setFrameShape(QFrame::NoFrame);
    parts.editor->setFont(Theme::font(13));
    // The frame, the viewport's fill and the style sheet's background are all removed so that the
    // rounded box behind the editor shows through. The style sheet names no text colour on
    // purpose: one set there would win over the palette that refreshColumn changes.
    parts.editor->viewport()->setAutoFillBackground(false);
    parts.editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    padding->addWidget(parts.editor);
    cell->addWidget(parts.box, 0, 0);
    // Created after the box under the same parent and placed in the same grid cell, so it is
    // stacked above the editor and covers it exactly. Creating it earlier would put it underneath.
    parts.lock = new RoundedBox(QColor::fromRgbF(0, 0, 0, 0.15f), Qt::transparent, 10, column);
    parts.lock->setObjectName(QStringLiteral("editorLock"));
    // The layer only darkens and lets the mouse through; what blocks typing is the disabled editor
    // in refreshColumn.
    parts.lock->setAttribute(Qt::WA_TransparentForMouseEvents);
    cell->addWidget(parts.lock, 0, 0);
    stack->addLayout(cell, 1);

    (source ? m_sourceEditor : m_translationEditor) = parts.editor;
    return column;
}

// Derives a column's look and whether it can be edited from the sheet's state, without touching
// the editor's text. For example, while the translation is being edited, the source column has no
// tag, its text drops to 0.25 white, its fill to 0.02 and its outline to 0.04, its editor is
// disabled and the dark layer shows.
void TranslationUnitSheetView::refreshColumn(const Column &parts)
{
    const bool source = parts.field == ActiveEditField::source;
    // There may be no selected file; the source flag is then blank. The translation's flag comes
    // from the selected language and needs no file.
    const FilePtr file = m_viewModel.selectedFile();
    parts.flag->setText(
        source ? (file ? Constants::flagEmoji(file->configuration()->sourceLanguage()) : QString())
               : Constants::flagEmoji(m_viewModel.selectedLanguage()));
    parts.editingTag->setVisible(m_activeEditField == parts.field);

    // The two locks follow different rules: the source is locked only by an edit in the
    // translation, while the translation's rule is kept in translationDisabled().
    const bool locked = source ? m_activeEditField == ActiveEditField::target : translationDisabled();
    const QColor accent = source ? orange() : brandPrimary();
    QColor textColour;
    QColor stroke;
    if (source) {
        textColour = white(locked ? 0.25 : 0.85);
        stroke = m_activeEditField == ActiveEditField::source ? withAlpha(accent, 0.4)
                 : locked                                     ? white(0.04)
                                                              : white(0.07);
    } else {
        textColour = locked ? white(0.25) : QColor(Qt::white);
        // Editing is tested before locked, so a translation that is both keeps the 0.4 outline of
        // an edit while its text and fill fade. In the source column the two cannot coincide,
        // because its lock requires the other field to be active.
        stroke = m_activeEditField == ActiveEditField::target ? withAlpha(accent, 0.4)
                 : locked                                     ? withAlpha(accent, 0.08)
                                                              : withAlpha(accent, 0.2);
    }
    const double fill = locked ? 0.02 : (source ? 0.04 : 0.05);
    parts.box->setColours(white(fill), stroke);
    parts.editor->setEnabled(!locked);
    // The text colour is set for all three groups because Qt draws a locked editor with the
    // Disabled group and one in a background window with Inactive. Setting Active alone would let
    // the style's own colours appear in those states.
    QPalette colours = parts.editor->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setColor(group, QPalette::Text, textColour);
    colours.setColor(QPalette::Highlight, white(0.2));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    parts.editor->setPalette(colours);
    parts.lock->setVisible(locked);
}

// MARK: Back-translation

QWidget *TranslationUnitSheetView::backTranslationRow()
{
    // Builds the row but not the rule above it. refreshBackTranslationRow uses both without a
    // check, so m_backTranslationRule must also be set before the first refresh.
    auto *row = new ColourFill(withAlpha(indigo(), 0.14), this);
    row->setObjectName(QStringLiteral("backTranslationRow"));
    row->setProperty("coachMarkAnchor", QStringLiteral("unitBackTranslation"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(8);
    auto *symbolColumn = new QVBoxLayout;
    // The margin of 1 lowers the symbol slightly beside the heading, and the stretch below keeps
    // it at the top when the text runs over several lines.
    symbolColumn->setContentsMargins(0, 1, 0, 0);
    symbolColumn->addWidget(
        new SymbolView(QStringLiteral("arrow.2.squarepath"), withAlpha(indigo(), 0.75), 11, row));
    symbolColumn->addStretch(1);
    layout->addLayout(symbolColumn);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(5);
    head->addWidget(capitals(QStringLiteral("Accuracy Check"), row));
    auto *info = new SymbolView(QStringLiteral("info.circle"), Qt::white, 10, row);
    info->setObjectName(QStringLiteral("accuracyCheckInfo"));
    // The symbol explains itself when the pointer rests on it.
    info->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    info->setToolTip(QStringLiteral("Back translation: the translated text translated back to the source "
                                    "language. A close match to the original source indicates an accurate "
                                    "translation."));
    head->addWidget(info);
    head->addStretch(1);
    texts->addLayout(head);
    m_backTranslationText = new LineLimitedLabel(QString(), Theme::font(12), Qt::white, 3, row);
    m_backTranslationText->setObjectName(QStringLiteral("backTranslationText"));
    texts->addWidget(m_backTranslationText);
    layout->addLayout(texts, 1);
    m_backTranslationRow = row;
    return row;
}

// One label serves two purposes: a back-translation in white, or else the failure reason in
// orange. With neither, the row and its rule both disappear. The back-translation is read from the
// sheet's own m_backTranslation, so a new one has to be stored there before this is called.
void TranslationUnitSheetView::refreshBackTranslationRow()
{
    // Without a check of the text, why the one asked for did not come.
    const QString failure = m_viewModel.footerBackTranslationFailure();
    // Refers to one of two existing strings without copying, so the failure has to stay a named
    // local for as long as the text is used.
    const QString &text = m_backTranslation.isEmpty() ? failure : m_backTranslation;
    const bool shown = !text.isEmpty();
    m_backTranslationRule->setVisible(shown);
    m_backTranslationRow->setVisible(shown);
    m_backTranslationText->setText(text);
    m_backTranslationText->setColour(m_backTranslation.isEmpty() ? orange() : QColor(Qt::white));
}

// MARK: Footer

QWidget *TranslationUnitSheetView::sheetFooter()
{
    // Places "Retranslate" at the left and, after the stretch, the badge, "Cancel" and "Done" at
    // the right. The badge's parts are created on the way by statusBadge, so refreshFooter may run
    // only after this.
    auto *footer = new ColourFill(grey(0.095), this);
    footer->setObjectName(QStringLiteral("sheetFooter"));
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(12);
    m_retranslate = new ReviewButton(
        {QStringLiteral("arrow.clockwise"), 12, QStringLiteral("Retranslate"), 13, QFont::Medium, 6,
         QMargins(14, 9, 14, 9)},
        brandPrimary(), {withAlpha(brandPrimary(), 0.12), withAlpha(brandPrimary(), 0.25), 8}, footer);
    m_retranslate->setObjectName(QStringLiteral("sheetRetranslateButton"));
    m_retranslate->setProperty("coachMarkAnchor", QStringLiteral("unitRetranslateButton"));
    connect(m_retranslate, &QAbstractButton::clicked, this, &TranslationUnitSheetView::openRetranslateDialog);
    row->addWidget(m_retranslate);
    row->addStretch(1);
    row->addWidget(statusBadge(footer));
    // While the unit is retranslated, the way out: the request is dropped and the sheet can close.
    m_cancelRetranslation =
        new ReviewButton({{}, 0, QStringLiteral("Cancel"), 13, QFont::Medium, 0, QMargins(18, 9, 18, 9)},
                         Qt::white, {white(0.06), white(0.1), 8}, footer);
    // Its visibility is left to refreshFooter, which shows it only during a retranslation; "Done"
    // stays visible beside it.
    m_cancelRetranslation->setObjectName(QStringLiteral("sheetCancelRetranslationButton"));
    connect(m_cancelRetranslation, &QAbstractButton::clicked, this,
            &TranslationUnitSheetView::cancelRetranslation);
    row->addWidget(m_cancelRetranslation);
    m_done = new ReviewButton({{}, 0, QStringLiteral("Done"), 13, QFont::DemiBold, 0, QMargins(28, 9, 28, 9)},
                              grey(0.11), {brandPrimary(), Qt::transparent, 8}, footer);
    m_done->setObjectName(QStringLiteral("sheetDoneButton"));
    connect(m_done, &QAbstractButton::clicked, this, &TranslationUnitSheetView::leave);
    row->addWidget(m_done);
    return footer;
}

// Creates both a spinner and a symbol in front of the text. refreshFooter shows one and hides the
// other, and since a layout gives hidden widgets no room, the text always follows directly after
// the visible one.
QWidget *TranslationUnitSheetView::statusBadge(QWidget *parent)
{
    m_badge = new QWidget(parent);
    m_badge->setObjectName(QStringLiteral("statusBadge"));
    auto *row = new QHBoxLayout(m_badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    // The platform's small spinner drawn at half its size.
    m_badgeSpinner = new ActivityIndicator(brandPrimary(), 10, m_badge);
    row->addWidget(m_badgeSpinner);
    m_badgeSymbol = new SymbolView(QStringLiteral("checkmark.circle.fill"), blue(), 10, m_badge);
    row->addWidget(m_badgeSymbol);
    m_badgeText = Theme::label(QString(), 11, QFont::Normal, white(0.5), m_badge);
    m_badgeText->setObjectName(QStringLiteral("statusText"));
    row->addWidget(m_badgeText);
    return m_badge;
}

// Sets the footer's buttons and badge from the model, the pending save timer, the count of running
// saves and any refused edit. Nothing here watches those values, so code that changes one of them
// has to see that this runs again.
void TranslationUnitSheetView::refreshFooter()
{
    const bool retranslating = isUnitRetranslating();
    // A second retranslation cannot be started from this button while one is running.
    m_retranslate->setEnabled(!retranslating);
    m_cancelRetranslation->setVisible(retranslating);

    // The first condition that holds decides what the badge says.
    const std::optional<UnitKey> selected = m_viewModel.selectedUnitKey();
    // The rows below are filled by position, so the order of these members matters. The symbol
    // comes last and has a default, which lets rows with a spinner or a check mark leave it out.
    struct Row
    {
        bool spinner;
        QColor tint;
        QString text;
        QColor colour;
        int spacing;
        QFont::Weight weight;
        QString symbol{QStringLiteral("checkmark.circle.fill")};
    };
    // Work in progress ranks above results: a save that waits during a retranslation shows as
    // "Translating…", and "Saving…" appears only if it is still waiting afterwards. A refused edit
    // ranks above "Retranslated", so the success message cannot hide it. The last branch needs no
    // score test, because the one before has already taken retranslated units without a score.
    std::optional<Row> shown;
    // The selected key is read here without a check, which relies on isUnitRetranslating() being
    // true only while a unit is selected. The later branches that use the key test it first.
    if (retranslating)
        shown = Row{true, brandPrimary(),
                    m_viewModel.waitsForKeyring(*selected) ? TranslationErrorType::waitingForKeyring()
                                                           : QStringLiteral("Translating\u2026"),
                    white(0.5), 5, QFont::Normal};
    else if (m_viewModel.isRecomputingUnit())
        shown = Row{true, brandPrimary(),
                    m_viewModel.backTranslationWaitsForKeyring() ? TranslationErrorType::waitingForKeyring()
                                                                 : QStringLiteral("Updating\u2026"),
                    white(0.5), 5, QFont::Normal};
    else if (m_debounceTask || m_savesUnderWay > 0)
        shown = Row{true, white(0.3), QStringLiteral("Saving\u2026"), Qt::white, 5, QFont::Normal};
    else if (hasUnsavedEdit())
        shown = Row{false, orange(), QStringLiteral("Not saved"), orange(), 4, QFont::Medium,
                    QStringLiteral("exclamationmark.triangle.fill")};
    else if (selected && m_viewModel.retranslatedUnits().contains(*selected) &&
             !m_viewModel.footerQualityScore())
        shown = Row{false, orange(),      TranslationErrorType::retranslatedUnchecked(),  orange(),
                    4,     QFont::Medium, QStringLiteral("exclamationmark.triangle.fill")};
    else if (selected && m_viewModel.retranslatedUnits().contains(*selected))
        shown = Row{false, blue(), QStringLiteral("Retranslated"), blue(), 4, QFont::Medium};
    m_badge->setVisible(bool(shown));
    if (!shown) {
        m_badgeText->clear();
        return;
    }
    // Exactly one of spinner and symbol is visible, though both are given the row's tint.
    m_badgeSpinner->setVisible(shown->spinner);
    m_badgeSpinner->setColour(shown->tint);
    m_badgeSymbol->setVisible(!shown->spinner);
    m_badgeSymbol->setName(shown->symbol);
    m_badgeSymbol->setColour(shown->tint);
    m_badge->layout()->setSpacing(shown->spacing);
    m_badgeText->setText(shown->text);
    // The same label serves every state, so the weight is set each time; otherwise the medium
    // weight of "Retranslated" would carry over to the next "Saving…".
    m_badgeText->setFont(Theme::font(11, shown->weight));
    Theme::setLabelColour(m_badgeText, shown->colour);
}

// Asks whether the badge would be visible within the sheet, not whether it is on the screen, so
// the answer is also right while the sheet itself is not shown.
QString TranslationUnitSheetView::statusText() const
{
    return m_badge->isVisibleTo(this) ? m_badgeText->text() : QString();
}

// Defined here because the header only declares ReviewButton in advance; turning its pointer into
// a QAbstractButton pointer needs the full class. The same holds for the three getters below.
QAbstractButton *TranslationUnitSheetView::closeButton() const
{
    return m_close;
}

QAbstractButton *TranslationUnitSheetView::retranslateButton() const
{
    return m_retranslate;
}

// The button exists, and is returned, even while it is hidden; a caller that wants to know whether
// it is offered has to ask for its visibility.
QAbstractButton *TranslationUnitSheetView::cancelRetranslationButton() const
{
    return m_cancelRetranslation;
}

QAbstractButton *TranslationUnitSheetView::doneButton() const
{
    return m_done;
}

// MARK: Toast

QWidget *TranslationUnitSheetView::toastOverlay()
{
    // The toast is a child of the sheet but in none of its layouts, so it floats over the sections
    // and placeToast has to position it. The caller keeps the returned widget in m_toast, which
    // placeToast checks.
    auto *toast = new RoundedBox(grey(0.17), withAlpha(orange(), 0.3), 10, this);
    toast->setObjectName(QStringLiteral("sheetToast"));
    auto *row = new QHBoxLayout(toast);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), orange(), 11, toast));
    m_toastText = new LineLimitedLabel(QString(), Theme::font(12, QFont::Medium), Qt::white, 2, toast);
    m_toastText->setObjectName(QStringLiteral("toastText"));
    row->addWidget(m_toastText, 1);
    // Hidden explicitly, since a child widget would otherwise appear together with the sheet.
    toast->hide();
    return toast;
}

// Has to run again whenever the sheet's size or the toast's text changes, because both enter the
// calculation. The check for the toast also covers m_toastText, which is created along with it.
void TranslationUnitSheetView::placeToast()
{
    if (!m_toast)
        return;
    // As wide as its text needs within the sheet, centred, floating 68 above the bottom edge.
    const int widest = width() - 48;
    // Margins of 14 and 14, a gap of 8 and a symbol of 11 take 47, figures that must match
    // toastOverlay. In a sheet 800 wide the toast may take 752, leaving the text 705 at most; a
    // text 300 wide gives a toast of 347 placed at x = 226.
    const int textWidth = qMin(m_toastText->sizeHint().width(), widest - 14 - 14 - 8 - 11);
    const int toastWidth = textWidth + 14 + 14 + 8 + 11;
    // Depends on the width found above, since a narrower text wraps into more lines. The 20 is the
    // top and bottom margin, and 11 keeps room for the symbol. A text 30 high gives 50, which in a
    // sheet 600 high puts the top at 482.
    const int toastHeight = qMax(m_toastText->heightForWidth(textWidth), 11) + 20;
    m_toast->setGeometry((width() - toastWidth) / 2, height() - 68 - toastHeight, toastWidth, toastHeight);
}

// Refreshes everything but the toast from the current state. All sections must have been built, as
// the methods do not check their widgets. Both columns are refreshed each time because an edit in
// one changes the lock of the other.
void TranslationUnitSheetView::refreshSections()
{
    refreshHeader();
    refreshColumn(m_source);
    refreshColumn(m_translation);
    refreshBackTranslationRow();
    refreshFooter();
}
