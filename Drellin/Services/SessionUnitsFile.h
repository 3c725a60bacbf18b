#pragma once

#include "Drellin/Models/TranslationUnit.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QIODevice>
#include <QList>

#include <optional>

// The text of a session's units file: a JSON array of units exactly as the record coding writes
// it (compact, each unit's members in sorted key order, texts escaped as Qt's JSON writer escapes
// them). A big document has hundreds of thousands of units, so the text is written and read
// straight from and to the file, a piece at a time, instead of through a tree of JSON values.
namespace SessionUnitsFile {

// Writes the units to `device` a piece at a time. Throws JSONEncodingError for a value with no
// JSON form (an invalid date); a failed write is left on the device.
void write(const QList<TranslationUnit> &units, QIODevice &device);
// The units of a file in the form `write` gives, read `chunkBytes` at a time; none for any other
// text, valid JSON in another layout or not, which the general JSON reader then reads or names
// the fault of. Throws the file's read errors.
std::optional<QList<TranslationUnit>> read(FileAccess::Reader &file, qsizetype chunkBytes = qsizetype(1)
                                                                                            << 20);

} // namespace SessionUnitsFile
