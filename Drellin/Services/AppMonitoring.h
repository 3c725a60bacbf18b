#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class LirnError;

// The application's single front to crash and usage reporting: every other part reports
// through these static operations and never touches the reporting client itself.
class AppMonitoring
{
public:
    using Tags = QHash<QString, QString>;

    // The reporting endpoint: LIRN_REPORTING_DSN from the environment, else the value the build
    // was configured with; empty means nothing leaves the machine.
    static QString dsn();
    // True when a usable reporting address is set, so that a report can leave the machine at all.
    static bool hasReportingAddress();
    // The tags set on the global scope at start; a version that is not known leaves its tag out.
    static QHash<QString, QString> globalTags(const std::optional<QString> &appVersion,
                                              const std::optional<QString> &appBuild);

    static void start();
    // Sends what is pending and waits at most the time-out; true when nothing is left unsent.
    // Safe to call from any thread.
    static bool flush(double timeout = 3.0);
    // True once reporting has started with an endpoint, so that reports can leave the machine.
    static bool isSendingReports();
    // Levels: 0 none, 1 debug, 2 info, 3 warning, 4 error, 5 fatal.
    static void log(const QString &message, int level = 2, const QVariantMap &attributes = {});
    static void capture(const LirnError &error, const Tags &tags, const QVariantMap &extras = {});
    static void capture(const QString &message, int level, const Tags &tags, const QVariantMap &extras);
    static void submitFeedback(const QString &message, const std::optional<QString> &name,
                               const std::optional<QString> &email,
                               const std::optional<QByteArray> &screenshotData,
                               const QList<QImage> &additionalImages);
    static std::optional<QByteArray> captureScreenshot();
};
