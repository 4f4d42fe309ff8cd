/*
 * Gives the reflector tests both ends of a connection: a real server run through shell scripts,
 * clients run as a child process or inside the test, and a fake server that follows a callback. A
 * test starts a server, points a client at its host and port, then polls the client's output or
 * the server's status JSON until the wanted state shows. ScriptedPeer runs its callback on one
 * thread per connection and can stand between a client and a real server, passing on TCP frames
 * and UDP datagrams. Its threads share a stop flag and poll in slices of 20 to 50 ms to notice it.
 */
#include "ReflectorHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>
#include <cerrno>

#include "base/Constants.h"
#include "reflector/Protocol.h"
#include "support/TestSupport.h"

namespace orvenda::test {

using namespace reflector;

namespace {

QString script(const char* name) {
    return QStringLiteral(ORVENDA_SOURCE_DIR "/tests/peers/reflector/") + name;
}

}  // namespace

// ---------------------------------------------------------------- RealReflector

namespace {

// The reflector takes TCP and UDP on its port and its status server TCP on the next one: all three must be free.
quint16 free_reflector_port(const QString& bind) {
    const QHostAddress address(bind);
    for (int attempt = 0; attempt < 50; ++attempt) {
        // All three sockets are held at the same time to prove the ports free together; leaving
        // the scope releases them for the server.
        QTcpServer tcp, status;
        QUdpSocket udp;
        if (!tcp.listen(address, 0)) break;
        const quint16 port = tcp.serverPort();
        // The limit keeps port + 1 in range: 65535 + 1 would wrap to 0 in 16 bits, which asks for
        // an arbitrary port and would succeed.
        if (port < 65535 && status.listen(address, port + 1) && udp.bind(address, port)) return port;
    }
    return free_tcp_port();
}

}  // namespace

// Port 0 means that a free one is picked. bind_ must be declared before port_ in the class,
// because members are initialised in declaration order and port_ reads bind_ after the parameter
// has been moved from.
RealReflector::RealReflector(QString bind, quint16 port)
    : bind_(std::move(bind)), port_(port ? port : free_reflector_port(bind_)) {}

RealReflector::~RealReflector() {
    stop();
}

bool RealReflector::start() {
    QByteArray out;
    // Blocks until the script ends, for at most 120 seconds; what the script printed is kept only
    // for the error text.
    const int rc = run_program(QStringLiteral("bash"), {script("start.sh"), QString::number(port_), bind_}, &out,
                               std::chrono::seconds(120));
    running_ = rc == 0;
    if (!running_) error_ = QStringLiteral("start.sh failed (%1): %2").arg(rc).arg(QString::fromUtf8(out));
    return running_;
}

// A stopped process keeps its sockets open and the kernel goes on taking data for them, so clients
// meet a silent server, not a closed connection. Returns false when the process can't be found or
// signalled.
bool RealReflector::freeze(bool on) {
    if (!running_) return false;
    // The pid file and the check of the process's command line follow tests/peers/reflector/stop.sh.
    const QByteArray base = qEnvironmentVariableIsSet("ORVENDA_REFLECTOR_DIR") ? qgetenv("ORVENDA_REFLECTOR_DIR")
                                                                               : QByteArray("/tmp/orvenda-reflector");
    const QString run = QStringLiteral("%1/run-%2-%3").arg(QString::fromLocal8Bit(base), bind_).arg(port_);
    const pid_t pid = read_file(run + QStringLiteral("/reflector.pid")).trimmed().toInt();
    // A missing or empty pid file reads as 0, and kill(0, ...) would stop the test's own process
    // group. The command line is checked because the number may by now belong to another process.
    if (pid <= 0 || !read_file(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains("svxreflector")) return false;
    if (::kill(pid, on ? SIGSTOP : SIGCONT) != 0) return false;
    frozen_ = on;
    return true;
}

// Does nothing unless the server is running, so the destructor can follow an explicit stop.
void RealReflector::stop(bool kill) {
    if (!running_) return;
    if (frozen_) freeze(false);  // a stopped process would not act on the signal to end
    QStringList args{script("stop.sh")};
    if (kill) args << QStringLiteral("--kill");
    args << QString::number(port_) << bind_;
    run_program(QStringLiteral("bash"), args, nullptr, std::chrono::seconds(20));
    running_ = false;
}

// Asks the status server on the port after the reflector's own. Empty when it can't be reached or
// no complete header arrives; after a timeout or close in mid-body, what has arrived is returned.
QByteArray RealReflector::status_json() const {
    TcpSocket sock;
    Endpoint ep;
    QString error;
    if (!resolve_ipv4(bind_.toStdString(), port_ + 1, ep, error) || !sock.connect_to(ep, 2.0, error)) return {};
    const QByteArray req = "GET /status HTTP/1.0\r\nHost: " + bind_.toUtf8() + "\r\n\r\n";
    if (!sock.send_all(req.constData(), static_cast<std::size_t>(req.size()))) return {};
    QByteArray resp;
    char buf[4096];
    // The server may keep the connection open: stop once Content-Length bytes of body have arrived.
    for (;;) {
        std::size_t got = 0;
        if (sock.recv_some(buf, sizeof buf, 2.0, got) != IoResult::Ok) break;
        resp.append(buf, static_cast<int>(got));
        const int body = resp.indexOf("\r\n\r\n");
        if (body < 0) continue;
        const QByteArray head = resp.left(body).toLower();
        const int cl = head.indexOf("content-length:");
        // Without a Content-Length the end can't be computed, so reading goes on until the server
        // closes or sends nothing for 2 seconds.
        if (cl < 0) continue;
        // 15 is the length of "content-length:". From the line "content-length: 42" the rest up to
        // the newline is cut out, and trimming removes the space and carriage return to leave 42.
        const int length = head.mid(cl + 15, head.indexOf('\n', cl) - cl - 15).trimmed().toInt();
        // The 4 is the blank line (CR LF CR LF) between header and body, which does not count
        // towards the length.
        if (resp.size() - body - 4 >= length) break;
    }
    const int body = resp.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : resp.mid(body + 4);
}

// ---------------------------------------------------------------- CliNode

CliNode::CliNode(const RealReflector& server, const QString& call, int tg, const QString& settings,
                 const QStringList& extra)
    : CliNode(server.host(), server.port(), call, tg, settings, extra) {}

CliNode::CliNode(const QString& host, quint16 port, const QString& call, int tg, const QString& settings,
                 const QStringList& extra) {
    // Both output streams are read as one, so wait_for finds a text whichever of them it went to.
    proc_.setProcessChannelMode(QProcess::MergedChannels);
    // ORVENDA_CLI: another build of the program, for a bench's before figures.
    proc_.start(qEnvironmentVariable("ORVENDA_CLI", QStringLiteral(ORVENDA_CLI_PATH)),
                QStringList{"--connect", "--host", host, "--port", QString::number(port), "--call", call, "--key",
                            SHARED_KEY, "--default-tg", QString::number(tg), "--monitor", QString::number(tg),
                            "--select-tg", QString::number(tg), "--settings", settings, "--duration", "60"} +
                    extra);
    proc_.waitForStarted(5000);
}

// Asks the process to end and kills it after 5 seconds. The last wait lets QProcess see the end
// before proc_ is destroyed.
CliNode::~CliNode() {
    if (proc_.state() == QProcess::NotRunning) return;
    proc_.terminate();
    if (!proc_.waitForFinished(5000)) proc_.kill();
    proc_.waitForFinished(2000);
}

QString CliNode::output() {
    out_ += QString::fromUtf8(proc_.readAll());
    return out_;
}

// Searches everything printed since the start, so a line that appeared earlier satisfies the wait
// at once.
bool CliNode::wait_for(const QString& fragment, std::chrono::milliseconds deadline) {
    return wait_until([&] { return output().contains(fragment); }, deadline);
}

// Returns the exit code, or -1 when the process does not end within 5 seconds or is ended by a
// signal. Output still waiting is collected first, so output() is complete afterwards.
int CliNode::stop() {
    proc_.terminate();
    const bool ended = proc_.waitForFinished(5000);
    output();
    return ended && proc_.exitStatus() == QProcess::NormalExit ? proc_.exitCode() : -1;
}

// ---------------------------------------------------------------- RealServerSuite

void RealServerSuite::SetUpTestSuite() {
    app();
    server = std::make_unique<RealReflector>();
    // One server serves the whole suite. The result is not checked here but before each test in
    // SetUp, through running().
    server->start();
}

void RealServerSuite::SetUp() {
    ORVENDA_REQUIRE_PEER(server->running(), server->error().toStdString());
}

Json RealServerSuite::status() {
    // The last argument makes a parse error give a discarded value instead of an exception, so an
    // empty reply does not throw.
    return Json::parse(server->status_json().toStdString(), nullptr, false);
}

bool RealServerSuite::on_tg(const char* call, int tg) {
    // Each poll fetches a fresh status. A node the server does not list yet comes back as null,
    // whose "tg" never equals a number, so the wait simply goes on.
    return wait_until([&] { return node_status(*server, call)["tg"] == tg; });
}

Json node_status(const RealReflector& server, const char* call) {
    const Json s = Json::parse(server.status_json().toStdString(), nullptr, false);
    // Each key is checked before it is read, since operator[] on a const Json must not be given a
    // missing key. Null stands for no reply, a broken one or an unlisted call.
    return s.is_object() && s.contains("nodes") && s["nodes"].contains(call) ? s["nodes"][call] : Json();
}

// ---------------------------------------------------------------- RecordingSink

void RecordingSink::audio(std::uint32_t tg, std::uint16_t seq, const std::uint8_t* opus, std::size_t len) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The bytes are copied, so the caller may reuse its buffer afterwards.
    packets_.push_back({tg, seq, QByteArray(reinterpret_cast<const char*>(opus), static_cast<int>(len))});
}

void RecordingSink::reset(bool) {
    ++resets_;
}

JitterStats RecordingSink::stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the packet count is real; nothing is buffered or dropped here, so the other two figures
    // stay 0.
    return {packets_.size(), 0, 0};
}

std::vector<RecordingSink::Packet> RecordingSink::packets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

// ---------------------------------------------------------------- Node

Timings Node::fast_timings() {
    Timings t;
    t.second = 0.05;
    t.connect_timeout = 5.0;
    t.login_frame_timeout = 5.0;
    t.tcp_header_timeout = 0.5;
    t.heartbeat_tick = 0.05;
    t.idle_tick = 0.05;
    t.reachability_timeout = 0.5;
    t.master_reachability_timeout = 0.5;
    t.internet_timeout = 0.5;
    return t;
}

// printer_ turns what the hub reports into text lines for the test to search, while client_
// reports to the same hub. The sink is shared with the client so that the test can still read its
// packets.
Node::Node(Timings timings, FailoverConfig failover, Clock clock)
    : printer_(&hub_, EventPrinter::all_events(), true, [this](const QString& line) { lines_ << line; }),
      sink_(std::make_shared<RecordingSink>()),
      client_(std::make_unique<ReflectorClient>(&hub_, std::move(timings), std::move(clock), std::move(failover))) {
    app();
    client_->set_rx_sink(sink_);
    client_->set_roger_beep([this](const QString& morse) {
        // Text and counter change under one lock, so that last_beep() can read from another thread
        // than the one that calls this.
        std::lock_guard<std::mutex> lock(beep_mutex_);
        last_beep_ = morse;
        ++beeps_;
    });
}

Node::~Node() {
    // The client goes first, while the hub, the sink and the mutex its callbacks use still exist.
    client_.reset();
}

ConnectParams Node::params(const RealReflector& server, const QString& call, const QString& monitor, int idle) const {
    ConnectParams p;
    p.host = server.host().toStdString();
    p.port = server.port();
    p.call = call;
    p.key = SHARED_KEY;
    p.default_tg = 9;
    const auto m = parse_monitor_tgs(monitor);
    p.monitor_tgs = m.tgs;
    p.monitor_tg_prio = m.prio;
    p.idle_timeout = idle;
    return p;
}

QStringList Node::lines() {
    // Signals queued from other threads reach printer_ only when events are processed, so lines_
    // would not grow in a test that merely polls. count() and wait_for() rely on this.
    QCoreApplication::processEvents();
    return lines_;
}

int Node::count(const QString& fragment) {
    int n = 0;
    for (const QString& l : lines())
        if (l.contains(fragment)) ++n;
    return n;
}

bool Node::wait_for(const QString& fragment, std::chrono::milliseconds deadline) {
    return wait_until([&] { return count(fragment) > 0; }, deadline);
}

QString Node::last_beep() const {
    std::lock_guard<std::mutex> lock(beep_mutex_);
    return last_beep_;
}

// Sends one frame every 20 ms and blocks the caller meanwhile: 50 frames take about a second. The
// flush comes after the last frame.
void Node::talk(int frames) {
    const QByteArray opus(reinterpret_cast<const char*>(OPUS_SILENCE.data()), static_cast<int>(OPUS_SILENCE.size()));
    for (int i = 0; i < frames; ++i) {
        client_->send_audio(opus);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    client_->send_flush();
}

// ---------------------------------------------------------------- ScriptedPeer

namespace {

// Takes the port in host byte order; 0 lets the kernel choose one when binding. The host must be a
// dotted IPv4 address and, for an upstream server, is the one that server is bound to.
sockaddr_in loopback(quint16 port, const QString& host = QStringLiteral("127.0.0.1")) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr);
    return a;
}

}  // namespace

ScriptedPeer::ScriptedPeer(std::function<void(Conn&)> script) : script_(std::move(script)) {
    _listen(false);
}

ScriptedPeer::ScriptedPeer(std::function<void(Conn&)> script, bool with_udp) : script_(std::move(script)) {
    _listen(with_udp);
}

ScriptedPeer::ScriptedPeer(std::function<void(Conn&)> script, const RealReflector& upstream)
    : script_(std::move(script)), up_host_(upstream.host()), up_port_(upstream.port()) {
    // This starts the accept thread, whose connections read up_host_ and up_port_, so both are set
    // in the initialiser list. The datagram thread starts last because it needs udp_up_fd_.
    _listen(true);
    udp_up_fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Connecting the datagram socket fixes its peer: send() needs no address, and only datagrams
    // from the real server are received.
    const sockaddr_in server = loopback(up_port_, up_host_);
    ::connect(udp_up_fd_, reinterpret_cast<const sockaddr*>(&server), sizeof server);
    udp_thread_ = std::thread([this] { _udp_relay(); });
}

void ScriptedPeer::_listen(bool with_udp) {
    // The client sends its datagrams to the number of its TCP port: with a relay both must be ours.
    for (int attempt = 0; attempt < 50; ++attempt) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = loopback(0);
        ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listen_fd_, 8);
        socklen_t len = sizeof a;
        // Puts the port chosen by the kernel into a, which the UDP bind below then uses for the
        // same number.
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (!with_udp) break;
        udp_fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (::bind(udp_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
        ::close(udp_fd_);
        ::close(listen_fd_);
        udp_fd_ = listen_fd_ = -1;
    }
    thread_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            // A blocking accept would not notice stop_, and the join in the destructor would hang.
            if (poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0) continue;
            ++accepted_;
            // Connections run side by side, so a script that touches shared data must cope with
            // being called on several threads at once.
            conns_.emplace_back([this, fd] {
                Conn c;
                c.fd_ = fd;
                c.stop_ = &stop_;
                // A port of 0 means no upstream. Only then does the script get the UDP socket;
                // with a relay, _udp_relay reads it, and two readers would take each other's
                // datagrams.
                if (up_port_ == 0) c.udp_fd_ = udp_fd_;
                if (up_port_ != 0) {
                    c.up_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
                    const sockaddr_in server = loopback(up_port_, up_host_);
                    if (::connect(c.up_fd_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
                        c.close();
                        return;
                    }
                }
                script_(c);
                c.close();
            });
        }
    });
}

// Serves one client at a time: replies go to whoever sent last, and those arriving before the
// first client datagram are dropped because no address is known yet.
void ScriptedPeer::_udp_relay() {
    sockaddr_in client{};
    socklen_t client_len = 0;
    char buf[2048];
    while (!stop_) {
        pollfd p[2] = {{udp_fd_, POLLIN, 0}, {udp_up_fd_, POLLIN, 0}};
        if (poll(p, 2, 50) <= 0) continue;
        if (p[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const auto n = ::recvfrom(udp_fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                client = from;
                client_len = len;
                ::send(udp_up_fd_, buf, static_cast<std::size_t>(n), 0);
            }
        }
        if (p[1].revents & POLLIN) {
            const auto n = ::recv(udp_up_fd_, buf, sizeof buf, 0);
            if (n > 0 && client_len > 0)
                ::sendto(udp_fd_, buf, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&client),
                         client_len);
        }
    }
}

ScriptedPeer::~ScriptedPeer() {
    stop_ = true;
    // The accept thread must end first, as it is the one that adds to conns_. The sockets are
    // closed only after all threads using them have ended.
    thread_.join();
    if (udp_thread_.joinable()) udp_thread_.join();
    for (auto& t : conns_) t.join();
    ::close(listen_fd_);
    for (int fd : {udp_fd_, udp_up_fd_})
        if (fd >= 0) ::close(fd);
}

// Sends start and stop for N0BURST, N1BURST and so on. A non-empty last_start adds a start without
// a stop, so that this talker is left open.
bool ScriptedPeer::Conn::send_talker_burst(std::uint32_t tg, int pairs, const QByteArray& last_start) {
    // Written in slices, so that a flood of a million pairs does not sit in this process first.
    constexpr int SLICE = 64 * 1024;
    QByteArray burst;
    for (int i = 0; i < pairs; ++i) {
        const QByteArray call = "N" + QByteArray::number(i) + "BURST";
        burst += encode_frame(Msg::TALKER_START, talker_payload(tg, call));
        burst += encode_frame(Msg::TALKER_STOP, talker_payload(tg, call));
        if (burst.size() >= SLICE) {
            if (!send(burst)) return false;
            burst.clear();
        }
    }
    if (!last_start.isEmpty()) burst += encode_frame(Msg::TALKER_START, talker_payload(tg, last_start));
    return burst.isEmpty() || send(burst);
}

// Passes frames both ways until the condition holds (true), or a side is gone or the peer stops
// (false). The condition sees each client frame after it has been forwarded, and a null pointer
// whenever 20 ms pass without traffic; frames from the server are not shown to it.
bool ScriptedPeer::Conn::relay(const std::function<bool(const Frame* from_client)>& until) {
    // Whole frames only, so that what the script sends between two calls lands between two of them. Returns
    // 1 when `until` held, -1 when a side is gone; frames still buffered wait for the next call.
    const auto pass = [&](int side) {
        FrameStream& in = side == 0 ? stream_ : up_stream_;
        Frame f;
        while (in.next(f) == FrameStream::Result::Frame) {
            const QByteArray bytes = encode_frame(f.type, f.payload);
            const int to = side == 0 ? up_fd_ : fd_;
            for (std::size_t done = 0; done < static_cast<std::size_t>(bytes.size());) {
                // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a
                // closed connection into an error return instead of a SIGPIPE that would end the
                // test program.
                const auto w = ::send(to, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (w <= 0) return -1;
                done += static_cast<std::size_t>(w);
            }
            if (side == 0 && until && until(&f)) return 1;
        }
        return 0;
    };
    // Frames left from an earlier call or from read_frame are already out of the socket, so poll
    // would not report them; they are passed on first.
    for (int side = 0; side < 2; ++side)
        if (const int r = pass(side)) return r > 0;
    char buf[4096];
    while (!*stop_) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {up_fd_, POLLIN, 0}};
        if (poll(p, 2, 20) <= 0) {
            if (until && until(nullptr)) return true;
            continue;
        }
        for (int side = 0; side < 2; ++side) {
            // Hang-up and error count as readable, so that recv reports the end. Skipping them
            // would make poll return at once again and again.
            if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const auto got = ::recv(p[side].fd, buf, sizeof buf, 0);
            if (got <= 0) return false;
            (side == 0 ? stream_ : up_stream_).feed(buf, static_cast<std::size_t>(got));
            if (const int r = pass(side)) return r > 0;
        }
    }
    return false;
}

// Keeps the connection open and discards what the client sends, until it closes or the peer stops.
void ScriptedPeer::Conn::drain() {
    char buf[4096];
    while (!*stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        if (::recv(fd_, buf, sizeof buf, 0) <= 0) return;
    }
}

// Setting -1 makes a second call harmless: the connection thread closes again after the script,
// when the old number might already belong to another socket.
void ScriptedPeer::Conn::close() {
    for (int* fd : {&fd_, &up_fd_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

bool ScriptedPeer::Conn::send(const QByteArray& bytes) {
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(bytes.size())) {
        const auto r =
            ::send(fd_, bytes.constData() + done, static_cast<std::size_t>(bytes.size()) - done, MSG_NOSIGNAL);
        if (r <= 0) return false;
        done += static_cast<std::size_t>(r);
    }
    return true;
}

bool ScriptedPeer::Conn::send_frame(std::uint16_t type, const QByteArray& payload) {
    return send(encode_frame(type, payload));
}

// The client's address is learnt from its first datagram, whose content is discarded. Waits up to
// 100 times 20 ms, about 2 seconds, for it, then returns false; once known, the address is kept.
bool ScriptedPeer::Conn::send_datagram(const QByteArray& datagram) {
    if (udp_fd_ < 0) return false;
    for (int waited = 0; !udp_client_known_ && waited < 100 && !*stop_; ++waited) {
        pollfd p{udp_fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[2048];
        socklen_t len = sizeof udp_client_;
        udp_client_known_ =
            ::recvfrom(udp_fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&udp_client_), &len) > 0;
    }
    return udp_client_known_ && ::sendto(udp_fd_, datagram.constData(), static_cast<std::size_t>(datagram.size()), 0,
                                         reinterpret_cast<const sockaddr*>(&udp_client_), sizeof udp_client_) > 0;
}

// Sends one byte at a time with gap seconds after each, so 10 bytes at 0.1 take about a second.
// Gives up when the peer stops or a send fails.
bool ScriptedPeer::Conn::trickle(const QByteArray& bytes, double gap) {
    for (const char b : bytes) {
        if (*stop_ || !send(QByteArray(1, b))) return false;
        std::this_thread::sleep_for(std::chrono::duration<double>(gap));
    }
    return true;
}

std::optional<Frame> ScriptedPeer::Conn::read_frame(double timeout) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(timeout * 1000));
    for (;;) {
        Frame f;
        // The buffer is looked at before the deadline, so a frame that has already been received
        // is returned even with a timeout of 0.
        if (stream_.next(f) == FrameStream::Result::Frame) return f;
        if (std::chrono::steady_clock::now() >= deadline || *stop_) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buf[4096];
        const auto r = ::recv(fd_, buf, sizeof buf, 0);
        if (r <= 0) return std::nullopt;
        stream_.feed(buf, static_cast<std::size_t>(r));
    }
}

// Plays the server's side of the handshake. On false the connection is still open, and the script
// decides what follows.
bool ScriptedPeer::Conn::login(const QByteArray& key, std::uint16_t client_id) {
    auto ver = read_frame(5);
    if (!ver || ver->type != Msg::PROTO_VER || ver->payload != proto_ver_payload(2, 0)) return false;
    const QByteArray challenge = QByteArray(20, '\x5a');
    QByteArray payload;
    put_string(payload, challenge);
    send_frame(Msg::AUTH_CHALLENGE, payload);
    auto resp = read_frame(5);
    if (!resp || resp->type != Msg::AUTH_RESPONSE) return false;
    // Only the end of the response is compared, so the key is checked but not which call the
    // client gives.
    const QByteArray expected = auth_response_payload(QString(), auth_digest(key, challenge)).mid(2);
    if (!resp->payload.endsWith(expected)) return false;
    send_frame(Msg::AUTH_OK);
    QByteArray info;
    put16(info, 0);
    put16(info, client_id);
    return send_frame(Msg::SERVER_INFO, info);
}

// ---------------------------------------------------------------- ListeningPeer

ListeningPeer::ListeningPeer()
    : peer_([](ScriptedPeer::Conn& c) {
          // The key must match the one params() sets. After a failed login the callback returns
          // and the connection is closed.
          if (c.login("k")) c.drain();
      }) {}

// Replaces only host, port and key; everything else the caller has set is kept.
ConnectParams ListeningPeer::params(ConnectParams p) const {
    p.host = "127.0.0.1";
    p.port = peer_.port();
    p.key = QStringLiteral("k");
    return p;
}

}  // namespace orvenda::test
