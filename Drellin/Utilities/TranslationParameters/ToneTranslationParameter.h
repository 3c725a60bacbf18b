#pragma once

#include "Drellin/Utilities/TranslationParameters/ChoiceTranslationParameter.h"

// The tone the translation should convey; starts at "Neutral".
class ToneTranslationParameter : public ChoiceTranslationParameter
{
    Q_OBJECT

public:
    explicit ToneTranslationParameter(QObject *parent = nullptr);
};
