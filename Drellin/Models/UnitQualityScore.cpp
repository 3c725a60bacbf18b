/*
 * Gives the kept score record the JSON form it shares with job results.
 */
#include "Drellin/Models/UnitQualityScore.h"

void UnitQualityScore::encode(JSONCoding::Writer &writer) const
{
    UnitScoreCoding::encode(*this, writer);
}

UnitQualityScore UnitQualityScore::decode(const JSONCoding::Reader &reader)
{
    return UnitScoreCoding::decode<UnitQualityScore>(reader);
}
