/*
 * Offers the scope of a string catalogue translation as two choices, read back as a yes or no
 * instead of a prompt fragment.
 */
#include "Drellin/Utilities/TranslationParameters/XcStringsTranslationParameter.h"

using namespace Qt::StringLiterals;

// Derives from the stored parameter directly, since these rows carry no fragments.
XcStringsTranslationParameter::XcStringsTranslationParameter(QObject *parent)
    : StoredTranslationParameter(
          u"Translation Scope"_s,
          u"Choose whether to translate only new and changed strings, or re-translate everything from "
          u"scratch.\n"
          u"Existing translations are preserved when translating untranslated strings only."_s,
          TranslationParameterType::choice,
          {
              {u"Untranslated Only"_s,
               u"Only translate new strings and re-translate stale ones. Existing translations are preserved."_s,
               u"\U0001F50E"_s},
              {u"Translate All"_s,
               u"Re-translate all strings from scratch, replacing any existing translations"_s,
               u"\U0001F501"_s},
          })
{
    setParent(parent);
}

QString XcStringsTranslationParameter::promptSegment() const
{
    return {};
}

bool XcStringsTranslationParameter::untranslatedOnly() const
{
    // Tied to the row order above. Any other index, even one out of range, means that everything
    // is translated again.
    return selectedIndex() == 0;
}
