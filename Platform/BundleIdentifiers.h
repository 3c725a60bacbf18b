#pragma once

#include <QString>

// The identifiers under which the application and the service keep their data and names.
namespace BundleIdentifiers {

inline QString application()
{
    return QStringLiteral("com.quelvorn.app");
}

inline QString service()
{
    return QStringLiteral("com.quelvorn.app.Parlvane");
}

} // namespace BundleIdentifiers
