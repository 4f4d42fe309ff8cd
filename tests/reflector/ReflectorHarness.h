#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Json.h"
#include "base/Signals.h"
#include "cli/EventPrinter.h"
#include "reflector/ReflectorClient.h"

namespace orvenda::test {

inline const QString SHARED_KEY = QStringLiteral("shared secret key");

// The real protocol-2.0 reflector server, started through tests/peers/reflector on a loopback address.
class RealReflector {
public:
    explicit RealReflector(QString bind = QStringLiteral("127.0.0.1"), quint16 port = 0);
    ~RealReflector();
    bool start();  // false with error() when the server could not be started
    void stop(bool kill = false);
    // Freezes the running server (SIGSTOP) or lets it go on (SIGCONT): its sockets stay open and nothing answers.
    bool freeze(bool on);
    bool running() const { return running_; }
    quint16 port() const { return port_; }
    QString host() const { return bind_; }
    QString error() const { return error_; }
    // GET /status of the server's HTTP port; empty when unavailable.
    QByteArray status_json() const;

private:
    QString bind_;
    quint16 port_;
    bool running_ = false;
    bool frozen_ = false;
    QString error_;
};

// A node's entry in a real server's status document; null when the node is not listed.
Json node_status(const RealReflector& server, const char* call);

// A test suite sharing one real server; every test uses callsigns of its own (the server keeps a lost
// callsign for ~25 s). A derived SetUp calls this one first and returns when it skipped or failed.
class RealServerSuite : public ::testing::Test {
protected:
    static inline std::unique_ptr<RealReflector> server;
    static void SetUpTestSuite();
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override;

    static Json status();
    // The server learns SELECT_TG asynchronously; its status shows when it has.
    static bool on_tg(const char* call, int tg);
};

// orvenda-cli as another node on a real server: connected and on talk group `tg` (monitored and selected) for up
// to a minute; extra arguments make it transmit (--tx-wav) or record (--record). Terminated on destruction.
class CliNode {
public:
    CliNode(const RealReflector& server, const QString& call, int tg, const QString& settings,
            const QStringList& extra);
    // The same through something in between (a proxy) that listens on host:port.
    CliNode(const QString& host, quint16 port, const QString& call, int tg, const QString& settings,
            const QStringList& extra);
    ~CliNode();
    CliNode(const CliNode&) = delete;
    CliNode& operator=(const CliNode&) = delete;
    // Everything it printed so far (standard output and errors).
    QString output();
    bool wait_for(const QString& fragment, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    // Ends it with SIGTERM; its exit code, -1 when it did not end normally.
    int stop();
    bool running() const { return proc_.state() != QProcess::NotRunning; }
    // Ended by a signal (a crash) rather than by an exit.
    bool crashed() const { return !running() && proc_.exitStatus() == QProcess::CrashExit; }
    qint64 pid() const { return proc_.processId(); }

private:
    QProcess proc_;
    QString out_;
};

// Records what the audio side would receive.
class RecordingSink : public reflector::RxAudioSink {
public:
    struct Packet {
        std::uint32_t tg;
        std::uint16_t seq;
        QByteArray opus;
    };
    bool has_decoder() const override { return true; }
    void audio(std::uint32_t tg, std::uint16_t seq, const std::uint8_t* opus, std::size_t len) override;
    void reset(bool talker) override;
    reflector::JitterStats stats() const override;
    std::vector<Packet> packets() const;
    int resets() const { return resets_; }

private:
    mutable std::mutex mutex_;
    std::vector<Packet> packets_;
    std::atomic<int> resets_{0};
};

// One station: a client with its hub, a printer that records every notification as the CLI prints it, a sink
// and a roger-beep counter.
class Node {
public:
    explicit Node(reflector::Timings timings = fast_timings(), reflector::FailoverConfig failover = {},
                  reflector::Clock clock = reflector::steady_seconds);
    ~Node();

    static reflector::Timings fast_timings();
    reflector::ConnectParams params(const RealReflector& server, const QString& call, const QString& monitor = "262",
                                    int idle = 0) const;

    reflector::ReflectorClient& client() { return *client_; }
    std::shared_ptr<RecordingSink> sink() { return sink_; }
    // Lines so far ("[level] text" or one JSON object), after processing queued notifications.
    QStringList lines();
    bool wait_for(const QString& fragment, std::chrono::milliseconds deadline = std::chrono::seconds(10));
    int count(const QString& fragment);
    int beeps() const { return beeps_; }
    QString last_beep() const;
    // Sends n audio frames 20 ms apart, then the flush.
    void talk(int frames);

private:
    Signals hub_;
    QStringList lines_;
    EventPrinter printer_;
    std::shared_ptr<RecordingSink> sink_;
    std::unique_ptr<reflector::ReflectorClient> client_;
    std::atomic<int> beeps_{0};
    mutable std::mutex beep_mutex_;
    QString last_beep_;
};

// A misbehaving reflector for what the real one will not do on demand. Runs the script once per accepted
// connection on its own thread. Given a real server upstream, it can also stand in front of it: the script then
// passes the client's session through (relay) and puts its own frames between the real ones.
class ScriptedPeer {
public:
    class Conn {
    public:
        // Answers the login like the real server; checks the digest against the key.
        bool login(const QByteArray& key, std::uint16_t client_id = 4711);
        bool send(const QByteArray& bytes);
        bool send_frame(std::uint16_t type, const QByteArray& payload = {});
        // One byte at a time, `gap` seconds apart: a peer that keeps every single read alive but never ends a
        // frame. False when the client went away or the peer stops.
        bool trickle(const QByteArray& bytes, double gap);
        // A datagram to the client, from the peer's port (a peer made with_udp); the client's address is the one
        // its first heartbeat came from.
        bool send_datagram(const QByteArray& datagram);
        std::optional<reflector::Frame> read_frame(double timeout);
        // `pairs` talker start/stop pairs of other stations (N0BURST, N1BURST, ...) on tg, back to back; then,
        // when given, the start of `last_start`, who goes on talking.
        bool send_talker_burst(std::uint32_t tg, int pairs, const QByteArray& last_start = {});
        // With an upstream: passes whole frames both ways between the client and the real server until `until`
        // holds (true), or the stop or a closed side (false). `until` sees each frame just passed on from the
        // client, and null every 20 ms without one. What the script sends between two calls lands between two
        // passed frames.
        bool relay(const std::function<bool(const reflector::Frame* from_client)>& until = {});
        // Reads and drops what the client sends until it closes the connection or the peer stops.
        void drain();
        bool stopping() const { return *stop_; }
        void close();

    private:
        friend class ScriptedPeer;
        int fd_ = -1;
        int up_fd_ = -1;
        const std::atomic<bool>* stop_ = nullptr;
        int udp_fd_ = -1;
        sockaddr_in udp_client_{};
        bool udp_client_known_ = false;
        reflector::FrameStream stream_;
        reflector::FrameStream up_stream_;
    };

    explicit ScriptedPeer(std::function<void(Conn&)> script);
    // With a UDP socket of its own on its port, for datagrams of the script's (Conn::send_datagram).
    ScriptedPeer(std::function<void(Conn&)> script, bool with_udp);
    // In front of the real server: each connection gets its own upstream TCP connection, and the datagrams on the
    // peer's port go to the server's and back (one client at a time).
    ScriptedPeer(std::function<void(Conn&)> script, const RealReflector& upstream);
    ~ScriptedPeer();
    quint16 port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    void _listen(bool with_udp);
    void _udp_relay();

    std::function<void(Conn&)> script_;
    int listen_fd_ = -1;
    int udp_fd_ = -1;     // the client's side, on port_
    int udp_up_fd_ = -1;  // towards the real server
    QString up_host_;
    quint16 up_port_ = 0;
    quint16 port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::thread udp_thread_;
    std::vector<std::thread> conns_;
};

// A reflector that takes any login with the key "k" and then only listens: a client logged in for a test that
// hands it frames and datagrams itself (handle_frame, handle_datagram) and drives its clock.
class ListeningPeer {
public:
    ListeningPeer();
    // `p` pointed at this peer, with its key.
    reflector::ConnectParams params(reflector::ConnectParams p = {}) const;
    int accepted() const { return peer_.accepted(); }

private:
    ScriptedPeer peer_;
};

}  // namespace orvenda::test
