// The preview screen's frame: header with the language choice, the three regions (loading,
// empty, document) and the retranslate dialog.
#include "FilePreviewView.h"

#include "Drellin/Utilities/AppAnimation.h"
#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Components/ColourFill.h"
#include "Drellin/Views/Wizard/Review/DocumentCanvas.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Components/PictureFade.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Wizard/Review/ReviewErrorLayer.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

using namespace BrandColors;
using namespace Qt::StringLiterals;

namespace {

// The width a picker needs to show the longest of its entries whole, with its padding, frame and
// arrow as its style sheet draws them.
int widthForLongestItem(QComboBox &picker)
{
    // Polishing applies the style sheet first; without it the font and padding measured below
    // could still be the unstyled ones.
    picker.ensurePolished();
    const QFontMetrics metrics(picker.font());
    // Measured in pixels, not characters. It stays 0 for a picker without entries, which then gets
    // just the width the style adds.
    int widest = 0;
    for (int index = 0; index < picker.count(); ++index)
        widest = std::max(widest, metrics.horizontalAdvance(picker.itemText(index)));
    QStyleOptionComboBox option;
    option.initFrom(&picker);
    option.editable = false;
    return picker.style()
        ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(widest, metrics.height()), &picker)
        .width();
}

} // namespace

// The view model is created in the initialiser list because the section builders called from the
// body already read it. The body then goes in three steps: build the widgets, connect the model's
// signals to the refresh methods, and run the refreshes once for the starting state, which no
// signal reports. User actions go the other way, into the model, whose signals bring the change
// back to the widgets. The model is a child of this widget and is destroyed with it.
FilePreviewView::FilePreviewView(FilePtr file, std::shared_ptr<WizardState> state,
                                 Constants::Language initialLanguage, std::function<void()> onBack,
                                 std::function<void()> onExport, QWidget *parent)
    : QWidget(parent)
    , m_onBack(std::move(onBack))
    , m_onExport(std::move(onExport))
    , m_viewModel(new FilePreviewViewModel(std::move(file), std::move(state), initialLanguage, this))
{
    setObjectName(u"filePreviewScreen"_s);
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // #filePreviewScreen selector keeps the colour off the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(u"#filePreviewScreen { background: %1; }"_s.arg(css(grey(0.11))));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(headerSection());

    m_regions = new QStackedWidget(this);
    m_loading = new QWidget(m_regions);
    m_loading->setObjectName(u"previewLoading"_s);
    auto *loading = new QVBoxLayout(m_loading);
    loading->addStretch(1);
    loading->addWidget(new ActivityIndicator(brandPrimary(), 24, m_loading), 0, Qt::AlignCenter);
    loading->addStretch(1);
    m_empty = emptyState();

    // The document region: the unit bar above the row of source pane and document.
    m_document = new QWidget(m_regions);
    m_document->setObjectName(u"previewDocument"_s);
    auto *documentColumn = new QVBoxLayout(m_document);
    documentColumn->setContentsMargins(0, 0, 0, 0);
    documentColumn->setSpacing(0);
    m_unitBarSlot = new ColourFill(grey(0.11), m_document);
    m_unitBarSlot->setObjectName(u"unitBarSlot"_s);
    auto *slotLayout = new QVBoxLayout(m_unitBarSlot);
    slotLayout->setContentsMargins(24, 12, 24, 12);
    slotLayout->addWidget(unitActionBar());
    // While hidden, the slot takes no room, margins included, so the row below starts at the top
    // of the region.
    m_unitBarSlot->hide();
    documentColumn->addWidget(m_unitBarSlot);

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    m_sourcePane = sourcePaneView();
    m_sourcePane->setMinimumWidth(280);
    m_sourcePane->setMaximumWidth(450);
    m_sourcePane->hide();
    // The stretches 360 and 640 split the width within the limits set above. Leaving the rule
    // aside, 1000 pixels give the pane 360; 1600 would give it 576, so it stops at 450 and the
    // canvas gets the rest; 700 would give it 252, so it is held at 280.
    row->addWidget(m_sourcePane, 360);
    m_sourceRule = ColourFill::rule(white(0.1), Qt::Vertical, m_document);
    m_sourceRule->hide();
    row->addWidget(m_sourceRule);
    m_canvas = new DocumentCanvas(m_document);
    row->addWidget(m_canvas, 640);
    documentColumn->addLayout(row, 1);

    // The first page added becomes the current one; refreshRegion() picks the right one before the
    // constructor ends.
    m_regions->addWidget(m_loading);
    m_regions->addWidget(m_empty);
    m_regions->addWidget(m_document);
    column->addWidget(m_regions, 1);
    column->addWidget(footerSection());
    m_errorLayer = new ReviewErrorLayer(this);

    FilePreviewViewModel *model = m_viewModel;
    // Serves a change of language from either side, picker or model: the choice in the header is
    // brought into line first, then the units are loaded.
    connect(model, &FilePreviewViewModel::selectedLanguageChanged, this, [this] {
        refreshLanguageChoice();
        m_viewModel->loadUnits();
    });
    // Slots of one signal run in the order they were connected, so on unitsChanged the region is
    // chosen first, then document, footer and unit bar are refreshed. The braces need elements of
    // one type, so a signal with another signature needs its own connect.
    for (auto signal : {&FilePreviewViewModel::unitsChanged, &FilePreviewViewModel::isLoadingChanged,
                        &FilePreviewViewModel::loadErrorChanged})
        connect(model, signal, this, &FilePreviewView::refreshRegion);
    for (auto signal :
         {&FilePreviewViewModel::unitsChanged, &FilePreviewViewModel::externalSkeletonHrefChanged,
          &FilePreviewViewModel::qualityScoresChanged})
        connect(model, signal, this, &FilePreviewView::refreshDocument);
    for (auto signal :
         {&FilePreviewViewModel::unitsChanged, &FilePreviewViewModel::externalSkeletonHrefChanged})
        connect(model, signal, this, &FilePreviewView::refreshFooter);
    for (auto signal :
         {&FilePreviewViewModel::selectedUnitIdChanged, &FilePreviewViewModel::unitsChanged,
          &FilePreviewViewModel::qualityScoresChanged, &FilePreviewViewModel::retranslatingUnitsChanged,
          &FilePreviewViewModel::retranslatedUnitsChanged})
        connect(model, signal, this, &FilePreviewView::refreshUnitBar);
    for (auto signal :
         {&FilePreviewViewModel::sourceTextChanged, &FilePreviewViewModel::editedSourceTextChanged,
          &FilePreviewViewModel::isRetranslatingAllChanged})
        connect(model, signal, this, &FilePreviewView::refreshSourceEdits);
    // Later changes of the pane are animated; the first call, at the end of the constructor,
    // passes false so that the screen starts in its final state.
    connect(model, &FilePreviewViewModel::isSourcePaneOpenChanged, this, [this] { refreshSourcePane(true); });
    connect(model, &FilePreviewViewModel::isRetranslatingAllChanged, this,
            [this] { m_canvas->setRetranslating(m_viewModel->isRetranslatingAll()); });
    connect(model, &FilePreviewViewModel::retranslationProgressChanged, this,
            [this] { m_canvas->setProgress(m_viewModel->retranslationProgress()); });
    connect(model, &FilePreviewViewModel::retranslationWaitsForKeyringChanged, this,
            [this] { m_canvas->setWaitsForKeyring(m_viewModel->retranslationWaitsForKeyring()); });
    connect(model, &FilePreviewViewModel::errorChanged, this,
            [this] { m_errorLayer->setError(m_viewModel->error()); });
    // The layer just asks for dismissal; the error itself is held by the model.
    connect(m_errorLayer, &ReviewErrorLayer::dismissRequested, model, &FilePreviewViewModel::dismissError);

    // The text view's pointer and clicks land in the model at once, as two-way bindings would.
    TranslationTextView *text = m_canvas->renderer()->textView();
    // These four connections form two loops, one for the hovered and one for the selected unit. A
    // loop comes to rest only if a setter stays quiet when given the value it already has, so keep
    // that in mind when changing either side.
    connect(model, &FilePreviewViewModel::hoveredUnitIdChanged, this,
            [this, text] { text->setHoveredUnitId(m_viewModel->hoveredUnitId()); });
    connect(model, &FilePreviewViewModel::selectedUnitIdChanged, this,
            [this, text] { text->setSelectedUnitId(m_viewModel->selectedUnitId()); });
    connect(text, &TranslationTextView::hoveredUnitIdChanged, model, &FilePreviewViewModel::setHoveredUnitId);
    connect(text, &TranslationTextView::selectedUnitIdChanged, model,
            &FilePreviewViewModel::setSelectedUnitId);

    refreshHeader();
    refreshRegion();
    refreshDocument();
    refreshSourcePane(false);
    refreshSourceEdits();
    refreshUnitBar();
    refreshFooter();
}

FilePreviewView::~FilePreviewView() = default;

// Fades a part of the layout in or out; once it is gone it gives its space back. Under reduce
// motion, or unasked, the change is immediate.
QPointer<QVariantAnimation> FilePreviewView::fadeInLayout(QWidget *part, bool appearing, bool animated)
{
    // Acts only at the end of a fade-out: at 0.4 it returns, at 0 with the part hidden it clears
    // the flag that makes a layout keep room for a hidden widget. The check of isVisible() keeps
    // the room from collapsing while the part is still on screen.
    const auto release = [part, appearing](qreal shown) {
        if (appearing || shown > 0.0 || part->isVisible())
            return;
        QSizePolicy policy = part->sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        part->setSizePolicy(policy);
    };
    // The part is hidden before release() runs, as release() does nothing for a visible one. The
    // empty pointer returned tells the caller that no fade is running.
    if (!animated || AppAnimation::reduceMotion() || !part->window()->isVisible()) {
        part->setVisible(appearing);
        release(0.0);
        return {};
    }
    // The caller keeps the animation so that it can stop it when the direction changes halfway.
    return PictureFade::run(part, appearing, AppAnimation::interactive(), 1.0, true, release);
}

QString FilePreviewView::fileTypeIcon(std::optional<Constants::TextMimeType> type)
{
    // App Store fields have no symbol of their own here.
    if (type == Constants::TextMimeType::appStoreConnect)
        return u"doc"_s;
    // An unset type gets here too, since an empty optional compares unequal to every value.
    return SymbolIcon::forFileType(type);
}

QWidget *FilePreviewView::currentRegion() const
{
    return m_regions->currentWidget();
}

void FilePreviewView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. They are left out so that units are loaded only when the application itself shows
    // the screen.
    if (!event->spontaneous())
        m_viewModel->loadUnits();
}

// MARK: Header

QWidget *FilePreviewView::headerSection()
{
    auto *header = new ColourFill(grey(0.13), this);
    header->setObjectName(u"previewHeader"_s);
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(24, 16, 24, 16);
    row->setSpacing(16);

    auto *back = new ReviewButton({u"chevron.left"_s, 12, u"All Files"_s, 13, QFont::Medium, 6, {}},
                                  white(0.7), {}, header);
    back->setObjectName(u"backButton"_s);
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (m_onBack)
            m_onBack();
    });
    m_back = back;
    row->addWidget(back);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(10);
    m_fileSymbol = new SymbolView(fileTypeIcon(m_viewModel->file()->type()), brandPrimary(), 16, header);
    identity->addWidget(m_fileSymbol);
    // Created empty; refreshHeader() sets the name at the end of the constructor.
    m_fileName =
        new ElidedLabel(QString(), Theme::font(16, QFont::DemiBold), Qt::white, header, Qt::ElideMiddle);
    m_fileName->setObjectName(u"previewFileName"_s);
    // The name takes the header's spare width, which keeps the toggle and the language choice at
    // the right edge.
    identity->addWidget(m_fileName, 1);
    row->addLayout(identity, 1);

    m_sourceToggle = new ScaleButton(header);
    m_sourceToggle->setObjectName(u"sourcePaneToggle"_s);
    m_sourceToggle->setToolTip(u"Toggle source text"_s);
    m_sourceToggle->setFixedSize(32, 32);
    m_sourceToggleSymbol = centredSymbol(m_sourceToggle, u"sidebar.left"_s, white(0.6), 14);
    connect(m_sourceToggle, &QAbstractButton::clicked, this, &FilePreviewView::toggleSourcePane);
    row->addWidget(m_sourceToggle);

    // Stays empty here; refreshLanguageChoice() fills it, and clears it again before it builds
    // another choice.
    m_languageSlot = new QHBoxLayout;
    m_languageSlot->setSpacing(8);
    row->addLayout(m_languageSlot);
    column->addLayout(row);
    column->addWidget(ColourFill::rule(white(0.1), Qt::Horizontal, header));
    return header;
}

void FilePreviewView::refreshHeader()
{
    m_fileName->setText(m_viewModel->displayName());
    refreshLanguageChoice();
}

void FilePreviewView::refreshLanguageChoice()
{
    const QList<Constants::Language> languages = m_viewModel->availableLanguages();
    const Constants::Language selected = m_viewModel->selectedLanguage();
    // An existing picker is kept and just moved to the selected entry. This matters beyond saving
    // work: a choice in the picker leads through setSelectedLanguage() and selectedLanguageChanged
    // back to this method, and rebuilding would then delete the picker while its own signal is
    // still being handled.
    if (languages.size() >= 2 && m_languagePicker) {
        // findData() gives -1 for a language that is not among the entries, and the picker then
        // shows no entry as chosen.
        const int index = m_languagePicker->findData(Constants::rawValue(selected));
        if (index != m_languagePicker->currentIndex())
            m_languagePicker->setCurrentIndex(index);
        return;
    }
    // takeAt() returns null once the layout is empty, which ends the loop. Deleting a layout item
    // does not delete its widget, so the widget goes separately, and first, because it is reached
    // through the item.
    while (QLayoutItem *item = m_languageSlot->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Both widgets were deleted above if they existed. The pointers have to be cleared because the
    // accessors hand them out and the test at the top relies on m_languagePicker.
    m_languagePicker = nullptr;
    m_languageBadge = nullptr;
    if (languages.size() >= 2) {
        auto *title = Theme::label(u"Language"_s, 13, QFont::Medium, white(0.7));
        m_languageSlot->addWidget(title);
        m_languagePicker = new QComboBox;
        m_languagePicker->setObjectName(u"languagePicker"_s);
        m_languagePicker->setAccessibleName(u"Language"_s);
        m_languagePicker->setFont(Theme::font(13));
        // Each entry carries the raw value as its data. findData() and the handler below go by
        // that value, so the visible text can change without breaking the selection.
        for (Constants::Language language : languages)
            m_languagePicker->addItem(Constants::flagEmoji(language) + u"  "_s + Constants::name(language),
                                      Constants::rawValue(language));
        m_languagePicker->setCurrentIndex(m_languagePicker->findData(Constants::rawValue(selected)));
        m_languagePicker->setStyleSheet(
            u"QComboBox { color: white; background: %1; border: 1px solid %2; border-radius: 6px;"
            " padding: 4px 10px; }"_s.arg(css(white(0.06)), css(white(0.1))));
        // Has to come after the entries, the font and the style sheet, since all three go into the
        // measured width.
        m_languagePicker->setFixedWidth(widthForLongestItem(*m_languagePicker));
        // activated is emitted for a choice made by the user, not for setCurrentIndex(), so moving
        // the picker from code does not write back to the model.
        connect(m_languagePicker, &QComboBox::activated, this, [this](int index) {
            const std::optional<Constants::Language> language =
                Constants::languageFromRawValue(m_languagePicker->itemData(index).toString());
            // Choosing the language already shown changes nothing and so loads nothing.
            if (language)
                m_viewModel->setSelectedLanguage(*language);
        });
        m_languageSlot->addWidget(m_languagePicker);
    } else if (languages.size() == 1) {
        // One language leaves nothing to choose, so it is shown as a plain badge. With no language
        // neither branch runs, and the slot stays empty with both pointers null.
        auto *badge = new RoundedBox(grey(0.17), white(0.1), 8);
        badge->setObjectName(u"languageBadge"_s);
        auto *badgeRow = new QHBoxLayout(badge);
        badgeRow->setContentsMargins(12, 6, 12, 6);
        badgeRow->setSpacing(6);
        badgeRow->addWidget(Theme::flag(languages.first(), 16, badge));
        badgeRow->addWidget(
            Theme::label(Constants::name(languages.first()), 13, QFont::Medium, Qt::white, badge));
        m_languageBadge = badge;
        m_languageSlot->addWidget(badge);
    }
}

// MARK: Regions

void FilePreviewView::refreshRegion()
{
    // Units win over the other two states: while there are some, the document stays up even if a
    // load is running or an error is set.
    const bool empty = m_viewModel->units().isEmpty();
    if (!empty) {
        m_regions->setCurrentWidget(m_document);
        return;
    }
    // Loading is tested before the error, so a new attempt shows the indicator rather than the
    // message of an earlier failure.
    if (m_viewModel->isLoading()) {
        m_regions->setCurrentWidget(m_loading);
        return;
    }
    // A working file that could not be read is not the same as one without translations.
    if (const std::optional<QString> &error = m_viewModel->loadError()) {
        m_emptySymbol->setName(u"exclamationmark.triangle.fill"_s);
        m_emptySymbol->setColour(orange());
        m_emptyTitle->setText(u"This translation could not be read"_s);
        m_emptyText->setText(*error);
    } else {
        // Both branches set symbol, colour, title and text, because they share the same widgets.
        // Leaving one out would let, say, the orange of a read error remain on the plain empty
        // state.
        m_emptySymbol->setName(u"doc.text"_s);
        m_emptySymbol->setColour(white(0.4));
        m_emptyTitle->setText(u"No translations found"_s);
        m_emptyText->setText(u"This file has no translated content for the selected language."_s);
    }
    m_regions->setCurrentWidget(m_empty);
}

void FilePreviewView::refreshDocument()
{
    // Also runs when just the scores or the skeleton reference change. If the model then hands
    // over the same document object, setDocument() returns early and the text is not set again.
    FilePreviewRenderer *renderer = m_canvas->renderer();
    renderer->setQualityScores(m_viewModel->qualityScores());
    renderer->setShowQualityHighlights(false);
    // The canvas shows the translation; the source text has its own pane.
    renderer->setUseSource(false);
    renderer->setDocument(m_viewModel->document());
    // Hover and selection are passed on after the document, so that the text view ends up with the
    // model's values for the text it now holds.
    renderer->textView()->setHoveredUnitId(m_viewModel->hoveredUnitId());
    renderer->textView()->setSelectedUnitId(m_viewModel->selectedUnitId());
}

// MARK: Source pane toggle

void FilePreviewView::toggleSourcePane()
{
    // Changes the model and nothing else; isSourcePaneOpenChanged then calls refreshSourcePane(),
    // so a change made elsewhere in the model takes the same path as a click.
    m_viewModel->setIsSourcePaneOpen(!m_viewModel->isSourcePaneOpen());
}

void FilePreviewView::refreshSourcePane(bool animated)
{
    const bool open = m_viewModel->isSourcePaneOpen();
    // The button's look is set before the early return below, so it matches the model even when
    // the pane itself needs no change.
    m_sourceToggleSymbol->setColour(open ? brandPrimary() : white(0.6));
    m_sourceToggle->setLook({open ? withAlpha(brandPrimary(), 0.15) : white(0.06),
                             open ? withAlpha(brandPrimary(), 0.3) : white(0.1), 8});
    // isVisibleTo() tells whether the pane would show if m_document did, so the test also holds
    // while another region is current. A running fade rules out the shortcut: a pane fading out
    // still counts as visible, so reopening it halfway would look like nothing to do and the fade
    // would go on to hide it.
    if (open == m_sourcePane->isVisibleTo(m_document) && !m_sourceFade)
        return;
    // The old fade has to end before the new one starts, or both would work on the same pane.
    if (m_sourceFade)
        m_sourceFade->stop();
    // The thin rule switches at once; only the pane itself fades.
    m_sourceRule->setVisible(open);
    m_sourceFade = fadeInLayout(m_sourcePane, open, animated);
}

// MARK: Retranslate dialog

void FilePreviewView::openRetranslateDialog(const QString &unitId)
{
    // The unit is remembered here because the confirm callback takes no arguments;
    // confirmRetranslation() reads it back.
    m_retranslateUnitId = unitId;
    // Cleared before the dialog is presented, so a note typed for one unit does not turn up for
    // the next.
    m_retranslateNote.clear();
    RetranslateDialog::present(
        this, m_retranslateDialog, m_retranslateNote, [this] { confirmRetranslation(); },
        [this] { m_retranslateUnitId.reset(); });
}

void FilePreviewView::confirmRetranslation()
{
    // The dialog's second callback resets the id, so a confirmation arriving after it has no unit
    // to work on and does nothing.
    if (!m_retranslateUnitId)
        return;
    // An empty note is no note; one of blanks is passed as typed.
    m_viewModel->handleRetranslateUnit(*m_retranslateUnitId, m_retranslateNote.isEmpty()
                                                                 ? std::nullopt
                                                                 : std::optional<QString>(m_retranslateNote));
}
