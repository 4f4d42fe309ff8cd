/*
 * Provides the local servers that the live tests talk to: a mosquitto broker driven by shell
 * scripts, and a small HTTP server on a thread of its own. The broker's ports are chosen once in
 * the constructor and reused by each start, so a stopped broker comes back at the same address.
 * The HTTP server takes its port in the constructor and then serves one connection at a time,
 * sharing replies, hit counts and the last user agent with the test thread under one mutex.
 * Construction can fail for both, so callers check up() first.
 */
#include "LivePeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <chrono>

#include "support/TestSupport.h"

namespace orvenda::test {

namespace {
QString script(const char* name) {
    return QStringLiteral(ORVENDA_SOURCE_DIR "/tests/peers/mqtt/%1").arg(name);
}
}  // namespace

QString MqttPeer::base_dir() {
    return QDir::home().filePath(QStringLiteral("mqtt-peer"));
}
QString MqttPeer::ca_file() {
    return base_dir() + QStringLiteral("/certs/ca.crt");
}
QString MqttPeer::other_ca_file() {
    return base_dir() + QStringLiteral("/certs/other-ca.crt");
}

MqttPeer::MqttPeer(bool with_websockets, quint16 wss_port, bool anonymous)
    : with_ws_(with_websockets), anonymous_(anonymous) {
    // Without websockets ws and wss stay 0, and the start script receives them as "0".
    tcp = free_tcp_port();
    if (with_ws_) {
        // Pick distinct ports: the kernel may hand out the same free port twice in a row.
        do ws = free_tcp_port();
        while (ws == tcp);
        // A requested port is kept unless it equals tcp or ws; then, as for 0, free ports are
        // drawn until one differs from both.
        wss = wss_port;
        while (wss == 0 || wss == tcp || wss == ws) wss = free_tcp_port();
    }
    start();
}

MqttPeer::~MqttPeer() {
    stop();
}

bool MqttPeer::start() {
    QByteArray out;
    // The script inherits this from the environment of the test process. It is set on each start
    // because another peer may have left a different value there.
    qputenv("MQTT_PEER_ANONYMOUS", anonymous_ ? "true" : "false");
    const int rc = run_program(
        QStringLiteral("bash"),
        {script("start-broker.sh"), base_dir(), QString::number(tcp), QString::number(ws), QString::number(wss)}, &out,
        std::chrono::seconds(60));
    up_ = rc == 0;
    // The collected script output becomes the error text; a later successful start clears it.
    error_ = up_ ? QString() : QStringLiteral("mosquitto did not start: %1").arg(QString::fromUtf8(out));
    return up_;
}

// Stopping a broker that is down counts as success, so a test may stop it and leave the destructor
// nothing to do.
bool MqttPeer::stop(bool kill) {
    if (!up_) return true;
    // Cleared before the script runs, so a stop that fails is not tried again by the destructor.
    up_ = false;
    QStringList args{script("stop-broker.sh")};
    if (kill) args << QStringLiteral("--kill");
    return run_program(QStringLiteral("bash"), args << base_dir() << QString::number(tcp)) == 0;
}

bool MqttPeer::publish(const QString& topic, const QByteArray& payload, bool retain) const {
    // With QoS 1 mosquitto_pub waits for the broker's acknowledgement, which is what lets exit
    // code 0 stand for an accepted message.
    QStringList args{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(tcp),
                     QStringLiteral("-q"), QStringLiteral("1"),         QStringLiteral("-t"), topic};
    if (retain) args << QStringLiteral("-r");
    // An empty payload needs -n for a zero-length message. Together with -r it deletes the message
    // retained on the topic.
    if (payload.isEmpty())
        args << QStringLiteral("-n");
    else
        args << QStringLiteral("-m") << QString::fromUtf8(payload);
    return run_program(QStringLiteral("mosquitto_pub"), args, nullptr, std::chrono::seconds(10)) == 0;
}

// A failure at any step leaves fd_ at -1 and starts no thread, so up() reports it and the
// destructor has nothing to join or close.
HttpPeer::HttpPeer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) return;
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, which lets the kernel choose a free one; getsockname reads it back into
    // the same structure.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { _serve(); });
}

HttpPeer::~HttpPeer() {
    // The order matters: the thread has to see the flag and end before the socket is closed, or it
    // could poll a descriptor number that has since been given to something else.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

std::string HttpPeer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Replaces an earlier reply for the path. A request already being answered keeps the copy it took.
void HttpPeer::set(const std::string& path, Reply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = std::move(reply);
}

int HttpPeer::hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

std::string HttpPeer::last_user_agent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return user_agent_;
}

void HttpPeer::_serve() {
    while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        // The 50 ms limit bounds how long the destructor waits for an idle server to notice stop_.
        if (::poll(&p, 1, 50) <= 0) continue;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        _handle(client);
        ::close(client);
    }
}

void HttpPeer::_handle(int client) {
    std::string request;
    char buf[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Reads up to the blank line that ends the headers. A silent client is given 5 seconds, so it
    // cannot block the thread for good.
    while (request.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n <= 0) return;
        request.append(buf, static_cast<std::size_t>(n));
    }
    // For "GET /names.txt HTTP/1.1" the spaces are at 3 and 14, so the path is the 10 characters
    // from position 4. A query string would remain part of it.
    const auto sp1 = request.find(' ');
    const auto sp2 = request.find(' ', sp1 + 1);
    const std::string path = sp1 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
    Reply reply{404, "not found", 0};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Counted before the delay and for unknown paths too, so a test can see a request arrive
        // while its answer is still pending.
        ++hits_[path];
        const auto ua = request.find("User-Agent: ");
        // 12 is the length of "User-Agent: "; the value runs to the end of that line.
        if (ua != std::string::npos) user_agent_ = request.substr(ua + 12, request.find("\r\n", ua) - ua - 12);
        // Copied under the lock, so that the delay and the sending below run without it and the
        // test can call set or hits meanwhile.
        if (auto it = replies_.find(path); it != replies_.end()) reply = it->second;
    }
    // Waits in steps of 10 ms so that a long delay ends soon after the destructor sets stop_.
    for (int waited = 0; waited < reply.delay_ms && !stop_; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                             " X\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(reply.body.size()) +
                             "\r\nConnection: close\r\n\r\n";
    const std::string all = head + reply.body;
    std::size_t sent = 0;
    while (sent < all.size()) {
        // A client that gave up has closed its end; MSG_NOSIGNAL turns that into an error return
        // instead of a SIGPIPE that would end the test program. A partial send continues at the
        // next unsent byte.
        const ssize_t n = ::send(client, all.data() + sent, all.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace orvenda::test
