#include "cli/ConnectCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/Probes.h"
#include "app/QuitOnSignal.h"
#include "app/Signals.h"
#include "cli/AudioCommand.h"
#include "cli/ChatCommand.h"
#include "cli/CliOptions.h"
#include "cli/EventPrinter.h"
#include "reflector/ConnectSettings.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"

namespace orvenda {

using reflector::ConnectParams;
using reflector::ReflectorClient;

namespace {

// How long a one-shot chat message waits for the chat connection after the login.
constexpr qint64 CHAT_WAIT_MS = 15000;

// The settings' login with the flags given on the command line in their place.
ConnectParams params_from(const CliOptions& o, const SettingsStore& s) {
    ConnectParams p = reflector::connect_params_from(s);
    if (!o.host.isEmpty()) p.host = o.host.toStdString();
    if (o.port > 0) p.port = o.port;
    if (!o.call.isEmpty()) p.call = o.call;
    if (!o.key.isEmpty()) p.key = o.key;
    if (o.default_tg >= 0) p.default_tg = static_cast<std::uint32_t>(o.default_tg);
    if (o.monitor_given || o.default_tg >= 0)
        reflector::set_monitor(p, o.monitor_given ? o.monitor : s.text("monitor"));
    if (o.idle >= 0) p.idle_timeout = o.idle;
    return p;
}

}  // namespace

int run_connect(const CliOptions& o, const SettingsStore& settings) {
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
    ReflectorClient client(&hub);
    client.set_roger(settings.flag("roger_enabled"), settings.text("roger_char"));
    CliVoice voice(o, settings, client, &hub);
    if (!voice.ok()) {
        std::fprintf(stderr, "orvenda-cli: %s\n", voice.error().toLocal8Bit().constData());
        return 2;
    }

    // The chat follows the reflector connection as in the window: started on every connect with the
    // reflector's callsign and host as carrier, stopped (rooms left, offline presence) when it ends.
    std::unique_ptr<CliChat> chat;
    QObject chat_guard;  // destroyed before the chat, so no late notification reaches a stopped one
    QElapsedTimer chat_started;
    bool chat_failed = false;
    if (with_chat) {
        chat = std::make_unique<CliChat>(o, settings, &hub);
        QObject::connect(&hub, &Signals::connected, &chat_guard, [&](bool up) {
            if (up) {
                chat->start(params.call, QString::fromStdString(params.host));
                chat_started.start();
            } else {
                chat->stop();
            }
        });
        QObject::connect(&hub, &Signals::chat_status, &chat_guard, [&](const QString& state) {
            if (state == QLatin1String("error")) chat_failed = true;
        });
    }

    quit_on_termination_signals();
    std::atomic<int> rc{0};
    // connect blocks for the whole login, so it runs on a thread of its own, as in the window.
    std::thread connector([&] {
        if (!client.connect(params)) {
            rc = 1;
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
            return;
        }
        if (o.select_tg > 0) client.switch_tg(static_cast<std::uint32_t>(o.select_tg));
        if (o.qsy >= 0) client.request_qsy(static_cast<std::uint32_t>(o.qsy));
        voice.after_login();
    });
    // The one chat message goes out as soon as the chat is connected. A file transmission or a chat message
    // without --duration (and, for the message, without --chat) ends the session once done; such a session
    // also gives up on a chat that fails or does not connect in time.
    const bool chat_message = chat && chat->sending();
    bool chat_sent = false;
    const bool until_done = o.duration <= 0 && (voice.has_tx() || (chat_message && !o.chat));
    QTimer jobs;
    QObject::connect(&jobs, &QTimer::timeout, &chat_guard, [&] {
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
    if (o.duration > 0) QTimer::singleShot(static_cast<int>(o.duration * 1000), qApp, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    jobs.stop();
    if (chat) {
        chat->stop();
        if (chat_message && !chat_sent) {
            std::fprintf(stderr, "orvenda-cli: chat not connected, nothing sent\n");
            rc = 1;
        }
    }
    client.disconnect();  // also ends a login still in progress
    connector.join();
    if (client.is_connected()) client.disconnect();
    QCoreApplication::processEvents();  // the last queued log lines
    return rc;
}

}  // namespace orvenda
