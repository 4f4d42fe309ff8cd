/*
 * Stands between a client and the reflector on one loopback port number and spoils the audio the
 * client receives. TCP bytes and the client's own datagrams pass unchanged; only audio datagrams
 * from the reflector are dropped, delayed, reordered or doubled, by draws from a seeded generator.
 * After start() one thread accepts TCP connections and gives each its own pipe thread, while
 * another handles all UDP. They all watch stop_, which the destructor sets before joining them.
 * The counters are shared with the caller under a mutex.
 */
#include "support/ImpairmentProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>

namespace orvenda::test {

namespace {

// Compared with the first two bytes of a datagram, high byte first: 0x00 0x65 is 101.
constexpr std::uint16_t UDP_AUDIO = 101;
// Longest wait in a poll, and so about the time an idle loop needs to notice stop_.
constexpr int POLL_MS = 50;

// The host must be a dotted IPv4 address, as inet_pton looks up no names. Port 0 leaves the choice
// to the kernel at bind.
sockaddr_in loopback(const QString& host, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr);
    return a;
}

// A stream socket may take only part of the data: if 1000 of 4096 bytes go out, the loop sends the
// remaining 3096. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that
// would end the test process.
bool send_all(int fd, const char* data, ssize_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, data, std::size_t(n), MSG_NOSIGNAL);
        if (w <= 0) return false;
        data += w;
        n -= w;
    }
    return true;
}

}  // namespace

ImpairmentProxy::ImpairmentProxy(QString reflector_host, std::uint16_t reflector_port, Impairment impairment)
    : host_(std::move(reflector_host)), reflector_port_(reflector_port), imp_(impairment) {}

// The accept thread is joined first because it appends to pipes_ without a lock; only then is the
// list stable enough to walk. The sockets are closed last, since the threads poll them until they
// end.
ImpairmentProxy::~ImpairmentProxy() {
    stop_ = true;
    if (accept_thread_.joinable()) accept_thread_.join();
    if (udp_thread_.joinable()) udp_thread_.join();
    for (auto& t : pipes_) t.join();
    for (const int fd : {listen_fd_, udp_down_, udp_up_})
        if (fd >= 0) ::close(fd);
}

bool ImpairmentProxy::start() {
    // The client expects TCP and UDP on one number: take a free TCP port and claim the same one for UDP.
    for (int attempt = 0; attempt < 20 && port_ == 0; ++attempt) {
        const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(tcp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        sockaddr_in a = loopback(QStringLiteral("127.0.0.1"), 0);
        socklen_t len = sizeof(a);
        // getsockname writes the port the kernel chose back into a, so the UDP bind below asks for
        // the same number. If TCP got 40001 and UDP 40001 is taken, both sockets are closed and
        // the next round tries another.
        if (::bind(tcp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(tcp, 4) != 0 ||
            ::getsockname(tcp, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            ::close(tcp);
            continue;
        }
        const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(udp);
            ::close(tcp);
            continue;
        }
        // Stored only once both binds have worked; a port_ other than 0 ends the loop.
        listen_fd_ = tcp;
        udp_down_ = udp;
        port_ = ntohs(a.sin_port);
    }
    if (port_ == 0) {
        error_ = QStringLiteral("no loopback port free for both TCP and UDP");
        return false;
    }
    udp_up_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in refl = loopback(host_, reflector_port_);
    // Connecting a datagram socket sends nothing. It fixes the peer, so send() needs no address
    // and only the reflector's datagrams are received.
    if (::connect(udp_up_, reinterpret_cast<const sockaddr*>(&refl), sizeof(refl)) != 0) {
        error_ = QStringLiteral("UDP towards the reflector: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Started last, because the threads use the sockets set up above without a lock.
    accept_thread_ = std::thread([this] { _accept_loop(); });
    udp_thread_ = std::thread([this] { _udp_loop(); });
    return true;
}

ImpairmentProxy::Counts ImpairmentProxy::counts() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return counts_;
}

void ImpairmentProxy::_accept_loop() {
    while (!stop_) {
        pollfd p{listen_fd_, POLLIN, 0};
        if (::poll(&p, 1, POLL_MS) <= 0) continue;
        const int client = ::accept(listen_fd_, nullptr, nullptr);
        if (client < 0) continue;
        const int up = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in refl = loopback(host_, reflector_port_);
        // When the reflector cannot be reached, the client sees its accepted connection closed
        // again.
        if (::connect(up, reinterpret_cast<const sockaddr*>(&refl), sizeof(refl)) != 0) {
            ::close(up);
            ::close(client);
            continue;
        }
        // The pipe thread owns both descriptors from here on and closes them itself.
        pipes_.emplace_back([client, up, this] { _pipe(client, up, &stop_); });
    }
}

// Copies bytes both ways until either side closes or fails, then closes both, so the loss of one
// connection reaches the other end too.
void ImpairmentProxy::_pipe(int a, int b, const std::atomic<bool>* stop) {
    char buf[4096];
    bool open = true;
    while (open && !*stop) {
        pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (::poll(p, 2, POLL_MS) <= 0) continue;
        for (int i = 0; i < 2 && open; ++i) {
            // Hang-ups and errors go to recv as well: it then returns 0 or less and ends the loop,
            // which would otherwise spin on a poll that returns at once.
            if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
            const ssize_t n = ::recv(p[i].fd, buf, sizeof(buf), 0);
            open = n > 0 && send_all(p[1 - i].fd, buf, n);
        }
    }
    ::shutdown(a, SHUT_RDWR);
    ::shutdown(b, SHUT_RDWR);
    ::close(a);
    ::close(b);
}

// Each round sends what is due, sleeps until the next due time or a datagram, then reads at most
// one from each side. One thread does it all, so the held queue and the client address need no
// lock.
void ImpairmentProxy::_udp_loop() {
    using Clock = std::chrono::steady_clock;
    struct Held {
        Clock::time_point due;
        // Breaks ties between equal due times, as the two copies of a doubled datagram have.
        std::uint64_t order;
        std::vector<char> bytes;
    };
    std::mt19937 rng(imp_.seed);
    // The generator gives 32 bits, so dividing by 2^32 yields 0 up to but not including 1: a rate
    // of 0 never hits and a rate of 1 always does.
    const auto draw = [&rng] { return double(rng()) / 4294967296.0; };
    std::vector<Held> held;
    std::uint64_t order = 0;
    sockaddr_in client{};
    bool have_client = false;
    char buf[2048];
    while (!stop_) {
        const auto now = Clock::now();
        std::sort(held.begin(), held.end(),
                  [](const Held& x, const Held& y) { return x.due != y.due ? x.due < y.due : x.order < y.order; });
        auto due_end = held.begin();
        for (; due_end != held.end() && due_end->due <= now; ++due_end)
            ::sendto(udp_down_, due_end->bytes.data(), due_end->bytes.size(), 0, reinterpret_cast<sockaddr*>(&client),
                     sizeof(client));
        held.erase(held.begin(), due_end);
        int timeout = POLL_MS;
        // Milliseconds are cut off, so one is added to avoid waking too early: 3.4 ms left waits
        // 4, and 80 ms left is capped at 50.
        if (!held.empty())
            timeout = int(std::clamp<long long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(held.front().due - now).count() + 1, 1, POLL_MS));
        pollfd p[2] = {{udp_down_, POLLIN, 0}, {udp_up_, POLLIN, 0}};
        if (::poll(p, 2, timeout) <= 0) continue;
        if (p[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof(from);
            const ssize_t n = ::recvfrom(udp_down_, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                // The latest sender is the client, so one that comes back from another port gets
                // its audio there, including what is still held.
                client = from;
                have_client = true;
                ::send(udp_up_, buf, std::size_t(n), 0);
            }
        }
        if (p[1].revents & POLLIN) {
            const ssize_t n = ::recv(udp_up_, buf, sizeof(buf), 0);
            // Before the client's first datagram there is no address to send to. This also ensures
            // that nothing is held without one.
            if (n <= 0 || !have_client) continue;
            const bool audio = n >= 2 && ((std::uint8_t(buf[0]) << 8) | std::uint8_t(buf[1])) == UDP_AUDIO;
            // Everything else goes on at once, uncounted, and may overtake audio that is held.
            if (!audio) {
                ::sendto(udp_down_, buf, std::size_t(n), 0, reinterpret_cast<sockaddr*>(&client), sizeof(client));
                continue;
            }
            // Four draws for every datagram, whatever the settings: one seed gives the same losses at every
            // jitter, so runs differ only in what was changed.
            const double lose = draw(), delay = draw(), reorder = draw(), dup = draw();
            std::lock_guard<std::mutex> guard(mutex_);
            ++counts_.audio;
            if (lose < imp_.loss) {
                ++counts_.dropped;
                continue;
            }
            double ms = delay * imp_.jitter_ms;
            // 25 ms is more than a 20 ms frame: without jitter, a frame from 0 ms leaves at 25,
            // after the one from 20 ms. The counter tells how many got this delay, not how many
            // really changed places.
            if (reorder < imp_.reorder) {
                ms += 25;
                ++counts_.reordered;
            }
            const int copies = dup < imp_.duplicate ? 2 : 1;
            if (copies == 2) ++counts_.duplicated;
            // The clock is read again because now dates from before the poll and may be up to 50
            // ms old, which would shorten the delay.
            const auto due = Clock::now() + std::chrono::microseconds(static_cast<long long>(ms * 1000));
            for (int c = 0; c < copies; ++c) held.push_back({due, order++, std::vector<char>(buf, buf + n)});
        }
    }
}

}  // namespace orvenda::test
