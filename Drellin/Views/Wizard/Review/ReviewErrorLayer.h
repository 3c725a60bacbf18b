#pragma once

#include "Drellin/ViewModels/TranslationErrorType.h"
#include "Drellin/Views/Components/ClickShield.h"

#include <QPointer>

#include <optional>

class QAbstractButton;
class MessageText;
class QLabel;
class QVariantAnimation;
class SymbolView;

// What covers the review screen while an error is pending: a dimmed backdrop and, centred on
// it, a popup with the error's symbol, title and message, "Retry Failed Units" when the screen
// offers it, and a "Dismiss" button. A click on the backdrop, "Dismiss" or Escape asks for
// dismissal; the screen decides what goes. While shown it holds the keyboard, the focus starting
// on "Dismiss", so no key reaches the review behind it. The layer enters
// with the enter curve (the popup growing from 0.95) and leaves with the exit curve, both at
// once under reduce motion.
class ReviewErrorLayer : public ClickShield
{
    Q_OBJECT

public:
    explicit ReviewErrorLayer(QWidget *parent);

    // Shows the error (or replaces the one shown), or hides the layer for none.
    void setError(const std::optional<TranslationErrorType> &error);
    const std::optional<TranslationErrorType> &error() const { return m_error; }
    // Shows "Retry Failed Units" beside "Dismiss".
    void setRetryOffered(bool offered);

    QWidget *popup() const { return m_popup; }
    QLabel *titleLabel() const { return m_title; }
    MessageText *messageText() const { return m_message; }
    SymbolView *symbol() const { return m_symbol; }
    QAbstractButton *dismissButton() const { return m_dismiss; }
    QAbstractButton *retryButton() const { return m_retry; }

Q_SIGNALS:
    void dismissRequested();
    void retryRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow(bool shown);

    std::optional<TranslationErrorType> m_error;
    QWidget *m_popup;
    SymbolView *m_symbol;
    QLabel *m_title;
    MessageText *m_message;
    QAbstractButton *m_dismiss;
    QAbstractButton *m_retry;
    QPointer<QVariantAnimation> m_transition;
    // 0 hidden, 1 fully shown.
    qreal m_reveal{0};
};
