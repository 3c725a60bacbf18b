#pragma once

#include "Drellin/Models/File.h"

#include <QStringList>

namespace OwnFileFixtures {

// Makes what the application makes for a document in a run, with the code that makes it: its
// German working file with its skeleton, and a whole-file rebuild from an edited source (the
// edited-source copy, the rebuild's working copy and its skeleton). Gives every path made.
QStringList makeOwnFiles(const FilePtr &file);

// The paths of `paths` that still exist (a link counts, also when it leads nowhere).
QStringList existing(const QStringList &paths);

} // namespace OwnFileFixtures
