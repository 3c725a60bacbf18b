#pragma once

#include <QString>
#include <QStringList>

// The files the application makes for a document while it works on it: its working files in the
// session store's working folder, its skeletons and its edited-source copies, each named after
// the document's file id. They are removed once nothing needs them. Only entries directly inside
// those three folders, named as the application names what it makes, are ever removed (a link
// there is removed, never followed); a folder of the three that is a link, or not the user's, is
// left alone and said so. A user's file or folder is never touched. Used from the GUI thread.
namespace OwnFiles {

// The folder that keeps the edited source texts of one document.
QString editedSourceFolder(const QString &fileId);

// Removes what was made for these documents (a file taken out of the run, or the files of a
// finished run started over), except what a recorded session still refers to. What cannot be
// removed is printed and left for the next start.
void removeFilesOf(const QStringList &fileIds);

// Removes what was made for documents that no recorded session and none of `openFileIds`
// refers to; run once at start.
void removeUnreferenced(const QStringList &openFileIds);

} // namespace OwnFiles
