#include "ParlvaneSetupClient.h"

#include "Platform/LirnError.h"

#if __has_include("Drellin/Services/Parlvane.h")
#include "Drellin/Services/Parlvane.h"
#define LIRN_HAS_PARLVANE_CLIENT 1
#endif

#include <QPromise>

namespace {

#ifdef LIRN_HAS_PARLVANE_CLIENT
class ParlvaneSetupClient : public PythonSetupClient
{
public:
    QFuture<void> startPythonSetup() override { return m_client.startPythonSetup(); }
    QFuture<QString> getPythonSetupStatus() override { return m_client.getPythonSetupStatus(); }
    void invalidateConnection() override { m_client.invalidateConnection(); }

private:
    Parlvane m_client;
};
#else
// Without a service client every setup call fails, so the application goes on without setup.
class ParlvaneSetupClient : public PythonSetupClient
{
public:
    QFuture<void> startPythonSetup() override { return failed<void>(); }
    QFuture<QString> getPythonSetupStatus() override { return failed<QString>(); }
    void invalidateConnection() override {}

private:
    template <typename T> static QFuture<T> failed()
    {
        QPromise<T> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(LirnError(
            QStringLiteral("Parlvane"), -1, QStringLiteral("The translation service is not available."))));
        promise.finish();
        return promise.future();
    }
};
#endif

} // namespace

std::unique_ptr<PythonSetupClient> makeParlvaneSetupClient()
{
    return std::make_unique<ParlvaneSetupClient>();
}
