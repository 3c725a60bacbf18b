/*
 * Supplies the rows for the tone choice; the base classes do the rest.
 */
#include "Drellin/Utilities/TranslationParameters/ToneTranslationParameter.h"

using namespace Qt::StringLiterals;

// The first row is the initial choice and the one used for an index out of range, so the neutral
// tone has to stay first.
ToneTranslationParameter::ToneTranslationParameter(QObject *parent)
    : ChoiceTranslationParameter(
          u"Translation Tone"_s,
          u"Select the tone you want the translation to convey.\n"
          u"This adjusts word choice and phrasing while preserving the original meaning."_s,
          {
              {u"Neutral"_s, u"Balanced and professional tone"_s, u"\u2696\uFE0F"_s, u"tone: neutral"_s},
              {u"Formal"_s, u"Professional and authoritative"_s, u"\U0001F454"_s, u"tone: formal"_s},
              {u"Casual"_s, u"Friendly and conversational"_s, u"\U0001F60A"_s, u"tone: casual"_s},
          })
{
    setParent(parent);
}
