/*
 * Stores a folder as the UTF-8 bytes of its canonical path and turns such bytes back into a path,
 * throwing when they are malformed or no folder is there.
 */
#include "FolderBookmark.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>

FolderBookmarkError::FolderBookmarkError(Code code, QString description)
    : LirnError(QStringLiteral("FolderBookmarkError"), int(code), std::move(description))
{}

namespace FolderBookmark {

namespace {

QString canonicalFolder(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        throw FolderBookmarkError(FolderBookmarkError::Code::NotAFolder,
                                  QStringLiteral("The folder \u201c%1\u201d doesn\u2019t exist.").arg(path));
    return info.canonicalFilePath();
}

} // namespace

QByteArray create(const QString &folderPath)
{
    return canonicalFolder(folderPath).toUtf8();
}

Resolved resolve(const QByteArray &bookmark)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString path = decoder.decode(bookmark);
    // The decoder reports an error only after the text has been taken, so this check has to follow
    // the decoding.
    if (decoder.hasError() || path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        throw FolderBookmarkError(FolderBookmarkError::Code::Malformed,
                                  QStringLiteral("The bookmark data isn\u2019t in the correct format."));
    const QString canonical = canonicalFolder(path);
    // The flag tells that the path now leads elsewhere: if /data/a has become a link to /data/b,
    // the result is /data/b and true.
    return {canonical, canonical != path};
}

bool startAccessing(const QString &folderPath)
{
    const QFileInfo info(folderPath);
    // Entering a directory takes execute permission, so being readable and writable isn't enough.
    return info.isDir() && info.isReadable() && info.isWritable() && info.isExecutable();
}

} // namespace FolderBookmark
