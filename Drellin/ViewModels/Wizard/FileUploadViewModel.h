#pragma once

#include "Drellin/ViewModels/Wizard/UploadedFile.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The model of the upload-and-configure screen: the plain-text files taken in, each with its
// own tone, domain and translation unit, and the screen's drag, open-row and importer state.
// An assignment notifies only when the value differs; an in-place change of the files always
// notifies.
class FileUploadViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isDragging READ isDragging WRITE setIsDragging NOTIFY isDraggingChanged)
    Q_PROPERTY(bool showImporter READ showImporter WRITE setShowImporter NOTIFY showImporterChanged)
    Q_PROPERTY(bool canProceed READ canProceed NOTIFY filesChanged)

public:
    explicit FileUploadViewModel(QObject *parent = nullptr);

    const QList<UploadedFile> &files() const { return m_files; }
    void setFiles(const QList<UploadedFile> &files);
    void modifyFiles(const std::function<void(QList<UploadedFile> &)> &change);

    bool isDragging() const { return m_isDragging; }
    void setIsDragging(bool dragging);
    const std::optional<QString> &expandedFileId() const { return m_expandedFileId; }
    void setExpandedFileId(const std::optional<QString> &id);
    bool showImporter() const { return m_showImporter; }
    void setShowImporter(bool show);

    // True when there is a file and every file is taken in completely.
    bool canProceed() const;

    // Why files of the last pick or drop were not taken in, one line per file; none when all were.
    const std::optional<QString> &refusedFilesMessage() const { return m_refusedFilesMessage; }

    // Takes in the files whose extension is "txt" (any case), in the given order, in one change;
    // other URLs are left out without a message, and files that cannot be read are named in
    // `refusedFilesMessage`.
    void addFiles(const QList<QUrl> &urls);
    // Removes every file with the id (notifying even when none had it) and closes its row.
    void removeFile(const QString &id);
    // Changes the options of the first file with the id; nothing happens when none has it.
    void updateConfig(const QString &id, const std::function<void(FileConfig &)> &mutate);

Q_SIGNALS:
    void filesChanged();
    void isDraggingChanged();
    void expandedFileIdChanged();
    void showImporterChanged();
    void refusedFilesMessageChanged();

private:
    static std::optional<qint64> getFileSize(const QUrl &url);

    QList<UploadedFile> m_files;
    bool m_isDragging{false};
    std::optional<QString> m_expandedFileId;
    bool m_showImporter{false};
    std::optional<QString> m_refusedFilesMessage;
};
