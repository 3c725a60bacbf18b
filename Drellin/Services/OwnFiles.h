#pragma once

#include "Drellin/Models/File.h"

#include <QList>
#include <QString>
#include <QStringList>

// The files the application makes for a document while it works on it: its working files in the
// session store's working folder, its skeletons and its edited-source copies, each named after
// the document's file id, and the texts it makes as documents. They are removed once nothing needs them. Only entries directly inside
// those three folders, named as the application names what it makes, are ever removed (a link
// there is removed, never followed); a folder of the three that is a link, or not the user's, is
// left alone and said so. A user's file or folder is never touched. Used from the GUI thread.
namespace OwnFiles {

// The folder that keeps the edited source texts of one document.
QString editedSourceFolder(const QString &fileId);

// The folder of the texts the application makes itself as a run's documents (App Store fields,
// a Google document's text), in the application's data folder and readable by the user alone:
// they outlive the process for as long as a session names them, so that a run continued after a
// quit can still export, push and add a language.
QString textsFolder();
// Removes a text the application made, with the folder of its own it may lie in; a path
// anywhere else, a user's file, is left alone.
void removeText(const QString &path);

// Removes what was made for these documents (a file taken out of the run, or the files of a
// finished run started over), except what a recorded session still refers to. What cannot be
// removed is printed and left for the next start.
void removeFilesOf(const QStringList &fileIds);

// Removes what was made for documents that no recorded session and none of `openFiles` refers
// to, and the texts none of them is made of; run once at start.
void removeUnreferenced(const QList<FilePtr> &openFiles);

// Removes the copies that writes of the application's data staged under a name of their own and
// left as their process ended, in the application's data folder and every folder in it (a link
// is not followed); run at start, before anything is written there.
void removeLeftStaged();

} // namespace OwnFiles
