/*
 * Words a count for display, with the digits ungrouped: 1000 gives "1000 units".
 */
#include "Drellin/Utilities/CountText.h"

namespace CountText {

QString noun(qint64 count, const QString &singular, const QString &plural)
{
    if (count == 1)
        return singular;
    // Zero and negative counts come here too.
    return plural.isEmpty() ? singular + u's' : plural;
}

QString of(qint64 count, const QString &singular, const QString &plural)
{
    return QString::number(count) + u' ' + noun(count, singular, plural);
}

} // namespace CountText
