/*
 * Converts model enumerators to their identifier texts and back through one table, so both
 * directions use the same spelling and a new enumerator needs a row here.
 */
#include "Drellin/Utilities/LLMModel.h"

#include "Drellin/Utilities/EnumTable.h"

namespace LLMModel {
namespace {

struct GPTRow
{
    GPT value;
    const char16_t *raw;
};
constexpr GPTRow kModels[]{
    {GPT::gpt5_4Nano, u"gpt-5.4-nano"},
    {GPT::gpt5_4Mini, u"gpt-5.4-mini"},
    {GPT::gpt5_4, u"gpt-5.4"},
};

} // namespace

QString rawValue(GPT model)
{
    return EnumTable::text(kModels, model, &GPTRow::raw);
}

std::optional<GPT> gptFromRawValue(QStringView text)
{
    return EnumTable::fromRaw(kModels, text);
}

} // namespace LLMModel
