/*
 * Works out the path of the application's data folder and makes private folders inside it.
 */
#include "ApplicationSupport.h"

#include "Drellin/Utilities/FileAccess.h"
#include "Platform/BundleIdentifiers.h"

#include <QDir>
#include <QStandardPaths>

namespace ApplicationSupport {

QString directory()
{
    const QString identifier = BundleIdentifiers::application();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(identifier.isEmpty() ? QStringLiteral("lirn.Drellin") : identifier);
}

QString subdirectory(const QString &name)
{
    const QString path = QDir(directory()).filePath(name);
    // The parent is made first and by itself, so that it goes through makePrivateFolder as well.
    FileAccess::makePrivateFolder(directory());
    FileAccess::makePrivateFolder(path);
    return path;
}

} // namespace ApplicationSupport
