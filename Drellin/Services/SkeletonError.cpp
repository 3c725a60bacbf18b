/*
 * Builds the skeleton store's errors. The constructor is private, so code outside the class gets
 * one through a factory, which pairs a code with its message and, where a place is known, the URL
 * that url() returns.
 */
#include "Drellin/Services/SkeletonError.h"

namespace {

QString generic(SkeletonError::Code code)
{
    // The number is the enumerator's position counted from 0, so invalidManifest reads
    // "(SkeletonError error 2.)". Reordering Code changes these texts along with the code handed
    // to LirnError.
    return QStringLiteral("The operation couldn't be completed. (SkeletonError error %1.)")
        .arg(static_cast<int>(code));
}

} // namespace

SkeletonError::SkeletonError(Code code, QString description, QUrl url)
    : LirnError(QStringLiteral("SkeletonError"), static_cast<int>(code), std::move(description))
    , m_url(std::move(url))
{}

SkeletonError SkeletonError::skeletonNotFound(const QUrl &url)
{
    return SkeletonError(Code::skeletonNotFound, generic(Code::skeletonNotFound), url);
}

SkeletonError SkeletonError::manifestNotFound(const QUrl &skeletonURL)
{
    return SkeletonError(Code::manifestNotFound, generic(Code::manifestNotFound), skeletonURL);
}

SkeletonError SkeletonError::invalidManifest()
{
    return SkeletonError(Code::invalidManifest, generic(Code::invalidManifest));
}

SkeletonError SkeletonError::invalidSkeletonFormat()
{
    return SkeletonError(Code::invalidSkeletonFormat, generic(Code::invalidSkeletonFormat));
}

SkeletonError SkeletonError::invalidName(const QString &name)
{
    return SkeletonError(
        Code::invalidName,
        QStringLiteral("\"%1\" is not a skeleton file name: it must be one plain file name.").arg(name));
}

SkeletonError SkeletonError::reconstructionUnavailable(const QString &kind)
{
    return SkeletonError(
        Code::reconstructionUnavailable,
        QStringLiteral("Rebuilding a document of the kind \"%1\" is not available.").arg(kind));
}
