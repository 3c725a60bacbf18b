/*
 * Turns a kind of Google failure, with its optional detail and status code, into one sentence,
 * which the constructor hands to LirnError as the description.
 */
#include "Drellin/Utilities/GoogleError.h"

using namespace Qt::StringLiterals;

namespace Constants {
namespace {

QString withDetail(const QString &opening, const std::optional<QString> &detail)
{
    // Only an absent detail drops the colon; a present but empty one still adds it. Status 403
    // with detail "denied" gives "Google API request failed with status 403: denied".
    return detail ? opening % u": "_s % *detail : opening;
}

QString describeGoogleError(GoogleError::Kind kind, const std::optional<QString> &detail, int statusCode)
{
    using Kind = GoogleError::Kind;
    switch (kind) {
    case Kind::filePickerFailed:
        return withDetail(u"File picker failed"_s, detail);
    case Kind::apiRequestFailed:
        return withDetail(u"Google API request failed with status "_s + QString::number(statusCode), detail);
    case Kind::documentUpdateFailed:
        return withDetail(u"Failed to update Google Document"_s, detail);
    case Kind::networkError:
        return u"Network error: "_s + detail.value_or(QString());
    case Kind::notAuthenticated:
        return u"Not authenticated with Google. Please authorize first."_s;
    case Kind::invalidRedirectURI:
        return u"Invalid redirect URI for Google Picker"_s;
    case Kind::filePickerCancelled:
        return u"File picker was cancelled by user"_s;
    case Kind::invalidFileID:
        return u"Invalid Google Drive file ID"_s;
    case Kind::documentNotFound:
        return u"Google Document not found"_s;
    case Kind::invalidDocumentData:
        return u"Invalid document data"_s;
    }
    return {};
}

} // namespace

// The base is initialized before the members, so the description is built from `detail` before it
// is moved into m_detail. The code is the enumerator's position (networkError is 3), so reordering
// Kind changes it.
GoogleError::GoogleError(Kind kind, std::optional<QString> detail, int statusCode)
    : LirnError(u"GoogleError"_s, static_cast<int>(kind), describeGoogleError(kind, detail, statusCode))
    , m_kind(kind)
    , m_detail(std::move(detail))
    , m_statusCode(statusCode)
{}

} // namespace Constants
