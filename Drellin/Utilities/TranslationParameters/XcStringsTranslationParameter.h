#pragma once

#include "Drellin/Utilities/TranslationParameters/StoredTranslationParameter.h"

// Which strings of a string catalogue are translated. It steers extraction only and never
// reaches the model, so its segment is always empty.
class XcStringsTranslationParameter : public StoredTranslationParameter
{
    Q_OBJECT

public:
    explicit XcStringsTranslationParameter(QObject *parent = nullptr);

    QString promptSegment() const override;
    // True for the first choice only: translate new and stale strings, keep the others.
    bool untranslatedOnly() const;
};
