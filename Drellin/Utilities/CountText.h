#pragma once

#include <QString>

// Counts as the screens write them: the noun agrees with the number it stands beside.
namespace CountText {

// `singular` when the count is exactly 1, otherwise `plural` (the singular with an "s" when
// none is given): "unit", "units"; "entry", "entries".
QString noun(qint64 count, const QString &singular, const QString &plural = {});
// The count and its noun: "1 unit", "0 units", "2 entries".
QString of(qint64 count, const QString &singular, const QString &plural = {});

} // namespace CountText
