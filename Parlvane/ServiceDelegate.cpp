#include "ServiceDelegate.h"

#include "Parlvane/Console.h"
#include "Parlvane/Parlvane.h"
#include "Parlvane/PythonSetupCoordinator.h"
#include "Parlvane/XPCLog.h"
#include "Platform/ServiceConnection.h"

#include <QFile>

#include <chrono>
#include <thread>
#include <unistd.h>
#include <vector>

namespace parlvane {

namespace {

constexpr int setupWaitLimit = 60;

// Tests hold the process here, between the decision to exit and the exit, to let a client arrive
// in that moment; the file named by LIRN_TEST_EXIT_GATE lets it go on.
void passExitGate()
{
    const QString gate = qEnvironmentVariable("LIRN_TEST_EXIT_GATE");
    while (!gate.isEmpty() && !QFile::exists(gate))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

bool ServiceDelegate::listener(const std::shared_ptr<ServiceConnection> &newConnection)
{
    const std::shared_ptr<Parlvane> service = Parlvane::create();
    newConnection->setExportedHandler(
        [service](const QString &method, const QJsonObject &args, const ServiceConnection::Reply &reply) {
            service->handle(method, args, reply);
        });
    {
        // Before the connection is resumed (and so greeted): once the process has decided to
        // exit, this waits for the end and the connection is never greeted.
        QMutexLocker locker(&m_lock);
        m_activeServices.append(service);
    }
    XPCLog::registerConnection(newConnection);
    // The clean-up blocks for up to 10 s while the pool shuts down, so it runs on a thread of its
    // own and never holds up the other connections.
    newConnection->setInvalidationHandler([this, connection = newConnection, service] {
        std::thread([this, connection, service] { connectionInvalidated(connection, service); }).detach();
    });
    newConnection->resume();
    XPCLog::info(QStringLiteral("xpc.connection.accepted"));
    return true;
}

void ServiceDelegate::connectionInvalidated(const std::shared_ptr<ServiceConnection> &connection,
                                            const std::shared_ptr<Parlvane> &service)
{
    Console::print(QStringLiteral("[XPC] Connection invalidated, cleaning up..."));
    XPCLog::unregisterConnection(connection);
    service->shutdown();
    qsizetype remaining = 0;
    {
        QMutexLocker locker(&m_lock);
        m_activeServices.removeIf([&](const std::shared_ptr<Parlvane> &entry) { return entry == service; });
        remaining = m_activeServices.size();
    }
    if (remaining == 0)
        exitWait();
}

void ServiceDelegate::exitWait()
{
    PythonSetupCoordinator &setup = PythonSetupCoordinator::shared();
    if (setup.isRunning()) {
        Console::print(QStringLiteral("[XPC] Setup in progress — waiting for it to finish before exit"));
        for (int waited = 0; waited < setupWaitLimit; ++waited) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            if (!setup.isRunning())
                break;
        }
    }
    // The lock is kept until the process is gone: a connection being taken in meanwhile waits
    // for it in listener() and so is never greeted, and its client sends its calls again.
    QMutexLocker locker(&m_lock);
    if (!m_activeServices.isEmpty())
        return; // a connection came meanwhile and keeps the process alive
    Console::print(QStringLiteral("[XPC] No active connections remaining, exiting..."));
    passExitGate();
    exitProcess();
}

void ServiceDelegate::exitIfUnused()
{
    {
        QMutexLocker locker(&m_lock);
        if (!m_activeServices.isEmpty())
            return; // the service ends when the last of its connections goes
    }
    // The wait for a running setup holds up its own thread, never the main one that carries
    // every connection.
    std::thread([this] { exitWait(); }).detach();
}

void ServiceDelegate::shutdownAll()
{
    QList<std::shared_ptr<Parlvane>> services;
    {
        QMutexLocker locker(&m_lock);
        services = std::exchange(m_activeServices, {});
    }
    // Every connection's workers stop at the same time.
    std::vector<std::thread> stopping;
    for (const auto &service : services)
        stopping.emplace_back([service] { service->shutdown(); });
    for (std::thread &thread : stopping)
        thread.join();
}

void ServiceDelegate::exitProcess()
{
    // Every service object has been shut down already; a setup tool still running ends with
    // the service rather than living on unseen.
    PythonSetupCoordinator::shared().endRunningTool();
    Console::flush();
    ::_exit(0);
}

} // namespace parlvane
