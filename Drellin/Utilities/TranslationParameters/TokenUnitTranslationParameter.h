#pragma once

#include "Drellin/Utilities/TranslationParameters/ChoiceTranslationParameter.h"

// How much text is translated at a time; the choices follow Constants::TokenUnit by position.
class TokenUnitTranslationParameter : public ChoiceTranslationParameter
{
    Q_OBJECT

public:
    explicit TokenUnitTranslationParameter(QObject *parent = nullptr);
};
