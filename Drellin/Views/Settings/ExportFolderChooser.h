#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

// Asks the user for a folder. The settings screen goes through this so that tests can answer
// without a dialog on screen.
class ExportFolderChooser
{
public:
    virtual ~ExportFolderChooser() = default;
    // The chosen folder's path, or none when the user cancelled.
    virtual std::optional<QString> chooseFolder(QWidget *parent) = 0;
};

// Runs a file dialog; the first path chosen, or none when the user cancelled.
std::optional<QString> chosenPath(QFileDialog &dialog);

// The desktop's folder dialog: folders only, one at a time, confirmed with "Select Folder".
class DialogExportFolderChooser : public ExportFolderChooser
{
public:
    std::optional<QString> chooseFolder(QWidget *parent) override;
};
