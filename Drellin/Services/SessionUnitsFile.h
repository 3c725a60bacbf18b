#pragma once

#include "Drellin/Models/TranslationUnit.h"
#include "Drellin/Utilities/FileAccess.h"

#include <QIODevice>
#include <QList>

#include <functional>
#include <limits>

#include <optional>

// The text of a session's units file: a JSON array of units as the record coding writes them
// (compact, each unit's members in sorted key order, texts escaped as Qt's JSON writer escapes
// them), without what the run's working files hold: each unit keeps its file, language, place,
// state and verdict, not its texts. A big document has hundreds of thousands of units, so the
// text is written and read straight from and to the file, a piece at a time, instead of through
// a tree of JSON values.
namespace SessionUnitsFile {

// A units file is read whatever its size: it is never held whole, and one its session wrote must
// come back.
inline constexpr FileAccess::SizeLimit sizeLimit{std::numeric_limits<qint64>::max(), "session records"};

// One unit's record as `write` puts it in the file, appended to `out`: the form of a line of the
// session's record of changed units.
void appendRecord(QByteArray &out, const TranslationUnit &unit);
// Equal for two units exactly when their records are.
quint64 signature(const TranslationUnit &unit);
// The unit of one record in the form `appendRecord` gives; none for anything else.
std::optional<TranslationUnit> readRecord(QByteArrayView record);

// A units file a session writes starts with a line of its own that names its generation,
// `{"generation":N}`: each whole write of a session's units takes a number higher than any before,
// and the record of units changed since starts with the same line. Whatever a copy, a restore or
// a change of mode does to the files, that line tells whether the two belong together. Files of
// earlier builds have no such line.
QByteArray generationLine(quint64 generation);
// The generation a file's first line (without its line break) names; none for any other line.
std::optional<quint64> generationIn(QByteArrayView line);

// Thrown by `write` when its `stop` says so.
struct WriteStopped
{};

// Writes the units to `device` a piece at a time, after the line of `generation` when given,
// asking `stop` (when given) before each piece. Throws JSONEncodingError for a value with no JSON
// form (an invalid date); a failed write is left on the device.
void write(const QList<TranslationUnit> &units, QIODevice &device, const std::function<bool()> &stop = {},
           std::optional<quint64> generation = std::nullopt);
// The units of a file in the form `write` gives, or in that of earlier builds, which also held
// each unit's id, source language and texts and had no generation, read `chunkBytes` at a time;
// none for any other text, valid JSON in another layout or not, which the general JSON reader
// then reads or names the fault of. `generation` gets the file's, none for a file without one.
// Throws the file's read errors.
std::optional<QList<TranslationUnit>> read(FileAccess::Reader &file,
                                           qsizetype chunkBytes = qsizetype(1) << 20,
                                           std::optional<quint64> *generation = nullptr);

} // namespace SessionUnitsFile
