#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace parlvane {

// The status of the Python environment setup, as the application polls it.
struct SetupStatusPayload
{
    QString phase;
    double progress{0};
    QString statusText;
    bool isDone{false};
    std::optional<QString> error; // only in phase "failed"

    bool operator==(const SetupStatusPayload &) const = default;

    // One compact JSON object; "error" is left out when absent.
    QByteArray toJson() const;
    // The four fields are required, "error" optional.
    static std::optional<SetupStatusPayload> fromJson(const QByteArray &json);
};

} // namespace parlvane
