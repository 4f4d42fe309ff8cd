/*
 * Subscribes to the notifications of a hub and its mailbox and passes each wanted one on as a line
 * of text. The constructor makes every connection up front, whatever was asked for; each JSON
 * handler packs its arguments into an object and calls print_event, which drops names outside
 * events_ and gives the finished line to sink_. Log lines and the count of dropped notifications
 * go to sink_ directly, under conditions of their own. The printer is the context object of the
 * connections, so they end with it, and notifications emitted on another thread arrive through its
 * own thread's event loop.
 */
#include "cli/EventPrinter.h"

#include "base/Console.h"
#include "base/HubMailbox.h"
#include "base/Signals.h"

namespace orvenda {

namespace {

// JSON strings are built from std::string, and toStdString encodes the text as UTF-8.
std::string s(const QString& text) {
    return text.toStdString();
}

}  // namespace

// These names must match, letter for letter, the ones the constructor's handlers give to
// print_event. A new notification needs both an entry here and a handler there: without the entry
// a caller asking for all events never sees it, and without the handler the name selects nothing.
std::set<std::string> EventPrinter::all_events() {
    return {"status",         "connected",      "tg_changed",        "talker_start",        "talker_stop",
            "vu_tx",          "vu_rx",          "latency",           "mqtt_status",         "mqtt_talker",
            "mqtt_node",      "mqtt_active_tg", "chat_message",      "chat_presence",       "chat_status",
            "chat_ack",       "chat_reaction",  "tg_member_changed", "room_member_changed", "midi_ptt",
            "version_update", "qsy_request",    "prio_tg_alert",     "reconnect_wait",      "audio_devices"};
}

EventPrinter::EventPrinter(Signals* hub, std::set<std::string> events, bool print_log, Sink sink, QObject* parent)
    : QObject(parent), events_(std::move(events)), sink_(sink ? std::move(sink) : Sink(output_line)) {
    // Talker, talk-group, alert and log notifications come coalesced and limited: a flooding peer must not
    // queue more than the output can take. What was left out is said in one line.
    HubMailbox* latest = hub->mailbox();
    // Decided once, at construction: without print_log the log signal is not connected at all, so
    // there is nothing to filter later.
    if (print_log)
        connect(latest, &HubMailbox::log, this, [this](const QString& text, const QString& level) {
            // The two-argument arg fills both places in one pass. With chained calls, a level or
            // text that itself contains %1 or %2 could be taken for a placeholder.
            sink_(QStringLiteral("[%1] %2").arg(level, text));
        });
    connect(latest, &HubMailbox::dropped, this, [this](int count) {
        // "dropped" is not among the names of all_events(), so it does not go through print_event,
        // which would discard it. An empty set means that no JSON was asked for, and a printer of
        // log lines alone then stays free of JSON.
        if (events_.empty()) return;
        sink_(QString::fromStdString(json_line(Json{{"event", "dropped"}, {"count", count}})));
    });
    connect(hub, &Signals::status, this, [this](const QString& t) { print_event("status", {{"text", s(t)}}); });
    connect(hub, &Signals::connected, this, [this](bool up) { print_event("connected", {{"connected", up}}); });
    connect(latest, &HubMailbox::tg_changed, this, [this](quint32 tg, bool idle, const QString& call) {
        print_event("tg_changed", {{"tg", tg}, {"idle", idle}, {"call", s(call)}});
    });
    connect(latest, &HubMailbox::talker_start, this, [this](quint32 tg, const QString& call, bool our_tg) {
        print_event("talker_start", {{"tg", tg}, {"call", s(call)}, {"our_tg", our_tg}});
    });
    connect(latest, &HubMailbox::talker_stop, this, [this](quint32 tg, bool our_tg) {
        print_event("talker_stop", {{"tg", tg}, {"our_tg", our_tg}});
    });
    connect(hub, &Signals::vu_tx, this, [this](int level) { print_event("vu_tx", {{"level", level}}); });
    connect(hub, &Signals::vu_rx, this, [this](int level) { print_event("vu_rx", {{"level", level}}); });
    connect(hub, &Signals::latency, this, [this](int ms) { print_event("latency", {{"ms", ms}}); });
    connect(hub, &Signals::mqtt_status, this, [this](const QString& st) {
        print_event("mqtt_status", {{"status", s(st)}});
    });
    // The feed's own object is nested under "data" instead of being merged into the line, so its
    // keys cannot collide with "event".
    connect(hub, &Signals::mqtt_talker, this, [this](const Json& e) { print_event("mqtt_talker", {{"data", e}}); });
    connect(hub, &Signals::mqtt_node, this, [this](const QString& call, const Json& node) {
        print_event("mqtt_node", {{"call", s(call)}, {"node", node}});
    });
    connect(hub, &Signals::mqtt_active_tg, this, [this](quint32 tg, const Json& clients) {
        print_event("mqtt_active_tg", {{"tg", tg}, {"clients", clients}});
    });
    connect(hub, &Signals::chat_message, this, [this](const Json& m) {
        print_event("chat_message", {{"message", m}});
    });
    connect(hub, &Signals::chat_presence, this, [this](const QString& call, bool visible) {
        print_event("chat_presence", {{"call", s(call)}, {"visible", visible}});
    });
    connect(hub, &Signals::chat_status, this, [this](const QString& st) {
        print_event("chat_status", {{"status", s(st)}});
    });
    // The keys are what readers of the output parse, and they differ from the parameter names
    // here: id becomes "msg_id" and time becomes "read_time". Renaming a parameter is harmless,
    // renaming a key changes the output format.
    connect(hub, &Signals::chat_ack, this, [this](const QString& id, const QString& call, const QString& time) {
        print_event("chat_ack", {{"msg_id", s(id)}, {"call", s(call)}, {"read_time", s(time)}});
    });
    connect(hub, &Signals::chat_reaction, this, [this](const QString& id, const QString& call, const QString& emoji) {
        print_event("chat_reaction", {{"msg_id", s(id)}, {"call", s(call)}, {"emoji", s(emoji)}});
    });
    connect(hub, &Signals::tg_member_changed, this, [this](quint32 tg, const QString& call, bool joined) {
        print_event("tg_member_changed", {{"tg", tg}, {"call", s(call)}, {"joined", joined}});
    });
    connect(hub, &Signals::room_member_changed, this, [this](const QString& room, const QString& call, bool joined) {
        print_event("room_member_changed", {{"room_id", s(room)}, {"call", s(call)}, {"joined", joined}});
    });
    connect(hub, &Signals::midi_ptt, this, [this](bool pressed) { print_event("midi_ptt", {{"pressed", pressed}}); });
    connect(hub, &Signals::version_update, this, [this](const QString& version, const QString& info) {
        print_event("version_update", {{"version", s(version)}, {"info", s(info)}});
    });
    connect(hub, &Signals::qsy_request, this, [this](quint32 tg) { print_event("qsy_request", {{"tg", tg}}); });
    connect(latest, &HubMailbox::prio_tg_alert, this, [this](quint32 tg, const QString& call, int prio) {
        print_event("prio_tg_alert", {{"tg", tg}, {"call", s(call)}, {"priority", prio}});
    });
    connect(hub, &Signals::reconnect_wait, this, [this](int attempt, int seconds) {
        print_event("reconnect_wait", {{"attempt", attempt}, {"seconds", seconds}});
    });
    connect(hub, &Signals::audio_devices, this, [this](bool input, bool output) {
        print_event("audio_devices", {{"input", input}, {"output", output}});
    });
}

// Puts the name and the arguments into one flat object: a latency of 42 arrives as the name
// "latency" with {"ms": 42} and leaves as an object with "event" set to "latency" and "ms" set to
// 42. No field may be called "event", as the loop would overwrite the name.
void EventPrinter::print_event(const char* name, Json fields) {
    if (!events_.count(name)) return;
    Json line = Json::object();
    line["event"] = name;
    // fields was taken by value, so its contents can be moved out, which spares a second copy of
    // large chat or node objects.
    for (auto it = fields.begin(); it != fields.end(); ++it) line[it.key()] = std::move(it.value());
    sink_(QString::fromStdString(json_line(line)));
}

}  // namespace orvenda
