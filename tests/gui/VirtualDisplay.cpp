/*
 * Runs Xvfb as a child process and learns its display number through a pipe. start() forks, the
 * child becomes the server with the pipe's write end as its -displayfd, and the parent collects
 * digits up to the newline. stop() terminates the child and waits for it, and the destructor calls
 * it too.
 */
#include "VirtualDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace orvenda::test {

VirtualDisplay::~VirtualDisplay() {
    stop();
}

bool VirtualDisplay::start(const char* screen) {
    int fds[2];
    if (::pipe(fds) != 0) {
        error_ = QStringLiteral("pipe failed");
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        error_ = QStringLiteral("fork failed");
        return false;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // The descriptor stays open across exec under the same number, so it can be passed as
        // text.
        const std::string fd = std::to_string(fds[1]);
        // Quiet: the server's warnings about fonts and keymaps are not the test's business.
        const int devnull = ::open("/dev/null", O_WRONLY);
        if (devnull >= 0) {
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    pid_ = pid;
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    // Only polls without data count: 100 of them at 100 ms make about ten seconds.
    for (int waited = 0; waited < 10000;) {
        if (::poll(&p, 1, 100) > 0) {
            char c;
            const ssize_t n = ::read(fds[0], &c, 1);
            // If exec fails, the child's exit closes the last write end, read() returns 0 and the
            // number stays empty.
            if (n <= 0 || c == '\n') break;
            number += c;
        } else {
            waited += 100;
            int status;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                // Already reaped here, so stop() must not signal this pid again.
                pid_ = -1;
                break;
            }
        }
    }
    ::close(fds[0]);
    if (pid_ < 0 || number.empty()) {
        error_ = QStringLiteral("Xvfb did not start (tools/install-deps.sh installs it)");
        stop();
        return false;
    }
    display_ = QLatin1Char(':') + QString::fromStdString(number);
    return true;
}

void VirtualDisplay::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
}

}  // namespace orvenda::test
