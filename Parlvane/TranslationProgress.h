#pragma once

#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace parlvane {

// One line of a whole-file job's progress file, as the worker writes it. The service passes the
// lines through unread; this is their declared shape.
struct TranslationProgress
{
    QString eventType;
    qint64 windowIndex{0};
    qint64 totalWindows{0};
    qint64 unitsCompleted{0};
    qint64 unitsFailed{0};
    qint64 unitsTotal{0};
    QStringList currentUnitIds;
    QString message;
    QString unitId;
    qint64 unitIndex{-1};

    bool operator==(const TranslationProgress &) const = default;

    QJsonObject toJson() const;
    // Every one of the ten keys is required.
    static std::optional<TranslationProgress> fromJson(const QJsonObject &object);
};

} // namespace parlvane
