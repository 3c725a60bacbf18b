#pragma once

#include "Platform/LirnError.h"

#include <QByteArray>
#include <QString>

// A chosen folder kept as opaque bytes that lead back to it later. Here the bytes are the
// folder's canonical absolute path; they are stale when that path no longer names the folder
// directly (a link on the way now leads elsewhere, the folder was reached through "..").
class FolderBookmarkError : public LirnError
{
public:
    enum class Code { NotAFolder = 1, Malformed };

    FolderBookmarkError(Code code, QString description);
};

namespace FolderBookmark {

struct Resolved
{
    QString path;
    bool stale{false};
};

// Throws FolderBookmarkError when the path is not an existing folder.
QByteArray create(const QString &folderPath);

// Throws FolderBookmarkError when the bytes are not a bookmark or the folder is gone.
Resolved resolve(const QByteArray &bookmark);

// Whether the user may work in the folder: read it and write into it.
bool startAccessing(const QString &folderPath);

} // namespace FolderBookmark
