/*
 * Gives TCP and UDP over IPv4 time-outs and a way to be stopped from another thread, on POSIX
 * systems and Windows. A host is resolved to an Endpoint, connect_to() or open() creates the
 * descriptor, and the reads wait in poll before they touch the socket. close() only sets closed_
 * and shuts the socket down, which wakes a blocked reader; the destructor releases the descriptor.
 * The object must therefore outlive every thread still using it.
 */
#include "net/Socket.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "base/Console.h"

#ifdef _WIN32
#include <mstcpip.h>
#define poll WSAPoll
using pollfd_t = WSAPOLLFD;
static int last_error() {
    return WSAGetLastError();
}
static void close_fd(socket_t fd) {
    closesocket(fd);
}
static bool valid(socket_t fd) {
    return fd != INVALID_SOCKET;
}
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using pollfd_t = pollfd;
static int last_error() {
    return errno;
}
static void close_fd(int fd) {
    ::close(fd);
}
static bool valid(int fd) {
    return fd >= 0;
}
#endif

#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

namespace orvenda::reflector {

namespace {

// Rounds up, so a short positive wait does not turn into no wait at all: 0.0004 s gives 1 ms.
// Negative values become 0, because poll takes a negative time-out as waiting without end.
int to_ms(double seconds) {
    return seconds <= 0 ? 0 : static_cast<int>(std::ceil(seconds * 1000.0));
}

// Waits until fd is readable (or writable); 1 ready, 0 time-out, -1 error.
int wait_fd(socket_t fd, bool write, double timeout) {
    pollfd_t p{};
    p.fd = fd;
    p.events = write ? POLLOUT : POLLIN;
    for (;;) {
        const int r = poll(&p, 1, to_ms(timeout));
        // A signal starts the wait again with the full time-out.
        if (r < 0 && last_error() == EINTR) continue;
        // poll also returns above 0 for a hang-up or a socket error, so 1 means that the next call
        // will not block, not that it will succeed.
        return r < 0 ? -1 : (r == 0 ? 0 : 1);
    }
}

// Keepalive probes uncover a peer that vanished without closing, even when no data flows. Failed
// tuning is only logged, since the connection works without it.
void tune_keepalive(socket_t fd) {
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
#if defined(__linux__)
    // The first probe goes out after 10 s of silence, then one every 5 s; after three without an
    // answer the connection is dropped, about 10 + 3 * 5 = 25 s after the last sign of life.
    int idle = 10, interval = 5, count = 3;
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count) != 0)
        console_line(QStringLiteral("TCP Keepalive Tuning: %1").arg(system_error_text(last_error())));
#elif defined(__APPLE__)
    // Only the idle time is set here; probe interval and count stay at the system's values.
    int idle = 10;
    if (setsockopt(fd, IPPROTO_TCP, TCP_KEEPALIVE, &idle, sizeof idle) != 0)
        console_line(QStringLiteral("TCP Keepalive Tuning: %1").arg(system_error_text(last_error())));
#elif defined(_WIN32)
    // On, with the idle time and the interval in milliseconds: the same 10 s and 5 s as on Linux.
    tcp_keepalive ka{1, 10000, 5000};
    DWORD bytes = 0;
    if (WSAIoctl(fd, SIO_KEEPALIVE_VALS, &ka, sizeof ka, nullptr, 0, &bytes, nullptr, nullptr) != 0)
        console_line(QStringLiteral("TCP Keepalive Tuning: %1").arg(system_error_text(last_error())));
#endif
    // Sends small writes at once instead of holding them back to be merged with later ones.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
#ifdef __APPLE__
    // No MSG_NOSIGNAL there: a write to a closed connection must not raise SIGPIPE.
    setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &on, sizeof on);
#endif
}

void set_nonblocking(socket_t fd, bool on) {
#ifdef _WIN32
    u_long mode = on ? 1 : 0;
    ioctlsocket(fd, FIONBIO, &mode);
#else
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
#endif
}

}  // namespace

QString system_error_text(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

bool resolve_ipv4(const std::string& host, int port, Endpoint& out, QString& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
    if (rc != 0 || !res) {
        error = QStringLiteral("%1: %2").arg(QString::fromStdString(host), QString::fromLocal8Bit(gai_strerror(rc)));
        return false;
    }
    // The AF_INET hint restricts the results to sockaddr_in, so this size fits. Only the first
    // address is used, even if the host has several.
    std::memcpy(&out.addr, res->ai_addr, sizeof(sockaddr_in));
    // The lookup was made without a service, so the port is filled in here, in network byte order;
    // it must lie within 0 to 65535.
    out.addr.sin_port = htons(static_cast<std::uint16_t>(port));
    freeaddrinfo(res);
    return true;
}

TcpSocket::~TcpSocket() {
    if (valid(fd_)) close_fd(fd_);
}

// Meant for one call per object: fd_ is overwritten without closing an earlier descriptor. On
// failure the descriptor stays in fd_ until the destructor closes it.
bool TcpSocket::connect_to(const Endpoint& ep, double timeout, QString& error) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (!valid(fd_)) {
        error = system_error_text(last_error());
        return false;
    }
    // Closed before the descriptor existed: close() had nothing to shut down, so the attempt ends here.
    if (closed_) {
        error = QStringLiteral("Verbindung geschlossen");
        return false;
    }
    tune_keepalive(fd_);
    // A blocking connect would wait as long as the system likes; non-blocking, it returns at once
    // and wait_fd applies our time-out.
    set_nonblocking(fd_, true);
    int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&ep.addr), sizeof ep.addr);
    if (rc != 0) {
        const int err = last_error();
#ifdef _WIN32
        const bool pending = err == WSAEWOULDBLOCK;
#else
        const bool pending = err == EINPROGRESS;
#endif
        if (!pending) {
            error = system_error_text(err);
            return false;
        }
        const int w = wait_fd(fd_, true, timeout);
        if (w == 0) {
            error = QStringLiteral("timed out");
            return false;
        }
        // The socket becomes writable when the attempt ends, whether it worked or not; only
        // SO_ERROR tells which.
        int so_error = 0;
        socklen_t len = sizeof so_error;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&so_error), &len);
        if (w < 0 || so_error != 0) {
            error = system_error_text(w < 0 ? last_error() : so_error);
            return false;
        }
    }
    // send_all() relies on blocking mode: otherwise a full send buffer would look like a failed
    // connection.
    set_nonblocking(fd_, false);
    return true;
}

// Closed covers both our own close() and the peer's orderly end, which recv reports as 0 bytes. n
// must be above 0, because an empty read would also return 0 and look like an end.
IoResult TcpSocket::recv_some(char* buf, std::size_t n, double timeout, std::size_t& got) {
    got = 0;
    if (closed_ || !valid(fd_)) return IoResult::Closed;
    const int w = wait_fd(fd_, false, timeout);
    if (w == 0) return IoResult::Timeout;
    if (w < 0) return IoResult::Error;
    for (;;) {
        const auto r = ::recv(fd_, buf, static_cast<int>(n), 0);
        if (r < 0 && last_error() == EINTR) continue;
        if (r < 0) return IoResult::Error;
        if (r == 0) return IoResult::Closed;
        got = static_cast<std::size_t>(r);
        return IoResult::Ok;
    }
}

// Blocks until the system has accepted everything; there is no time-out. After false, part of the
// data may already be on its way, so the caller cannot simply send the same message again on this
// connection.
bool TcpSocket::send_all(const char* data, std::size_t n, int* err) {
    if (closed_ || !valid(fd_)) {
        if (err) *err = EBADF;
        return false;
    }
    std::size_t done = 0;
    while (done < n) {
        const auto r = ::send(fd_, data + done, static_cast<int>(n - done), MSG_NOSIGNAL);
        if (r < 0 && last_error() == EINTR) continue;
        if (r <= 0) {
            if (err) *err = last_error();
            return false;
        }
        done += static_cast<std::size_t>(r);
    }
    return true;
}

void TcpSocket::close() {
    // The exchange lets only the first caller shut the socket down. The descriptor stays open,
    // because its number could otherwise be given to another file while a reader still uses it.
    if (closed_.exchange(true)) return;
#ifdef _WIN32
    if (valid(fd_)) shutdown(fd_, SD_BOTH);
#else
    if (valid(fd_)) shutdown(fd_, SHUT_RDWR);
#endif
}

UdpSocket::~UdpSocket() {
    if (valid(fd_)) close_fd(fd_);
}

bool UdpSocket::open(QString& error) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (!valid(fd_)) {
        error = system_error_text(last_error());
        return false;
    }
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick a free one; binding now means that recv_from() can wait before
    // anything has been sent.
    any.sin_port = 0;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        error = system_error_text(last_error());
        return false;
    }
    // Asks for 256 KiB each way to ride out bursts; a refusal is ignored, as the socket also works
    // with the default size.
    int size = 262144;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
    setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
    return true;
}

bool UdpSocket::send_to(const Endpoint& ep, const char* data, std::size_t n, int* err) {
    if (closed_ || !valid(fd_)) {
        if (err) *err = EBADF;
        return false;
    }
    // No loop as in send_all(): a datagram is sent as a whole or not at all.
    const auto r =
        ::sendto(fd_, data, static_cast<int>(n), 0, reinterpret_cast<const sockaddr*>(&ep.addr), sizeof ep.addr);
    if (r < 0) {
        if (err) *err = last_error();
        return false;
    }
    return true;
}

IoResult UdpSocket::recv_from(char* buf, std::size_t n, double timeout, std::size_t& got, Endpoint& from) {
    got = 0;
    if (closed_ || !valid(fd_)) return IoResult::Closed;
    const int w = wait_fd(fd_, false, timeout);
    if (w == 0) return IoResult::Timeout;
    // closed_ is tested again because close() may have caused the wake-up, which should be
    // reported as Closed and not as an error or an empty datagram.
    if (w < 0 || closed_) return closed_ ? IoResult::Closed : IoResult::Error;
    socklen_t len = sizeof from.addr;
    const auto r = ::recvfrom(fd_, buf, static_cast<int>(n), 0, reinterpret_cast<sockaddr*>(&from.addr), &len);
    if (r < 0) return IoResult::Error;
    // Zero bytes is a valid empty datagram here, not the end of a connection as with TCP, so it is
    // returned as Ok.
    got = static_cast<std::size_t>(r);
    return IoResult::Ok;
}

void UdpSocket::close() {
    if (closed_.exchange(true)) return;
#ifdef _WIN32
    if (valid(fd_)) shutdown(fd_, SD_BOTH);
#else
    // shutdown() on an unconnected UDP socket wakes a blocked poll on Linux; the loop also checks closed_.
    if (valid(fd_)) shutdown(fd_, SHUT_RDWR);
#endif
}

// The time-out covers the connect only, not the name lookup before it. No data is sent, so true
// means just that something accepts connections on that port.
bool tcp_reachable(const std::string& host, int port, double timeout) {
    Endpoint ep;
    QString error;
    if (!resolve_ipv4(host, port, ep, error)) return false;
    TcpSocket probe;
    const bool ok = probe.connect_to(ep, timeout, error);
    probe.close();
    return ok;
}

}  // namespace orvenda::reflector
