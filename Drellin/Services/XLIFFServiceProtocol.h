#pragma once

#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategy.h"

#include <memory>

// How view models and the export service convert documents: set the strategy for the file's
// source kind (from XLIFFStrategyFactory), then write working files or export.
class XLIFFServiceProtocol
{
public:
    virtual ~XLIFFServiceProtocol() = default;

    virtual void setStrategy(std::shared_ptr<XLIFFStrategy> strategy) = 0;
    virtual int writeXLIFF(const QUrl &from, const QUrl &to, Constants::Language sourceLanguage,
                           Constants::Language targetLanguage,
                           std::optional<Constants::TokenUnit> tokenUnit) = 0;
    virtual QByteArray exportContents(const QUrl &from) = 0;
};
