#pragma once

#include "Drellin/Utilities/Constants.h"
#include "Drellin/ViewModels/XLIFFUnitContext.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ActivityIndicator;
class ElidedLabel;
class LineLimitedLabel;
class OutlinedTag;
class QLabel;
class QVBoxLayout;
class RetranslateDialog;
class ReviewTranslationsViewModel;
class ScaleButton;
class SymbolView;
class TextBox;
class QVariantAnimation;

// One unit of the review list. Compact: the source and the first line of the translation, and a
// click on the row opens or closes the translation, assessment and feedback underneath.
// Detailed: every text in its titled box at once. Both carry the unit's flag, file, language,
// score and retranslation state, and a button that asks for a retranslation with an optional
// note. The list owns opening, the running state and the retranslated mark; the row only
// shows them and reports clicks through its two callbacks.
class TranslationUnitRow : public QWidget
{
    Q_OBJECT

public:
    TranslationUnitRow(const XLIFFUnitContext &unit, ReviewTranslationsViewModel *viewModel,
                       Constants::ViewMode viewMode, bool isExpanded, bool isRetranslating,
                       bool isRetranslated, std::function<void()> onToggleExpanded,
                       std::function<void(const QString &)> onRetranslate, QWidget *parent = nullptr);
    ~TranslationUnitRow() override;

    // Shows the row with the values the list hands down after a change; what did not change is
    // left as it is, the open dialog and its note included. The row measures what it shows
    // at once, also while hidden.
    void setValues(const XLIFFUnitContext &unit, Constants::ViewMode viewMode, bool isExpanded,
                   bool isRetranslating, bool isRetranslated);
    // Shows another unit in place of this one, as a new row would: no dialog, no note, and
    // callbacks of its own. Lists reuse their rows so, since making a row costs far more.
    void reuseFor(const XLIFFUnitContext &unit, Constants::ViewMode viewMode, bool isExpanded,
                  bool isRetranslating, bool isRetranslated, std::function<void()> onToggleExpanded,
                  std::function<void(const QString &)> onRetranslate);

    const XLIFFUnitContext &unit() const { return m_unit; }
    ReviewTranslationsViewModel *viewModel() const { return m_viewModel; }
    Constants::ViewMode viewMode() const { return m_viewMode; }
    bool isExpanded() const { return m_isExpanded; }
    bool isRetranslating() const { return m_isRetranslating; }
    bool isRetranslated() const { return m_isRetranslated; }

    // The retranslate sheet and the note typed in it.
    bool showRetranslateDialog() const { return m_showRetranslateDialog; }
    const QString &retranslateNote() const { return m_retranslateNote; }
    RetranslateDialog *retranslateDialog() const;

    ScaleButton *headerButton() const { return m_header; }
    ScaleButton *retranslateButton() const { return m_retranslateButton; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *metaLine();
    QWidget *controls();
    void showMeta();
    void showBody();
    void showExpandedSection();
    void showControls(bool animated);
    void showNewWidgets(QWidget *holder);
    void remeasure();

    void openRetranslateDialog();
    void closeRetranslateDialog();
    void confirmRetranslation();

    XLIFFUnitContext m_unit;
    ReviewTranslationsViewModel *m_viewModel;
    Constants::ViewMode m_viewMode;
    bool m_isExpanded;
    bool m_isRetranslating;
    bool m_isRetranslated;
    std::function<void()> m_onToggleExpanded;
    std::function<void(const QString &)> m_onRetranslate;
    bool m_showRetranslateDialog{false};
    QString m_retranslateNote;
    QPointer<RetranslateDialog> m_dialog;

    ScaleButton *m_header{nullptr};
    QLabel *m_flag{nullptr};
    ElidedLabel *m_fileName{nullptr};
    ElidedLabel *m_languageCode{nullptr};
    OutlinedTag *m_scoreBadge{nullptr};
    OutlinedTag *m_statusBadge{nullptr};
    LineLimitedLabel *m_source{nullptr};
    LineLimitedLabel *m_translation{nullptr};
    QWidget *m_boxes{nullptr};
    QVBoxLayout *m_boxesLayout{nullptr};
    // The detailed boxes hold the texts of the unit shown.
    bool m_boxesCurrent{false};
    ScaleButton *m_retranslateButton{nullptr};
    SymbolView *m_retranslateSymbol{nullptr};
    ActivityIndicator *m_spinner{nullptr};
    SymbolView *m_chevron{nullptr};
    QPointer<QVariantAnimation> m_chevronTurn;
    QWidget *m_expanded{nullptr};
};
