#pragma once

#include "Drellin/Utilities/TranslationParameters/StoredTranslationParameter.h"

// Free-text instructions the user adds for one file.
class AdditionalContextTranslationParameter : public StoredTranslationParameter
{
    Q_OBJECT

public:
    explicit AdditionalContextTranslationParameter(QObject *parent = nullptr);

    QString promptSegment() const override;
};
