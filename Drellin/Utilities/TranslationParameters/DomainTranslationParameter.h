#pragma once

#include "Drellin/Utilities/TranslationParameters/ChoiceTranslationParameter.h"

// The subject area that guides terminology; starts at "General".
class DomainTranslationParameter : public ChoiceTranslationParameter
{
    Q_OBJECT

public:
    explicit DomainTranslationParameter(QObject *parent = nullptr);
};
