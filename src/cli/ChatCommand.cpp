#include "cli/ChatCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "app/Console.h"
#include "app/NetworkConfig.h"
#include "app/Probes.h"
#include "app/QuitOnSignal.h"
#include "app/Signals.h"
#include "chat/ChatMQTT.h"
#include "cli/CliOptions.h"
#include "cli/EventPrinter.h"
#include "settings/SettingsStore.h"

namespace orvenda {

namespace {

constexpr int CONNECT_WAIT_MS = 15000;

void print_error(const QString& text) {
    std::fprintf(stderr, "orvenda-cli: %s\n", text.toLocal8Bit().constData());
}

void print_line(const Json& line) {
    output_line(QString::fromStdString(line.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// Waits for the chat connection, running the event loop so notifications are printed meanwhile.
bool wait_connected(const ChatMQTT& chat, const std::atomic<bool>& failed) {
    QElapsedTimer timer;
    timer.start();
    while (!chat.connected() && !failed && timer.elapsed() < CONNECT_WAIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return chat.connected();
}

std::optional<Json> send_one(ChatMQTT& chat, const CliOptions& o) {
    if (!o.chat_image.isEmpty()) {
        if (!o.chat_to.isEmpty()) return chat.send_image_direct(o.chat_to, o.chat_image);
        if (o.has_chat_tg) return chat.send_image_tg_chat(o.chat_tg, o.chat_image);
        if (!o.chat_room.isEmpty()) return chat.send_image_room(o.chat_room, o.chat_image);
        return chat.send_image_group(o.chat_image);
    }
    if (!o.chat_to.isEmpty()) return chat.send_direct(o.chat_to, o.chat_send);
    if (o.has_chat_tg) return chat.send_tg_chat(o.chat_tg, o.chat_send);
    if (!o.chat_room.isEmpty()) return chat.send_room_chat(o.chat_room, o.chat_send);
    return chat.send_group(o.chat_send);
}

}  // namespace

int run_chat(const CliOptions& o, const SettingsStore& store) {
    if (o.chat && !o.chat_only) {
        print_error(
            QStringLiteral("--chat starts the chat after the reflector connection, which this build cannot "
                           "make yet; use --chat-only"));
        return 2;
    }
    const QString call = store.text("call");
    if (call.isEmpty()) {
        print_error(QStringLiteral("no callsign in the settings (call)"));
        return 1;
    }
    run_mqtt_probe();
    if (!HAS_MQTT) return 1;

    Signals hub;
    EventPrinter printer(&hub,
                         {"chat_message", "chat_presence", "chat_status", "chat_ack", "chat_reaction",
                          "tg_member_changed", "room_member_changed", "version_update"},
                         true);
    std::atomic<bool> failed{false};
    QObject::connect(&hub, &Signals::chat_status, &hub, [&failed](const QString& state) {
        if (state == QLatin1String("error")) failed = true;
    });

    const QString status = o.chat_status.isEmpty() ? store.text("chat_status") : o.chat_status;
    int rc = 0;
    {
        ChatMQTT chat(&hub);
        chat.set_broker(store.text("chat_broker_host").toStdString(), network().chat_broker_port);
        chat.set_network_key(store.text("chat_network_key").toStdString());
        chat.set_carrier(store.text("host"));
        chat.set_chat_status_mode(status);
        chat.start(call, store.flag("dev_mode"), status != QLatin1String("offline"));

        const bool sending = !o.chat_send.isEmpty() || !o.chat_image.isEmpty();
        if (sending) {
            if (!wait_connected(chat, failed)) {
                print_error(QStringLiteral("chat not connected, nothing sent"));
                rc = 1;
            } else if (const std::optional<Json> sent = send_one(chat, o)) {
                Json line = Json::object();
                line["event"] = "chat_sent";
                line["message"] = *sent;
                print_line(line);
            } else {
                print_error(QStringLiteral("nothing sent (empty text or unreadable picture)"));
                rc = 1;
            }
        }
        if (o.chat_only && rc == 0) {
            quit_on_termination_signals();
            QCoreApplication::exec();
        }
        chat.stop();
    }
    // Notifications of the stop (queued from the network threads) still reach the output.
    QCoreApplication::processEvents();
    return rc;
}

}  // namespace orvenda
