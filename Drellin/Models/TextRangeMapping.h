#pragma once

#include "Drellin/Models/UnitRange.h"

#include <QList>
#include <QString>

// A document shown as one text, with the position of every unit that occupies text in it.
struct TextRangeMapping
{
    QString fullText;
    QList<UnitRange> unitRanges;

    bool operator==(const TextRangeMapping &) const = default;
};
