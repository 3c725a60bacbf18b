#pragma once

#include "Drellin/Utilities/TranslationParameters/StoredTranslationParameter.h"

// The subject area that guides terminology; starts at "General".
class DomainTranslationParameter : public StoredTranslationParameter
{
    Q_OBJECT

public:
    explicit DomainTranslationParameter(QObject *parent = nullptr);

    QString promptSegment() const override;
};
