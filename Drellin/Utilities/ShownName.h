#pragma once

#include "Drellin/Models/File.h"

#include <QHash>
#include <QString>

#include <functional>

// Names that come from outside (files, folders, documents) as they may be shown on a screen.
namespace ShownName {

// The name on one line and in its own order: every control character (line breaks, tabs) and
// every bidirectional control (embeddings, overrides, isolates, marks) becomes U+FFFD. A name
// cannot then break a label in two or reverse its own end, so "invoice", U+202E, "txt.md" is
// shown with its real extension ".md" last.
QString of(const QString &name);
// A source document's name as above; a Google document without the ".json" of its stored copy.
QString ofDocument(const File &file);
// What tells a document apart from earlier ones of its name, for its `attempt`-th name (none for
// the first): its folder's name in brackets, then a number. As the folder names it: unshown.
QString sameNameMark(const File &file, int attempt);
// The name `file` takes among the documents of one run (`files`, in their order): each takes the
// first of `candidate(it, 0)`, `candidate(it, 1)`, ... that no document before it took (compared
// as a case-insensitive file system would), so a name depends only on the documents before it.
// A file not among them takes its first candidate.
QString distinctAmong(const File &file, const QList<FilePtr> &files,
                      const std::function<QString(const File &, int attempt)> &candidate);
// The names all of `files` take by that rule, by file id, in one pass.
QHash<QString, QString> namesAmong(const QList<FilePtr> &files,
                                   const std::function<QString(const File &, int attempt)> &candidate);
// A document's shown name, told apart from the earlier same-named documents of its run as its
// exported files are: "README.md", then "README (docs).md". Every screen and message that names
// a document of a run names it so.
QString ofDocumentAmong(const File &file, const QList<FilePtr> &files);
// The shown names of all the documents of a run, by file id.
QHash<QString, QString> ofDocuments(const QList<FilePtr> &files);

} // namespace ShownName
