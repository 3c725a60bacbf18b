#pragma once

#include <QString>

namespace parlvane {

// A whole-file job's progress file and how many of its bytes the client has already been given.
struct SessionState
{
    QString progressPath;
    quint64 offset{0};

    bool operator==(const SessionState &) const = default;
};

} // namespace parlvane
