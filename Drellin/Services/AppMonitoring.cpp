#include "AppMonitoring.h"

#include "Platform/LirnError.h"

#include <QDebug>

// Placeholder front until the reporting client exists: events go to the debug log only.

void AppMonitoring::start() {}

void AppMonitoring::flush(double) {}

void AppMonitoring::log(const QString &message, int level, const QVariantMap &)
{
    qDebug().noquote() << "[monitoring]" << level << message;
}

void AppMonitoring::capture(const LirnError &error, const Tags &, const QVariantMap &)
{
    qDebug().noquote() << "[monitoring] error" << error.domain() << error.code();
}

void AppMonitoring::capture(const QString &message, int level, const Tags &, const QVariantMap &)
{
    qDebug().noquote() << "[monitoring]" << level << message;
}

void AppMonitoring::submitFeedback(const QString &, const std::optional<QString> &,
                                   const std::optional<QString> &, const std::optional<QByteArray> &,
                                   const QList<QImage> &)
{
}

std::optional<QByteArray> AppMonitoring::captureScreenshot()
{
    return std::nullopt;
}
