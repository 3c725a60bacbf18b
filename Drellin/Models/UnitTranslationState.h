#pragma once

#include "Platform/JSONCoding.h"

#include <QString>
#include <QStringView>

#include <optional>

// `emptied`: the unit's translation was emptied after the run had ended (the user emptied it in
// the review, or its working file was changed by hand): it is not translated, and the run did not
// fail it; the next run or retry translates it.
enum class UnitTranslationState : quint8 { pending, inProgress, completed, failed, skipped, emptied };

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
