/*
 * Turns log lines, errors, messages and user feedback into the structures of the reporting client
 * and hands them to its one shared instance, which holds the reporting state; nothing is kept
 * here. Starting configures the client first and then puts the global tags on it. The level
 * numbers callers pass are translated separately for logs and for events, and the two translations
 * treat unlisted numbers differently. Images travel as PNG bytes, and one that cannot be encoded
 * is dropped without failing the report around it.
 */
#include "AppMonitoring.h"

#include "BuildConfig.h"
#include "Platform/LirnError.h"
#include "Platform/ReportingClient.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>

namespace {

QString osVersion()
{
    // Major, minor and patch as decimal numbers, missing parts as 0.
    QString version = QSysInfo::productVersion();
    // A system without a numbered release gives an empty or "unknown" product version, so the
    // kernel's version is used in its place.
    if (version.isEmpty() || version == QLatin1String("unknown"))
        version = QSysInfo::kernelVersion();
    // The match is anchored at the start and needs only the first number: "22.04" becomes
    // "22.4.0", "6.8.0-45-generic" becomes "6.8.0", and text that does not begin with a digit
    // becomes "0.0.0".
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(version);
    if (!match.hasMatch())
        return QStringLiteral("0.0.0");
    QStringList parts;
    // A group that took no part in the match is captured as an empty string, which toInt turns
    // into 0.
    for (int i = 1; i <= 3; ++i)
        parts << QString::number(match.captured(i).toInt());
    return parts.join(QLatin1Char('.'));
}

ReportingClient::LogLevel logLevel(int level)
{
    switch (level) {
    case 1:
        return ReportingClient::LogLevel::Debug;
    case 3:
        return ReportingClient::LogLevel::Warning;
    case 4:
        return ReportingClient::LogLevel::Error;
    case 5:
        return ReportingClient::LogLevel::Fatal;
    // Levels 0 and 2 and numbers outside the range are logged as Info, since a log line has no
    // "none" level here.
    default:
        return ReportingClient::LogLevel::Info;
    }
}

QString eventLevel(int level)
{
    switch (level) {
    case 0:
        return QStringLiteral("none");
    case 1:
        return QStringLiteral("debug");
    case 2:
        return QStringLiteral("info");
    case 3:
        return QStringLiteral("warning");
    case 5:
        return QStringLiteral("fatal");
    // Level 4 arrives here together with numbers outside the range, so an unknown level is raised
    // to an error, where logLevel would make it Info.
    default:
        return QStringLiteral("error");
    }
}

std::optional<QByteArray> pngBytes(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into bytes and has to be open before the image is saved to it; a
    // failure of either step gives no value rather than partial data.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace

QString AppMonitoring::dsn()
{
    const QString configured = qEnvironmentVariable("LIRN_REPORTING_DSN");
    // A variable that is set but empty counts as unset, so the built-in address still applies.
    return configured.isEmpty() ? QStringLiteral(LIRN_REPORTING_DSN) : configured;
}

bool AppMonitoring::hasReportingAddress()
{
    // Only parses the address and does not ask the client, so the answer does not depend on start
    // having run.
    return ReportingEndpoint::fromDsn(dsn()).has_value();
}

QHash<QString, QString> AppMonitoring::globalTags(const std::optional<QString> &appVersion,
                                                  const std::optional<QString> &appBuild)
{
    QHash<QString, QString> tags;
    tags.insert(QStringLiteral("process"), QStringLiteral("main-app"));
    tags.insert(QStringLiteral("arch"), QSysInfo::buildCpuArchitecture());
    tags.insert(QStringLiteral("os.version"), osVersion());
    if (appVersion)
        tags.insert(QStringLiteral("app.version"), *appVersion);
    if (appBuild)
        tags.insert(QStringLiteral("app.build"), *appBuild);
    return tags;
}

void AppMonitoring::start()
{
    ReportingOptions options;
    options.dsn = dsn();
    options.enableLogs = true;
    options.enableCrashHandler = true;
    options.enableAutoSessionTracking = true;
    options.enableAppHangTracking = true;
    options.appHangTimeoutInterval = 5.0;
    options.debug = false;
    ReportingClient &client = ReportingClient::shared();
    client.start(options);

    const QString version = QCoreApplication::applicationVersion();
    // No build number is passed, so globalTags leaves its tag out and the contains check below
    // skips that key instead of setting an empty tag.
    const QHash<QString, QString> tags =
        globalTags(version.isEmpty() ? QString::fromLatin1(LIRN_VERSION) : version, std::nullopt);
    for (const QString &key :
         {QStringLiteral("process"), QStringLiteral("arch"), QStringLiteral("os.version"),
          QStringLiteral("app.version"), QStringLiteral("app.build")}) {
        if (tags.contains(key))
            client.setTag(key, tags.value(key));
    }
}

bool AppMonitoring::flush(double timeout)
{
    return ReportingClient::shared().flush(timeout);
}

bool AppMonitoring::isSendingReports()
{
    const ReportingClient &client = ReportingClient::shared();
    // Both are needed: a client started with an empty address counts as started but has nowhere to
    // send.
    return client.isStarted() && client.endpoint().has_value();
}

void AppMonitoring::log(const QString &message, int level, const QVariantMap &attributes)
{
    ReportingClient::shared().log(logLevel(level), message, attributes);
}

void AppMonitoring::capture(const LirnError &error, const Tags &tags, const QVariantMap &extras)
{
    ReportingEvent event;
    event.level = QStringLiteral("error");
    event.message = error.description();
    // The description goes into the exception as well as the message, next to the domain and code
    // that identify the kind of error.
    event.exception = QJsonObject{{QStringLiteral("domain"), error.domain()},
                                  {QStringLiteral("code"), error.code()},
                                  {QStringLiteral("description"), error.description()}};
    event.tags = tags;
    event.extras = extras;
    ReportingClient::shared().capture(event);
}

void AppMonitoring::capture(const QString &message, int level, const Tags &tags, const QVariantMap &extras)
{
    ReportingEvent event;
    event.level = eventLevel(level);
    event.message = message;
    event.tags = tags;
    event.extras = extras;
    ReportingClient::shared().capture(event);
}

void AppMonitoring::submitFeedback(const QString &message, const std::optional<QString> &name,
                                   const std::optional<QString> &email,
                                   const std::optional<QByteArray> &screenshotData,
                                   const QList<QImage> &additionalImages)
{
    QList<ReportingAttachment> attachments;
    if (screenshotData)
        attachments.append({*screenshotData, QStringLiteral("screenshot.png"), QStringLiteral("image/png")});
    // An image that cannot be encoded is left out; its number is not given to the next one.
    for (qsizetype index = 0; index < additionalImages.size(); ++index) {
        // With three images of which the second cannot be encoded, the names are attachment-1.png
        // and attachment-3.png, so a number still tells the position in the user's list.
        if (const auto png = pngBytes(additionalImages.at(index))) {
            attachments.append(
                {*png, QStringLiteral("attachment-") + QString::number(index + 1) + QStringLiteral(".png"),
                 QStringLiteral("image/png")});
        }
    }
    ReportingFeedback feedback;
    feedback.message = message;
    feedback.name = name;
    feedback.email = email;
    feedback.source = QStringLiteral("custom-form");
    if (!attachments.isEmpty())
        feedback.attachments = attachments;
    ReportingClient::shared().captureFeedback(feedback);
}

std::optional<QByteArray> AppMonitoring::captureScreenshot()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // The cast gives null when there is no application object or one without a GUI, and the window
    // calls below need a GUI application.
    if (!app)
        return std::nullopt;
    QWindow *window = QGuiApplication::focusWindow();
    // No window has the focus while the user is in another program, for example; the first visible
    // top-level window is taken then.
    if (!window) {
        for (QWindow *candidate : QGuiApplication::topLevelWindows()) {
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
        }
    }
    if (!window || !window->screen())
        return std::nullopt;
    // The grab holds the window's content only, without the frame the window manager draws.
    const QPixmap pixmap = window->screen()->grabWindow(window->winId());
    // A platform may refuse the grab, which shows as a null pixmap; the caller gets no screenshot
    // instead of an empty picture.
    if (pixmap.isNull())
        return std::nullopt;
    return pngBytes(pixmap.toImage());
}
