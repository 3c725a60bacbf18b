#include "KeyFileChooser.h"

#include <QFileDialog>

std::optional<QString> DialogKeyFileChooser::chooseKeyFile(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("App Store Connect key (*.p8)")});
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import Key"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}
