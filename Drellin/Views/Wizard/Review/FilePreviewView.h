#pragma once

#include "Drellin/ViewModels/Wizard/FilePreviewViewModel.h"
#include "Drellin/Views/Wizard/Review/RetranslateDialog.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ActivityIndicator;
class DocumentCanvas;
class ElidedLabel;
class LineLimitedLabel;
class OutlinedTag;
class QAbstractButton;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVariantAnimation;
class ReviewButton;
class ReviewErrorLayer;
class RoundedBox;
class ScaleButton;
class SourceTextEditor;
class SymbolView;

// The single-file preview: one file's translation into one target language as the rendered
// document, a choice among the file's translated languages, a pane with the editable source
// text, an action bar for the clicked unit with its retranslation, and a footer with the counts
// and the way on to export. The screen only calls its two callbacks to be left; all state and
// work live in its FilePreviewViewModel. It loads the units each time it is shown and each time
// another language is chosen.
class FilePreviewView : public QWidget
{
    Q_OBJECT

public:
    FilePreviewView(FilePtr file, std::shared_ptr<WizardState> state, Constants::Language initialLanguage,
                    std::function<void()> onBack, std::function<void()> onExport, QWidget *parent = nullptr);
    ~FilePreviewView() override;

    FilePreviewViewModel &viewModel() const { return *m_viewModel; }

    // The symbol of the file's kind in the header.
    static QString fileTypeIcon(std::optional<Constants::TextMimeType> type);

    // Regions: "previewLoading", "previewEmpty" or "previewDocument".
    QWidget *currentRegion() const;
    QAbstractButton *backButton() const { return m_back; }
    ScaleButton *sourcePaneToggle() const { return m_sourceToggle; }
    // The language choice: a picker for two or more languages, a badge for one.
    QComboBox *languagePicker() const { return m_languagePicker; }
    QWidget *languageBadge() const { return m_languageBadge; }
    QWidget *sourcePane() const { return m_sourcePane; }
    SourceTextEditor *sourceEditor() const { return m_sourceEditor; }
    QWidget *editedBadge() const { return m_editedBadge; }
    QAbstractButton *resetButton() const { return m_reset; }
    QAbstractButton *retranslateAllButton() const { return m_retranslateAll; }
    // The unit action bar and its slot above the document.
    QWidget *unitBarSlot() const { return m_unitBarSlot; }
    QLabel *unitBarScore() const;
    QWidget *unitBarRetranslating() const { return m_barRetranslating; }
    QLabel *unitBarRetranslated() const;
    QAbstractButton *unitBarRetranslateButton() const { return m_barRetranslate; }
    QAbstractButton *unitBarCloseButton() const { return m_barClose; }
    LineLimitedLabel *unitBarSource() const { return m_barSource; }
    DocumentCanvas *canvas() const { return m_canvas; }
    QLabel *emptyTitle() const { return m_emptyTitle; }
    QLabel *unitCountLabel() const { return m_unitCount; }
    QLabel *characterCountLabel() const { return m_characterCount; }
    QAbstractButton *exportButton() const { return m_export; }
    ReviewErrorLayer *errorLayer() const { return m_errorLayer; }

    // The retranslate dialog's state.
    RetranslateDialog *retranslateDialog() const { return m_retranslateDialog; }
    const QString &retranslateNote() const { return m_retranslateNote; }
    const std::optional<QString> &retranslateUnitId() const { return m_retranslateUnitId; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    // Frame, header and language choice.
    QWidget *headerSection();
    void refreshHeader();
    void refreshLanguageChoice();
    void refreshRegion();
    void refreshDocument();
    void toggleSourcePane();
    void refreshSourcePane(bool animated);
    void confirmRetranslation();
    // Fades a part of the layout in or out; once gone it gives its space back. Under reduce
    // motion, unasked, or while the window is not shown, the change is immediate.
    static QPointer<QVariantAnimation> fadeInLayout(QWidget *part, bool appearing, bool animated);

    // Source pane, unit action bar, overlay, empty state and footer.
    QWidget *sourcePaneView();
    ReviewButton *retranslateButton(const QString &title, int horizontalPadding, QWidget *parent);
    QWidget *unitActionBar();
    QWidget *emptyState();
    QWidget *footerSection();
    void refreshSourceEdits();
    void refreshUnitBar();
    void openRetranslateDialog(const QString &unitId);
    void closeUnitBar();
    void refreshFooter();

    std::function<void()> m_onBack;
    std::function<void()> m_onExport;
    FilePreviewViewModel *m_viewModel;

    QPointer<RetranslateDialog> m_retranslateDialog;
    QString m_retranslateNote;
    std::optional<QString> m_retranslateUnitId;

    // Header.
    QAbstractButton *m_back{nullptr};
    SymbolView *m_fileSymbol{nullptr};
    ElidedLabel *m_fileName{nullptr};
    ScaleButton *m_sourceToggle{nullptr};
    SymbolView *m_sourceToggleSymbol{nullptr};
    QHBoxLayout *m_languageSlot{nullptr};
    QComboBox *m_languagePicker{nullptr};
    QWidget *m_languageBadge{nullptr};

    // Regions.
    QStackedWidget *m_regions{nullptr};
    QWidget *m_loading{nullptr};
    QWidget *m_empty{nullptr};
    QWidget *m_document{nullptr};
    SymbolView *m_emptySymbol{nullptr};
    QLabel *m_emptyTitle{nullptr};
    QLabel *m_emptyText{nullptr};

    // Source pane.
    QWidget *m_sourcePane{nullptr};
    QWidget *m_sourceRule{nullptr};
    SourceTextEditor *m_sourceEditor{nullptr};
    QWidget *m_editedBadge{nullptr};
    QAbstractButton *m_reset{nullptr};
    QAbstractButton *m_retranslateAll{nullptr};
    QPointer<QVariantAnimation> m_sourceFade;

    // Unit action bar.
    QWidget *m_unitBarSlot{nullptr};
    LineLimitedLabel *m_barSource{nullptr};
    OutlinedTag *m_barScore{nullptr};
    QWidget *m_barRetranslating{nullptr};
    QLabel *m_barRetranslatingText{nullptr};
    OutlinedTag *m_barRetranslated{nullptr};
    QAbstractButton *m_barRetranslate{nullptr};
    QAbstractButton *m_barClose{nullptr};
    // The unit the bar shows, while it shows one.
    std::optional<QString> m_barUnitId;
    QPointer<QVariantAnimation> m_barFade;

    DocumentCanvas *m_canvas{nullptr};

    // Footer.
    QLabel *m_unitCount{nullptr};
    QLabel *m_characterCount{nullptr};
    QAbstractButton *m_export{nullptr};

    ReviewErrorLayer *m_errorLayer{nullptr};
};
