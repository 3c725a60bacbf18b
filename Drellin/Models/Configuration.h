#pragma once

#include "Drellin/Protocols/TranslationParameter.h"
#include "Drellin/Utilities/Constants.h"

#include <QSet>

// The per-file settings of a wizard run, shared by reference: screens and view models edit
// the one object that the file holds.
class Configuration
{
public:
    Configuration() = default;

    Constants::Language sourceLanguage() const { return m_sourceLanguage; }
    void setSourceLanguage(Constants::Language language) { m_sourceLanguage = language; }

    const QSet<Constants::Language> &targetLanguages() const { return m_targetLanguages; }
    // Replaces the whole set; an empty set clears it.
    void setTargetLanguages(const QSet<Constants::Language> &languages) { m_targetLanguages = languages; }

    // In display and prompt order.
    const TranslationParameterList &translationParameters() const { return m_translationParameters; }
    TranslationParameterList &translationParameters() { return m_translationParameters; }
    void setTranslationParameters(const TranslationParameterList &parameters)
    {
        m_translationParameters = parameters;
    }

    // Replaces the parameters with fresh ones chosen by the source kind; earlier picks are
    // not carried over.
    void buildTranslationParameters(std::optional<Constants::TextMimeType> kind);

    // The first parameter of the given class, or null.
    template <typename T> std::shared_ptr<T> firstParameter() const
    {
        for (const auto &parameter : m_translationParameters) {
            if (auto typed = std::dynamic_pointer_cast<T>(parameter))
                return typed;
        }
        return nullptr;
    }

private:
    Constants::Language m_sourceLanguage{Constants::Language::enUS};
    QSet<Constants::Language> m_targetLanguages;
    TranslationParameterList m_translationParameters;
};
