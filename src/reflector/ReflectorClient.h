#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/ThreadSet.h"
#include "net/Socket.h"
#include "reflector/LinkState.h"
#include "reflector/Outbox.h"
#include "reflector/Protocol.h"
#include "reflector/Timings.h"

namespace orvenda {
class Signals;
}

namespace orvenda::reflector {

struct JitterStats {
    std::uint64_t total = 0;
    std::uint64_t lost = 0;
    std::uint64_t late = 0;
    std::uint64_t concealed = 0;  // of the lost frames, made up by the decoder
    std::uint64_t recovered = 0;  // of the lost frames, rebuilt from the next packet's redundancy
};

// The receiving audio side (decoder, receive chain, jitter buffer). The client hands it every usable audio
// datagram of the reflector on the UDP thread and resets it at talker starts and connection changes.
class RxAudioSink {
public:
    virtual ~RxAudioSink() = default;
    // Without a decoder the client drops audio datagrams before they reach the sink.
    virtual bool has_decoder() const = 0;
    virtual void audio(std::uint32_t tg, std::uint16_t seq, const std::uint8_t* opus, std::size_t len) = 0;
    // Empties the jitter buffer; with talker true also resets the receive gain control.
    virtual void reset(bool talker) = 0;
    virtual JitterStats stats() const = 0;
};

// Plays the roger beep (one or two Morse characters) locally; must return at once.
using RogerBeep = std::function<void(const QString& morse)>;

// The arguments of a connect call; kept for reconnection.
struct ConnectParams {
    std::string host;
    int port = 0;
    QString call;
    QString key;
    std::uint32_t default_tg = 9;
    std::vector<std::uint32_t> monitor_tgs;
    int idle_timeout = 60;
    QString location;
    QString locator;
    QString lat;
    QString lon;
    QString sysop;
    bool dev_mode = false;
    std::map<std::uint32_t, int> monitor_tg_prio;
};

// A copy of the roaming fields, taken under the roaming lock.
struct RoamingState {
    std::uint32_t default_tg = 9;
    std::vector<std::uint32_t> monitor_tgs;
    std::map<std::uint32_t, int> monitor_tg_prio;
    int current_tg_prio = 0;
    bool is_idle = true;
    std::uint32_t current_tg = 0;
    int idle_timeout = 60;
    double last_activity = 0;
    bool tg_hold = false;
    std::uint32_t last_qsy_tg = 0;
    QString active_talker;
    std::uint32_t active_talker_tg = 0;
    QString callsign;
    double talker_stop_time = 0;
    double last_audio_time = 0;
};

// Fail-over values of the home network (from network.json).
struct FailoverConfig {
    std::string master1_host;
    std::string master2_host;
    int master_check_interval = 30;
    std::string internet_check_host;
    std::string internet_check_dns;
    int internet_check_dns_port = 53;
    static FailoverConfig from_network();
};

// The one connection of the program to a reflector: login, worker loops, reconnection with fail-over, and
// talk-group roaming. All public methods may be called from any thread; connect blocks and belongs on a
// background thread.
class ReflectorClient {
public:
    explicit ReflectorClient(Signals* hub, Timings timings = {}, Clock clock = steady_seconds,
                             FailoverConfig failover = FailoverConfig::from_network());
    ~ReflectorClient();
    ReflectorClient(const ReflectorClient&) = delete;
    ReflectorClient& operator=(const ReflectorClient&) = delete;

    // ---- connection
    bool connect(const ConnectParams& params);
    void disconnect();
    LinkState state() const { return state_; }
    bool is_connected() const { return state_ == LinkState::Connected; }
    // A reconnection after a loss waits for its next attempt (an attempt itself is Connecting, Authenticating).
    bool reconnecting() const { return state_ == LinkState::Reconnecting; }
    // For tests that follow the sequence: called after each change of state(), on the thread that made it, with
    // the state left and the state entered.
    void set_state_hook(std::function<void(LinkState from, LinkState to)> hook);
    // Tests, fuzzers and benchmarks only: the state a login ends in, without a socket or worker loops, so what is
    // handed to handle_frame and handle_datagram is taken and what would be sent goes nowhere. disconnect() ends it.
    void enter_connected_for_tests();
    std::uint16_t client_id() const { return client_id_; }
    std::optional<ConnectParams> last_connect_params() const;

    // ---- roaming and talk groups
    void switch_tg(std::uint32_t tg);
    void go_scan();
    void request_qsy(std::uint32_t tg = 0);
    // Hold suspends the idle time-out; only meaningful outside scan mode.
    void set_hold(bool on);
    RoamingState roaming() const;
    // The monitor list changed: takes effect for roaming at once, is sent to a connected reflector and is kept
    // for the login of a reconnection.
    void set_monitor(std::uint32_t default_tg, std::vector<std::uint32_t> tgs, std::map<std::uint32_t, int> prio);
    // Live-feed corrections of the talker on the current talk group.
    void set_active_talker(const QString& call, std::uint32_t tg);
    void note_talker_stop_time();
    // Something was sent (start and end of a transmission): the idle time-out counts from now.
    void note_activity();
    void set_roger(bool enabled, const QString& morse);
    void set_station(const QString& location, const QString& locator, const QString& lat, const QString& lon);

    // ---- hand-overs to the audio issue's parts
    void set_rx_sink(std::shared_ptr<RxAudioSink> sink);
    void set_roger_beep(RogerBeep beep);
    // Called on the reconnection's thread when it gives up after its last attempt.
    void set_gave_up_hook(std::function<void()> hook);
    // Datagrams of the transmit side; counter and send are one step, so a heartbeat never overtakes a flush.
    bool send_audio(const QByteArray& opus);
    bool send_flush();

    // ---- what the worker loops do with one received message; public for the fuzzer and the benchmarks. Taken
    // only while connected.
    void handle_frame(std::uint16_t type, const QByteArray& payload);
    void handle_datagram(const std::uint8_t* data, std::size_t n);
    // The checks of the idle loop (audio time-out, idle time-out).
    void idle_checks();

    // Written by the transmitter of this connection only; read here to keep the roaming quiet while sending.
    std::atomic<bool> transmitting{false};

private:
    // The one writer of state_: moves it to `to` when it is one of `from` and the table allows the change, and
    // returns the state it left. Nullopt when another thread moved it first (a disconnect during the login) or
    // the table refuses the change (a fault of ours, logged).
    std::optional<LinkState> _enter(LinkState to, std::initializer_list<LinkState> from);
    bool _shutting_down() const { return state_ == LinkState::ShuttingDown; }

    // connection (ReflectorConnection.cpp)
    // `back`: where a failed login leaves the state, Offline or, for an attempt of a reconnection, Reconnecting.
    bool _connect_impl(const ConnectParams& params, LinkState back);
    bool _auth(const QString& call, const QString& key);
    // With an outbox (under the roaming lock) the warning about a frame too big for the reflector waits in it.
    bool _send_tcp(std::uint16_t type, const QByteArray& payload, Outbox& out);
    bool _send_tcp(std::uint16_t type, const QByteArray& payload);
    // One frame. The header must be whole within header_timeout; the payload then within the payload time-out,
    // or, with whole_frame (the login), within the header's time. timed_out: the header's time ran out (with
    // whole_frame, the frame's).
    std::optional<Frame> _recv_tcp(TcpSocket& sock, double header_timeout, bool& timed_out, bool whole_frame = false);
    using Deadline = std::chrono::steady_clock::time_point;
    static Deadline deadline_in(double seconds);
    IoResult _recv_exact(TcpSocket& sock, char* buf, std::size_t n, Deadline deadline, std::size_t& have);
    bool _send_datagram(std::uint16_t type, const QByteArray& audio, bool need_client_id, int* err = nullptr);
    bool _udp_heartbeat(int* err = nullptr);
    void _send_tg_monitor(const std::vector<std::uint32_t>& tgs, Outbox& out);
    void _send_select_tg(std::uint32_t tg, Outbox& out);
    void _send_node_info();
    void _close_sockets();
    void _cleanup_connection();
    void _disconnect(bool notify = true);
    // What every end of a connection does after the state changed: sockets, workers, audio side, the guard's time.
    void _end_connection(bool notify);
    void _wait_threads_done(double timeout);
    void _log(const QString& text, const char* level) const;
    void _status(const QString& text) const;
    // Warnings caused by the reflector's messages: at most LIMITED_LOGS_PER_SECOND, so a flooding reflector
    // cannot fill the log or the queue to the window.
    void _log_limited(const QString& text, const char* level);
    // Sleeps up to seconds; returns early (true) as soon as stop() holds or the client shuts down.
    bool _sleep_unless(double seconds, const std::function<bool()>& stop);

    // loops (ReflectorLoops.cpp)
    void _tcp_loop(std::shared_ptr<TcpSocket> tcp);
    void _udp_loop(std::shared_ptr<UdpSocket> udp, Endpoint addr);
    void _heartbeat_loop();
    void _idle_loop();
    void _on_datagram(const char* data, std::size_t n, const Endpoint& from, const Endpoint& reflector);

    // reconnection (ReflectorReconnect.cpp)
    void _auto_reconnect();
    bool _check_host_reachable(const std::string& host, int port, double timeout) const;
    // Whether the configured internet check passes; nullopt when none is configured.
    std::optional<bool> _check_internet() const;
    void _master_check_loop(std::string master_host, int master_port);

    // roaming (ReflectorRoaming.cpp); the underscore methods expect the roaming lock to be held and leave what
    // they report in the outbox
    void _activate_tg(std::uint32_t tg, Outbox& out);
    void _go_idle(Outbox& out);
    void _on_talker_start(std::uint32_t tg, QString call, Outbox& out);
    void _on_talker_stop(std::uint32_t tg, const QString& call, Outbox& out);
    void _on_rx_audio(Outbox& out);
    void _take_over_params(const ConnectParams& p);

    Signals* hub_;
    OutboxOrder outbox_order_;  // before every thread that fills an outbox, so it outlives them
    const Timings t_;
    const Clock now_;
    const FailoverConfig failover_;

    // sockets: replaced by connect, shut down by cleanup; each loop holds its own reference
    mutable std::mutex sock_mutex_;
    std::shared_ptr<TcpSocket> tcp_;
    std::shared_ptr<UdpSocket> udp_;
    Endpoint udp_addr_;
    std::mutex send_mutex_;      // TCP frames whole and unmixed
    std::mutex datagram_mutex_;  // counter and datagram send as one step
    std::atomic<std::uint16_t> client_id_{0};
    std::atomic<std::uint16_t> seq_{0};
    // a header whose rest had not arrived when the receive time-out struck
    char hdr_buf_[FRAME_HEADER_BYTES]{};
    std::size_t hdr_have_ = 0;

    std::atomic<LinkState> state_{LinkState::Offline};
    std::atomic<double> _last_disconnect_time{0};
    // the login's parameters and the node information announced from them
    mutable std::mutex params_mutex_;
    std::optional<ConnectParams> _last_connect_params;
    NodeInfo station_;

    // roaming
    mutable std::mutex roam_mutex_;
    RoamingState r_;
    bool roger_enabled_ = true;
    QString roger_char_ = QStringLiteral("K");
    std::mutex hooks_mutex_;
    std::shared_ptr<RxAudioSink> sink_;
    RogerBeep roger_beep_;
    std::function<void()> gave_up_;
    std::function<void(LinkState, LinkState)> state_hook_;

    // threads
    ThreadSet _threads;  // the four workers of the current connection
    ThreadSet aux_;      // reconnection and master check
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    std::atomic<unsigned> cancel_gen_{0};  // counts disconnects requested from outside
    static constexpr int LIMITED_LOGS_PER_SECOND = 20;
    std::mutex limit_mutex_;
    double limit_window_ = 0;
    int limit_count_ = 0;
    int limit_suppressed_ = 0;
};

}  // namespace orvenda::reflector
