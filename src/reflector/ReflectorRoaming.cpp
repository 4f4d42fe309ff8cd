// Talk-group roaming: manual and automatic selection, talker start and stop, time-outs, hold, QSY.
#include <algorithm>
#include <cmath>

#include "base/Constants.h"
#include "base/Signals.h"
#include "reflector/ReflectorClient.h"

namespace orvenda::reflector {

namespace {

// Groups without an entry have priority 0. As an alert needs a strictly higher priority, such a
// group cannot interrupt another one of priority 0 or more.
int prio_of(const std::map<std::uint32_t, int>& prio, std::uint32_t tg) {
    const auto it = prio.find(tg);
    return it == prio.end() ? 0 : it->second;
}

}  // namespace

// Hands out a copy taken under the lock, so the caller sees fields that belong together but not
// later changes.
RoamingState ReflectorClient::roaming() const {
    std::lock_guard<std::mutex> lock(roam_mutex_);
    return r_;
}

// Updates the stored parameters and the live state one after the other, so params_mutex_ and
// roam_mutex_ are not held together. The list is copied into the parameters first because it is
// moved from further down.
void ReflectorClient::set_monitor(std::uint32_t default_tg, std::vector<std::uint32_t> tgs,
                                  std::map<std::uint32_t, int> prio) {
    {
        // A reconnection logs in with the stored parameters: they carry the new list to the next server too.
        std::lock_guard<std::mutex> lock(params_mutex_);
        if (_last_connect_params) {
            _last_connect_params->default_tg = default_tg;
            _last_connect_params->monitor_tgs = tgs;
            _last_connect_params->monitor_tg_prio = prio;
        }
    }
    Outbox out(hub_, &outbox_order_);
    std::lock_guard<std::mutex> lock(roam_mutex_);
    r_.default_tg = default_tg;
    // An empty list becomes the default group alone, so there is something to monitor. The stored
    // parameters keep the empty list as it was given.
    r_.monitor_tgs = tgs.empty() ? std::vector<std::uint32_t>{default_tg} : std::move(tgs);
    r_.monitor_tg_prio = std::move(prio);
    // The server forwards only monitored talk groups: a running connection learns the new list at once.
    if (is_connected()) _send_tg_monitor(r_.monitor_tgs, out);
}

void ReflectorClient::set_active_talker(const QString& call, std::uint32_t tg) {
    std::lock_guard<std::mutex> lock(roam_mutex_);
    r_.active_talker = call;
    r_.active_talker_tg = tg;
}

void ReflectorClient::note_talker_stop_time() {
    std::lock_guard<std::mutex> lock(roam_mutex_);
    r_.talker_stop_time = now_();
}

// Restarts the idle time-out. It also ends the state after a fresh selection, in which
// last_activity is 0 and the time-out does not run.
void ReflectorClient::note_activity() {
    std::lock_guard<std::mutex> lock(roam_mutex_);
    r_.last_activity = now_();
}

void ReflectorClient::set_roger(bool enabled, const QString& morse) {
    std::lock_guard<std::mutex> lock(roam_mutex_);
    roger_enabled_ = enabled;
    roger_char_ = morse.isEmpty() ? QStringLiteral("K") : morse.toUpper();
}

void ReflectorClient::set_hold(bool on) {
    std::lock_guard<std::mutex> lock(roam_mutex_);
    // Hold needs a selected group: asked for while scanning, it is stored as off.
    r_.tg_hold = on && !r_.is_idle;
}

// Manual selection. Unlike _activate_tg() it lifts the hold, forgets the talker and sends the
// selection even if the group is already the current one. Group 0 is refused; go_scan() is the way
// back to scanning.
void ReflectorClient::switch_tg(std::uint32_t tg) {
    Outbox out(hub_, &outbox_order_);
    std::lock_guard<std::mutex> lock(roam_mutex_);
    if (!is_connected() || tg < 1) return;
    r_.tg_hold = false;
    r_.active_talker.clear();
    r_.active_talker_tg = 0;
    r_.is_idle = false;
    r_.current_tg = tg;
    r_.current_tg_prio = prio_of(r_.monitor_tg_prio, tg);
    r_.last_activity = 0;  // a fresh choice stays until something is heard or sent on it
    _send_select_tg(tg, out);
    out.tg_changed(tg, false, QString());
    out.log(QStringLiteral("→ TG %1").arg(tg), "info");
}

void ReflectorClient::go_scan() {
    Outbox out(hub_, &outbox_order_);
    std::lock_guard<std::mutex> lock(roam_mutex_);
    // The hold is lifted even if _go_idle() then declines, for example during a transmission.
    r_.tg_hold = false;
    _go_idle(out);
}

void ReflectorClient::request_qsy(std::uint32_t tg) {
    Outbox out(hub_, &outbox_order_);
    std::lock_guard<std::mutex> lock(roam_mutex_);
    if (!is_connected()) {
        out.log(QStringLiteral("QSY: Nicht verbunden"), "warn");
        return;
    }
    // The reflector ignores a QSY request from a node without a talk group; say so instead of pretending.
    if (r_.is_idle) {
        out.log(QStringLiteral("⚠️ QSY: Erst eine Talkgruppe wählen (im Scan-Modus nicht möglich)"), "warn");
        return;
    }
    _send_tcp(Msg::REQUEST_QSY, request_qsy_payload(tg), out);
    if (tg > 0)
        out.log(QStringLiteral("📡 QSY Request → TG %1").arg(tg), "info");
    else
        out.log(QStringLiteral("📡 QSY Request → Random TG"), "info");
}

// Automatic selection; the caller holds roam_mutex_. Nothing is sent or reported for group 0 or
// for the group already selected.
void ReflectorClient::_activate_tg(std::uint32_t tg, Outbox& out) {
    if (tg == 0 || tg == r_.current_tg) return;
    r_.is_idle = false;
    r_.current_tg = tg;
    r_.current_tg_prio = prio_of(r_.monitor_tg_prio, tg);
    r_.last_activity = 0;
    _send_select_tg(tg, out);
    out.tg_changed(tg, false, r_.active_talker);
}

void ReflectorClient::_go_idle(Outbox& out) {
    bool has_tcp;
    {
        // sock_mutex_ is taken here while the caller holds roam_mutex_. Code holding sock_mutex_
        // must therefore not ask for roam_mutex_, or the two can block each other.
        std::lock_guard<std::mutex> lock(sock_mutex_);
        has_tcp = tcp_ != nullptr;
    }
    // The test for is_idle prevents a second report, and the one for transmitting keeps the group
    // from being taken away during a transmission. The hold is not examined here; that is up to
    // the callers.
    if (r_.is_idle || transmitting || !is_connected() || !has_tcp) return;
    r_.current_tg_prio = 0;
    r_.active_talker.clear();
    r_.active_talker_tg = 0;
    r_.is_idle = true;
    r_.current_tg = 0;
    _send_select_tg(0, out);
    out.tg_changed(0, true, QString());
    out.log(QStringLiteral("Scan"), "info");
}

// Decides whether a starting talker concerns us. While scanning, a monitored group or the default
// group is selected; otherwise the talker has to be on the current group. The caller holds
// roam_mutex_.
void ReflectorClient::_on_talker_start(std::uint32_t tg, QString call, Outbox& out) {
    if (DEBUG_AUDIO)
        out.log(QStringLiteral("🔍 Talker Start empfangen: %1 auf TG %2 (aktuell TG %3, Scan %4)")
                    .arg(call.isEmpty() ? QStringLiteral("[leer]") : call)
                    .arg(tg)
                    .arg(r_.current_tg)
                    .arg(r_.is_idle ? QStringLiteral("ja") : QStringLiteral("nein")),
                "info");
    if (tg == 0) return;  // no talk group to follow
    const int new_prio = prio_of(r_.monitor_tg_prio, tg);
    const bool monitored = std::find(r_.monitor_tgs.begin(), r_.monitor_tgs.end(), tg) != r_.monitor_tgs.end();
    bool ours = false;
    if (r_.is_idle) {
        if (monitored || tg == r_.default_tg) {
            _activate_tg(tg, out);
            r_.current_tg_prio = new_prio;
            ours = true;
        }
    } else if (tg == r_.current_tg) {
        ours = true;
    } else if (monitored && new_prio > r_.current_tg_prio) {
        // A more important group raises an alert but does not switch. If the current priority is
        // 2, a monitored group with 3 raises it and one with 2 does not.
        out.log(QStringLiteral("⚡ Prio-TG %1 aktiv (Prio %2) — warte auf Bestätigung").arg(tg).arg(new_prio), "warn");
        out.prio_tg_alert(tg, call, new_prio);
    }
    if (!ours) return;
    // A repeated start without a call keeps the name already known for this group. Otherwise the
    // placeholder "---" marks a talker whose name is unknown.
    if (call.isEmpty() && r_.active_talker_tg == tg) call = r_.active_talker;
    if (call.isEmpty()) call = QStringLiteral("---");
    out.log(QStringLiteral("Talker Start: %1 auf TG#%2").arg(call).arg(tg), "info");
    r_.active_talker = call;
    r_.active_talker_tg = tg;
    // The start counts as audio too. The audio time-out in idle_checks() can thus end a talker
    // from whom no audio arrives.
    r_.last_activity = r_.last_audio_time = now_();
    {
        // hooks_mutex_ is taken inside roam_mutex_, here and in the functions below, so the
        // reverse order must not be used anywhere.
        std::lock_guard<std::mutex> hooks(hooks_mutex_);
        if (sink_) sink_->reset(true);
    }
    out.talker_start(tg, call, true);
    out.tg_changed(r_.current_tg, r_.is_idle, call);
}

void ReflectorClient::_on_talker_stop(std::uint32_t tg, const QString& call, Outbox& out) {
    if (r_.is_idle || tg != r_.current_tg) return;
    const double now = now_();
    const QString& active = r_.active_talker;
    // The placeholder is excluded because there is no real name to compare a stop with; a stop for
    // the current group then ends it.
    if (!active.isEmpty() && active != QLatin1String("---")) {
        if (!call.isEmpty() && call != active) {
            // A stop for someone other than the active talker may be late, so recent audio
            // overrules it. With a window of 2 s it is ignored if the last audio came 0.5 s ago
            // and accepted after 3 s.
            if (now - r_.last_audio_time < t_.stop_other_audio_window) {
                out.log(QStringLiteral("Talker Stop: %1 [ignoriert - %2 aktiv, Audio läuft]").arg(call, active),
                        "info");
                return;
            }
            out.log(QStringLiteral("Talker Stop: %1 [akzeptiert - kein Audio mehr]").arg(call), "info");
        } else if (call.isEmpty() && now - r_.last_audio_time < t_.stop_empty_audio_window) {
            out.log(QStringLiteral("Talker Stop: [leer] ignoriert - Audio aktiv"), "info");
            return;
        }
    }
    JitterStats stats;
    RogerBeep beep;
    {
        std::lock_guard<std::mutex> hooks(hooks_mutex_);
        if (sink_) stats = sink_->stats();
        // No beep follows our own transmission; the calls are compared without regard to case. A
        // stop without a call does get one.
        if (r_.callsign.compare(call, Qt::CaseInsensitive) != 0 || call.isEmpty()) beep = roger_beep_;
    }
    // The loss is the share of lost packets in those expected: 95 received and 5 lost give 5 /
    // 100, or 5 %. With nothing received it is shown as 0.
    const double loss = stats.total == 0
                            ? 0.0
                            : double(stats.lost) / double(std::max<std::uint64_t>(1, stats.total + stats.lost)) * 100.0;
    // How much of the loss the listener did not hear as a drop-out; only said when there was any.
    const QString mended = stats.recovered + stats.concealed == 0
                               ? QString()
                               : QStringLiteral(", %1 FEC, %2 PLC").arg(stats.recovered).arg(stats.concealed);
    out.log(QStringLiteral("Talker Stop: %1 auf TG#%2 (%3 pkts, %4% lost%5)")
                .arg(call)
                .arg(tg)
                .arg(stats.total)
                .arg(static_cast<long long>(std::llround(loss)))
                .arg(mended),
            "info");
    r_.active_talker.clear();
    r_.active_talker_tg = 0;
    // The one time starts the idle time-out, the other keeps straggling packets from opening a new
    // talker in _on_rx_audio().
    r_.last_activity = r_.talker_stop_time = now;
    out.talker_stop(tg, true);
    out.tg_changed(r_.current_tg, r_.is_idle, QString());
    // After the notifications and outside the lock: the player only hands the sound over, but must never hold
    // up the roaming.
    if (beep && roger_enabled_ && !transmitting) out.then([beep, morse = roger_char_] { beep(morse); });
}

void ReflectorClient::_on_rx_audio(Outbox& out) {
    const double now = now_();
    // A talker_stop_time of 0 means that no stop has been noted yet. Otherwise the pause must be
    // over: with 1.5 s and a stop at 100 s, audio at 101 s is taken as a remainder and audio at
    // 102 s opens a talker.
    if (!r_.is_idle && r_.active_talker.isEmpty() &&
        (r_.talker_stop_time == 0 || now - r_.talker_stop_time > t_.unannounced_after_stop)) {
        // Joined a transmission whose TALKER_START we missed.
        r_.active_talker = QStringLiteral("---");
        r_.active_talker_tg = r_.current_tg;
        {
            std::lock_guard<std::mutex> hooks(hooks_mutex_);
            if (sink_) sink_->reset(false);
        }
        out.log(QStringLiteral("RX: Aktive Übertragung auf TG %1").arg(r_.current_tg), "info");
        out.talker_start(r_.current_tg, QStringLiteral("---"), true);
    }
    r_.last_audio_time = now;
}

// First ends a talker whose audio has stayed away, then returns to scanning after a long silence.
// Both steps work under one lock, so no talker can start between them.
void ReflectorClient::idle_checks() {
    Outbox out(hub_, &outbox_order_);
    std::lock_guard<std::mutex> lock(roam_mutex_);
    if (!is_connected()) return;
    const double now = now_();
    if (!r_.active_talker.isEmpty() && !transmitting && r_.last_audio_time > 0 &&
        now - r_.last_audio_time > t_.audio_timeout) {
        out.log(QStringLiteral("⚠️ Audio-Timeout: %1 (kein Audio seit %2s)")
                    .arg(r_.active_talker)
                    .arg(t_.audio_timeout),
                "warn");
        r_.active_talker.clear();
        r_.active_talker_tg = 0;
        // Setting last_activity to now gives the group a full idle time-out after the lost talker;
        // the check below does not leave it in the same pass.
        r_.talker_stop_time = r_.last_activity = now;
        out.talker_stop(r_.current_tg, true);
        out.tg_changed(r_.current_tg, r_.is_idle, QString());
    }
    // A time-out of 0 or less switches the return to scanning off, and so does a last_activity of
    // 0 after a fresh selection. With a time-out of 30 and the last activity at 100 s, the first
    // tick after 130 s returns to scanning, given a t_.second of 1.
    if (!r_.is_idle && !transmitting && r_.active_talker.isEmpty() && r_.idle_timeout > 0 && !r_.tg_hold &&
        r_.last_activity > 0 && now - r_.last_activity > r_.idle_timeout * t_.second)
        _go_idle(out);
}

}  // namespace orvenda::reflector
