/*
 * Sorts a score into one of four bands and reads the band's words and colours from a table, so
 * widgets that ask here agree.
 */
#include "ScoreBand.h"

#include "Drellin/Utilities/BrandColors.h"

namespace {

struct BandLook
{
    ScoreBand band;
    const char *label;
    QColor colour;
    QColor highlight;
};

const BandLook &look(ScoreBand band)
{
    // Built on the first call and indexed by the enum's value, green being 0 and red 3, so the
    // rows must keep the order of ScoreBand.
    static const BandLook looks[] = {
        {ScoreBand::green, "Excellent", BrandColors::green(), QColor::fromRgbF(0.05f, 0.48f, 0.22f, 0.55f)},
        {ScoreBand::yellow, "Good", BrandColors::yellow(), QColor::fromRgbF(0.55f, 0.40f, 0.0f, 0.55f)},
        {ScoreBand::orange, "Needs Work", BrandColors::orange(),
         QColor::fromRgbF(0.65f, 0.28f, 0.02f, 0.55f)},
        {ScoreBand::red, "Poor", BrandColors::red(), QColor::fromRgbF(0.62f, 0.08f, 0.12f, 0.55f)},
    };
    return looks[static_cast<int>(band)];
}

} // namespace

namespace ScoreBands {

ScoreBand band(qint64 score)
{
    if (score == 9 || score == 10)
        return ScoreBand::green;
    if (score == 7 || score == 8)
        return ScoreBand::yellow;
    if (score == 5 || score == 6)
        return ScoreBand::orange;
    // Scores above the scale, such as 11, end here too.
    return ScoreBand::red;
}

QString label(ScoreBand band)
{
    return QString::fromLatin1(look(band).label);
}

QColor colour(ScoreBand band)
{
    return look(band).colour;
}

QColor highlight(ScoreBand band)
{
    return look(band).highlight;
}

} // namespace ScoreBands
