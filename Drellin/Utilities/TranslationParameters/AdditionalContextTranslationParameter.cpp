#include "Drellin/Utilities/TranslationParameters/AdditionalContextTranslationParameter.h"

using namespace Qt::StringLiterals;

AdditionalContextTranslationParameter::AdditionalContextTranslationParameter(QObject *parent)
    : StoredTranslationParameter(
          u"Additional Context"_s,
          u"Add any specific instructions for this translation (e.g., target audience, "
          u"style preferences, terminology).\n"
          u"Optional: Provide context specific to this file's translation."_s,
          TranslationParameterType::textInput, {})
{
    setParent(parent);
}

QString AdditionalContextTranslationParameter::promptSegment() const
{
    // Only the ends are trimmed: inner line breaks are part of what the user asked for.
    const QString trimmed = textValue().trimmed();
    if (trimmed.isEmpty())
        return {};
    return u"additional context: "_s + trimmed;
}
