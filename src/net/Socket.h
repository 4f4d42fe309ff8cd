#pragma once

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#endif

namespace orvenda::reflector {

#ifdef _WIN32
using socket_t = SOCKET;
#else
using socket_t = int;
#endif

// An IPv4 address and port, resolved once per connection.
struct Endpoint {
    sockaddr_in addr{};
    bool operator==(const Endpoint& o) const {
        return addr.sin_addr.s_addr == o.addr.sin_addr.s_addr && addr.sin_port == o.addr.sin_port;
    }
};

// Resolves host to its first IPv4 address; the error text is empty on success.
bool resolve_ipv4(const std::string& host, int port, Endpoint& out, QString& error);

enum class IoResult { Ok, Timeout, Closed, Error };

// Blocking TCP stream with per-call time-outs. close() shuts the socket down so that a thread blocked in it
// returns at once; the descriptor itself is released when the last owner drops the object.
class TcpSocket {
public:
    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Connects within timeout seconds, with keep-alive tuned and Nagle off. Error text on failure.
    bool connect_to(const Endpoint& ep, double timeout, QString& error);
    // Reads up to n bytes, waiting at most timeout seconds.
    IoResult recv_some(char* buf, std::size_t n, double timeout, std::size_t& got);
    // Writes everything; false on any error.
    bool send_all(const char* data, std::size_t n, int* err = nullptr);
    void close();
    bool is_closed() const { return closed_; }

private:
    // Atomic: a disconnect may close the socket while the connecting thread is still creating it.
    std::atomic<socket_t> fd_{static_cast<socket_t>(-1)};
    std::atomic<bool> closed_{false};
};

// UDP socket bound to any address and a port of the system's choosing.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool open(QString& error);
    // False with errno-like code on failure.
    bool send_to(const Endpoint& ep, const char* data, std::size_t n, int* err = nullptr);
    IoResult recv_from(char* buf, std::size_t n, double timeout, std::size_t& got, Endpoint& from);
    void close();

private:
    socket_t fd_ = static_cast<socket_t>(-1);
    std::atomic<bool> closed_{false};
};

// A TCP connection to host:port within timeout seconds, closed at once.
bool tcp_reachable(const std::string& host, int port, double timeout);

QString system_error_text(int err);

}  // namespace orvenda::reflector
