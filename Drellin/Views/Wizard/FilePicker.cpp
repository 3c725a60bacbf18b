#include "FilePicker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

namespace {

class DialogFilePicker : public FilePicker
{
public:
    QList<QUrl> pickFiles(QWidget *parent, const QStringList &nameFilters) override
    {
        QFileDialog dialog(parent);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters(nameFilters);
        if (dialog.exec() != QDialog::Accepted)
            return {};
        QList<QUrl> picked = dialog.selectedUrls();
        // Once a listed file is selected, the dialog hands over only the selection and drops the
        // other names typed with it (a file the name filter hides): those come too, so that every
        // file the user named is taken in or refused with its reason.
        if (const auto *typed = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
            for (const QUrl &url : FilePicker::typedFiles(typed->text(), dialog.directory())) {
                if (!picked.contains(url))
                    picked.append(url);
            }
        }
        return picked;
    }
};

} // namespace

std::shared_ptr<FilePicker> FilePicker::dialog()
{
    return std::make_shared<DialogFilePicker>();
}

QList<QUrl> FilePicker::typedFiles(const QString &text, const QDir &folder)
{
    // Several names are each in double quotes ("a.txt" "b.md"); one name may stand alone.
    QStringList names;
    if (text.contains(u'"')) {
        const QStringList parts = text.split(u'"');
        for (qsizetype index = 1; index < parts.size(); index += 2)
            names.append(parts.at(index));
    } else {
        names.append(text);
    }
    QList<QUrl> files;
    for (const QString &name : std::as_const(names)) {
        if (name.isEmpty())
            continue;
        const QFileInfo file(folder, name);
        if (file.exists() && !file.isDir())
            files.append(QUrl::fromLocalFile(file.absoluteFilePath()));
    }
    return files;
}
