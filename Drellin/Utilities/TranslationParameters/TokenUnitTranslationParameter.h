#pragma once

#include "Drellin/Utilities/TranslationParameters/StoredTranslationParameter.h"

// How much text is translated at a time; the choices follow Constants::TokenUnit by position.
class TokenUnitTranslationParameter : public StoredTranslationParameter
{
    Q_OBJECT

public:
    explicit TokenUnitTranslationParameter(QObject *parent = nullptr);

    QString promptSegment() const override;
};
