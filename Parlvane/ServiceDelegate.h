#pragma once

#include <QList>
#include <QMutex>

#include <memory>

class ServiceConnection;

namespace parlvane {

class Parlvane;

// Accepts every connection with a service object of its own, cleans up when one goes away, and
// ends the process once no connection is left (after a running Python setup, at most 60 s).
class ServiceDelegate
{
public:
    // Always answers true.
    bool listener(const std::shared_ptr<ServiceConnection> &newConnection);
    // Shuts every live service object down, oldest connection first.
    void shutdownAll();
    // Ends the process when no connection is open: a service whose client went away before it
    // connected is not left waiting for ever. Returns at once.
    void exitIfUnused();

    [[noreturn]] static void exitProcess();

private:
    void connectionInvalidated(const std::shared_ptr<ServiceConnection> &connection,
                               const std::shared_ptr<Parlvane> &service);
    void exitWait();

    QList<std::shared_ptr<Parlvane>> m_activeServices;
    QMutex m_lock;
};

} // namespace parlvane
