#pragma once

#include "Drellin/ViewModels/UnitKey.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class ActivityIndicator;
class DocumentCanvas;
class ElidedLabel;
class FilePreviewRenderer;
class QHBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class ReviewButton;
class SymbolView;
class UnifiedReviewViewModel;
struct XLIFFUnitContext;

// The review step's right pane. It shows a prompt while no file is selected, the unit detail of
// the selected unit of a string catalogue (header with Retranslate, source beside translation,
// quality), or any other selected file as a rendered document with quality highlights, a
// source/translation switch and, while the whole file is retranslated, a covering overlay.
// Everything is read from the review model and changed only through it; the unit under the
// pointer and the clicked unit of the document go straight into the model.
class ReviewDetailPane : public QWidget
{
    Q_OBJECT

public:
    explicit ReviewDetailPane(UnifiedReviewViewModel &viewModel, QWidget *parent = nullptr);
    ~ReviewDetailPane() override;

    // The content now shown: "reviewEmptyState", "unitDetail" or "documentPreview".
    QWidget *currentContent() const;

    // Retranslate dialog state.
    bool showRetranslateDialog() const { return m_retranslateDialog; }
    RetranslateDialog *retranslateDialog() const { return m_retranslateDialog; }
    const QString &retranslateNote() const { return m_retranslateNote; }
    const std::optional<UnitKey> &retranslateUnitId() const { return m_retranslateUnitId; }

    // Document preview.
    FilePreviewRenderer *renderer() const { return m_renderer; }
    ReviewButton *highlightsButton() const { return m_highlightsButton; }
    ReviewButton *sourceSegment() const { return m_sourceSegment; }
    ReviewButton *translationSegment() const { return m_translationSegment; }
    // The shown body of the preview: "documentLoading", "documentEmptyState" or "documentBody".
    QWidget *currentPreviewBody() const;
    QWidget *retranslatingOverlay() const;
    bool isOverlayShown() const;

private:
    // The centred prompts of the pane: a symbol above a title and a line of explanation.
    static QWidget *prompt(const QString &symbol, int symbolSize, const QColor &symbolColour,
                           const QString &title, int titleSize, const QColor &titleColour,
                           const QString &text, int textSize, QWidget *parent);

    // The header bars of both contents: a row on the header grey above a rule; `row` is set
    // to the row's layout.
    static QWidget *headerBar(const QString &objectName, const QMargins &padding, QHBoxLayout *&row,
                              QWidget *parent);

    // Frame and unit detail.
    QWidget *emptyState();
    QWidget *unitDetailView();
    void refreshMode();
    void refreshUnitDetail();
    QWidget *unitDetailHeader(const XLIFFUnitContext &unit, QWidget *parent);
    QWidget *sourceTargetComparison(const XLIFFUnitContext &unit, QWidget *parent);
    QWidget *qualitySection(const XLIFFUnitContext &unit, QWidget *parent);
    void openRetranslateDialog(const UnitKey &unitId);
    void confirmRetranslation();

    // Document preview.
    QWidget *documentPreviewView();
    QWidget *documentPreviewHeader(QWidget *parent);
    ReviewButton *highlightsButton(QWidget *parent);
    QWidget *languageToggle(QWidget *parent);
    ReviewButton *languageSegment(const QString &label, QWidget *parent);
    QWidget *documentEmptyState(QWidget *parent);
    void connectDocumentPreview();
    void refreshPreviewHeader();
    void refreshPreviewBody();
    void refreshOverlay();
    void refreshOverlayProgress();

    UnifiedReviewViewModel &m_viewModel;
    QStackedWidget *m_content{nullptr};
    QWidget *m_emptyState{nullptr};
    QWidget *m_unitDetail{nullptr};
    QWidget *m_documentPreview{nullptr};

    QPointer<RetranslateDialog> m_retranslateDialog;
    QString m_retranslateNote;
    std::optional<UnitKey> m_retranslateUnitId;

    // Unit detail.
    QStackedWidget *m_unitDetailStack{nullptr};
    QScrollArea *m_unitDetailScroll{nullptr};
    QWidget *m_unitDetailPrompt{nullptr};

    // Document preview.
    SymbolView *m_previewSymbol{nullptr};
    ElidedLabel *m_previewName{nullptr};
    ReviewButton *m_highlightsButton{nullptr};
    ReviewButton *m_sourceSegment{nullptr};
    ReviewButton *m_translationSegment{nullptr};
    QStackedWidget *m_previewBody{nullptr};
    QWidget *m_previewLoading{nullptr};
    QWidget *m_previewEmpty{nullptr};
    DocumentCanvas *m_document{nullptr};
    FilePreviewRenderer *m_renderer{nullptr};
};
