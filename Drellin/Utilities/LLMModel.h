#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace LLMModel {

// The model identifiers the system knows; the same texts as the model catalogue's ids.
enum class GPT : quint8 { gpt5_4Nano, gpt5_4Mini, gpt5_4 };

QString rawValue(GPT model);
std::optional<GPT> gptFromRawValue(QStringView rawValue);

} // namespace LLMModel
