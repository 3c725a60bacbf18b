#pragma once

#include <QString>

class File;

// Names that come from outside (files, folders, documents) as they may be shown on a screen.
namespace ShownName {

// The name on one line and in its own order: every control character (line breaks, tabs) and
// every bidirectional control (embeddings, overrides, isolates, marks) becomes U+FFFD. A name
// cannot then break a label in two or reverse its own end, so "invoice", U+202E, "txt.md" is
// shown with its real extension ".md" last.
QString of(const QString &name);
// A source document's name as above; a Google document without the ".json" of its stored copy.
QString ofDocument(const File &file);

} // namespace ShownName
