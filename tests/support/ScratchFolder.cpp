/*
 * Puts a test's bytes on disk; a failed open or a short write aborts the program, so callers check
 * nothing.
 */
#include "ScratchFolder.h"

#include <QFile>

QUrl ScratchFolder::write(const QString &name, const QByteArray &bytes)
{
    QFile file(m_folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file %s", qPrintable(name));
    return QUrl::fromLocalFile(file.fileName());
}
