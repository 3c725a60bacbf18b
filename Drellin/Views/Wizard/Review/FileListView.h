#pragma once

#include "Drellin/Models/File.h"

#include <QSet>
#include <QWidget>

#include <functional>

// The documents of a translation run as cards, one per file, over a footer with the export
// button. The screen keeps nothing: its caller hands it the files and reacts to the two
// callbacks.
class FileListView : public QWidget
{
    Q_OBJECT

public:
    FileListView(QList<FilePtr> files, QSet<Constants::Language> selectedLanguages,
                 std::function<void(const FilePtr &)> onSelectFile, std::function<void()> onExport,
                 QWidget *parent = nullptr);

private:
    QWidget *footerSection();

    QList<FilePtr> m_files;
    QSet<Constants::Language> m_selectedLanguages;
    std::function<void(const FilePtr &)> m_onSelectFile;
    std::function<void()> m_onExport;
};
