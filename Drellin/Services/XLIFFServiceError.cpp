/*
 * Builds the conversion service's errors: each factory picks a code and the values that go with
 * it, and the private constructor derives the base error's number and message from them.
 */
#include "Drellin/Services/XLIFFServiceError.h"

namespace {

QString describeCode(XLIFFServiceError::Code code, const std::optional<QString> &detail)
{
    // The number is the enumerator's position, counted from zero: unsetStrategy gives "error 4".
    // Reordering the enum changes both codes and messages.
    const QString generic =
        QStringLiteral("The operation couldn't be completed. (XLIFFServiceError error %1.)")
            .arg(static_cast<int>(code));
    // Other codes keep their detail out of the message; it is read through detail() alone.
    return code == XLIFFServiceError::Code::invalidFormat && detail ? generic + u' ' + *detail : generic;
}

} // namespace

// The base is initialised before the members, so describeCode() reads the detail before it is
// moved away.
XLIFFServiceError::XLIFFServiceError(Code code, std::optional<QString> detail, QUrl url)
    : LirnError(QStringLiteral("XLIFFServiceError"), static_cast<int>(code), describeCode(code, detail))
    , m_detail(std::move(detail))
    , m_url(std::move(url))
{}

XLIFFServiceError XLIFFServiceError::unsupportedExtension(std::optional<QString> extension)
{
    return XLIFFServiceError(Code::unsupportedExtension, std::move(extension));
}

XLIFFServiceError XLIFFServiceError::unknownMimeType(const QString &mimeType)
{
    return XLIFFServiceError(Code::unknownMimeType, mimeType);
}

XLIFFServiceError XLIFFServiceError::unreadableFile(const QUrl &url, std::optional<QString> underlying)
{
    return XLIFFServiceError(Code::unreadableFile, std::move(underlying), url);
}

XLIFFServiceError XLIFFServiceError::invalidFormat(std::optional<QString> details)
{
    return XLIFFServiceError(Code::invalidFormat, std::move(details));
}

XLIFFServiceError XLIFFServiceError::unsetStrategy()
{
    return XLIFFServiceError(Code::unsetStrategy, std::nullopt);
}

XLIFFServiceError XLIFFServiceError::missingTarget()
{
    return XLIFFServiceError(Code::missingTarget, std::nullopt);
}
