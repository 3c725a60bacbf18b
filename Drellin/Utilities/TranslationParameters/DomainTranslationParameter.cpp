/*
 * Supplies the rows for the subject area choice; selection and the prompt fragment are handled by
 * the base classes.
 */
#include "Drellin/Utilities/TranslationParameters/DomainTranslationParameter.h"

using namespace Qt::StringLiterals;

// A row's position is its selected index, so reordering rows changes what a stored index means.
// The first row is both the initial choice and the fallback for an index out of range.
DomainTranslationParameter::DomainTranslationParameter(QObject *parent)
    : ChoiceTranslationParameter(
          u"Content Domain"_s,
          u"Select the subject area for the translation.\n"
          u"This guides domain\u2011specific terminology and style while preserving the original meaning."_s,
          {
              {u"General"_s, u"Everyday language and topics"_s, u"\U0001F310"_s, u"domain: general"_s},
              {u"Technical"_s, u"Specialized technical terminology"_s, u"\u2699\uFE0F"_s,
               u"domain: technical"_s},
              {u"Business"_s, u"Corporate and professional context"_s, u"\U0001F4BC"_s,
               u"domain: business"_s},
              {u"Creative"_s, u"Marketing and creative content"_s, u"\U0001F3A8"_s, u"domain: creative"_s},
              {u"Legal"_s, u"Legal terminology and style"_s, u"\u2696\uFE0F"_s, u"domain: legal"_s},
              {u"Medical"_s, u"Medical and clinical terminology"_s, u"\U0001FA7A"_s, u"domain: medical"_s},
          })
{
    // Set here because the base constructor takes no parent.
    setParent(parent);
}
