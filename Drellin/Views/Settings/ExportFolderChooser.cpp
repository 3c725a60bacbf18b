/*
 * Runs a modal file dialog and turns its outcome into an optional path: cancelling, an empty
 * selection and an empty first path all come back as no value.
 */
#include "ExportFolderChooser.h"

#include <QFileDialog>

std::optional<QString> chosenPath(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

std::optional<QString> DialogExportFolderChooser::chooseFolder(QWidget *parent)
{
    QFileDialog dialog(parent);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select Folder"));
    return chosenPath(dialog);
}
