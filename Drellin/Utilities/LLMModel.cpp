#include "Drellin/Utilities/LLMModel.h"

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
    for (const GPTRow &r : kModels) {
        if (r.value == model)
            return QString::fromUtf16(r.raw);
    }
    return {};
}

std::optional<GPT> gptFromRawValue(QStringView text)
{
    for (const GPTRow &r : kModels) {
        if (text == QStringView(r.raw))
            return r.value;
    }
    return std::nullopt;
}

} // namespace LLMModel
