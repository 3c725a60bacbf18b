#include "OverwriteQuestion.h"

#include "Drellin/Utilities/ShownName.h"

#include <QPushButton>

OverwriteQuestion::OverwriteQuestion(const QString &fileName, QWidget *parent)
    : QMessageBox(QMessageBox::Warning, QStringLiteral("File Already Exists"),
                  QStringLiteral("The file \"") + ShownName::of(fileName) +
                      QStringLiteral("\" already exists. Do you want to overwrite it?"),
                  QMessageBox::NoButton, parent)
    , m_fileName(fileName)
{
    setObjectName(QStringLiteral("overwriteQuestion"));
    // The name is the user's own: shown as it is, never read as markup.
    setTextFormat(Qt::PlainText);
    setDefaultButton(addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole));
    QPushButton *overwrite = addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QMessageBox::finished, this,
            [this, overwrite] { Q_EMIT answered(clickedButton() == overwrite); });
}
