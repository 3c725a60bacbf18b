#pragma once

#include "Platform/LirnError.h"

#include <QUrl>

// Errors of the skeleton store. `invalidName` refuses a skeleton reference or file id that is
// not one plain file name, so nothing outside the skeletons folder is ever read, written or
// removed. `reconstructionUnavailable` is raised for a source kind whose rebuild this build
// does not have.
class SkeletonError : public LirnError
{
public:
    enum class Code {
        skeletonNotFound,
        manifestNotFound,
        invalidManifest,
        invalidSkeletonFormat,
        invalidName,
        reconstructionUnavailable
    };

    static SkeletonError skeletonNotFound(const QUrl &url);
    static SkeletonError manifestNotFound(const QUrl &skeletonURL);
    static SkeletonError invalidManifest();
    static SkeletonError invalidSkeletonFormat();
    static SkeletonError invalidName(const QString &name);
    static SkeletonError reconstructionUnavailable(const QString &kind);

    Code kind() const { return static_cast<Code>(code()); }
    // The location the case carries (skeletonNotFound, manifestNotFound).
    const QUrl &url() const { return m_url; }

private:
    SkeletonError(Code code, QString description, QUrl url = {});

    QUrl m_url;
};
