#include "Drellin/Models/UnitTranslationState.h"

namespace {

struct StateRow
{
    UnitTranslationState value;
    const char16_t *raw;
};
constexpr StateRow kStates[]{
    {UnitTranslationState::pending, u"pending"},     {UnitTranslationState::inProgress, u"inProgress"},
    {UnitTranslationState::completed, u"completed"}, {UnitTranslationState::failed, u"failed"},
    {UnitTranslationState::skipped, u"skipped"},
};

} // namespace

QString rawValue(UnitTranslationState state)
{
    for (const StateRow &r : kStates) {
        if (r.value == state)
            return QString::fromUtf16(r.raw);
    }
    return {};
}

std::optional<UnitTranslationState> unitTranslationStateFromRawValue(QStringView text)
{
    for (const StateRow &r : kStates) {
        if (text == QStringView(r.raw))
            return r.value;
    }
    return std::nullopt;
}
