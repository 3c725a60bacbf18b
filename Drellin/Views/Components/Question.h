#pragma once

#include <QMessageBox>

class QPushButton;

// A question asked before work can be lost. The safe answer is the default button, so Return
// takes it, and Escape and the window's close button give it too; the risky answer has to be
// chosen. It opens without blocking the window and deletes itself once closed. However it
// closes, `answered` comes exactly once, true only when the risky answer was pressed, and the
// focus goes back to the control that had it. Its texts are shown as they are, never read as
// markup.
class Question : public QMessageBox
{
    Q_OBJECT

public:
    Question(const QString &name, const QString &title, const QString &text, const QString &safeAnswer,
             const QString &riskyAnswer, QWidget *parent, ButtonRole riskyRole = DestructiveRole);

    QPushButton *safeButton() const { return m_safe; }
    QPushButton *riskyButton() const { return m_risky; }

    // Whether only the user may answer it: its safe answer loses for good what the user asked
    // for. The window's quit then gives no answer for the user: it waits for theirs.
    bool onlyTheUserAnswers() const { return m_onlyTheUserAnswers; }
    void setOnlyTheUserAnswers(bool only) { m_onlyTheUserAnswers = only; }

Q_SIGNALS:
    void answered(bool risky);

private:
    QPushButton *m_safe;
    QPushButton *m_risky;
    bool m_onlyTheUserAnswers{false};
};
