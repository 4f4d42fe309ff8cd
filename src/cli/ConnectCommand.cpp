#include "cli/ConnectCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

#include "app/Probes.h"
#include "base/QuitOnSignal.h"
#include "base/Signals.h"
#include "cli/AudioCommand.h"
#include "cli/ChatCommand.h"
#include "cli/CliOptions.h"
#include "cli/EventPrinter.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"
#include "station/ConnectSettings.h"
#include "station/Station.h"

namespace orvenda {

using reflector::ConnectParams;

namespace {

// How long a one-shot chat message waits for the chat connection after the login.
constexpr qint64 CHAT_WAIT_MS = 15000;

// The settings' login with the flags given on the command line in their place.
ConnectParams params_from(const CliOptions& o, const SettingsStore& s) {
    ConnectParams p = connect_params_from(s);
    if (!o.host.isEmpty()) p.host = o.host.toStdString();
    if (o.port > 0) p.port = o.port;
    if (!o.call.isEmpty()) p.call = o.call;
    if (!o.key.isEmpty()) p.key = o.key;
    if (o.default_tg >= 0) p.default_tg = static_cast<std::uint32_t>(o.default_tg);
    if (o.monitor_given || o.default_tg >= 0)
        set_monitor(p, o.monitor_given ? o.monitor : s.settings().talk_groups.monitor);
    if (o.idle >= 0) p.idle_timeout = o.idle;
    return p;
}

// ORVENDA_TIME_SCALE=F (0 < F <= 1) lets the tests shorten every time the operator counts (the transmit time-out,
// the pace of --tx-wav, the reconnection countdowns, the idle time-out) to F of its length; the protocol's own
// time-outs stay as the server expects them. Never longer: no setting is stretched past what it says.
bool time_scale_from_env(double& second) {
    const QByteArray text = qgetenv("ORVENDA_TIME_SCALE");
    if (text.isEmpty()) return true;
    bool ok = false;
    const double scale = text.toDouble(&ok);
    if (!ok || !(scale > 0) || scale > 1) {
        std::fprintf(stderr, "orvenda-cli: ORVENDA_TIME_SCALE must be a number above 0 and at most 1, not %s\n",
                     text.constData());
        return false;
    }
    second = scale;
    std::fprintf(stderr, "orvenda-cli: ORVENDA_TIME_SCALE %g: a second lasts %g s\n", scale, scale);
    return true;
}

}  // namespace

int run_connect(const CliOptions& o, SettingsStore& settings) {
    Signals hub;
    const bool with_chat = o.chat || !o.chat_send.isEmpty() || !o.chat_image.isEmpty();
    EventPrinter printer(&hub,
                         o.events    ? EventPrinter::all_events()
                         : with_chat ? CliChat::events()
                                     : std::set<std::string>{},
                         true);
    const ConnectParams params = params_from(o, settings);
    if (params.host.empty() || params.port <= 0 || params.call.isEmpty()) {
        std::fprintf(stderr, "orvenda-cli: --connect needs a host, a port and a callsign (settings or flags)\n");
        return 2;
    }
    if (with_chat) {
        run_mqtt_probe();
        if (!HAS_MQTT) return 1;
    }
    run_probes();
    // The flags only change this session: the headless client never writes the settings file here.
    if (const auto status = chat_status_from_word(o.chat_status))
        settings.update([&](Settings& s) { s.chat.status = *status; });
    StationConfig config;
    if (!time_scale_from_env(config.timings.second)) return 2;
    config.chat_on_connect = with_chat;
    config.speech = false;
    config.save_on_shutdown = false;
    Station station(&settings, &hub, config);
    CliVoice voice(o, settings, station, &hub);
    if (!voice.ok()) {
        std::fprintf(stderr, "orvenda-cli: %s\n", voice.error().toLocal8Bit().constData());
        return 2;
    }

    // The station's chat follows the reflector connection: started on every login with its callsign and host
    // as carrier, stopped (rooms left, offline presence) when it ends.
    std::unique_ptr<CliChat> chat = with_chat ? std::make_unique<CliChat>(o, settings, station.chat()) : nullptr;
    QObject guard;  // destroyed first, so no late notification reaches what is gone
    QElapsedTimer chat_started;
    bool chat_failed = false;
    if (with_chat)
        QObject::connect(&hub, &Signals::chat_status, &guard, [&](const QString& state) {
            if (state == QLatin1String("error")) chat_failed = true;
        });

    quit_on_termination_signals();
    int rc = 0;
    bool logged_in = false;
    QObject::connect(&station, &Station::link_changed, &guard, [&](Station::Link link) {
        if (link == Station::Link::Connected && !logged_in) {
            logged_in = true;
            chat_started.start();
            if (o.select_tg > 0) station.select_tg(static_cast<std::uint32_t>(o.select_tg));
            if (o.qsy >= 0) station.request_qsy(static_cast<std::uint32_t>(o.qsy));
            voice.after_login();
        } else if (link == Station::Link::Offline && !logged_in) {
            rc = 1;  // the first login failed
            QCoreApplication::exit(1);
        }
    });
    // Connected to nothing is no monitor: a reconnection that gives up ends the session with an error.
    QObject::connect(&station, &Station::reconnect_gave_up, &guard, [&] {
        rc = 1;
        QCoreApplication::exit(1);
    });
    station.connect(params);

    // The one chat message goes out as soon as the chat is connected. A file transmission or a chat message
    // without --duration (and, for the message, without --chat) ends the session once done; such a session
    // also gives up on a chat that fails or does not connect in time.
    const bool chat_message = chat && chat->sending();
    bool chat_sent = false;
    const bool until_done = o.duration <= 0 && (voice.has_tx() || (chat_message && !o.chat));
    QTimer jobs;
    QObject::connect(&jobs, &QTimer::timeout, &guard, [&] {
        if (chat_message && !chat_sent && chat->connected()) {
            chat_sent = true;
            if (!chat->send_message()) rc = 1;
        }
        const bool chat_given_up = chat_message && !chat_sent &&
                                   (chat_failed || (chat_started.isValid() && chat_started.elapsed() > CHAT_WAIT_MS));
        if (until_done && (!voice.has_tx() || voice.tx_finished()) && (!chat_message || chat_sent || chat_given_up))
            QCoreApplication::quit();
    });
    if (until_done || chat_message) jobs.start(50);
    if (o.duration > 0) quit_after(o.duration);
    QCoreApplication::exec();
    jobs.stop();
    if (chat_message && !chat_sent) {
        std::fprintf(stderr, "orvenda-cli: chat not connected, nothing sent\n");
        rc = 1;
    }
    station.shutdown();  // chat stop, playback, disconnect, joins
    if (!voice.finish_recordings()) rc = 1;
    QCoreApplication::processEvents();  // the last queued log lines
    return rc;
}

}  // namespace orvenda
