// Automatic reconnection after a loss, with fail-over between the two masters and the return to the first.
#include <QString>

#include "base/Signals.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"

namespace orvenda::reflector {

bool ReflectorClient::_check_host_reachable(const std::string& host, int port, double timeout) const {
    return tcp_reachable(host, port, timeout);
}

// The result has three values: true, false and "cannot tell". Callers compare with == false or ==
// true, and an empty optional equals neither, so it changes no delay.
std::optional<bool> ReflectorClient::_check_internet() const {
    // Nothing configured to check: no reason to believe the internet is down, so the normal schedule applies.
    if (failover_.internet_check_host.empty() && failover_.internet_check_dns.empty()) return std::nullopt;
    if (!failover_.internet_check_host.empty()) {
        Endpoint ep;
        QString error;
        // A successful name lookup is proof enough and saves the TCP probe below. A failed one is
        // not final as long as a second check is configured.
        if (resolve_ipv4(failover_.internet_check_host, 0, ep, error)) return true;
    }
    if (failover_.internet_check_dns.empty()) return false;
    return tcp_reachable(failover_.internet_check_dns, failover_.internet_check_dns_port, t_.internet_timeout);
}

// Tries to log in again until an attempt succeeds, the reconnection is cancelled or the attempts
// are used up. Only the last case clears the stored parameters and reports the failure.
void ReflectorClient::_auto_reconnect() {
    const auto params = last_connect_params();
    if (!params) return;
    struct Server {
        std::string host;
        int port;
    };
    std::vector<Server> servers;
    // Fail-over applies only if the lost connection was to one of the two masters and both are
    // configured. Master 1 then comes first even if the loss was on master 2, and both are tried
    // on the same port.
    const bool on_master =
        !params->host.empty() && (params->host == failover_.master1_host || params->host == failover_.master2_host);
    if (on_master && !failover_.master1_host.empty() && !failover_.master2_host.empty())
        servers = {{failover_.master1_host, params->port}, {failover_.master2_host, params->port}};
    else
        servers = {{params->host, params->port}};

    // The operator disconnected, the owner goes away, or a connect of someone else's logged in.
    const auto cancelled = [this] { return _shutting_down() || !last_connect_params() || is_connected(); };
    const auto no_internet = [this] {
        _log(QStringLiteral("🌐 Kein Internet erkannt — warte %1s...").arg(t_.no_internet_delay), "warn");
        _status(QStringLiteral("⚠️ ") + ::tr("sys.no_internet"));
    };

    for (int attempt = 1; attempt <= t_.reconnect_attempts; ++attempt) {
        const auto& delays = t_.reconnect_delays;
        // The last delay repeats once the list is used up: with {5, 10, 30}, attempts 1 to 4 wait
        // 5, 10, 30 and 30. The test for an empty list also keeps size() - 1 from wrapping around.
        int delay = delays.empty() ? 0 : delays[std::min<std::size_t>(attempt - 1, delays.size() - 1)];
        // The first attempt goes ahead without probing. Later probes decide only about the delay
        // and the messages; the attempt itself is made whatever they find.
        if (attempt >= 2) {
            if (servers.size() == 2) {
                // The second server is probed only if the first does not answer, so one reachable
                // master is enough to keep the normal delay.
                const bool any = _check_host_reachable(servers[0].host, servers[0].port, t_.reachability_timeout) ||
                                 _check_host_reachable(servers[1].host, servers[1].port, t_.reachability_timeout);
                if (!any) {
                    const std::optional<bool> internet = _check_internet();
                    if (internet == false) {
                        no_internet();
                        delay = t_.no_internet_delay;
                    } else if (internet == true) {
                        _log(QStringLiteral("🌐 Internet OK, Server nicht erreichbar"), "warn");
                    }
                }
            } else if (!_check_host_reachable(servers[0].host, servers[0].port, t_.reachability_timeout) &&
                       _check_internet() == false) {
                _log(QStringLiteral("🌐 Kein Internet — warte %1s...").arg(t_.no_internet_delay), "warn");
                _status(QStringLiteral("⚠️ ") + ::tr("sys.no_internet"));
                delay = t_.no_internet_delay;
            }
        }
        // Counts down in steps of t_.second so that the display stays current and a cancellation
        // takes effect within the wait. A delay of 0 skips the loop.
        for (int remaining = delay; remaining >= 1; --remaining) {
            if (cancelled()) return;
            _status(QStringLiteral("Reconnect in %1s... (#%2)").arg(remaining).arg(attempt));
            emit hub_->reconnect_wait(attempt, remaining);
            if (_sleep_unless(t_.second, cancelled)) return;
        }
        // Needed besides the checks in the countdown: with a delay of 0 none of those ran, and the
        // probes above may have taken a while.
        if (cancelled()) return;

        // Attempts 1 to 3 go to the first server, then the two alternate: attempt 4 gives 3 % 2 =
        // 1, the second, and attempt 5 gives 4 % 2 = 0, the first. With one server the index stays
        // 0.
        const Server& server =
            attempt <= 3 ? servers[0] : servers[static_cast<std::size_t>(attempt - 1) % servers.size()];
        const QString server_info = QStringLiteral("%1:%2").arg(QString::fromStdString(server.host)).arg(server.port);
        _log(QStringLiteral("🔄 Reconnect #%1 → %2").arg(attempt).arg(server_info), "info");
        emit hub_->reconnect_wait(attempt, 0);
        _status(
            ::tr("main.connecting", {{QStringLiteral("server"), server_info}, {QStringLiteral("attempt"), attempt}}));

        _last_disconnect_time = 0;  // no guard's countdown before an attempt
        // Read afresh instead of using the copy from the start: set_monitor() may have stored a
        // new list during the wait, and a disconnect may have cleared the parameters.
        auto current = last_connect_params();
        if (!current) return;
        current->host = server.host;
        current->port = server.port;
        try {
            // A false result falls through to the next attempt just as an exception does.
            if (connect(*current)) {
                _log(QStringLiteral("✅ Reconnect erfolgreich → %1").arg(server_info), "ok");
                if (server.host == failover_.master2_host && servers.size() == 2) {
                    _log(QStringLiteral("📡 Auf Backup — prüfe Master1 alle %1s").arg(failover_.master_check_interval),
                         "info");
                    const std::string master = failover_.master1_host;
                    const int port = server.port;
                    // The host and port are captured by value because the task goes on after this
                    // function has returned.
                    aux_.start([this, master, port] { _master_check_loop(master, port); });
                }
                return;
            }
        } catch (const std::exception& e) {
            _log(QStringLiteral("❌ Reconnect #%1: %2").arg(attempt).arg(QString::fromLocal8Bit(e.what())), "err");
        }
    }
    _log(QStringLiteral("❌ Auto-Reconnect aufgegeben nach %1 Versuchen").arg(t_.reconnect_attempts), "err");
    {
        std::lock_guard<std::mutex> lock(params_mutex_);
        _last_connect_params.reset();
    }
    // Still Reconnecting while this is reported: whoever hears it learns that the reconnection was running.
    emit hub_->connected(false);
    _status(QStringLiteral("Getrennt"));
    // The callback is copied and then called without hooks_mutex_, so it may itself use functions
    // that take this mutex.
    std::function<void()> gave_up;
    {
        std::lock_guard<std::mutex> lock(hooks_mutex_);
        gave_up = gave_up_;
    }
    if (gave_up) gave_up();
    _enter(LinkState::Offline, {LinkState::Reconnecting});
}

// Runs while the backup is in use and waits for master 1 to answer. The connection to the backup
// stays up until a probe has succeeded.
void ReflectorClient::_master_check_loop(std::string master_host, int master_port) {
    const auto gone = [this] { return !is_connected() || !last_connect_params(); };
    const double interval = failover_.master_check_interval * t_.second;
    // This first wait is cut short only by cleared parameters. A connection lost in the meantime
    // is noticed by the loop condition after it.
    if (_sleep_unless(interval, [this] { return !last_connect_params(); })) return;
    while (!_shutting_down() && !gone()) {
        auto params = last_connect_params();
        // If the stored host is already master 1, there is nothing left to switch.
        if (!params || params->host == master_host) return;
        if (_check_host_reachable(master_host, master_port, t_.master_reachability_timeout)) {
            _log(QStringLiteral("📡 Master1 (%1) wieder da — Wechsel...").arg(QString::fromStdString(master_host)),
                 "ok");
            params->host = master_host;
            params->port = master_port;
            {
                std::lock_guard<std::mutex> lock(params_mutex_);
                // The probe may have taken a while, and a disconnect may have cleared the
                // parameters since they were copied. Writing them back then would bring an ended
                // connection to life again.
                if (!_last_connect_params) return;
                // This has to happen before the socket is closed, because the receive loop reacts
                // to the closing and the reconnection reads these parameters.
                _last_connect_params = *params;
            }
            // Closing the control connection lets the receive loop treat this as a loss and reconnect to master 1.
            std::shared_ptr<TcpSocket> tcp;
            {
                std::lock_guard<std::mutex> lock(sock_mutex_);
                tcp = tcp_;
            }
            if (tcp) tcp->close();
            return;
        }
        if (_sleep_unless(interval, gone)) return;
    }
}

}  // namespace orvenda::reflector
