#pragma once

#include "Platform/LirnError.h"

#include <optional>

namespace Constants {

// Failures of the Google sign-in, file picker and Docs API; the description is the text the
// user sees. An underlying error is kept as its description.
class GoogleError : public LirnError
{
public:
    enum class Kind : quint8 {
        filePickerFailed,     // underlying: optional
        apiRequestFailed,     // statusCode and optional message
        documentUpdateFailed, // underlying: optional
        networkError,         // underlying: required
        notAuthenticated,
        invalidRedirectURI,
        filePickerCancelled,
        invalidFileID,
        documentNotFound,
        invalidDocumentData,
    };

    // `detail` is the underlying error's description, or the API message for apiRequestFailed.
    explicit GoogleError(Kind kind, std::optional<QString> detail = std::nullopt, int statusCode = 0);

    Kind kind() const { return m_kind; }
    const std::optional<QString> &detail() const { return m_detail; }
    int statusCode() const { return m_statusCode; }
    QString errorDescription() const { return description(); }

private:
    Kind m_kind;
    std::optional<QString> m_detail;
    int m_statusCode{0};
};

} // namespace Constants
