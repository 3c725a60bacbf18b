#pragma once

#include "Platform/JSONCoding.h"

#include <QString>
#include <QStringView>

#include <optional>

enum class UnitTranslationState : quint8 { pending, inProgress, completed, failed, skipped };

QString rawValue(UnitTranslationState state);
// Exact, case-sensitive match of the raw values.
std::optional<UnitTranslationState> unitTranslationStateFromRawValue(QStringView rawValue);

template <>
struct JSONCoding::Coder<UnitTranslationState>
    : JSONCoding::RawValueCoder<UnitTranslationState, QString,
                                static_cast<QString (*)(UnitTranslationState)>(&rawValue),
                                &unitTranslationStateFromRawValue>
{
};
