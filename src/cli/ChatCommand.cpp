/*
 * Runs the chat from the command line: it connects, sends the one message the options ask for and,
 * with chat_only, goes on sending what is typed. CliChat drives a ChatMQTT that it either owns or
 * borrows from a station, and takes the status from the options or the settings on start. run_chat
 * uses the owning form in a fixed order: construct, start, wait for the connection, send, read
 * input, stop. Results are printed as JSON lines and errors go to standard error. Notifications
 * come through the Signals hub, so the waiting code has to keep the event loop running.
 */
#include "cli/ChatCommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cstdio>

#include "app/Probes.h"
#include "base/Console.h"
#include "base/NetworkConfig.h"
#include "base/QuitOnSignal.h"
#include "base/Signals.h"
#include "chat/ChatMQTT.h"
#include "cli/ChatInput.h"
#include "cli/CliOptions.h"
#include "cli/EventPrinter.h"
#include "live/Directories.h"
#include "settings/SettingsStore.h"
#include "settings/SettingsWords.h"

namespace orvenda {

namespace {

constexpr int CONNECT_WAIT_MS = 15000;

void print_error(const QString& text) {
    std::fprintf(stderr, "orvenda-cli: %s\n", text.toLocal8Bit().constData());
}

void print_line(const Json& line) {
    output_line(QString::fromStdString(json_line(line)));
}

// Waits for the chat connection, running the event loop so notifications are printed meanwhile.
bool wait_connected(const CliChat& chat, const std::atomic<bool>& failed) {
    QElapsedTimer timer;
    timer.start();
    // Ends on a connection, on a reported error or after 15 seconds. run_chat never clears failed,
    // so after one error a later wait returns at once with the current state.
    while (!chat.connected() && !failed && timer.elapsed() < CONNECT_WAIT_MS) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns as soon as nothing is pending, so without this pause the loop
        // would keep a processor core busy.
        QThread::msleep(5);
    }
    return chat.connected();
}

// A line typed on standard input; nullopt for an acknowledgement, which has no message of its own.
std::optional<Json> send_typed(ChatMQTT& chat, const ChatInputLine& l) {
    switch (l.kind) {
        case ChatInputLine::Kind::Direct:
            return chat.send_direct(l.target, l.text);
        case ChatInputLine::Kind::TalkGroup:
            return chat.send_tg_chat(l.tg, l.text);
        case ChatInputLine::Kind::Room:
            return chat.send_room_chat(l.target, l.text);
        case ChatInputLine::Kind::Group:
            return chat.send_group(l.text);
        default:
            return std::nullopt;
    }
}

// The first match wins: a picture goes before text, then a call before a talk group, a room and
// the group. With both chat_to and chat_tg given, only the direct message is sent.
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

// chat_ is taken from own_, and members are initialised in the order of their declaration, so own_
// has to be declared before chat_. Broker, key and name lookup are set here, ahead of start().
CliChat::CliChat(const CliOptions& options, const SettingsStore& store, Signals* hub)
    : options_(options), store_(store), own_(std::make_unique<ChatMQTT>(hub)), chat_(own_.get()) {
    const ChatSettings c = store.settings().chat;
    chat_->set_broker(c.broker_host.get().toStdString(), network().chat_broker_port);
    chat_->set_network_key(c.network_key.get().toStdString());
    chat_->set_tg_name_lookup(chat_tg_name);
}

// Leaves own_ empty, which marks the chat as borrowed: its broker and key are not touched, the
// destructor does not stop it, and it has to outlive this object.
CliChat::CliChat(const CliOptions& options, const SettingsStore& store, ChatMQTT& station_chat)
    : options_(options), store_(store), chat_(&station_chat) {}

CliChat::~CliChat() {
    if (own_) stop();
}

std::set<std::string> CliChat::events() {
    return {"chat_message",  "chat_presence",     "chat_status",         "chat_ack",
            "chat_reaction", "tg_member_changed", "room_member_changed", "version_update"};
}

bool CliChat::sending() const {
    return !options_.chat_send.isEmpty() || !options_.chat_image.isEmpty();
}

void CliChat::start(const QString& call, const QString& carrier) {
    const Settings s = store_.settings();
    // A status given as an option beats the one in the settings. Only the word "offline" makes the
    // last argument of start() false.
    const QString status = options_.chat_status.isEmpty() ? settings_word(s.chat.status) : options_.chat_status;
    chat_->set_carrier(carrier);
    chat_->set_chat_status_mode(status);
    chat_->start(call, s.login.dev_mode, status != QLatin1String("offline"));
}

void CliChat::stop() {
    chat_->stop();
}

bool CliChat::connected() const {
    return chat_->connected();
}

// Does not look at the connection itself; run_chat waits for it first.
bool CliChat::send_message() {
    return print_sent(send_one(*chat_, options_));
}

bool CliChat::send_line(const ChatInputLine& line) {
    if (line.kind != ChatInputLine::Kind::Ack) return print_sent(send_typed(*chat_, line));
    // In an acknowledgement line, text holds the message id and target the call it goes to. No
    // result comes back from send_ack, so the line counts as sent.
    chat_->send_ack(line.text, line.target);
    print_line(
        Json{{"event", "chat_ack_sent"}, {"msg_id", line.text.toStdString()}, {"to", line.target.toStdString()}});
    return true;
}

bool CliChat::print_sent(const std::optional<Json>& sent) {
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
    const LoginSettings login = store.settings().login;
    // Only the callsign from the settings is trimmed; the one from the options is used as given.
    const QString call = o.call.isEmpty() ? login.call.trimmed() : o.call;
    if (call.isEmpty()) {
        print_error(QStringLiteral("no callsign (--call or call in the settings)"));
        return 1;
    }
    run_mqtt_probe();
    if (!HAS_MQTT) return 1;

    // Declared outside the block below, so hub, printer and failed outlive the chat that reports
    // through them.
    Signals hub;
    EventPrinter printer(&hub, CliChat::events(), true);
    std::atomic<bool> failed{false};
    // With hub as context, a status emitted on another thread is queued to hub's thread. The flag
    // then changes only while events are processed, as wait_connected does.
    QObject::connect(&hub, &Signals::chat_status, &hub, [&failed](const QString& state) {
        if (state == QLatin1String("error")) failed = true;
    });

    int rc = 0;
    {
        CliChat chat(o, store, &hub);
        chat.start(call, login.host);
        if (chat.sending()) {
            if (!wait_connected(chat, failed)) {
                print_error(QStringLiteral("chat not connected, nothing sent"));
                rc = 1;
            } else if (!chat.send_message()) {
                rc = 1;
            }
        }
        // Input is read only when the requested message went out or none was requested; a failed
        // send ends the run with 1.
        if (o.chat_only && rc == 0) {
            StdinLines typed(
                [&](const QString& text) {
                    const ChatInputLine line = parse_chat_input(text);
                    if (line.kind == ChatInputLine::Kind::Empty) return;
                    // Input errors are reported before any waiting. An unconnected chat gets up to
                    // 15 seconds, then the line is dropped with a message and the session goes on.
                    if (line.kind == ChatInputLine::Kind::Error)
                        print_error(line.error);
                    else if (!chat.connected() && !wait_connected(chat, failed))
                        print_error(QStringLiteral("chat not connected, nothing sent"));
                    else
                        chat.send_line(line);
                },
                print_error);
            // Has to come before exec(), which blocks until the application is told to quit; the
            // stop below then still runs.
            quit_on_termination_signals();
            QCoreApplication::exec();
        }
        // The destructor calls stop() again for an owned chat, so stopping twice has to remain
        // harmless.
        chat.stop();
    }
    // Notifications of the stop (queued from the network threads) still reach the output.
    QCoreApplication::processEvents();
    // Reflects the message from the options only; failures of typed lines are printed but do not
    // change it.
    return rc;
}

}  // namespace orvenda
