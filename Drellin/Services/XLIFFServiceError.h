#pragma once

#include "Platform/LirnError.h"

#include <QUrl>

#include <optional>

// Errors of the conversion service. Only `unsetStrategy` and `invalidFormat` (a working file
// that cannot be turned back into a document) are raised; the others complete the vocabulary.
class XLIFFServiceError : public LirnError
{
public:
    enum class Code {
        unsupportedExtension,
        unknownMimeType,
        unreadableFile,
        invalidFormat,
        unsetStrategy,
        missingTarget
    };

    static XLIFFServiceError unsupportedExtension(std::optional<QString> extension);
    static XLIFFServiceError unknownMimeType(const QString &mimeType);
    static XLIFFServiceError unreadableFile(const QUrl &url,
                                            std::optional<QString> underlying = std::nullopt);
    static XLIFFServiceError invalidFormat(std::optional<QString> details = std::nullopt);
    static XLIFFServiceError unsetStrategy();
    static XLIFFServiceError missingTarget();

    Code kind() const { return static_cast<Code>(code()); }
    // The extension, MIME type, underlying error or details the case carries.
    const std::optional<QString> &detail() const { return m_detail; }
    const QUrl &url() const { return m_url; }

private:
    XLIFFServiceError(Code code, std::optional<QString> detail, QUrl url = {});

    std::optional<QString> m_detail;
    QUrl m_url;
};
