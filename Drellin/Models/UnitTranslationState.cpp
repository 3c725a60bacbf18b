/*
 * Maps unit states to their stored texts and back, both ways through one table, so the two
 * directions cannot drift apart.
 */
#include "Drellin/Models/UnitTranslationState.h"

#include "Drellin/Utilities/EnumTable.h"

namespace {

struct StateRow
{
    UnitTranslationState value;
    const char16_t *raw;
};
// These texts are what stored sessions contain: changing one leaves units saved with the old text
// unmatched.
constexpr StateRow kStates[]{
    {UnitTranslationState::pending, u"pending"},     {UnitTranslationState::inProgress, u"inProgress"},
    {UnitTranslationState::completed, u"completed"}, {UnitTranslationState::failed, u"failed"},
    {UnitTranslationState::skipped, u"skipped"},     {UnitTranslationState::emptied, u"emptied"},
};

} // namespace

QString rawValue(UnitTranslationState state)
{
    return EnumTable::text(kStates, state, &StateRow::raw);
}

std::optional<UnitTranslationState> unitTranslationStateFromRawValue(QStringView text)
{
    return EnumTable::fromRaw(kStates, text);
}
