#include "Platform/TerminationSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Both ends of the pipe, made once and kept for the life of the process: the handler may run
// on any thread at any time.
int terminationPipe[2] = {-1, -1};

extern "C" void takeTermination(int)
{
    const int saved = errno;
    const char byte = 1;
    // A full pipe already tells the reader.
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignal::TerminationSignal(QObject *parent)
    : QObject(parent)
{
    if (terminationPipe[0] < 0 && ::pipe2(terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // A handler, unlike a blocked mask, is not inherited by the programs this process starts.
    struct sigaction action = {};
    action.sa_handler = takeTermination;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int taken : {SIGTERM, SIGHUP, SIGINT}) {
        // A signal the starter set to be ignored (`nohup`, a shell's background job) stays so.
        struct sigaction before = {};
        if (::sigaction(taken, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(taken, &action, nullptr);
    }
    m_notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        while (::read(terminationPipe[0], bytes, sizeof bytes) > 0) {
        }
        Q_EMIT received();
    });
}
