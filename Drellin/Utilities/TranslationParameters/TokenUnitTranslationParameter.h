#pragma once

#include "Drellin/Utilities/Constants.h"
#include "Drellin/Utilities/TranslationParameters/ChoiceTranslationParameter.h"

class Configuration;

// How much text is translated at a time; the choices follow Constants::TokenUnit by position.
class TokenUnitTranslationParameter : public ChoiceTranslationParameter
{
    Q_OBJECT

public:
    explicit TokenUnitTranslationParameter(QObject *parent = nullptr);

    // The token unit a configuration asks for: paragraph or document when its first parameter of
    // this kind has that choice, sentence otherwise and when it has none.
    static Constants::TokenUnit of(const Configuration &configuration);
};
