// Connection life of ReflectorClient: connect and login, sockets, sending, cleanup and disconnect.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "base/Constants.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"

namespace orvenda::reflector {

// Copies the values once, so a client keeps the ones it was built with. internet_check_dns_port is
// not taken from the network configuration and stays at its default of 53.
FailoverConfig FailoverConfig::from_network() {
    const NetworkConfig& net = network();
    FailoverConfig f;
    f.master1_host = net.master1_host;
    f.master2_host = net.master2_host;
    f.master_check_interval = net.master_check_interval;
    f.internet_check_host = net.internet_check_host;
    f.internet_check_dns = net.internet_check_dns;
    return f;
}

// ---------------------------------------------------------------- life

ReflectorClient::ReflectorClient(Signals* hub, Timings timings, Clock clock, FailoverConfig failover)
    : hub_(hub), t_(std::move(timings)), now_(std::move(clock)), failover_(std::move(failover)) {
    // Matches the default talk group 9 of RoamingState until a login or set_monitor brings a real
    // list.
    r_.monitor_tgs = {9};
}

// The state changes first: ShuttingDown ends the waits in _sleep_unless and is in none of the
// source lists used by connect, the login or _disconnect, so nothing here leads out of it again.
// The _disconnect calls therefore leave the state alone and just close sockets and wait for
// workers.
ReflectorClient::~ReflectorClient() {
    using S = LinkState;
    _enter(S::ShuttingDown, {S::Offline, S::Connecting, S::Authenticating, S::Connected, S::Reconnecting});
    {
        std::lock_guard<std::mutex> lock(params_mutex_);
        _last_connect_params.reset();
    }
    wake_.notify_all();
    ++cancel_gen_;
    _disconnect(false);  // the owner is going away: nobody left to tell
    _threads.join_all();
    aux_.join_all();
    // A reconnection may have logged in again just before it saw the shutdown.
    _disconnect(false);
    // Collects workers that a late login started after the first join_all had returned; by now
    // aux_ is joined, so its threads can start no more.
    _threads.join_all();
}

// Works as a compare-and-swap loop, so of two threads that want to leave the same state one wins
// and the other gets nullopt. If a disconnect sets Offline while the login tries Authenticating to
// Connected, the login finds Offline missing from `from` and gives up silently. Only a change the
// table forbids is logged.
std::optional<LinkState> ReflectorClient::_enter(LinkState to, std::initializer_list<LinkState> from) {
    LinkState left = state_.load();
    for (;;) {
        if (std::find(from.begin(), from.end(), left) == from.end()) return std::nullopt;
        if (!allowed_transition(left, to)) {
            _log(QStringLiteral("❌ Verbindungszustand: %1 → %2 nicht vorgesehen")
                     .arg(QLatin1String(link_state_name(left)), QLatin1String(link_state_name(to))),
                 "err");
            return std::nullopt;
        }
        // A failed exchange writes the current state into left, so both checks above run again on
        // the new value before the next try.
        if (state_.compare_exchange_weak(left, to)) break;
    }
    // The hook is copied under the lock and called without it, so it may itself call
    // set_state_hook. The state can already have moved on when it runs, which is why it gets both
    // states as arguments.
    std::function<void(LinkState, LinkState)> hook;
    {
        std::lock_guard<std::mutex> lock(hooks_mutex_);
        hook = state_hook_;
    }
    if (hook) hook(left, to);
    return left;
}

void ReflectorClient::set_state_hook(std::function<void(LinkState, LinkState)> hook) {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    state_hook_ = std::move(hook);
}

// Takes the steps of a real login one by one, so the transition table and the state hook see the
// usual sequence. The sockets stay null, and sending then returns false.
void ReflectorClient::enter_connected_for_tests() {
    using S = LinkState;
    _enter(S::Connecting, {S::Offline});
    _enter(S::Authenticating, {S::Connecting});
    _enter(S::Connected, {S::Authenticating});
}

// Worker threads emit through hub_ until the destructor has joined them, so the hub must not be
// null and must outlive the client.
void ReflectorClient::_log(const QString& text, const char* level) const {
    emit hub_->log(text, QLatin1String(level));
}

void ReflectorClient::_status(const QString& text) const {
    emit hub_->status(text);
}

// Checks the stop condition before the deadline, so a condition that already holds returns true
// even for a wait of 0 seconds. stop runs with wake_mutex_ held and must not call _sleep_unless
// itself. The time is real steady time, not the injected clock now_.
bool ReflectorClient::_sleep_unless(double seconds, const std::function<bool()>& stop) {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    std::unique_lock<std::mutex> lock(wake_mutex_);
    for (;;) {
        if (_shutting_down() || (stop && stop())) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // wake_ is notified without holding wake_mutex_, so a notification can fall between the
        // check and the wait. Slices of at most 50 ms bound the delay that causes, and also pick
        // up conditions nobody notifies about.
        wake_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(50)));
    }
}

std::optional<ConnectParams> ReflectorClient::last_connect_params() const {
    std::lock_guard<std::mutex> lock(params_mutex_);
    return _last_connect_params;
}

// ---------------------------------------------------------------- connect

bool ReflectorClient::connect(const ConnectParams& params) {
    using S = LinkState;
    // Claims the connection: a second connect finds Connecting and returns false. The state left
    // is kept, so a failed attempt of a reconnection goes back to Reconnecting and one by the
    // operator to Offline.
    const std::optional<LinkState> from = _enter(S::Connecting, {S::Offline, S::Reconnecting});
    if (!from) return false;

    const double last = _last_disconnect_time.load();
    // 0 means that no connection has ended yet, so the first connect does not wait.
    if (last > 0) {
        const double elapsed = (now_() - last) / t_.second;
        // Elapsed time is counted in units of t_.second, and the rest is rounded down to whole
        // steps. With a guard of 5 and 2.3 elapsed, floor(2.7) gives 2 steps; a result of 0 or
        // less skips the loop.
        const int remaining = static_cast<int>(std::floor(t_.reconnect_guard - elapsed));
        const unsigned gen = cancel_gen_;
        for (int r = remaining; r >= 1; --r) {
            _log(QStringLiteral("⏳ Reconnect in %1s...").arg(r), "info");
            // A disconnect during the wait cancels this connect.
            if (_sleep_unless(t_.second, [&] { return gen != cancel_gen_; })) {
                // Does nothing if the disconnect has already set Offline. If the disconnect has so
                // far only raised cancel_gen_, its own _enter still moves the restored state to
                // Offline.
                _enter(*from, {S::Connecting});
                return false;
            }
        }
    }
    // Gives the workers of the previous connection a bounded time to finish before the members
    // they share with the next one, such as the sockets, seq_ and client_id_, are set anew.
    _wait_threads_done(t_.join_before_connect);
    return _connect_impl(params, *from);
}

// The two locks are taken one after the other, never nested, so no lock order between
// params_mutex_ and roam_mutex_ arises here.
void ReflectorClient::_take_over_params(const ConnectParams& p) {
    {
        std::lock_guard<std::mutex> lock(params_mutex_);
        _last_connect_params = p;
        station_.sw_ver = BUILD_VERSION;
        station_.default_tg = p.default_tg;
        station_.website = network().website;
        station_.location = p.location;
        station_.locator = p.locator;
        station_.lat = p.lat;
        station_.lon = p.lon;
        station_.sysop = p.sysop;
    }
    std::lock_guard<std::mutex> lock(roam_mutex_);
    r_.default_tg = p.default_tg;
    // An empty list becomes the default talk group alone: with default_tg 9 the client monitors
    // {9}.
    r_.monitor_tgs = p.monitor_tgs.empty() ? std::vector<std::uint32_t>{p.default_tg} : p.monitor_tgs;
    r_.monitor_tg_prio = p.monitor_tg_prio;
    r_.idle_timeout = p.idle_timeout;
    r_.callsign = p.call;
    r_.current_tg_prio = 0;
}

// Runs the whole login on the calling thread and starts the workers only at the end, so until then
// the login is the one reader of the new TCP socket. Every failure goes through `fail`, which
// restores the state, tears the connection down and returns false.
bool ReflectorClient::_connect_impl(const ConnectParams& p, LinkState back) {
    using S = LinkState;
    const unsigned gen = cancel_gen_;
    _take_over_params(p);
    const auto fail = [&](const QString& error) {
        // An empty error means that the failing step has logged its own message or that a
        // disconnect ended the login, which is no error to report.
        if (!error.isEmpty()) _log(QStringLiteral("❌ %1").arg(error), "err");
        _enter(back, {S::Connecting, S::Authenticating, S::Connected});
        // Clears _last_connect_params under params_mutex_, so it must run before the lock below:
        // the mutex is not recursive, and the parameters put back would be wiped again.
        _end_connection(true);
        // Kept so a running reconnection can go on; not when the operator disconnected meanwhile.
        std::lock_guard<std::mutex> lock(params_mutex_);
        if (gen == cancel_gen_) _last_connect_params = p;
        return false;
    };
    _log(QStringLiteral("📡 Verbinde zu %1:%2...").arg(QString::fromStdString(p.host)).arg(p.port), "info");
    if (p.dev_mode) _log(QStringLiteral("🔧 Entwicklermodus aktiv (Inkognito)"), "warn");

    Endpoint ep;
    QString error;
    if (!resolve_ipv4(p.host, p.port, ep, error)) return fail(error);
    auto tcp = std::make_shared<TcpSocket>();
    {
        std::lock_guard<std::mutex> lock(sock_mutex_);
        tcp_ = tcp;  // visible at once, so a disconnect during the connect attempt can shut it down
    }
    if (!tcp->connect_to(ep, t_.connect_timeout, error)) return fail(error);
    _log(QStringLiteral("✅ TCP verbunden"), "ok");

    auto udp = std::make_shared<UdpSocket>();
    if (!udp->open(error)) return fail(error);
    {
        std::lock_guard<std::mutex> lock(sock_mutex_);
        udp_ = udp;
        udp_addr_ = ep;
        // Bytes of a half-received header from the previous connection must not be put in front of
        // the new stream, or each frame boundary after them would be wrong.
        hdr_have_ = 0;
    }
    {
        std::lock_guard<std::mutex> lock(hooks_mutex_);
        if (sink_) sink_->reset(false);
    }
    seq_ = 0;
    // 0 stands for "no id yet": until SERVER_INFO brings one, _send_datagram refuses heartbeats
    // and flushes.
    client_id_ = 0;

    // Fails when a disconnect has moved the state away from Connecting during the connect attempt.
    if (!_enter(S::Authenticating, {S::Connecting})) return fail({});
    _log(QStringLiteral("📡 Starte Auth..."), "info");
    if (!_auth(p.call, p.key)) return fail({});

    {
        // Declared before the lock guard, so it is destroyed after roam_mutex_ has been released.
        // Swapping the two lines would end the outbox while the lock is still held.
        Outbox out(hub_, &outbox_order_);
        std::lock_guard<std::mutex> lock(roam_mutex_);
        // Reads the list from r_ and not from the parameters, so a set_monitor call made during
        // the login is announced as well.
        _send_tg_monitor(r_.monitor_tgs, out);
        _send_select_tg(0, out);
    }
    if (!p.dev_mode)
        _send_node_info();
    else
        _log(QStringLiteral("🔇 NodeInfo übersprungen (Inkognito)"), "info");

    {
        std::lock_guard<std::mutex> lock(roam_mutex_);
        // Matches the SELECT_TG of 0 just sent: the client starts idle, without a talk group, a
        // hold or a talker left over from the connection before.
        r_.is_idle = true;
        r_.current_tg = 0;
        r_.tg_hold = false;
        r_.active_talker.clear();
        r_.active_talker_tg = 0;
        r_.last_activity = 0;
    }
    // A disconnect raced the login.
    if (state_ != S::Connected || tcp->is_closed()) return fail(QStringLiteral("Verbindung geschlossen"));
    // Each socket loop gets its own reference, so the socket object lives until the loop returns,
    // even after _close_sockets has emptied the members.
    _threads.start([this, tcp] { _tcp_loop(tcp); });
    _threads.start([this, udp, ep] { _udp_loop(udp, ep); });
    _threads.start([this] { _heartbeat_loop(); });
    _threads.start([this] { _idle_loop(); });

    emit hub_->connected(true);
    _log(QStringLiteral("✅ Verbunden mit %1:%2").arg(QString::fromStdString(p.host)).arg(p.port), "ok");
    _status(QStringLiteral("%1 ← %2").arg(p.call, QString::fromStdString(p.host)));
    emit hub_->tg_changed(0, true, QString());
    // Lets sleeping threads check their stop condition at once instead of at the end of their
    // slice.
    wake_.notify_all();
    return true;
}

// Sends PROTO_VER, expects AUTH_CHALLENGE, answers with AUTH_RESPONSE, expects AUTH_OK and then
// reads one more frame for the client id. The results of the sends are not checked, because a lost
// connection shows in the read that follows.
bool ReflectorClient::_auth(const QString& call, const QString& key) {
    std::shared_ptr<TcpSocket> tcp;
    {
        std::lock_guard<std::mutex> lock(sock_mutex_);
        tcp = tcp_;
    }
    if (!tcp) return false;
    _log(QStringLiteral("📡 Auth mit %1...").arg(call), "info");
    const auto read = [&](QString& error) -> std::optional<Frame> {
        bool timed_out = false;
        // The last argument makes header and payload share one time limit, so a slow peer cannot
        // stretch a login step beyond login_frame_timeout.
        auto f = _recv_tcp(*tcp, t_.login_frame_timeout, timed_out, true);
        if (!f) error = timed_out ? QStringLiteral("timed out") : QStringLiteral("Verbindung geschlossen");
        return f;
    };
    const auto server_error = [&](const Frame& f) {
        if (f.type == Msg::ERROR) _log(QStringLiteral("❌ Reflector: %1").arg(parse_error_text(f.payload)), "err");
    };
    QString error;
    _send_tcp(Msg::PROTO_VER, proto_ver_payload());
    auto f = read(error);
    if (!f) {
        _log(QStringLiteral("❌ Auth Fehler: %1").arg(error), "err");
        return false;
    }
    std::optional<QByteArray> challenge;
    // A wrong message type and an unusable payload both leave challenge empty and end in the same
    // message below; the logged type tells them apart.
    if (f->type == Msg::AUTH_CHALLENGE) challenge = parse_challenge(f->payload);
    if (!challenge) {
        _log(QStringLiteral("❌ Kein Challenge (typ=%1)").arg(f->type), "err");
        server_error(*f);
        return false;
    }
    // The key serves as HMAC key over the challenge, as UTF-8 bytes. Only the call and the 20-byte
    // digest go over the wire, not the key.
    _send_tcp(Msg::AUTH_RESPONSE, auth_response_payload(call, auth_digest(key.toUtf8(), *challenge)));
    f = read(error);
    if (!f) {
        _log(QStringLiteral("❌ Auth Fehler: %1").arg(error), "err");
        return false;
    }
    if (f->type != Msg::AUTH_OK) {
        _log(QStringLiteral("❌ Auth fehlgeschlagen"), "err");
        server_error(*f);
        return false;
    }
    f = read(error);
    if (!f) {
        _log(QStringLiteral("❌ Auth Fehler: %1").arg(error), "err");
        return false;
    }
    // A frame of another type or a payload below 4 bytes does not fail the login; client_id_ then
    // stays 0.
    if (f->type == Msg::SERVER_INFO)
        if (auto id = parse_server_info(f->payload)) client_id_ = *id;
    _log(QStringLiteral("✅ Auth OK (ID: %1)").arg(client_id_.load()), "ok");
    if (!_enter(LinkState::Connected, {LinkState::Authenticating})) return false;  // disconnected meanwhile
    for (int i = 0; i < t_.login_udp_heartbeats; ++i) {
        // The gap lies between heartbeats, not before the first: 3 heartbeats take 2 gaps. A
        // shutdown cuts the gaps short.
        if (i > 0) _sleep_unless(t_.login_udp_heartbeat_gap, {});
        _udp_heartbeat();
    }
    return true;
}

// ---------------------------------------------------------------- sending and receiving

bool ReflectorClient::_send_tcp(std::uint16_t type, const QByteArray& payload) {
    Outbox out(hub_, &outbox_order_);
    return _send_tcp(type, payload, out);
}

// The socket reference is copied under sock_mutex_ and used without it, so a send that blocks does
// not keep _close_sockets from closing the socket. False means no socket, a frame too big or a
// failed send.
bool ReflectorClient::_send_tcp(std::uint16_t type, const QByteArray& payload, Outbox& out) {
    std::shared_ptr<TcpSocket> tcp;
    {
        std::lock_guard<std::mutex> lock(sock_mutex_);
        tcp = tcp_;
    }
    if (!tcp) return false;
    // The 2 bytes are the type, which the size field counts too. A payload of 16382 bytes gives
    // exactly 16384 and is sent; 16383 is refused.
    if (static_cast<std::size_t>(payload.size()) + 2 > FRAME_SEND_MAX) {
        // The reflector would close the connection on it, and the next login would send it again.
        const QString text =
            QStringLiteral("⚠️ TCP: Nachricht Typ=%1 mit %2 Bytes zu groß für den Reflector, nicht gesendet")
                .arg(type)
                .arg(payload.size() + 2);
        // The text is captured by value because the outbox may run this after the function has
        // returned.
        out.then([this, text] { _log_limited(text, "warn"); });
        return false;
    }
    const QByteArray frame = encode_frame(type, payload);
    std::lock_guard<std::mutex> lock(send_mutex_);
    return tcp->send_all(frame.constData(), static_cast<std::size_t>(frame.size()));
}

ReflectorClient::Deadline ReflectorClient::deadline_in(double seconds) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// `have` is both input and output: reading goes on behind the bytes already there, and a time-out
// leaves the count correct for a later call. With 4 of 6 bytes present, the next read asks for 2
// at buf + 4.
IoResult ReflectorClient::_recv_exact(TcpSocket& sock, char* buf, std::size_t n, Deadline deadline, std::size_t& have) {
    // One deadline for all the pieces: a peer that trickles a byte now and then must not hold the read for ever.
    while (have < n) {
        const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        std::size_t got = 0;
        const IoResult r = sock.recv_some(buf + have, n - have, std::max(0.0, left), got);
        if (r != IoResult::Ok) return r;
        have += got;
    }
    return IoResult::Ok;
}

// Nullopt with timed_out false covers a closed socket, an impossible size and, outside the login,
// a payload that came too late. hdr_buf_ and hdr_have_ are members without a lock, so only one
// thread at a time may read.
std::optional<Frame> ReflectorClient::_recv_tcp(TcpSocket& sock, double header_timeout, bool& timed_out,
                                                bool whole_frame) {
    timed_out = false;
    const Deadline header_deadline = deadline_in(header_timeout);
    // Bytes of a header that timed out half-way stay in hdr_buf_ for the next call, so the stream never slips.
    const IoResult hr = _recv_exact(sock, hdr_buf_, FRAME_HEADER_BYTES, header_deadline, hdr_have_);
    if (hr == IoResult::Timeout) {
        timed_out = true;
        return std::nullopt;
    }
    if (hr != IoResult::Ok) {
        hdr_have_ = 0;
        return std::nullopt;
    }
    hdr_have_ = 0;
    const FrameHeader h = parse_frame_header(reinterpret_cast<const std::uint8_t*>(hdr_buf_));
    // Must come before payload_size(): for a size of 1 the unsigned subtraction of 2 would wrap to
    // a huge number and end up in resize.
    if (!h.valid()) {
        _log(QStringLiteral("TCP: Korrupte Framegröße (%1)").arg(h.size), "warn");
        return std::nullopt;
    }
    Frame f;
    f.type = h.type;
    f.payload.resize(static_cast<int>(h.payload_size()));
    std::size_t have = 0;
    const Deadline payload_deadline = whole_frame ? header_deadline : deadline_in(t_.frame_payload_timeout);
    // A size field of 2 means an empty payload, for which this returns Ok without touching the
    // socket.
    const IoResult pr = _recv_exact(sock, f.payload.data(), h.payload_size(), payload_deadline, have);
    if (pr == IoResult::Timeout) {
        _log(QStringLiteral("⚠️ TCP: Frame-Daten Timeout"), "warn");
        // Outside the login this stays false: the header is used up and the partial payload is
        // dropped, so the next call would take payload bytes for a header. It must not look like a
        // harmless quiet period.
        timed_out = whole_frame;
        return std::nullopt;
    }
    if (pr != IoResult::Ok) return std::nullopt;
    return f;
}

// err is set to 0 first, so a refusal for lack of a socket or client id can be told from a failed
// send only by its missing error code.
bool ReflectorClient::_send_datagram(std::uint16_t type, const QByteArray& audio, bool need_client_id, int* err) {
    if (err) *err = 0;
    std::shared_ptr<UdpSocket> udp;
    Endpoint addr;
    {
        std::lock_guard<std::mutex> lock(sock_mutex_);
        udp = udp_;
        addr = udp_addr_;
    }
    if (!udp) return false;
    // The reflector drops datagrams numbered older than the last it saw: number and send under one lock.
    std::lock_guard<std::mutex> lock(datagram_mutex_);
    const std::uint16_t id = client_id_;
    if (need_client_id && id == 0) return false;
    const QByteArray d = encode_datagram(type, id, seq_.load(), audio);
    if (!udp->send_to(addr, d.constData(), static_cast<std::size_t>(d.size()), err)) return false;
    // The number advances only after a successful send, so a failed one leaves no gap in the
    // sequence. After 65535 it wraps to 0.
    seq_.store(static_cast<std::uint16_t>(seq_.load() + 1));
    return true;
}

bool ReflectorClient::_udp_heartbeat(int* err) {
    return _send_datagram(Msg::UDP_HEARTBEAT, {}, true, err);
}

bool ReflectorClient::send_audio(const QByteArray& opus) {
    // Audio does not require a client id and goes out with id 0 if none was assigned, unlike
    // heartbeat and flush.
    return _send_datagram(Msg::UDP_AUDIO, opus, false);
}

bool ReflectorClient::send_flush() {
    return _send_datagram(Msg::UDP_FLUSH, {}, true);
}

void ReflectorClient::_send_tg_monitor(const std::vector<std::uint32_t>& tgs, Outbox& out) {
    // Only the warning is made here; tg_monitor_payload does the cutting to the first
    // MONITOR_TGS_MAX entries.
    if (tgs.size() > MONITOR_TGS_MAX)
        out.log(QStringLiteral("⚠️ Monitor: %1 Talkgroups, nur die ersten %2 gemeldet")
                    .arg(tgs.size())
                    .arg(MONITOR_TGS_MAX),
                "warn");
    _send_tcp(Msg::TG_MONITOR, tg_monitor_payload(tgs), out);
}

void ReflectorClient::_send_select_tg(std::uint32_t tg, Outbox& out) {
    _send_tcp(Msg::SELECT_TG, select_tg_payload(tg), out);
}

void ReflectorClient::_send_node_info() {
    NodeInfo info;
    {
        std::lock_guard<std::mutex> lock(params_mutex_);
        // Copied so that params_mutex_ is not held while the network send may block.
        info = station_;
    }
    _send_tcp(Msg::NODE_INFO, node_info_payload(node_info_json(info)));
    _log(QStringLiteral("📍 NodeInfo: %1").arg(info.locator.isEmpty() ? QStringLiteral("keine") : info.locator), "info");
}

// Updates both copies, because the next login overwrites station_ from its parameters. Nothing is
// sent here, so a running connection keeps what it announced.
void ReflectorClient::set_station(const QString& location, const QString& locator, const QString& lat,
                                  const QString& lon) {
    std::lock_guard<std::mutex> lock(params_mutex_);
    // The next login of a reconnection announces these, not the ones of the first login.
    if (_last_connect_params) {
        _last_connect_params->location = location;
        _last_connect_params->locator = locator;
        _last_connect_params->lat = lat;
        _last_connect_params->lon = lon;
    }
    station_.location = location;
    station_.locator = locator;
    station_.lat = lat;
    station_.lon = lon;
}

// ---------------------------------------------------------------- closing

void ReflectorClient::_close_sockets() {
    std::shared_ptr<TcpSocket> tcp;
    std::shared_ptr<UdpSocket> udp;
    {
        std::lock_guard<std::mutex> lock(sock_mutex_);
        tcp.swap(tcp_);
        udp.swap(udp_);
    }
    if (tcp) tcp->close();
    if (udp) udp->close();
}

void ReflectorClient::_wait_threads_done(double timeout) {
    // The calling thread is left out because a thread that waited for itself would not return.
    _threads.join_except_current(timeout);
}

// Unlike _end_connection it leaves _last_connect_params in place, so a reconnection still has what
// it needs to log in again.
void ReflectorClient::_cleanup_connection() {
    _close_sockets();
    _wait_threads_done(t_.join_on_loss);
    {
        std::lock_guard<std::mutex> lock(hooks_mutex_);
        if (sink_) sink_->reset(false);
    }
    _last_disconnect_time = now_();
    emit hub_->connected(false);
    _status(::tr("main.connection_lost"));
}

void ReflectorClient::disconnect() {
    // Raised before anything is torn down: a login that fails because of this disconnect then sees
    // the changed count and does not put its parameters back.
    ++cancel_gen_;
    _disconnect();
}

void ReflectorClient::_disconnect(bool notify) {
    using S = LinkState;
    // From Offline or ShuttingDown this changes nothing, but the clean-up below still runs.
    _enter(S::Offline, {S::Connecting, S::Authenticating, S::Connected, S::Reconnecting});
    _end_connection(notify);
}

void ReflectorClient::_end_connection(bool notify) {
    {
        std::lock_guard<std::mutex> lock(params_mutex_);
        _last_connect_params.reset();
    }
    wake_.notify_all();
    _close_sockets();
    _wait_threads_done(t_.join_on_disconnect);
    {
        std::lock_guard<std::mutex> lock(hooks_mutex_);
        // Comes after the wait for the workers, so a datagram still being handled does not refill
        // the jitter buffer, unless the wait ran out of time.
        if (sink_) sink_->reset(false);
    }
    // The guard time in connect counts from here, after a failed login as well as after a
    // disconnect.
    _last_disconnect_time = now_();
    if (!notify) return;
    emit hub_->connected(false);
    _status(QStringLiteral("Getrennt"));
}

// The same lock is held while sink_->reset runs and while the old sink is released, so neither a
// sink's reset nor its destructor may call a setter guarded by hooks_mutex_. The new sink is not
// reset here.
void ReflectorClient::set_rx_sink(std::shared_ptr<RxAudioSink> sink) {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    sink_ = std::move(sink);
}

void ReflectorClient::set_roger_beep(RogerBeep beep) {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    roger_beep_ = std::move(beep);
}

void ReflectorClient::set_gave_up_hook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(hooks_mutex_);
    gave_up_ = std::move(hook);
}

}  // namespace orvenda::reflector
