#pragma once

#include <QString>

// Where one unit's text lies in a preview text, in UTF-16 code units (QString positions).
struct UnitRange
{
    QString unitId;
    qsizetype location{0};
    qsizetype length{0};

    bool operator==(const UnitRange &) const = default;
};
