/*
 * Maps a source kind to a newly made conversion strategy. The configuration matters for string
 * catalogues alone, where it decides whether only untranslated texts are worked on; the other
 * strategies are made without it.
 */
#include "Drellin/Utilities/XLIFFStrategies/XLIFFStrategyFactory.h"

#include "Drellin/Utilities/TranslationParameters/XcStringsTranslationParameter.h"
#include "Drellin/Utilities/XLIFFStrategies/AppStoreConnectXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/GoogleDocXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/MarkdownXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/PlainTextXLIFFStrategy.h"
#include "Drellin/Utilities/XLIFFStrategies/XcStringsXLIFFStrategy.h"

std::shared_ptr<XLIFFStrategy>
XLIFFStrategyFactory::strategy(std::optional<Constants::TextMimeType> type,
                               const std::shared_ptr<Configuration> &configuration)
{
    // There is no default case, so a compiler can warn when a new kind is not handled; a missing
    // type is treated as plain.
    switch (type.value_or(Constants::TextMimeType::plain)) {
    case Constants::TextMimeType::markdown:
        return std::make_shared<MarkdownXLIFFStrategy>();
    case Constants::TextMimeType::googleDoc:
        return std::make_shared<GoogleDocXLIFFStrategy>();
    case Constants::TextMimeType::xcstrings: {
        // Without a scope choice only what the catalogue has not translated yet is worked on.
        const auto scope =
            configuration ? configuration->firstParameter<XcStringsTranslationParameter>() : nullptr;
        return std::make_shared<XcStringsXLIFFStrategy>(scope ? scope->untranslatedOnly() : true);
    }
    case Constants::TextMimeType::appStoreConnect:
        return std::make_shared<AppStoreConnectXLIFFStrategy>();
    case Constants::TextMimeType::plain:
        break;
    }
    // Reached through the break of the plain case, and by a value that matches no case.
    return std::make_shared<PlainTextXLIFFStrategy>();
}
