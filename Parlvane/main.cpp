#include "Parlvane/Console.h"
#include "Parlvane/JobFolder.h"
#include "Parlvane/ServiceDelegate.h"
#include "Parlvane/XPCLog.h"
#include "Platform/BundleIdentifiers.h"
#include "Platform/ServiceConnection.h"
#include "Platform/ServiceLink.h"
#include "Platform/ServiceListener.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

using namespace parlvane;

int main(int argc, char *argv[])
{
    // SIGTERM is taken from a signal descriptor on the main thread instead of ending the process;
    // blocking it before any thread starts keeps every thread from receiving it.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);
    // A worker that has died must not end the service when a request is written to it.
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Parlvane"));

    static ServiceDelegate delegate; // kept for the life of the process
    ServiceListener listener(BundleIdentifiers::service());
    listener.setAcceptHandler(
        [](const std::shared_ptr<ServiceConnection> &connection) { return delegate.listener(connection); });

    const int signalDescriptor = signalfd(-1, &terminate, SFD_CLOEXEC | SFD_NONBLOCK);
    QSocketNotifier sigtermNotifier(signalDescriptor, QSocketNotifier::Read);
    QObject::connect(&sigtermNotifier, &QSocketNotifier::activated, [signalDescriptor] {
        signalfd_siginfo info{};
        while (::read(signalDescriptor, &info, sizeof info) == sizeof info) {
        }
        Console::print(QStringLiteral("[XPC] SIGTERM received, initiating graceful shutdown..."));
        XPCLog::warning(QStringLiteral("xpc.sigterm"));
        delegate.shutdownAll();
        ServiceDelegate::exitProcess();
    });

    QString error;
    switch (listener.listen(&error)) {
    case ServiceListener::Outcome::listening:
        // What a service killed in the middle of a job left behind (a copy of the user's document
        // and the job's translations) goes before anything new is made.
        JobFolder::removeAbandoned();
        ServiceLink::reportStart(QString::fromLatin1(ServiceLink::startReady));
        QTimer::singleShot(ServiceLink::firstConnectionPatienceMs(), [] { delegate.exitIfUnused(); });
        break;
    case ServiceListener::Outcome::alreadyRunning:
        Console::print(QStringLiteral("[XPC] ") + error);
        // The client reaches the instance that listens.
        ServiceLink::reportStart(QString::fromLatin1(ServiceLink::startReady));
        return 0;
    case ServiceListener::Outcome::failed:
        Console::print(QStringLiteral("[XPC] Cannot listen: ") + error);
        ServiceLink::reportStart(error);
        return 1;
    }
    return app.exec();
}
