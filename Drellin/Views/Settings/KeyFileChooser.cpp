/*
 * Sets up a file dialog that takes one existing .p8 file and hands it to chosenPath for the
 * answer.
 */
#include "KeyFileChooser.h"

#include "Drellin/Views/Settings/ExportFolderChooser.h"

#include <QFileDialog>

std::optional<QString> DialogKeyFileChooser::chooseKeyFile(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("App Store Connect key (*.p8)")});
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Import Key"));
    return chosenPath(dialog);
}
