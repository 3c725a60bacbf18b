/*
 * Offers the translation unit as a choice and turns the choice found in a configuration into the
 * matching enum value.
 */
#include "Drellin/Utilities/TranslationParameters/TokenUnitTranslationParameter.h"

#include "Drellin/Models/Configuration.h"

using namespace Qt::StringLiterals;

// The row order must agree with the switch in of(): 0 is sentence, 1 paragraph, 2 document.
TokenUnitTranslationParameter::TokenUnitTranslationParameter(QObject *parent)
    : ChoiceTranslationParameter(
          u"Translation Unit"_s,
          u"Select how much text is translated at a time.\n"
          u"Larger units improve fluency; smaller units improve term precision.\n"
          u"The original meaning is preserved."_s,
          {
              {u"Sentence"_s, u"Translate sentence by sentence"_s, u"\U0001F4DD"_s, u"unit: sentence"_s},
              {u"Paragraph"_s, u"Translate paragraph by paragraph"_s, u"\U0001F4C4"_s, u"unit: paragraph"_s},
              {u"Document"_s, u"Translate entire document at once"_s, u"\U0001F4DA"_s, u"unit: document"_s},
          })
{
    setParent(parent);
}

Constants::TokenUnit TokenUnitTranslationParameter::of(const Configuration &configuration)
{
    const auto parameter = configuration.firstParameter<TokenUnitTranslationParameter>();
    // A configuration without this parameter is treated like index 0.
    switch (parameter ? parameter->selectedIndex() : 0) {
    case 1:
        return Constants::TokenUnit::paragraph;
    case 2:
        return Constants::TokenUnit::document;
    // Takes index 0 and anything out of range, such as -1 or 3, which matches the fallback of
    // promptSegment().
    default:
        return Constants::TokenUnit::sentence;
    }
}
