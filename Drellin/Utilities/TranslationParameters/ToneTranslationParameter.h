#pragma once

#include "Drellin/Utilities/TranslationParameters/StoredTranslationParameter.h"

// The tone the translation should convey; starts at "Neutral".
class ToneTranslationParameter : public StoredTranslationParameter
{
    Q_OBJECT

public:
    explicit ToneTranslationParameter(QObject *parent = nullptr);

    QString promptSegment() const override;
};
