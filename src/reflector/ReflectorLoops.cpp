// The four worker loops of a connection and the dispatch of what they receive.
#include "reflector/ReflectorClient.h"

#include "base/Signals.h"

#include <cerrno>
#include <exception>
#include <system_error>

namespace orvenda::reflector {

// Reads frames until the link ends. Whatever breaks the loop leads to the decision below it:
// nothing if the state has already left Connected, a reconnection if connect parameters are
// stored, otherwise a plain disconnect. The shared pointer is held by value, so the socket object
// outlives a replacement of tcp_.
void ReflectorClient::_tcp_loop(std::shared_ptr<TcpSocket> tcp) {
    using S = LinkState;
    // One counter serves three limits: silence strikes, failed reads and exceptions. Different
    // kinds of trouble therefore add up until a complete frame sets it back to 0.
    int errors = 0;
    double last_frame = now_();
    while (is_connected()) {
        try {
            bool timed_out = false;
            auto frame = _recv_tcp(*tcp, t_.tcp_header_timeout, timed_out);
            if (!is_connected()) break;
            if (timed_out) {
                // A read time-out alone is normal. Once the last frame is older than silence_lost,
                // each further time-out is a strike, because last_frame stays where it was. With
                // silence_strikes_max at 2, the third such time-out ends the loop.
                if (now_() - last_frame > t_.silence_lost) {
                    _log(QStringLiteral("TCP: Kein Heartbeat seit %1s").arg(t_.silence_lost), "warn");
                    if (++errors > t_.silence_strikes_max) {
                        _log(QStringLiteral("TCP: Verbindung verloren"), "err");
                        break;
                    }
                }
                continue;
            }
            if (!frame) {
                if (++errors > t_.tcp_errors_max) {
                    _log(QStringLiteral("TCP: Zu viele Fehler"), "err");
                    break;
                }
                continue;
            }
            errors = 0;
            last_frame = now_();
            handle_frame(frame->type, frame->payload);
        } catch (const std::system_error& e) {
            // std::system_error derives from std::exception, so this handler has to stand first. A
            // socket error ends the loop at once, while the other exceptions are tolerated up to
            // handler_errors_max.
            const int code = e.code().value();
            if (code == ECONNRESET)
                _log(QStringLiteral("❌ TCP: Verbindung vom Server getrennt"), "err");
            else if (code == EPIPE)
                _log(QStringLiteral("❌ TCP: Verbindung unterbrochen"), "err");
            else
                _log(QStringLiteral("❌ TCP: OS Fehler - %1").arg(QString::fromLocal8Bit(e.what())), "err");
            break;
        } catch (const std::exception& e) {
            _log(QStringLiteral("⚠️ TCP: %1").arg(QString::fromLocal8Bit(e.what())), "warn");
            if (++errors > t_.handler_errors_max) {
                _log(QStringLiteral("❌ TCP: Zu viele Fehler, trenne"), "err");
                break;
            }
        }
    }
    if (!is_connected()) return;  // ended by disconnect, cleanup or the owner
    // Stored parameters stand for the wish to stay connected; once they are cleared, a loss ends
    // in a plain disconnect.
    if (last_connect_params()) {
        // Only the loop that takes the state from Connected starts the reconnection.
        if (!_enter(S::Reconnecting, {S::Connected})) return;
        _log(QStringLiteral("🔄 Verbindung verloren — Auto-Reconnect..."), "warn");
        _cleanup_connection();
        aux_.start([this] { _auto_reconnect(); });
    } else {
        _disconnect();
    }
}

// Receives until the connection ends. The receive time-out bounds how long the loop can go without
// looking at is_connected() again.
void ReflectorClient::_udp_loop(std::shared_ptr<UdpSocket> udp, Endpoint addr) {
    char buf[UDP_BUFFER_BYTES];
    while (is_connected()) {
        std::size_t got = 0;
        Endpoint from;
        const IoResult r = udp->recv_from(buf, sizeof buf, t_.udp_recv_timeout, got, from);
        if (!is_connected()) break;
        if (r == IoResult::Ok) {
            try {
                _on_datagram(buf, got, from, addr);
            } catch (...) {
                // a datagram that cannot be used is dropped; the loop goes on
            }
        } else if (r != IoResult::Timeout) {
            // An error can return at once, unlike a time-out. Without this 10 ms pause a lasting
            // error would make the loop spin.
            _sleep_unless(0.01, [this] { return !is_connected(); });
        }
    }
}

// Sends a heartbeat on both channels when the interval is over. A failed round leaves last
// unchanged, so the next try comes after one tick and not after a whole interval. With a tick of 1
// s, an interval of 10 s and a limit of 3, failures at about 10, 11 and 12 s end the loop.
void ReflectorClient::_heartbeat_loop() {
    double last = now_();
    int failures = 0;
    while (is_connected()) {
        if (_sleep_unless(t_.heartbeat_tick, [this] { return !is_connected(); })) break;
        if (now_() - last < t_.heartbeat_interval) continue;
        int err = 0;
        const bool tcp_ok = _send_tcp(Msg::HEARTBEAT, {});
        // A UDP heartbeat that was not sent counts as a failure only if it left an error code;
        // false with err still 0 is accepted.
        const bool udp_ok = _udp_heartbeat(&err) || err == 0;
        if (tcp_ok && udp_ok) {
            failures = 0;
            last = now_();
        } else if (++failures >= t_.heartbeat_fail_max) {
            _log(QStringLiteral("TCP: Heartbeat senden fehlgeschlagen"), "err");
            // This ends only the sending of heartbeats. The change of state and the reconnection
            // are left to _tcp_loop.
            return;
        }
    }
}

// Ticks idle_checks() while connected. The checks compare timestamps and do not count ticks, so a
// missed tick merely delays a time-out by one tick.
void ReflectorClient::_idle_loop() {
    while (is_connected()) {
        if (_sleep_unless(t_.idle_tick, [this] { return !is_connected(); })) break;
        try {
            idle_checks();
        } catch (...) {
            // the next tick tries again
        }
    }
}

void ReflectorClient::_on_datagram(const char* data, std::size_t n, const Endpoint& from, const Endpoint& reflector) {
    if (!(from == reflector)) return;
    handle_datagram(reinterpret_cast<const std::uint8_t*>(data), n);
}

void ReflectorClient::handle_datagram(const std::uint8_t* data, std::size_t n) {
    // While transmitting, received audio is dropped before it can touch the roaming state, so
    // last_audio_time stands still during that time.
    if (!is_connected() || transmitting) return;
    const auto d = parse_datagram(data, n);
    // Heartbeats, the flush notices (102 to listeners, 103 to the talker) and audio without samples carry
    // nothing for the audio side.
    if (!d || d->type != Msg::UDP_AUDIO || !d->audio) return;
    // The sink is copied under its mutex and used after the release. It can be replaced meanwhile,
    // and the copy keeps the old one alive until audio() returns.
    std::shared_ptr<RxAudioSink> sink;
    {
        std::lock_guard<std::mutex> lock(hooks_mutex_);
        sink = sink_;
    }
    // Without a decoder the roaming must not learn of the audio either; otherwise _on_rx_audio
    // would announce a talker nobody can hear.
    if (!sink || !sink->has_decoder()) return;
    std::uint32_t tg;
    {
        // The outbox is declared before the lock and is therefore destroyed after it, once
        // roam_mutex_ is free. The same order is used wherever the two appear together and has to
        // be kept.
        Outbox out(hub_, &outbox_order_);
        std::lock_guard<std::mutex> lock(roam_mutex_);
        _on_rx_audio(out);
        tg = r_.current_tg;
    }
    sink->audio(tg, d->seq, d->audio, d->audio_len);
}

// Lets LIMITED_LOGS_PER_SECOND messages through per window of one second and counts the rest. With
// a limit of 5, eight messages in one window give five lines, and the first message of a later
// window reports the 3 suppressed ones. No timer is involved: without a further message the count
// stays unreported.
void ReflectorClient::_log_limited(const QString& text, const char* level) {
    int suppressed = 0;
    {
        std::lock_guard<std::mutex> lock(limit_mutex_);
        const double now = now_();
        if (now - limit_window_ >= 1.0) {
            suppressed = limit_suppressed_;
            limit_window_ = now;
            limit_count_ = 0;
            limit_suppressed_ = 0;
        }
        if (++limit_count_ > LIMITED_LOGS_PER_SECOND) {
            ++limit_suppressed_;
            return;
        }
    }
    if (suppressed > 0) _log(QStringLiteral("⚠️ TCP: %1 weitere Meldungen unterdrückt").arg(suppressed), "warn");
    _log(text, level);
}

void ReflectorClient::handle_frame(std::uint16_t type, const QByteArray& payload) {
    // The login reads its frames itself; after a disconnect or a loss nothing is taken.
    if (!is_connected()) return;
    // Also used for talker frames that are too short, so a malformed frame leaves a trace without
    // ending the connection.
    const auto unknown = [&] {
        _log_limited(QStringLiteral("⚠️ TCP Msg Typ=%1 Len=%2 Data=%3")
                         .arg(type)
                         .arg(payload.size())
                         .arg(hex_prefix(payload)),
                     "warn");
    };
    switch (type) {
        case Msg::HEARTBEAT:
            return;
        case Msg::TALKER_START:
            if (payload.size() < 6) return unknown();
            {
                Talker t = parse_talker(payload);
                Outbox out(hub_, &outbox_order_);
                std::lock_guard<std::mutex> lock(roam_mutex_);
                _on_talker_start(t.tg, t.call, out);
            }
            return;
        case Msg::TALKER_STOP:
            // A stop is accepted from 4 bytes on, where a start needs 6; _on_talker_stop has its
            // own rule for an empty call.
            if (payload.size() < 4) return unknown();
            {
                Talker t = parse_talker(payload);
                Outbox out(hub_, &outbox_order_);
                std::lock_guard<std::mutex> lock(roam_mutex_);
                _on_talker_stop(t.tg, t.call, out);
            }
            return;
        case Msg::REQUEST_QSY:
            if (auto tg = parse_u32(payload)) {
                {
                    // The lock ends before the signal is emitted. A directly connected slot runs
                    // in this thread, and if it called switch_tg() it would lock roam_mutex_ a
                    // second time. The talk group itself is not changed here.
                    std::lock_guard<std::mutex> lock(roam_mutex_);
                    r_.last_qsy_tg = *tg;
                }
                _log(QStringLiteral("📡 QSY Empfangen → TG %1").arg(*tg), "info");
                emit hub_->qsy_request(*tg);
            }
            return;
        case Msg::ERROR:
            // The server's own words, e.g. "TCP heartbeat timeout" before it closes the connection.
            _log_limited(QStringLiteral("❌ Reflector: %1").arg(parse_error_text(payload)), "err");
            return;
        // These types are known but need no action at this point. They are listed so that they do
        // not reach the log as unknown messages.
        case Msg::PROTO_VER:
        case Msg::PROTO_VER_DOWNGRADE:
        case Msg::AUTH_CHALLENGE:
        case Msg::AUTH_OK:
        case Msg::SERVER_INFO:
        case Msg::SELECT_TG:
        case Msg::TG_MONITOR:
        case Msg::NODE_INFO:
        case Msg::NODE_JOINED:
        case Msg::NODE_LEFT:
            return;
        default:
            return unknown();
    }
}

}  // namespace orvenda::reflector
