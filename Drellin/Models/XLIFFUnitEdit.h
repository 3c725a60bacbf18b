#pragma once

#include "Drellin/Models/XLIFFTranslationUnit.h"

#include <QString>

#include <functional>

// One unit of a working file changed and the file written again, for edits made one unit at a
// time while the user waits. A file that holds the unit once, in the layout XLIFFMarkup writes,
// gets only that unit's element read and written again, so the cost is a search and a copy of
// the bytes rather than a parse and a rewrite of the whole document. Any other file is parsed and
// written whole, which gives the same bytes for a file in that layout.
namespace XLIFFUnitEdit {

enum class Outcome { notInFile, unchanged, changed };

// Applies `change` to every unit of id `unitId` in the working file at `path` in document order
// (a string catalogue may hold one id in several file elements), and writes the file atomically
// when a unit changed; a file that already holds the change is not written.
// Throws FileAccessError when the file cannot be read or written and XLIFFParseError when it is
// malformed.
Outcome apply(const QString &path, const QString &unitId,
              const std::function<void(XLIFFTranslationUnit &unit)> &change);

} // namespace XLIFFUnitEdit
