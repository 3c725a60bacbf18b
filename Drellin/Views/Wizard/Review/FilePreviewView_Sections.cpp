// The preview screen's source pane, unit action bar, empty state and footer.
#include "FilePreviewView.h"

#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Utilities/CountText.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/ExportFooter.h"
#include "Drellin/Views/Components/LineLimitedLabel.h"
#include "Drellin/Views/Components/OutlinedTag.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Components/PictureFade.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Wizard/Review/SourceTextEditor.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace BrandColors;
using namespace Qt::StringLiterals;

namespace {

// The score tag and the Retranslated tag of the unit bar share this shape, so a change here keeps
// the two matching.
constexpr OutlinedTag::Shape badgeShape{11, QFont::Medium, 6, 8, 4};

} // namespace

// MARK: Source pane

ReviewButton *FilePreviewView::retranslateButton(const QString &title, int horizontalPadding, QWidget *parent)
{
    // Retranslate All passes 16 for the padding at the sides and the unit bar's Retranslate passes
    // 12, while the 8 above and below is the same for both. The caller still has to set the object
    // name and connect clicked.
    return new ReviewButton({u"arrow.clockwise"_s, 12, title, 12, QFont::DemiBold, 6,
                             QMargins(horizontalPadding, 8, horizontalPadding, 8)},
                            brandPrimary(),
                            {withAlpha(brandPrimary(), 0.15), withAlpha(brandPrimary(), 0.3), 8}, parent);
}

// Stacks the header, the editor and the bottom row, and keeps the badge, the editor and the two
// buttons in members. refreshSourceEdits dereferences all of these, so the pane has to be built
// before it runs.
QWidget *FilePreviewView::sourcePaneView()
{
    auto *pane = new ColourFill(grey(0.09), this);
    pane->setObjectName(u"sourcePane"_s);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(8);
    header->addWidget(new SymbolView(u"doc.text"_s, white(0.5), 12, pane));
    header->addWidget(Theme::label(u"Source Text"_s, 13, QFont::DemiBold, white(0.8), pane));
    header->addStretch(1);
    // Nothing here hides the badge: whether it shows is decided in refreshSourceEdits, so a
    // refresh has to follow the building of the pane.
    auto *edited = new RoundedBox(withAlpha(orange(), 0.15), Qt::transparent, 4, pane);
    edited->setObjectName(u"editedBadge"_s);
    auto *editedRow = new QHBoxLayout(edited);
    editedRow->setContentsMargins(8, 3, 8, 3);
    editedRow->addWidget(Theme::label(u"Edited"_s, 11, QFont::Medium, orange(), edited));
    m_editedBadge = edited;
    header->addWidget(edited);
    column->addLayout(header);
    column->addWidget(ColourFill::rule(white(0.06), Qt::Horizontal, pane));

    // The editor starts from the edited text and not from the original, so a pane built after an
    // edit still shows that edit.
    m_sourceEditor = new SourceTextEditor(m_viewModel->editedSourceText(), 14, 0.7, QSize(12, 12), pane);
    m_sourceEditor->setObjectName(u"sourceEditor"_s);
    // What the user types goes straight into the view model, which therefore holds the current
    // text; the pane has no separate save step.
    connect(m_sourceEditor, &SourceTextEditor::textEdited, m_viewModel,
            &FilePreviewViewModel::setEditedSourceText);
    // The stretch gives the editor the spare height, while the header and the bottom row keep
    // their own.
    column->addWidget(m_sourceEditor, 1);
    column->addWidget(ColourFill::rule(white(0.06), Qt::Horizontal, pane));

    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(16, 12, 16, 12);
    auto *reset = new ReviewButton({{}, 0, u"Reset"_s, 12, QFont::Medium, 0, {}}, white(0.5), {}, pane);
    reset->setObjectName(u"resetSourceButton"_s);
    // Reset writes the original text to the model and leaves the editor alone. The editor takes it
    // over when refreshSourceEdits next runs.
    connect(reset, &QAbstractButton::clicked, this,
            [this] { m_viewModel->setEditedSourceText(m_viewModel->sourceText()); });
    m_reset = reset;
    bottom->addWidget(reset);
    bottom->addStretch(1);
    ReviewButton *all = retranslateButton(u"Retranslate All"_s, 16, pane);
    all->setObjectName(u"retranslateAllButton"_s);
    connect(all, &QAbstractButton::clicked, m_viewModel, &FilePreviewViewModel::retranslateAll);
    m_retranslateAll = all;
    bottom->addWidget(all);
    column->addLayout(bottom);
    return pane;
}

void FilePreviewView::refreshSourceEdits()
{
    // The model's text replaces the editor's here, which is how a Reset reaches the screen.
    m_sourceEditor->setText(m_viewModel->editedSourceText());
    // The badge and Reset come and go together: with nothing edited there is nothing to reset.
    const bool edited = m_viewModel->hasSourceBeenEdited();
    m_editedBadge->setVisible(edited);
    m_reset->setVisible(edited);
    // Disabled while a run over all units is going, so that a second click cannot start another.
    m_retranslateAll->setEnabled(!m_viewModel->isRetranslatingAll());
}

// MARK: Unit action bar

QWidget *FilePreviewView::unitActionBar()
{
    // The slot is the bar's parent and has to exist before this runs. refreshUnitBar fades the
    // slot and not the bar, so everything in the bar comes and goes as one.
    auto *bar = new RoundedBox(grey(0.15), withAlpha(brandPrimary(), 0.2), 12, m_unitBarSlot);
    bar->setObjectName(u"unitActionBar"_s);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);

    auto *sourceColumn = new QVBoxLayout;
    sourceColumn->setSpacing(4);
    sourceColumn->addWidget(Theme::label(u"Original"_s, 11, QFont::Normal, white(0.5), bar));
    m_barSource = new LineLimitedLabel(QString(), Theme::font(13), white(0.8), 3, bar);
    m_barSource->setObjectName(u"unitBarSource"_s);
    sourceColumn->addWidget(m_barSource);
    // With the stretch on the source column alone, the text takes the spare width and the tags and
    // buttons stay at the right.
    row->addLayout(sourceColumn, 1);

    // The empty text and the red are starting values. refreshUnitBar sets text and colour together
    // when there is a score and hides the tag when there is none.
    m_barScore = new OutlinedTag(QString(), red(), badgeShape, bar);
    m_barScore->setObjectName(u"unitBarScore"_s);
    row->addWidget(m_barScore);

    // Indicator and text share one widget, so a single setVisible in refreshUnitBar shows or hides
    // both.
    m_barRetranslating = new QWidget(bar);
    m_barRetranslating->setObjectName(u"unitBarRetranslating"_s);
    auto *busy = new QHBoxLayout(m_barRetranslating);
    busy->setContentsMargins(0, 0, 0, 0);
    busy->setSpacing(6);
    busy->addWidget(new ActivityIndicator(brandPrimary(), 14, m_barRetranslating));
    // The argument tells whether the unit waits for the keyring; false gives the wording for one
    // that does not, until refreshUnitBar asks the model.
    m_barRetranslatingText = Theme::label(TranslationErrorType::retranslating(false), 12, QFont::Normal,
                                          white(0.6), m_barRetranslating);
    m_barRetranslatingText->setObjectName(u"unitBarRetranslatingText"_s);
    busy->addWidget(m_barRetranslatingText);
    row->addWidget(m_barRetranslating);

    m_barRetranslated = new OutlinedTag(u"Retranslated"_s, blue(), badgeShape, bar);
    m_barRetranslated->setObjectName(u"unitBarRetranslated"_s);
    row->addWidget(m_barRetranslated);

    ReviewButton *retranslate = retranslateButton(u"Retranslate"_s, 12, bar);
    retranslate->setObjectName(u"unitBarRetranslateButton"_s);
    connect(retranslate, &QAbstractButton::clicked, this, [this] {
        // The id is read at the click, so one button serves whichever unit the bar shows. While
        // the bar fades out the id is already empty, and a click then does nothing.
        if (m_barUnitId)
            openRetranslateDialog(*m_barUnitId);
    });
    m_barRetranslate = retranslate;
    row->addWidget(retranslate);

    auto *close = new ScaleButton(bar);
    close->setObjectName(u"unitBarCloseButton"_s);
    close->setLook({grey(0.22), Qt::transparent, 14, true});
    close->setFixedSize(28, 28);
    centredSymbol(close, u"xmark"_s, white(0.5), 12);
    connect(close, &QAbstractButton::clicked, this, &FilePreviewView::closeUnitBar);
    m_barClose = close;
    row->addWidget(close);
    return bar;
}

// The tag is handed out as a plain QLabel; the conversion needs the complete OutlinedTag type,
// which is included here.
QLabel *FilePreviewView::unitBarScore() const
{
    return m_barScore;
}

QLabel *FilePreviewView::unitBarRetranslated() const
{
    return m_barRetranslated;
}

// Fills the bar from the selected unit, then fades it if it has just gained or lost one. The
// contents are set first, so the bar does not come in with those of an earlier unit. Without a
// unit they stay as they were, and the bar goes out with its last content.
void FilePreviewView::refreshUnitBar()
{
    const std::optional<XLIFFTranslationUnit> unit = m_viewModel->selectedUnit();
    // Taken before the next line overwrites the id, since the comparison further down needs the
    // earlier state.
    const bool wasShown = m_barUnitId.has_value();
    m_barUnitId = unit ? std::optional(unit->id) : std::nullopt;
    if (unit) {
        m_barSource->setText(unit->source.trimmed());
        // Only a judged translation the unit still holds has a score to show.
        const auto found = m_viewModel->qualityScores().constFind(unit->id);
        // The cend test has to come first, because the checks after it dereference the iterator.
        const std::optional<UnitQualityScore> score =
            found != m_viewModel->qualityScores().cend() && found->isJudged() && unit->holdsTranslation()
                ? std::optional(*found)
                : std::nullopt;
        m_barScore->setVisible(score.has_value());
        if (score) {
            // A score of 7 reads "7/10", and the same number picks the colour.
            m_barScore->setText(u"%1/10"_s.arg(score->score));
            m_barScore->setColour(alternativeScoreColour(double(score->score)));
        }
        // A unit that was retranslated before and is now running again shows the indicator without
        // the Retranslated tag, and its button stays disabled until the run ends.
        const bool retranslating = m_viewModel->retranslatingUnits().contains(unit->id);
        m_barRetranslating->setVisible(retranslating);
        m_barRetranslatingText->setText(
            TranslationErrorType::retranslating(m_viewModel->waitsForKeyring(unit->id)));
        m_barRetranslated->setVisible(!retranslating && m_viewModel->retranslatedUnits().contains(unit->id));
        m_barRetranslate->setEnabled(!retranslating);
    }
    // Going from one unit to another gives true on both sides, so the bar stays put with its new
    // contents. From no unit to one it is false against true, and the fade runs.
    if (wasShown == unit.has_value())
        return;
    // A fade still under way is stopped so that two do not drive the slot at once.
    if (m_barFade)
        m_barFade->stop();
    // The bar comes in and goes with the interactive curve, at once under reduce motion.
    m_barFade = fadeInLayout(m_unitBarSlot, unit.has_value(), true);
}

// Clears the selection and does not touch the bar, which goes when refreshUnitBar next runs and
// finds no unit.
void FilePreviewView::closeUnitBar()
{
    m_viewModel->setSelectedUnitId(std::nullopt);
}

// MARK: Empty state

QWidget *FilePreviewView::emptyState()
{
    // The equal stretches above and below hold the symbol and the two texts in the middle of
    // whatever height the box gets.
    auto *box = new QWidget(this);
    box->setObjectName(u"previewEmpty"_s);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->addStretch(1);
    m_emptySymbol = new SymbolView(u"doc.text"_s, white(0.4), 36, box);
    column->addWidget(m_emptySymbol, 0, Qt::AlignHCenter);
    m_emptyTitle = Theme::label(u"No translations found"_s, 15, QFont::Medium, white(0.6), box);
    m_emptyTitle->setObjectName(u"emptyTitle"_s);
    m_emptyText = Theme::label(u"This file has no translated content for the selected language."_s, 13,
                               QFont::Normal, white(0.4), box, true);
    for (QLabel *label : {m_emptyTitle, m_emptyText}) {
        label->setAlignment(Qt::AlignCenter);
        column->addWidget(label);
    }
    column->addStretch(1);
    return box;
}

// MARK: Footer

QWidget *FilePreviewView::footerSection()
{
    // The callback is looked up at the click, so it may be set after the footer is built, and an
    // unset one makes the button do nothing.
    auto *footer = new ExportFooter(24, [this] {
        if (m_onExport)
            m_onExport();
    }, this);
    footer->setObjectName(u"previewFooter"_s);
    // Both counts start empty. refreshFooter fills them through these members, so it must not run
    // before the footer exists.
    m_unitCount = Theme::label(QString(), 13, QFont::Normal, white(0.5));
    m_unitCount->setObjectName(u"unitCount"_s);
    m_characterCount = Theme::label(QString(), 13, QFont::Normal, white(0.5));
    m_characterCount->setObjectName(u"characterCount"_s);
    footer->addLeading(m_unitCount);
    footer->addLeading(m_characterCount);
    m_export = footer->exportButton();
    return footer;
}

void FilePreviewView::refreshFooter()
{
    m_unitCount->setText(CountText::of(m_viewModel->units().size(), u"unit"_s));
    m_characterCount->setText(CountText::of(m_viewModel->totalCharacterCount(), u"character"_s));
}
