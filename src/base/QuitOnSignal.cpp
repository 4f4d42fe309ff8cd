#include "base/QuitOnSignal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QTimer>
#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#endif

namespace orvenda {

#ifdef _WIN32
namespace {
BOOL WINAPI on_console_event(DWORD) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), "quit", Qt::QueuedConnection);
    return TRUE;
}
}  // namespace

void quit_on_termination_signals() {
    SetConsoleCtrlHandler(on_console_event, TRUE);
}
#else
namespace {
int g_signal_pipe[2] = {-1, -1};

void on_signal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop through the pipe.
    [[maybe_unused]] const ssize_t n = ::write(g_signal_pipe[1], &byte, 1);
}
}  // namespace

void quit_on_termination_signals() {
    if (g_signal_pipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signal_pipe) != 0) return;
    ::fcntl(g_signal_pipe[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        [[maybe_unused]] const ssize_t n = ::read(g_signal_pipe[0], buf, sizeof buf);
        // Stays armed: every later signal ends the loop that runs then, so a process never outlives one.
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}
#endif

namespace {
// One Qt timer waits at most 2^31 ms; longer waits are re-armed in steps of a day until the deadline.
constexpr qint64 QUIT_STEP_MS = 24LL * 3600 * 1000;
}  // namespace

void quit_after(double seconds) {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setSingleShot(true);
    const QDeadlineTimer deadline(static_cast<qint64>(seconds * 1000.0), Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline] {
        if (deadline.hasExpired()) {
            QCoreApplication::quit();
            return;
        }
        timer->start(static_cast<int>(std::min(deadline.remainingTime(), QUIT_STEP_MS)));
    });
    timer->start(static_cast<int>(std::min(deadline.remainingTime(), QUIT_STEP_MS)));
}

}  // namespace orvenda
