/*
 * Fills a QMessageBox with two buttons and reports the outcome by comparing the button that was
 * clicked with the risky one.
 */
#include "Question.h"

#include "Drellin/Views/Components/FocusReturn.h"

#include <QPushButton>

Question::Question(const QString &name, const QString &title, const QString &text, const QString &safeAnswer,
                   const QString &riskyAnswer, QWidget *parent, ButtonRole riskyRole)
    : QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent)
{
    setObjectName(name);
    setTextFormat(Qt::PlainText);
    m_safe = addButton(safeAnswer, QMessageBox::RejectRole);
    m_risky = addButton(riskyAnswer, riskyRole);
    setDefaultButton(m_safe);
    setEscapeButton(m_safe);
    setAttribute(Qt::WA_DeleteOnClose);
    // Answered, the keyboard goes on from the control that asked.
    FocusReturn::afterCover(this, parent);
    // A box closed from code without a press has no clicked button; null is not m_risky, so that
    // answers false.
    connect(this, &QMessageBox::finished, this, [this] { Q_EMIT answered(clickedButton() == m_risky); });
}
