/*
 * Adapts the application's ParlvaneClient to the setup interface by passing each call on to a
 * client it holds by value, which therefore lives exactly as long as the adapter.
 */
#include "ParlvaneSetupClient.h"

#include "Drellin/Services/ParlvaneClient.h"

namespace {

class ParlvaneSetupClient : public PythonSetupClient
{
public:
    QFuture<void> startPythonSetup() override { return m_client.startPythonSetup(); }
    QFuture<QString> getPythonSetupStatus() override { return m_client.getPythonSetupStatus(); }
    void invalidateConnection() override { m_client.invalidateConnection(); }

private:
    ParlvaneClient m_client;
};

} // namespace

std::unique_ptr<PythonSetupClient> makeParlvaneSetupClient()
{
    return std::make_unique<ParlvaneSetupClient>();
}
