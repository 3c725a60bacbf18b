#pragma once

#include <QString>

#include <optional>

class QWidget;

// Asks the user for an App Store Connect key file. The settings screen goes through this so
// that tests can answer without a dialog on screen.
class KeyFileChooser
{
public:
    virtual ~KeyFileChooser() = default;
    // The chosen file's path, or none when the user cancelled.
    virtual std::optional<QString> chooseKeyFile(QWidget *parent) = 0;
};

// The desktop's file dialog: one ".p8" file, confirmed with "Import Key".
class DialogKeyFileChooser : public KeyFileChooser
{
public:
    std::optional<QString> chooseKeyFile(QWidget *parent) override;
};
