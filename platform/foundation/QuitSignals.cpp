#include "platform/foundation/QuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// The handler writes the signal's number here; the event loop reads it from the other end.
int g_wakeUp[2] = {-1, -1};

extern "C" void onQuitSignal(int signal)
{
    const char number = char(signal);
    // Only async-signal-safe calls here; a full pipe loses nothing worth keeping.
    [[maybe_unused]] const ssize_t written = ::write(g_wakeUp[0], &number, 1);
}
} // namespace

QuitSignals *QuitSignals::install()
{
    static QuitSignals *const instance = new QuitSignals;
    return instance;
}

QuitSignals::QuitSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_wakeUp) != 0)
        return;
    for (const int end : g_wakeUp)
        ::fcntl(end, F_SETFL, O_NONBLOCK);
    auto *notifier = new QSocketNotifier(qintptr(g_wakeUp[1]), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &QuitSignals::readPending);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // Once handled, the next one of a kind takes its default course: an app stuck while
    // quitting still ends on a second Ctrl+C.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

void QuitSignals::readPending()
{
    char number = 0;
    while (::read(g_wakeUp[1], &number, 1) == 1)
        Q_EMIT received(int(number));
}
