#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include <memory>

class QDir;
class QWidget;

// Asks the user for source files. The screens hold it as an interface so that tests can
// answer without a dialog.
class FilePicker
{
public:
    virtual ~FilePicker() = default;
    // Several files may be picked; an empty list when the user cancels.
    virtual QList<QUrl> pickFiles(QWidget *parent, const QStringList &nameFilters) = 0;

    // The desktop's file-open dialog.
    static std::shared_ptr<FilePicker> dialog();
    // The existing files named in the dialog's name field, as it reads it, within `folder`.
    static QList<QUrl> typedFiles(const QString &text, const QDir &folder);
};
