#pragma once

#include "Platform/LirnError.h"

// A working file that is not well-formed XML, or not one this reader accepts. Errors reported by
// the XML parser keep the parser's own code and message under the domain "XMLParser"; a failure
// without such detail is the case `parseFailed`.
class XLIFFParseError : public LirnError
{
public:
    enum class Code { parseFailed = 0 };

    explicit XLIFFParseError(Code code);
    XLIFFParseError(int parserCode, const QString &parserMessage, qint64 line, qint64 column);

    static QString parserDomain() { return QStringLiteral("XMLParser"); }
};
