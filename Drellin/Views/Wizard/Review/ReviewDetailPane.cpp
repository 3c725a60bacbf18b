/*
 * Builds the right pane of the review step as a stack of three pages and picks the page by the
 * model's detail mode. Model signals drive it: a changed file switches the page, while a changed
 * unit or retranslation state builds the unit page's content anew, so its widgets are not updated
 * in place. That content is a header, the source beside the translation and, for a judged unit,
 * its scores. Clicks go the other way, into the model, which cancels or starts retranslations; a
 * start first passes through the dialog, while the pane keeps the unit and note it is for.
 */
#include "ReviewDetailPane.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/ShownName.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Components/ScoreBand.h"
#include "Drellin/Views/Components/ScoreBar.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace BrandColors;

namespace {

// A text the user can select and copy, wrapping within the column.
QLabel *selectableText(const QString &text, int size, const QColor &colour, QWidget *parent)
{
    auto *label = Theme::label(text, size, QFont::Normal, colour, parent, true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setCursor(Qt::IBeamCursor);
    // The two texts of a comparison can differ in height; aligning to the top keeps the first
    // lines level when a label is given more room than it needs.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

// Equal stretches above and below the symbol and the two labels keep the group in the middle at
// any pane height. The explanation has a fixed dim white and wraps; only its size is up to the
// caller.
QWidget *ReviewDetailPane::prompt(const QString &symbol, int symbolSize, const QColor &symbolColour,
                                  const QString &title, int titleSize, const QColor &titleColour,
                                  const QString &text, int textSize, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(new SymbolView(symbol, symbolColour, symbolSize, box), 0, Qt::AlignHCenter);
    for (QLabel *label : {Theme::label(title, titleSize, QFont::Medium, titleColour, box),
                          Theme::label(text, textSize, QFont::Normal, white(0.3), box, true)}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addStretch(1);
    return box;
}

// Hands back two things: the bar to place in a layout, and through `row` the still empty layout to
// fill. Whatever `row` held before is overwritten, so callers may pass a null pointer. The row
// belongs to the bar's column and needs no deletion by the caller.
QWidget *ReviewDetailPane::headerBar(const QString &objectName, const QMargins &padding, QHBoxLayout *&row,
                                     QWidget *parent)
{
    auto *bar = new ColourFill(grey(0.13), parent);
    bar->setObjectName(objectName);
    auto *column = new QVBoxLayout(bar);
    // The padding goes on the row and not on this column, so the rule below reaches both edges of
    // the bar.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row = new QHBoxLayout;
    row->setContentsMargins(padding);
    row->setSpacing(12);
    column->addLayout(row);
    column->addWidget(ColourFill::rule(white(0.06), Qt::Horizontal, bar));
    return bar;
}

// The model is held by reference, so it must stay alive for as long as the pane can refresh or be
// clicked.
ReviewDetailPane::ReviewDetailPane(UnifiedReviewViewModel &viewModel, QWidget *parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("reviewDetailPane"));
    // A plain QWidget does not paint its palette's window colour unless this is set; the grey then
    // shows behind pages that paint no background of their own.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, grey(0.11));
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_content = new QStackedWidget(this);
    layout->addWidget(m_content);
    // All three pages are made once and stay in the stack; later refreshes only switch between
    // them or change what is in them.
    m_emptyState = emptyState();
    m_unitDetail = unitDetailView();
    m_documentPreview = documentPreviewView();
    m_content->addWidget(m_emptyState);
    m_content->addWidget(m_unitDetail);
    m_content->addWidget(m_documentPreview);

    UnifiedReviewViewModel *model = &m_viewModel;
    connect(model, &UnifiedReviewViewModel::selectedFileChanged, this, &ReviewDetailPane::refreshMode);
    // These three signals share one slot because the selected unit, the running retranslations and
    // the finished ones all show in the same content. The list works only while the signals have
    // the same parameter types.
    for (auto signal :
         {&UnifiedReviewViewModel::selectedUnitChanged, &UnifiedReviewViewModel::retranslatingUnitsChanged,
          &UnifiedReviewViewModel::retranslatedUnitsChanged})
        connect(model, signal, this, &ReviewDetailPane::refreshUnitDetail);
    connectDocumentPreview();
    // The model may already have a selection from before the connections were made, so the first
    // page is chosen here and not left to a signal. It has to come last, since it uses the pages
    // built above.
    refreshMode();
}

// The dialog goes first, while the note and unit id its callbacks work with still exist. Left to
// ~QWidget, which deletes children after this class's members are destroyed, a child dialog would
// outlive them. The QPointer is null if the dialog is already gone.
ReviewDetailPane::~ReviewDetailPane()
{
    if (m_retranslateDialog)
        delete m_retranslateDialog.data();
}

QWidget *ReviewDetailPane::currentContent() const
{
    return m_content->currentWidget();
}

QWidget *ReviewDetailPane::emptyState()
{
    auto *empty = prompt(QStringLiteral("doc.text.magnifyingglass"), 36, white(0.3),
                         QStringLiteral("Select a file or unit to review"), 15, white(0.5),
                         QStringLiteral("Choose a file from the sidebar to see its translations."), 13, this);
    empty->setObjectName(QStringLiteral("reviewEmptyState"));
    return empty;
}

// Entering a page also refreshes it, because refreshUnitDetail ignores signals while another mode
// is on; without the call here, the page could show an earlier unit. The empty page has fixed
// texts and needs no refresh.
void ReviewDetailPane::refreshMode()
{
    switch (m_viewModel.detailMode()) {
    case DetailMode::empty:
        m_content->setCurrentWidget(m_emptyState);
        break;
    case DetailMode::unitDetail:
        m_content->setCurrentWidget(m_unitDetail);
        refreshUnitDetail();
        break;
    case DetailMode::documentPreview:
        m_content->setCurrentWidget(m_documentPreview);
        refreshPreviewHeader();
        refreshPreviewBody();
        break;
    }
}

// MARK: Unit detail

QWidget *ReviewDetailPane::unitDetailView()
{
    m_unitDetailStack = new QStackedWidget(this);
    m_unitDetailStack->setObjectName(QStringLiteral("unitDetail"));
    m_unitDetailPrompt = prompt(
        QStringLiteral("text.alignleft"), 32, white(0.25), QStringLiteral("Select a translation unit"), 14,
        white(0.4), QStringLiteral("Click a unit in the sidebar to compare source and translation."), 12,
        m_unitDetailStack);
    m_unitDetailPrompt->setObjectName(QStringLiteral("unitDetailPrompt"));
    m_unitDetailScroll = new QScrollArea(m_unitDetailStack);
    m_unitDetailScroll->setObjectName(QStringLiteral("unitDetailScroll"));
    // The content follows the viewport's width, so long texts wrap and grow downwards; that is why
    // the horizontal scroll bar can be switched off.
    m_unitDetailScroll->setWidgetResizable(true);
    m_unitDetailScroll->setFrameShape(QFrame::NoFrame);
    m_unitDetailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_unitDetailScroll->viewport()->setAutoFillBackground(false);
    m_unitDetailStack->addWidget(m_unitDetailPrompt);
    m_unitDetailStack->addWidget(m_unitDetailScroll);
    return m_unitDetailStack;
}

// Safe to connect to several signals, since each call reads the whole state from the model again
// and depends on nothing from the call before.
void ReviewDetailPane::refreshUnitDetail()
{
    // Units can change while a document or nothing is shown. Such changes are dropped here and
    // picked up by refreshMode when the unit page returns.
    if (m_viewModel.detailMode() != DetailMode::unitDetail)
        return;
    const std::optional<XLIFFUnitContext> selected = m_viewModel.selectedUnit();
    if (!selected) {
        m_unitDetailStack->setCurrentWidget(m_unitDetailPrompt);
        // takeWidget gives up ownership, so the old content must be deleted here; with no content
        // it returns null, which delete accepts. Buttons for a unit no longer selected go with it.
        delete m_unitDetailScroll->takeWidget();
        return;
    }
    // The unit's texts, scores and status all come from the model; the content is built anew
    // whenever one of them changes, keeping the reader's scroll position.
    const int scrolled = m_unitDetailScroll->verticalScrollBar()->value();
    // Made without a parent; it belongs to the scroll area from setWidget on.
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("unitDetailContent"));
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(unitDetailHeader(*selected, content));
    column->addWidget(sourceTargetComparison(*selected, content));
    if (selected->isJudged())
        column->addWidget(qualitySection(*selected, content));
    // Takes up the spare height, so a short unit stays at the top and its parts are not pulled
    // apart.
    column->addStretch(1);
    delete m_unitDetailScroll->takeWidget();
    m_unitDetailScroll->setWidget(content);
    // Only after the new content is in place does the bar have a range to scroll in. A value
    // beyond the range is clamped, so a reader far down in a long unit lands at the end of a
    // shorter one.
    m_unitDetailScroll->verticalScrollBar()->setValue(scrolled);
    m_unitDetailStack->setCurrentWidget(m_unitDetailScroll);
}

// The right side has three states: running, with a spinner and a cancel button; finished, with a
// badge; or neither. The Retranslate button follows in each of them.
QWidget *ReviewDetailPane::unitDetailHeader(const XLIFFUnitContext &unit, QWidget *parent)
{
    QHBoxLayout *row = nullptr;
    QWidget *header = headerBar(QStringLiteral("unitDetailHeader"), QMargins(24, 16, 24, 16), row, parent);
    row->addWidget(
        Theme::label(Constants::flagEmoji(unit.targetLanguage()), 16, QFont::Normal, Qt::white, header));
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(Theme::label(ShownName::of(unit.fileName()), 12, QFont::Medium, white(0.6), header));
    names->addWidget(
        Theme::label(Constants::name(unit.targetLanguage()), 11, QFont::Normal, white(0.4), header));
    row->addLayout(names);
    if (const std::optional<QString> variation = unit.variationLabel()) {
        auto *badge = new ReviewButton(
            {QStringLiteral("rectangle.3.group"), 10, *variation, 11, QFont::Medium, 4, QMargins(8, 3, 8, 3)},
            brandPrimary(), {withAlpha(brandPrimary(), 0.1), Qt::transparent, 5}, header);
        badge->setObjectName(QStringLiteral("variationBadge"));
        // A badge, not a button.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Replaces the cursor a button would bring, as nothing happens on a click.
        badge->setCursor(Qt::ArrowCursor);
        badge->setColour(withAlpha(brandPrimary(), 0.7));
        row->addWidget(badge);
    }
    row->addStretch(1);

    // A copy, which the click handlers below capture by value; `unit` is only a reference to the
    // caller's local and is gone by the time a button is clicked.
    const UnitKey id = unit.key();
    const bool retranslating = m_viewModel.retranslatingUnits().contains(id);
    // Tested before the finished units, so a unit that was retranslated once and is running again
    // shows its progress and not the badge of the earlier run.
    if (retranslating) {
        auto *status = new QHBoxLayout;
        status->setSpacing(6);
        status->addWidget(new ActivityIndicator(brandPrimary(), 12, header));
        status->addWidget(Theme::label(TranslationErrorType::retranslating(m_viewModel.waitsForKeyring(id)),
                                       11, QFont::Normal, white(0.5), header));
        auto *cancel =
            new ReviewButton({QStringLiteral("xmark"), 9, {}, 0, QFont::Bold, 0, QMargins(4, 4, 4, 4)},
                             white(0.4), {white(0.08), Qt::transparent, 9, true}, header);
        cancel->setObjectName(QStringLiteral("cancelUnitRetranslation"));
        cancel->setFixedSize(18, 18);
        connect(cancel, &QAbstractButton::clicked, this,
                [this, id] { m_viewModel.cancelRetranslateUnit(id); });
        status->addWidget(cancel);
        row->addLayout(status);
    } else if (m_viewModel.retranslatedUnits().contains(id)) {
        // A new text OpenAI gave no score says so, as the unit sheet does.
        const bool unchecked = !unit.isJudged();
        const QColor colour = unchecked ? orange() : blue();
        auto *done = new QHBoxLayout;
        done->setSpacing(4);
        done->addWidget(new SymbolView(unchecked ? QStringLiteral("exclamationmark.triangle.fill")
                                                 : QStringLiteral("checkmark.circle.fill"),
                                       colour, 11, header));
        auto *text = Theme::label(unchecked ? TranslationErrorType::retranslatedUnchecked()
                                            : QStringLiteral("Retranslated"),
                                  11, QFont::Medium, colour, header);
        text->setObjectName(QStringLiteral("retranslatedBadge"));
        done->addWidget(text);
        row->addLayout(done);
    }

    // A disabled button is drawn dimmed, as the platform draws it.
    const QColor accent = retranslating ? withAlpha(brandPrimary(), 0.4) : brandPrimary();
    // Only the accent is dimmed while a run is on; fill and border keep their strengths of 0.15
    // and 0.3.
    auto *retranslate = new ReviewButton(
        {QStringLiteral("arrow.clockwise"), 11, QStringLiteral("Retranslate"), 11, QFont::Medium, 6,
         QMargins(10, 6, 10, 6)},
        accent, {withAlpha(brandPrimary(), 0.15), withAlpha(brandPrimary(), 0.3), 7}, header);
    retranslate->setObjectName(QStringLiteral("retranslateButton"));
    retranslate->setToolTip(
        QStringLiteral("Re-run the translation for this unit with optional guidance notes"));
    // Keeps a second run of the same unit from being asked for here while one is going. The end of
    // the run comes back as a model signal, which rebuilds the header with the button enabled.
    retranslate->setEnabled(!retranslating);
    // A click only opens the dialog; the model hears of it once the user confirms.
    connect(retranslate, &QAbstractButton::clicked, this, [this, id] { openRetranslateDialog(id); });
    row->addWidget(retranslate);
    return header;
}

// Both columns have stretch 1, so source and translation get equal shares of the width, with the
// rule between them.
QWidget *ReviewDetailPane::sourceTargetComparison(const XLIFFUnitContext &unit, QWidget *parent)
{
    auto *comparison = new ColourFill(grey(0.11), parent);
    comparison->setObjectName(QStringLiteral("sourceTargetComparison"));
    auto *row = new QHBoxLayout(comparison);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto *source = new QVBoxLayout;
    source->setContentsMargins(20, 20, 20, 20);
    source->setSpacing(8);
    source->addWidget(Theme::label(QStringLiteral("Source"), 11, QFont::Medium, white(0.4), comparison));
    // Trimmed for display only; the unit keeps its spaces. The translation is shown untrimmed, so
    // the two sides can differ in outer white space.
    auto *sourceText = selectableText(unit.originalText.trimmed(), 14, Qt::white, comparison);
    sourceText->setObjectName(QStringLiteral("unitSourceText"));
    source->addWidget(sourceText);
    source->addStretch(1);
    row->addLayout(source, 1);

    row->addWidget(ColourFill::rule(white(0.06), Qt::Vertical, comparison));

    auto *translation = new QVBoxLayout;
    translation->setContentsMargins(20, 20, 20, 20);
    translation->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    head->addWidget(Theme::label(QStringLiteral("Translation"), 11, QFont::Medium, white(0.4), comparison));
    head->addWidget(
        Theme::label(Constants::flagEmoji(unit.targetLanguage()), 12, QFont::Normal, Qt::white, comparison));
    head->addStretch(1);
    translation->addLayout(head);
    QLabel *body = nullptr;
    if (!unit.translatedText.trimmed().isEmpty()) {
        // Shown as stored, with its spaces at both ends.
        body = selectableText(unit.translatedText, 14, Qt::white, comparison);
    } else {
        // Only a blank source needs no translation; any other unit is not translated, as the
        // export step counts it.
        QString placeholder = unit.translatedText.isEmpty()
                                  ? QStringLiteral("[Empty - no translation needed]")
                                  : QStringLiteral("[Whitespace only]");
        // A source with text overrides the milder wording. Source "Save" with target "" gives
        // "[Not translated]", and with target " " the white space wording; a blank source with
        // target " " stays at "[Whitespace only]".
        if (!unit.originalText.trimmed().isEmpty())
            placeholder = unit.translatedText.isEmpty()
                              ? QStringLiteral("[Not translated]")
                              : QStringLiteral("[Not translated: white space only]");
        // Placeholders are plain labels, not selectable ones, so they cannot be copied as if they
        // were the translation.
        body = Theme::label(placeholder, 14, QFont::Normal, white(0.3), comparison, true);
        QFont italic = body->font();
        italic.setItalic(true);
        body->setFont(italic);
    }
    // Translation and placeholder share one name, so a lookup finds the label in either case.
    body->setObjectName(QStringLiteral("unitTranslationText"));
    translation->addWidget(body);
    translation->addStretch(1);
    row->addLayout(translation, 1);
    return comparison;
}

// Called for judged units only, so the score can be shown without a check here; a score of 7 reads
// "7/10".
QWidget *ReviewDetailPane::qualitySection(const XLIFFUnitContext &unit, QWidget *parent)
{
    auto *section = new ColourFill(grey(0.11), parent);
    section->setObjectName(QStringLiteral("qualitySection"));
    auto *column = new QVBoxLayout(section);
    // No side margins here, so the rule spans the section; the score row and the blocks bring
    // their own 24 at each side.
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(12);
    column->addWidget(ColourFill::rule(white(0.06), Qt::Horizontal, section));

    const QColor colour = ScoreBands::colour(unit.score);
    auto *scoreRow = new QHBoxLayout;
    scoreRow->setContentsMargins(24, 0, 24, 0);
    scoreRow->setSpacing(12);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(new SymbolView(QStringLiteral("sparkle.magnifyingglass"), brandPrimary(), 12, section));
    title->addWidget(Theme::label(QStringLiteral("Quality"), 12, QFont::DemiBold, white(0.7), section));
    scoreRow->addLayout(title);
    auto *score = Theme::label(QStringLiteral("%1/10").arg(unit.score), 14, QFont::Bold, colour, section);
    score->setObjectName(QStringLiteral("unitScore"));
    scoreRow->addWidget(score);
    scoreRow->addWidget(Theme::label(QStringLiteral("\u2014"), 12, QFont::Normal, white(0.3), section));
    auto *label =
        Theme::label(ScoreBands::label(unit.score), 12, QFont::Medium, withAlpha(colour, 0.8), section);
    label->setObjectName(QStringLiteral("unitScoreLabel"));
    scoreRow->addWidget(label);
    auto *bar = new ScoreBar(unit.score, section);
    bar->setObjectName(QStringLiteral("unitScoreBar"));
    scoreRow->addWidget(bar);
    scoreRow->addStretch(1);
    column->addLayout(scoreRow);

    // The blocks test the raw value: a value of only spaces still shows its block.
    auto block = [&](const QString &objectName, const QString &heading, const QString &value, bool accuracy) {
        // An empty value adds neither box nor heading, so a unit with a score but no remarks ends
        // after the score row.
        if (value.isEmpty())
            return;
        auto *box = new QWidget(section);
        box->setObjectName(objectName);
        auto *blockColumn = new QVBoxLayout(box);
        blockColumn->setContentsMargins(24, 0, 24, 0);
        blockColumn->setSpacing(4);
        // Only the back translation takes this branch, with a symbol and indigo heading that set
        // it apart from the two remarks on quality.
        if (accuracy) {
            auto *head = new QHBoxLayout;
            head->setSpacing(6);
            head->addWidget(new SymbolView(QStringLiteral("arrow.2.squarepath"), indigo(), 11, box));
            head->addWidget(Theme::label(heading, 11, QFont::Medium, indigo(), box));
            head->addStretch(1);
            blockColumn->addLayout(head);
        } else {
            blockColumn->addWidget(Theme::label(heading, 11, QFont::Medium, white(0.4), box));
        }
        blockColumn->addWidget(selectableText(value, 13, white(0.7), box));
        column->addWidget(box);
    };
    block(QStringLiteral("assessmentBlock"), QStringLiteral("Assessment"), unit.reasoning, false);
    block(QStringLiteral("improvementBlock"), QStringLiteral("Improvement Suggestion"), unit.feedback, false);
    block(QStringLiteral("accuracyBlock"), QStringLiteral("Accuracy Check"), unit.backTranslation, true);
    return section;
}

// MARK: Retranslate dialog

void ReviewDetailPane::openRetranslateDialog(const UnitKey &unitId)
{
    // The unit is fixed when the dialog opens. If the selection moves on meanwhile, confirming
    // still retranslates this one.
    m_retranslateUnitId = unitId;
    RetranslateDialog::present(
        this, m_retranslateDialog, m_retranslateNote, [this] { confirmRetranslation(); },
        [this] { m_retranslateUnitId.reset(); });
}

// Runs as the dialog's confirm callback and reads the note and unit kept in the pane, not the
// current selection. Once the other callback has reset the unit, it does nothing.
void ReviewDetailPane::confirmRetranslation()
{
    if (m_retranslateUnitId) {
        // An empty note is no note; any other is passed as typed.
        const std::optional<QString> note =
            m_retranslateNote.isEmpty() ? std::nullopt : std::optional<QString>(m_retranslateNote);
        m_viewModel.handleRetranslateUnit(*m_retranslateUnitId, note);
    }
}
