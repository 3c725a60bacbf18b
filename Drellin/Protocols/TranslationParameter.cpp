/*
 * Builds the parameters text of a request by asking each parameter for its fragment, passing over
 * null pointers and empty fragments alike.
 */
#include "Drellin/Protocols/TranslationParameter.h"

#include <QStringList>

QString promptParametersText(const TranslationParameterList &parameters)
{
    QStringList segments;
    for (const auto &parameter : parameters) {
        if (!parameter)
            continue;
        const QString segment = parameter->promptSegment();
        if (!segment.isEmpty())
            segments.append(segment);
    }
    return segments.join(QStringLiteral("; "));
}
