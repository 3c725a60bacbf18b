/*
 * Fills in the domain, code and message of a LirnError for a working file that failed to parse.
 */
#include "Drellin/Models/XLIFFParseError.h"

XLIFFParseError::XLIFFParseError(Code code)
    : LirnError(QStringLiteral("XLIFFParseError"), static_cast<int>(code),
                QStringLiteral("The operation couldn't be completed. (XLIFFParseError error %1.)")
                    .arg(static_cast<int>(code)))
{}

// The parser's message goes in last, so that a "%1" inside it is not taken for a placeholder.
XLIFFParseError::XLIFFParseError(int parserCode, const QString &parserMessage, qint64 line, qint64 column)
    : LirnError(parserDomain(), parserCode,
                QStringLiteral("The working file is not valid XML (line %1, column %2): %3")
                    .arg(line)
                    .arg(column)
                    .arg(parserMessage))
{}
