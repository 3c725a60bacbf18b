#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"

#include "Drellin/Utilities/XLIFFStrategies/MarkdownXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"

std::shared_ptr<XLIFFStrategy> XLIFFStrategyFactory::strategy(std::optional<Constants::TextMimeType> type,
                                                              const std::shared_ptr<Configuration> &)
{
    switch (type.value_or(Constants::TextMimeType::plain)) {
    case Constants::TextMimeType::markdown:
        return std::make_shared<MarkdownXLIFFStrategy>();
    case Constants::TextMimeType::googleDoc:
    case Constants::TextMimeType::xcstrings:
    case Constants::TextMimeType::appStoreConnect:
        // These kinds have no converter in this build; a service given none reports unsetStrategy.
        return nullptr;
    case Constants::TextMimeType::plain:
        break;
    }
    return std::make_shared<PlainTextXLIFFStrategy>();
}
