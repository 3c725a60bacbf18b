#pragma once

class QWidget;

// Where the keyboard goes once a question, sheet, page or card that covered a window, or part of
// it, has gone: back to the control that had the focus when it came or, when that control can
// take it no more (hidden, disabled or gone), to the one that took its place or the first control
// Tab reaches in what it covered. The focus comes back as it does with its window: ringed when
// the keyboard had left it ringed, so that a keyboard's user carries on from where they were
// rather than from nowhere.
namespace FocusReturn {

// The control that has the focus in `scope`'s window, or had it last while another window was
// in front; none when no control of the window had it yet.
QWidget *holder(const QWidget *scope);
// Makes `scope`'s window the active one again and gives the focus to `control`; when `control`
// cannot take it, to the control the window's focus went to meanwhile (one that took its place),
// else to the first control of `scope`, outside `leaving` either way. Nothing happens while
// another question or sheet stands over the window: it gives the focus back when it goes.
void giveBack(QWidget *control, QWidget *scope, const QWidget *leaving = nullptr);
// Once `cover` hides or is deleted, gives the focus back (as above) to the control that holds it
// in `scope`'s window now.
void afterCover(QWidget *cover, QWidget *scope);

} // namespace FocusReturn
