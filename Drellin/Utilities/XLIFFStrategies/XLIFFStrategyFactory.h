#pragma once

#include "Drellin/Models/Configuration.h"
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategy.h"

#include <memory>
#include <optional>

// Picks the conversion strategy for a file's source kind; every call gives a new strategy. A file
// without a kind is plain text.
class XLIFFStrategyFactory
{
public:
    XLIFFStrategyFactory() = delete;

    static std::shared_ptr<XLIFFStrategy>
    strategy(std::optional<Constants::TextMimeType> type,
             const std::shared_ptr<Configuration> &configuration = nullptr);
};
