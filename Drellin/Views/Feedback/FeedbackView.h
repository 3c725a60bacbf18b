#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

class QColor;
class QLabel;
class QLineEdit;
class QMimeData;
class QPlainTextEdit;
class QHBoxLayout;
class QWidget;

// The "Send Feedback" sheet: a name and an e-mail address that are remembered, a message, the
// picture of the window taken before the sheet opened, and up to three images dropped onto it.
// Sending hands everything to the crash and usage reporting service and then waits until it
// has left the machine; the outcome is shown in the footer and the sheet stays open.
class FeedbackView : public QDialog
{
    Q_OBJECT

public:
    enum class SubmitState { idle, submitting, success, failure };

    // One item of a drop: image data carried by the drag itself, or a file named by its URL.
    struct DroppedItem
    {
        enum class Kind { image, fileURL, other };
        Kind kind{Kind::other};
        QVariant payload; // QImage or QByteArray for an image, QUrl for a file
    };

    static constexpr int maxDroppedImages = 3;
    // How long a send waits for the report to reach the service before it counts as failed.
    static constexpr double deliveryTimeoutSeconds = 10.0;

    FeedbackView(std::optional<QByteArray> screenshotData, std::function<void()> onClose,
                 QWidget *parent = nullptr);

    const std::optional<QByteArray> &screenshotData() const { return m_screenshotData; }
    SubmitState submitState() const { return m_submitState; }
    const QList<QImage> &droppedImages() const { return m_droppedImages; }
    bool canSubmit() const;

    // The items of a drag, as the drop zone hands them on.
    static QList<DroppedItem> droppedItems(const QMimeData &mimeData);
    // Takes at most as many items as there are free places; true when one was taken. Images
    // arrive later, each added only while fewer than three are there.
    bool handleDrop(const QList<DroppedItem> &items);
    void submit();
    void removeDroppedImage(qsizetype index);
    // Leaves the picture of the window out of what is sent.
    void removeScreenshot();

    // Pieces of the sheet's look shared by its parts: a field's small upper-case label, and a
    // symbol in front of a text.
    static QLabel *fieldLabel(const QString &text, QWidget *parent);
    static QWidget *symbolRow(const QString &symbol, const QColor &symbolColour, int symbolSize, QLabel *text,
                              int spacing, QWidget *parent);

Q_SIGNALS:
    void submitStateChanged();
    void droppedImagesChanged();

private:
    QWidget *header();
    QWidget *formContent();
    QWidget *identityRow();
    QWidget *messageField();
    QWidget *attachmentsArea();
    QWidget *footer();
    QWidget *inlineField(const QString &label, const QString &placeholder, const QString &key,
                         QLineEdit **field);
    void rebuildTiles();
    void refreshFooter();
    void setSubmitState(SubmitState state);
    void appendDroppedImage(const QImage &image);
    // Tells, under the attachments, what of the last drop was not attached and why.
    void noteLeftOut(const QString &why);

    std::optional<QByteArray> m_screenshotData;
    std::function<void()> m_onClose;
    QList<QImage> m_droppedImages;
    SubmitState m_submitState{SubmitState::idle};
    // Without a reporting address nothing can be sent, and the sheet says so before anything is typed.
    bool m_canSend{true};

    QLineEdit *m_name{nullptr};
    QLineEdit *m_email{nullptr};
    QPlainTextEdit *m_message{nullptr};
    QWidget *m_tiles{nullptr};
    // "page screenshot included", shown while the page's picture is among the tiles.
    QLabel *m_screenshotNote{nullptr};
    QHBoxLayout *m_tilesLayout{nullptr};
    QLabel *m_leftOutNotice{nullptr};
    QWidget *m_status{nullptr};
    QWidget *m_submitArea{nullptr};
    QHBoxLayout *m_footerLayout{nullptr};
};
