#pragma once

#include <QKeySequence>
#include <QPointer>
#include <QWidget>

#include <functional>

class QAbstractButton;

// A layer that keeps every click and scroll from reaching what lies below it: the clicks end
// here and do nothing. Layers that ask for an answer first (a dimmed card, a tour) build on it.
class ClickShield : public QWidget
{
    Q_OBJECT

public:
    explicit ClickShield(QWidget *parent = nullptr);

    // Makes the layer hold the keyboard while it shows, as a dialog does: the focus starts on
    // `mainButton`, Return and Enter press the button that has the focus (the main button when
    // none has), Tab and Shift-Tab go round the layer's own controls, Escape calls `onEscape`
    // (nothing without one), and no key or shortcut reaches what lies below but the one that
    // quits. Once the layer hides, the focus goes back where it was (see FocusReturn).
    void holdKeyboard(QAbstractButton *mainButton, std::function<void()> onEscape = {});
    // Where the focus goes once the layer has gone when no control had it before the layer
    // came, or that control is gone: the first control of `scope` (the layer's parent unless
    // set).
    void setFocusFallback(QWidget *scope) { m_focusFallback = scope; }
    // The answer is given: the keyboard goes back at once, not when the layer's fade-out ends,
    // so a second key cannot answer again. The layer holds it again when next shown.
    void letGoOfKeyboard();
    // The layer shows and holds the keyboard: Return is its main button's.
    bool holdsKeyboard() const;
    // The key that quits the application, Control-Q on every desktop: no layer holds it back.
    static QKeySequence quitKey();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void takeFocus();
    void keepFocus(QWidget *now);

    QPointer<QAbstractButton> m_mainButton;
    std::function<void()> m_onEscape;
    QPointer<QWidget> m_focusBefore;
    QPointer<QWidget> m_focusFallback;
    bool m_holding{false};
};
