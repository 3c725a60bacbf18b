#pragma once

#include "Drellin/ViewModels/Wizard/FileUploadViewModel.h"
#include "Drellin/Views/Wizard/FilePicker.h"

#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <memory>

class GuidanceCard;
class IconButton;
class QLabel;
class QVBoxLayout;
class RoundedBox;
class ScaleButton;

// The upload-and-configure screen: plain-text files come in through "Browse Files" or a drop
// anywhere on the screen, and each file's row opens to choose its tone, domain and
// translation unit.
class FileUploadAndConfigView : public QWidget
{
    Q_OBJECT

public:
    using UploadedFile = ::UploadedFile;
    using FileConfig = ::FileConfig;

    // Without a model the screen makes a new, empty one of its own.
    explicit FileUploadAndConfigView(FileUploadViewModel *viewModel = nullptr,
                                     std::shared_ptr<FilePicker> filePicker = FilePicker::dialog(),
                                     QWidget *parent = nullptr);

    FileUploadViewModel *viewModel() const { return m_viewModel; }

    // Bytes below 1024 as "n B", then KB below 1048576, then MB, with one decimal.
    static QString formatFileSize(qint64 bytes);
    // The first 150 characters of a file's text, with "..." when there is more.
    static QString previewText(const QString &content);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class DropZone;
    class FileRow;

    struct TextOption
    {
        QString value;
        QString label;
        QString description;
        QString icon;
    };
    struct TokenUnitOption
    {
        Constants::TokenUnit value;
        QString label;
        QString description;
        QString icon;
        bool recommended;
    };

    static QList<TextOption> toneOptions();
    static QList<TextOption> domainOptions();
    static const QList<TokenUnitOption> &tokenUnitOptions();

    QWidget *uploadArea();
    void openImporter();
    void syncRows();
    void showExpandedRow();

    FileRow *fileRow(const UploadedFile &file);
    QWidget *configSection(const QString &title, const QString &tooltip, const QList<TextOption> &options,
                           const QString &selectedValue, int columnCount,
                           const std::function<void(const QString &)> &onSelect);
    QWidget *tokenUnitSection(Constants::TokenUnit selected,
                              const std::function<void(Constants::TokenUnit)> &onSelect);

    FileUploadViewModel *m_viewModel;
    std::shared_ptr<FilePicker> m_filePicker;
    GuidanceCard *m_guidanceCard{nullptr};
    DropZone *m_dropZone{nullptr};
    QWidget *m_rowList{nullptr};
    QVBoxLayout *m_rows{nullptr};
    QList<FileRow *> m_fileRows;
};
