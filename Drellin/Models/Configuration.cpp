/*
 * Builds the ordered list of translation settings that suits a file's source kind, then puts it in
 * place of the old list in one step.
 */
#include "Drellin/Models/Configuration.h"

#include "Drellin/Utilities/TranslationParameters/AdditionalContextTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/DomainTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/ToneTranslationParameter.h"
#include "Drellin/Utilities/TranslationParameters/XcStringsTranslationParameter.h"

void Configuration::buildTranslationParameters(std::optional<Constants::TextMimeType> kind)
{
    using Constants::TextMimeType;
    // A string catalogue gets scope, tone, domain and context; plain text gets tone, domain, unit
    // size and context; another kind, or none, gets just tone, domain and context.
    TranslationParameterList parameters;
    // Only string catalogues have a scope, always first; only plain text lets the user pick
    // the unit size.
    if (kind == TextMimeType::xcstrings)
        parameters.append(std::make_shared<XcStringsTranslationParameter>());
    parameters.append(std::make_shared<ToneTranslationParameter>());
    parameters.append(std::make_shared<DomainTranslationParameter>());
    if (kind == TextMimeType::plain)
        parameters.append(std::make_shared<TokenUnitTranslationParameter>());
    parameters.append(std::make_shared<AdditionalContextTranslationParameter>());
    // A shared pointer taken from the old list stays valid, but edits through it no longer reach
    // this configuration.
    setTranslationParameters(parameters);
}
