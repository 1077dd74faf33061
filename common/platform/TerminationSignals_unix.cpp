/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal through a socket pair. The handler writes the
 * signal number as one byte into one end, and a socket notifier on the other end emits
 * terminationRequested from the event loop. The constructor saves the handlers that were in place,
 * and the destructor puts them back.
 */
#include "common/platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace rudu::platform {

namespace {
int g_writeEnd = -1; // the self-pipe's write end, used by the handler only

void onSignal(int number)
{
    // Only write is called here, and errno is restored so the interrupted code sees its own value.
    const int saved = errno;
    if (g_writeEnd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // The write end is non-blocking, so a full buffer drops the byte instead of stalling the
        // handler.
        [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
    }
    errno = saved;
}

// previous keeps one saved action for each entry here, in the same order.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
} // namespace

struct TerminationSignals::Private
{
    int fds[2] = {-1, -1};
    QSocketNotifier* notifier = nullptr;
    struct sigaction previous[3];
};

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent), d(new Private)
{
    // Without a socket pair the handlers stay untouched, and takeOver then does nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, d->fds) != 0)
        return;
    ::fcntl(d->fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(d->fds[1], F_SETFL, O_NONBLOCK);
    g_writeEnd = d->fds[1];
    d->notifier = new QSocketNotifier(d->fds[0], QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // Every pending byte is drained, with one emission per request.
        while (::read(d->fds[0], &byte, 1) == 1)
            Q_EMIT terminationRequested(int(byte));
    });
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignals[i], nullptr, &d->previous[i]);
    takeOver();
}

void TerminationSignals::takeOver()
{
    if (d->fds[0] < 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by these signals are restarted instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (d->fds[0] >= 0) {
        for (int i = 0; i < 3; ++i)
            ::sigaction(kSignals[i], &d->previous[i], nullptr);
        // The handlers are restored before the descriptors close, so no handler can write to a
        // closed descriptor.
        g_writeEnd = -1;
        ::close(d->fds[0]);
        ::close(d->fds[1]);
    }
    delete d;
}

} // namespace rudu::platform
