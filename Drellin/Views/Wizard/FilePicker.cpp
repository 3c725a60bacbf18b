#include "FilePicker.h"

#include <QFileDialog>

namespace {

class DialogFilePicker : public FilePicker
{
public:
    QList<QUrl> pickFiles(QWidget *parent, const QStringList &nameFilters) override
    {
        return QFileDialog::getOpenFileUrls(parent, QString(), QUrl(),
                                            nameFilters.join(QStringLiteral(";;")));
    }
};

} // namespace

std::shared_ptr<FilePicker> FilePicker::dialog()
{
    return std::make_shared<DialogFilePicker>();
}
