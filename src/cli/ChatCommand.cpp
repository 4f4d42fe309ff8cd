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
bool wait_connected(const CliChat& chat, const std::atomic<bool>& failed) {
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

CliChat::CliChat(const CliOptions& options, const SettingsStore& store, Signals* hub)
    : options_(options), store_(store), chat_(std::make_unique<ChatMQTT>(hub)) {
    chat_->set_broker(store.text("chat_broker_host").toStdString(), network().chat_broker_port);
    chat_->set_network_key(store.text("chat_network_key").toStdString());
}

CliChat::~CliChat() {
    stop();
}

std::set<std::string> CliChat::events() {
    return {"chat_message",  "chat_presence",     "chat_status",         "chat_ack",
            "chat_reaction", "tg_member_changed", "room_member_changed", "version_update"};
}

bool CliChat::sending() const {
    return !options_.chat_send.isEmpty() || !options_.chat_image.isEmpty();
}

void CliChat::start(const QString& call, const QString& carrier) {
    const QString status = options_.chat_status.isEmpty() ? store_.text("chat_status") : options_.chat_status;
    chat_->set_carrier(carrier);
    chat_->set_chat_status_mode(status);
    chat_->start(call, store_.flag("dev_mode"), status != QLatin1String("offline"));
}

void CliChat::stop() {
    chat_->stop();
}

bool CliChat::connected() const {
    return chat_->connected();
}

bool CliChat::send_message() {
    const std::optional<Json> sent = send_one(*chat_, options_);
    if (!sent) {
        print_error(QStringLiteral("nothing sent (empty text or unreadable picture)"));
        return false;
    }
    Json line = Json::object();
    line["event"] = "chat_sent";
    line["message"] = *sent;
    print_line(line);
    return true;
}

int run_chat(const CliOptions& o, const SettingsStore& store) {
    const QString call = store.text("call");
    if (call.isEmpty()) {
        print_error(QStringLiteral("no callsign in the settings (call)"));
        return 1;
    }
    run_mqtt_probe();
    if (!HAS_MQTT) return 1;

    Signals hub;
    EventPrinter printer(&hub, CliChat::events(), true);
    std::atomic<bool> failed{false};
    QObject::connect(&hub, &Signals::chat_status, &hub, [&failed](const QString& state) {
        if (state == QLatin1String("error")) failed = true;
    });

    int rc = 0;
    {
        CliChat chat(o, store, &hub);
        chat.start(call, store.text("host"));
        if (chat.sending()) {
            if (!wait_connected(chat, failed)) {
                print_error(QStringLiteral("chat not connected, nothing sent"));
                rc = 1;
            } else if (!chat.send_message()) {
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
