#pragma once

#include "Drellin/Models/RowExports.h"
#include "Drellin/ViewModels/ReviewTranslationExportItem.h"
#include "Drellin/Views/Components/RoundedBox.h"

#include <QString>
#include <QUrl>

#include <optional>

class ElidedLabel;
class QLabel;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;
class ScaleButton;
class SymbolView;

// One row of the export step: a tile that turns into a green check once the row is exported
// whole, the output name with the language's flag, the number of translated units (fields for
// App Store texts) with the language tag (and, for a document not wholly translated, why), where
// the result went, and the row's actions ("Export"; "Push to App Store" with "Export as file" for
// App Store texts; "View" once exported; "Retry Failed Units" beside them while the document
// holds units without a translation and the run can send them again; "Unchanged Keys" once the
// written file kept the catalogue's text for some keys). Every export of the row is said, a line
// each: what went out before the row's translations last changed, a saved file changed since, or
// an export whose outcome is not known, is said so, and offered again.
class ExportCard : public RoundedBox
{
    Q_OBJECT

public:
    struct Status
    {
        // What went out of the row, each the last of its kind.
        RowExports exports;
        // An export of the row is asked about or prepared.
        bool isExporting{false};
        // The run's failed jobs can be sent again from here.
        bool retryOffered{false};
        // The saved file no longer holds what was written.
        bool fileChanged{false};
        // The export waits for the keyring to give what it is signed with: the App Store private
        // key, or the Google sign-in.
        bool waitsForKeyring{false};
        // The saved file is being looked at: whether it still holds what was written is not known yet.
        bool fileChecking{false};

        bool operator==(const Status &other) const = default;
    };

    // No card is lower: its tile and padding.
    static constexpr int minimumHeight = 48 + 2 * 20;

    explicit ExportCard(const ReviewTranslationExportItem &item, QWidget *parent = nullptr);

    const ReviewTranslationExportItem &item() const { return m_item; }
    const Status &status() const { return m_status; }
    void setStatus(const Status &status);

    // The card's buttons as they are shown, left to right.
    QList<QWidget *> buttons() const;

    bool isASC() const { return m_item.isASCGroup(); }
    // Something of the row is being written or sent: no other export of it starts meanwhile.
    bool isBusy() const { return m_status.isExporting || m_status.exports.isSending(); }
    // Why the row's document holds units without a translation; none when it holds none.
    static QStringList notTranslatedReasons(const ReviewTranslationExportItem &item);
    bool isGoogleDoc() const;

Q_SIGNALS:
    void exportRequested();
    void exportAsFileRequested();
    void viewRequested();
    void retryRequested();
    // The list of keys the written file left as the catalogue had them is wanted again.
    void keptKeysRequested();

private:
    using Kind = RowExports::Kind;
    // The row's export of that kind stands for the row as it is now.
    bool isCurrent(Kind kind) const;
    // What the status line says of the row's export of that kind.
    QString statusText(Kind kind) const;
    // Shows `lines`, one a line; the first keeps its room when there is none.
    void showStatusLines(const QList<std::pair<QString, bool>> &lines);
    void refresh();
    ScaleButton *textButton(const QString &name, const QString &symbol, const QString &text, bool busy);
    // The row's own export, `working` while it is under way.
    ScaleButton *exportButton(const QString &name, const QString &symbol, const QString &text, bool working);
    ScaleButton *exportAsFileButton();

    ReviewTranslationExportItem m_item;
    Status m_status;
    RoundedBox *m_tile{nullptr};
    SymbolView *m_tileSymbol{nullptr};
    QLabel *m_subtitle{nullptr};
    QVBoxLayout *m_statusLayout{nullptr};
    QList<ElidedLabel *> m_statusLines;
    QHBoxLayout *m_actionsLayout{nullptr};
    QWidget *m_actions{nullptr};
    // The focus the card keeps over a change of its buttons shows its mark.
    bool m_focusMarked{false};
};
