#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A temporary folder that a test fills with small files of its own; it goes away with the test.
class ScratchFolder
{
public:
    // Writes the bytes under the name (replacing a file there) and gives the file's URL.
    QUrl write(const QString &name, const QByteArray &bytes);
    QString filePath(const QString &name) const { return m_folder.filePath(name); }
    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
