#pragma once

#include "Drellin/Models/File.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class FilePicker;
class FileSelectionViewModel;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The upload step: two source cards, then the count line and one row per file with its size,
// a summary of its settings and a preview; a row opens to edit the file's parameters. A change
// of the files or of the open row touches only the rows it concerns, and rows are made only for
// the files near the view, the next ones as the list is scrolled towards them.
class FileSelectionAndConfigurationView : public QWidget
{
    Q_OBJECT

public:
    // The App Store form and its dark layer cover `layerHost` (the whole wizard, so that nothing
    // behind the form takes clicks); without one they cover this screen.
    FileSelectionAndConfigurationView(FileSelectionViewModel *viewModel,
                                      std::shared_ptr<FilePicker> filePicker, QWidget *layerHost = nullptr,
                                      QWidget *parent = nullptr);
    ~FileSelectionAndConfigurationView() override;

    // The file-open dialog's allowed types for the model's current filter.
    QStringList allowedNameFilters() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class FileRow;

    void openImporter();
    void syncRows();
    qsizetype rowsInView() const;
    void showRowsInView();
    void showExpandedRow();
    FileRow *fileRow(const FilePtr &file);
    void loadPreview(FileRow *row);
    static QString previewOf(const QUrl &url);
    void toggleRow(const QString &fileId);
    void updateModalLayer();

    FileSelectionViewModel *m_viewModel;
    std::shared_ptr<FilePicker> m_filePicker;
    QWidget *m_main{nullptr};
    QScrollArea *m_scroll{nullptr};
    QWidget *m_uploadCard{nullptr};
    QWidget *m_countLine{nullptr};
    QLabel *m_countLabel{nullptr};
    QVBoxLayout *m_rows{nullptr};
    QWidget *m_layerHost;
    QPointer<QWidget> m_modalLayer;
    // One row for each of the first files, in the order of the files.
    QList<FileRow *> m_fileRows;
};
