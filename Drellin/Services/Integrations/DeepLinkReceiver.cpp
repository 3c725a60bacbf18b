#include "Drellin/Services/Integrations/DeepLinkReceiver.h"

#include "Drellin/Services/OAuthService.h"
#include "Platform/SingleInstance.h"

#include <QTimer>
#include <QUrl>

namespace {

// The desktop file starts the application with the opened URL as its argument; anything with
// a scheme counts, and the sign-in decides what it accepts.
QStringList urlArguments(const QStringList &arguments)
{
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments.at(i));
        if (url.isValid() && url.scheme().size() > 1)
            urls.append(arguments.at(i));
    }
    return urls;
}

} // namespace

DeepLinkReceiver::DeepLinkReceiver(const QStringList &arguments, SingleInstance &instance, QObject *parent)
    : QObject(parent)
    , m_urls(urlArguments(arguments))
    , m_instance(instance)
{
    connect(&m_instance, &SingleInstance::urlReceived, this, &DeepLinkReceiver::deliver);
}

void DeepLinkReceiver::start()
{
    m_instance.listen();
    for (const QString &url : std::as_const(m_urls))
        QTimer::singleShot(0, this, [url] { deliver(url); });
}

void DeepLinkReceiver::deliver(const QString &url)
{
    OAuthService::shared().handleDeepLink(QUrl(url));
}
