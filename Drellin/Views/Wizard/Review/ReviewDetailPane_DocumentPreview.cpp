// The document preview of the review detail pane: the selected file rendered in the selected
// language with its quality highlights, a switch between source and translation, and the
// overlay of a whole-file retranslation.
#include "ReviewDetailPane.h"

#include "Drellin/Utilities/BrandColors.h"
#include "Drellin/ViewModels/UnifiedReviewViewModel.h"
#include "Drellin/Views/Components/ActivityIndicator.h"
#include "Drellin/Views/Wizard/Review/DocumentCanvas.h"
#include "Drellin/Views/Wizard/Review/FilePreviewRenderer.h"
#include "Drellin/Views/Components/ReviewButton.h"
#include "Drellin/Views/Wizard/Review/TranslationTextView.h"
#include "Drellin/Views/Components/RoundedBox.h"
#include "Drellin/Views/Components/SymbolIcon.h"
#include "Drellin/Views/Components/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>


using namespace BrandColors;

// Builds the header and, under it, a stack of three pages: loading, empty and document.
// connectDocumentPreview and the refresh methods use the members set here without a null check, so
// this has to run before any of them. It connects only the clicks; the model's signals are wired
// in connectDocumentPreview.
QWidget *ReviewDetailPane::documentPreviewView()
{
    auto *preview = new QWidget(this);
    preview->setObjectName(QStringLiteral("documentPreview"));
    auto *column = new QVBoxLayout(preview);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(documentPreviewHeader(preview));

    m_previewBody = new QStackedWidget(preview);
    m_previewLoading = new QWidget(m_previewBody);
    m_previewLoading->setObjectName(QStringLiteral("documentLoading"));
    auto *loading = new QVBoxLayout(m_previewLoading);
    // Equal stretches above and below keep the indicator in the middle of whatever height the page
    // gets.
    loading->addStretch(1);
    loading->addWidget(new ActivityIndicator(brandPrimary(), 24, m_previewLoading), 0, Qt::AlignCenter);
    loading->addStretch(1);
    m_previewEmpty = documentEmptyState(m_previewBody);

    // The document, and above it while the whole file is retranslated, the overlay.
    m_document = new DocumentCanvas(m_previewBody);
    m_document->setObjectName(QStringLiteral("documentBody"));
    // The renderer is taken from the canvas and kept, so m_renderer is valid only once the canvas
    // has been built.
    m_renderer = m_document->renderer();
    // The button sits on the canvas's overlay. A click only tells the model; nothing here takes
    // the overlay down, which follows isRetranslatingAll through refreshOverlay.
    auto *cancel = new ReviewButton({QStringLiteral("xmark"), 11, QStringLiteral("Cancel"), 12,
                                     QFont::DemiBold, 6, QMargins(16, 8, 16, 8)},
                                    white(0.5), {white(0.06), white(0.08), 8}, m_document->overlay());
    cancel->setObjectName(QStringLiteral("cancelRetranslateAll"));
    connect(cancel, &QAbstractButton::clicked, this, [this] { m_viewModel.cancelRetranslateAll(); });
    m_document->addOverlayControl(cancel);

    // The first page added to a QStackedWidget becomes its current one, so the loading page shows
    // until refreshPreviewBody chooses another.
    m_previewBody->addWidget(m_previewLoading);
    m_previewBody->addWidget(m_previewEmpty);
    m_previewBody->addWidget(m_document);
    column->addWidget(m_previewBody, 1);
    return preview;
}

// Lays out the symbol, the file name, the highlights button and the language switch in one row.
// The widgets get their contents and colours later, from refreshPreviewHeader.
QWidget *ReviewDetailPane::documentPreviewHeader(QWidget *parent)
{
    // headerBar takes this pointer by reference and sets it to the layout inside the returned
    // block, so it must be called before the first addWidget.
    QHBoxLayout *row = nullptr;
    QWidget *block =
        headerBar(QStringLiteral("documentPreviewHeader"), QMargins(20, 12, 20, 12), row, parent);
    m_previewSymbol = new SymbolView(QStringLiteral("doc"), brandPrimary(), 14, block);
    row->addWidget(m_previewSymbol);
    // The name alone has a stretch, so it takes the free width and pushes the buttons to the right
    // edge. Eliding in the middle keeps the start of a long file name and its extension readable.
    m_previewName =
        new ElidedLabel(QString(), Theme::font(14, QFont::DemiBold), Qt::white, block, Qt::ElideMiddle);
    m_previewName->setObjectName(QStringLiteral("previewName"));
    row->addWidget(m_previewName, 1);
    row->addWidget(highlightsButton(block));
    row->addWidget(languageToggle(block));
    return block;
}

// The empty look passed here is only a placeholder: refreshPreviewHeader sets the colour, fill and
// outline for on and off. The click reads the model's value when it happens and sets the opposite,
// so the button holds no state of its own that could drift from the model.
ReviewButton *ReviewDetailPane::highlightsButton(QWidget *parent)
{
    m_highlightsButton = new ReviewButton({QStringLiteral("paintbrush"), 11, QStringLiteral("Highlights"), 11,
                                           QFont::Medium, 6, QMargins(10, 6, 10, 6)},
                                          white(0.5), {}, parent);
    m_highlightsButton->setObjectName(QStringLiteral("highlightsButton"));
    m_highlightsButton->setProperty("coachMarkAnchor", QStringLiteral("reviewQualityHighlights"));
    m_highlightsButton->setToolTip(QStringLiteral(
        "Color-codes each unit in the document by its quality score. Green is great, red needs work."));
    connect(m_highlightsButton, &QAbstractButton::clicked, this,
            [this] { m_viewModel.setShowQualityHighlights(!m_viewModel.showQualityHighlights()); });
    return m_highlightsButton;
}

// Two buttons act as one switch over the model's showSourceInPreview. Each sets a fixed value
// instead of flipping it, so a click on the segment that is already active asks for the value the
// model already has.
QWidget *ReviewDetailPane::languageToggle(QWidget *parent)
{
    auto *toggle = new RoundedBox(white(0.06), white(0.08), 9, parent);
    toggle->setObjectName(QStringLiteral("languageToggle"));
    toggle->setProperty("coachMarkAnchor", QStringLiteral("reviewLanguagePicker"));
    auto *row = new QHBoxLayout(toggle);
    // The margin of 2 ties the radii together: the box has a corner radius of 9 and the segments
    // 7, which is 9 - 2, so the curves run parallel.
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    m_sourceSegment = languageSegment(QStringLiteral("Source"), toggle);
    m_sourceSegment->setObjectName(QStringLiteral("sourceSegment"));
    connect(m_sourceSegment, &QAbstractButton::clicked, this,
            [this] { m_viewModel.setShowSourceInPreview(true); });
    // The label stays empty until refreshPreviewHeader puts in the name of the selected language.
    m_translationSegment = languageSegment(QString(), toggle);
    m_translationSegment->setObjectName(QStringLiteral("translationSegment"));
    connect(m_translationSegment, &QAbstractButton::clicked, this,
            [this] { m_viewModel.setShowSourceInPreview(false); });
    row->addWidget(m_sourceSegment);
    row->addWidget(m_translationSegment);
    return toggle;
}

// Makes a segment with text only, without symbol or fill, which is also how an inactive segment
// looks. refreshPreviewHeader colours the active one.
ReviewButton *ReviewDetailPane::languageSegment(const QString &label, QWidget *parent)
{
    return new ReviewButton({{}, 0, label, 11, QFont::Medium, 0, QMargins(10, 5, 10, 5)}, white(0.5),
                            {Qt::transparent, Qt::transparent, 7}, parent);
}

QWidget *ReviewDetailPane::documentEmptyState(QWidget *parent)
{
    auto *empty = prompt(
        QStringLiteral("doc.text"), 36, white(0.3), QStringLiteral("No translations found"), 15, white(0.5),
        QStringLiteral("This file has no translated content for the selected language."), 13, parent);
    empty->setObjectName(QStringLiteral("documentEmptyState"));
    return empty;
}

// Wires both directions: changes in the model to the widgets, and hover and selection in the text
// view back to the model. It should run once, since a second call would double each connection. It
// refreshes nothing itself, so the first state has to come from a call to the refresh methods or
// from a later signal.
void ReviewDetailPane::connectDocumentPreview()
{
    UnifiedReviewViewModel *model = &m_viewModel;
    // The braces form one initializer list, so the signals in it must share one signature; a
    // signal with other parameters needs a connect of its own. showSourceInPreviewChanged is in
    // this list and the next, because it recolours the segments and also changes the text shown.
    for (auto signal : {&UnifiedReviewViewModel::selectedLanguageChanged,
                        &UnifiedReviewViewModel::showQualityHighlightsChanged,
                        &UnifiedReviewViewModel::showSourceInPreviewChanged})
        connect(model, signal, this, &ReviewDetailPane::refreshPreviewHeader);
    for (auto signal : {&UnifiedReviewViewModel::previewDocumentChanged,
                        &UnifiedReviewViewModel::previewExternalSkeletonHrefChanged,
                        &UnifiedReviewViewModel::isLoadingPreviewChanged,
                        &UnifiedReviewViewModel::showSourceInPreviewChanged})
        connect(model, signal, this, &ReviewDetailPane::refreshPreviewBody);
    // Scores go straight to the renderer, without setting the document again or choosing a page.
    connect(model, &UnifiedReviewViewModel::previewQualityScoresChanged, this,
            [this] { m_renderer->setQualityScores(m_viewModel.previewQualityScores()); });
    connect(model, &UnifiedReviewViewModel::showQualityHighlightsChanged, this,
            [this] { m_renderer->setShowQualityHighlights(m_viewModel.showQualityHighlights()); });
    // Hovering is passed on in either detail mode; only the selection below depends on the mode.
    connect(model, &UnifiedReviewViewModel::hoveredUnitIdChanged, this,
            [this] { m_renderer->textView()->setHoveredUnitId(m_viewModel.hoveredUnitId()); });
    // In unit detail the selection is a reviewable-unit id, which names nothing in a document.
    connect(model, &UnifiedReviewViewModel::selectedUnitIdChanged, this, [this] {
        // A selection skipped here is not lost: refreshPreviewBody sets it from the model again
        // when it next runs in document mode.
        if (m_viewModel.detailMode() == DetailMode::documentPreview)
            m_renderer->textView()->setSelectedUnitId(m_viewModel.selectedUnitId());
    });
    // Starting or ending a run goes through refreshOverlay, which also sets the visibility. The
    // progress signals below update the contents alone.
    connect(model, &UnifiedReviewViewModel::isRetranslatingAllChanged, this,
            &ReviewDetailPane::refreshOverlay);
    for (auto signal : {&UnifiedReviewViewModel::retranslationProgressChanged,
                        &UnifiedReviewViewModel::retranslationWaitsForKeyringChanged})
        connect(model, signal, this, &ReviewDetailPane::refreshOverlayProgress);

    // What the text view reports lands in the model at once, as the two bindings would.
    TranslationTextView *text = m_renderer->textView();
    // The comparison ends the round trip. A hover on unit "a" sets the model, whose signal sets
    // "a" on the text view; should the view report "a" again, it equals the model's value and
    // nothing more happens.
    connect(text, &TranslationTextView::hoveredUnitIdChanged, this, [this](const std::optional<QString> &id) {
        if (id != m_viewModel.hoveredUnitId())
            m_viewModel.setHoveredUnitId(id);
    });
    connect(
        text, &TranslationTextView::selectedUnitIdChanged, this, [this](const std::optional<QString> &id) {
            // The mode is checked in this direction too, or a report from the text view during
            // unit detail would overwrite the reviewable-unit id with a document's unit id.
            if (m_viewModel.detailMode() == DetailMode::documentPreview && id != m_viewModel.selectedUnitId())
                m_viewModel.setSelectedUnitId(id);
        });
}

// Copies the model's state into the header and changes nothing in the model. Without a selected
// file the symbol and name are hidden and keep their old contents unseen.
void ReviewDetailPane::refreshPreviewHeader()
{
    const FilePtr file = m_viewModel.selectedFile();
    m_previewSymbol->setVisible(bool(file));
    m_previewName->setVisible(bool(file));
    if (file) {
        m_previewSymbol->setName(SymbolIcon::forFileType(file->type()));
        m_previewName->setText(m_viewModel.previewDisplayName());
    }
    const bool on = m_viewModel.showQualityHighlights();
    m_highlightsButton->setColour(on ? brandPrimary() : white(0.5));
    m_highlightsButton->setLook({on ? withAlpha(brandPrimary(), 0.15) : white(0.06),
                                 on ? withAlpha(brandPrimary(), 0.3) : white(0.08), 7});

    // Only this label needs the file, whose configuration knows the source language, hence the
    // plain "Source" when there is none.
    m_sourceSegment->setLabelText(file ? Constants::name(file->configuration()->sourceLanguage())
                                       : QStringLiteral("Source"));
    m_translationSegment->setLabelText(Constants::name(m_viewModel.selectedLanguage()));
    const bool source = m_viewModel.showSourceInPreview();
    for (ReviewButton *segment : {m_sourceSegment, m_translationSegment}) {
        // Exactly one segment comes out active. With source true, the source segment gives true ==
        // true and the translation segment false == true; with source false, the results swap.
        const bool active = (segment == m_sourceSegment) == source;
        segment->setColour(active ? QColor(Qt::white) : white(0.5));
        segment->setLook({active ? brandPrimary() : QColor(Qt::transparent), Qt::transparent, 7});
    }
}

// Chooses the page and, for a document with units, brings the renderer fully up to date, so it can
// be called after any change.
void ReviewDetailPane::refreshPreviewBody()
{
    // In unit detail the model's selection is no document unit, so the body is left as it is.
    if (m_viewModel.detailMode() != DetailMode::documentPreview)
        return;
    const std::shared_ptr<const PreviewDocument> &document = m_viewModel.previewDocument();
    // A document without units counts as none, so a blank canvas is never chosen. The loading flag
    // matters only in this branch: with 12 units and a reload running, the document page is still
    // chosen.
    if (!document || document->unitCount == 0) {
        m_previewBody->setCurrentWidget(m_viewModel.isLoadingPreview() ? m_previewLoading : m_previewEmpty);
        return;
    }
    // An already shown document stays while a reload runs.
    m_previewBody->setCurrentWidget(m_document);
    // Scores, highlights and language are set before the document, so they are in place when
    // setDocument runs. Hover and selection follow it, because their ids name units of the
    // document just set.
    m_renderer->setQualityScores(m_viewModel.previewQualityScores());
    m_renderer->setShowQualityHighlights(m_viewModel.showQualityHighlights());
    m_renderer->setUseSource(m_viewModel.showSourceInPreview());
    m_renderer->setDocument(document);
    m_renderer->textView()->setHoveredUnitId(m_viewModel.hoveredUnitId());
    m_renderer->textView()->setSelectedUnitId(m_viewModel.selectedUnitId());
    refreshOverlay();
}

// The progress is set first, so the overlay does not appear with the figures of an earlier run.
void ReviewDetailPane::refreshOverlay()
{
    refreshOverlayProgress();
    m_document->setRetranslating(m_viewModel.isRetranslatingAll());
}

// Leaves the visibility alone, so it can run for each progress signal, whether or not the overlay
// is shown.
void ReviewDetailPane::refreshOverlayProgress()
{
    m_document->setProgress(m_viewModel.retranslationProgress());
    m_document->setWaitsForKeyring(m_viewModel.retranslationWaitsForKeyring());
}

// This and the two queries below read the widgets directly and need documentPreviewView to have
// run.
QWidget *ReviewDetailPane::retranslatingOverlay() const
{
    return m_document->overlay();
}

bool ReviewDetailPane::isOverlayShown() const
{
    return m_document->isOverlayShown();
}

// Returns one of the three pages, which can be told apart by their object names.
QWidget *ReviewDetailPane::currentPreviewBody() const
{
    return m_previewBody->currentWidget();
}
