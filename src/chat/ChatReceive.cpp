// The message callback of the chat client: every payload from the broker, sorted by topic.
#include <QTime>
#include <limits>

#include "base/Console.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "base/TalkGroup.h"
#include "chat/ChatCipher.h"
#include "chat/ChatImage.h"
#include "chat/ChatMQTT.h"

namespace orvenda {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// A text shorter than the prefix simply compares unequal, so no length check is needed before the
// call.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Empty levels are kept: "7/A" gives two levels, "7/" gives "7" and an empty one, and an empty
// text gives one empty level. Callers can thus rely on levels[0], but must check the count before
// reading levels[1].
std::vector<std::string> split_levels(const std::string& rest) {
    std::vector<std::string> levels;
    std::size_t from = 0;
    while (true) {
        const std::size_t slash = rest.find('/', from);
        levels.push_back(rest.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    return levels;
}

}  // namespace

// Checks size, then JSON, then topic. The size bound depends on the topic, so the presence prefix
// is tested before anything is parsed. The handlers run on the calling thread and signal the hub
// from there.
void ChatMQTT::on_link_message(const std::string& topic, const std::string& payload) {
    // Nothing that arrives may end the program: every failure here drops the one message.
    try {
        // With an empty last part chat_topic yields the prefix of a topic family; whatever follows
        // it in the received topic is handed to the handler as the remaining levels.
        const std::string presence = chat_topic(TOPIC_PRESENCE, "");
        const bool is_presence = starts_with(topic, presence);
        const std::size_t bound = is_presence ? MAX_PRESENCE_BYTES : MAX_PAYLOAD_BYTES;
        if (payload.size() > bound) {
            console_line(QStringLiteral("Chat-MQTT: Parse error - Nachricht zu groß (%1 Bytes)").arg(payload.size()));
            return;
        }
        JsonParse parsed = parse_json_text(payload);
        // Valid JSON such as 42 or [] is turned into an error here, so the handlers can look up
        // fields without checking for an object first.
        if (parsed.ok() && !parsed.value.is_object()) parsed.error = "kein JSON-Objekt";
        if (!parsed.ok()) {
            console_line(QStringLiteral("Chat-MQTT: Parse error - %1").arg(q(parsed.error)));
            return;
        }
        // `m` refers into `parsed`. The last branch below moves that value away, so `m` must not
        // be read after the dispatch.
        const Json& m = parsed.value;
        const std::string ack = chat_topic(TOPIC_ACK, "");
        const std::string tg_members = chat_topic(TOPIC_TG_MEMBERS, "");
        const std::string room_members = chat_topic(TOPIC_ROOM_MEMBERS, "");
        if (topic == TOPIC_VERSION)
            _on_version(m);
        else if (topic == TOPIC_REACTION)
            _on_reaction(m);
        else if (is_presence)
            _on_presence(topic.substr(presence.size()), m);
        else if (starts_with(topic, ack))
            _on_ack(m);
        else if (starts_with(topic, tg_members))
            _on_tg_member(topic.substr(tg_members.size()), m);
        else if (starts_with(topic, room_members))
            _on_room_member(topic.substr(room_members.size()), m);
        else
            _on_chat_message(topic, std::move(parsed.value));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Chat-MQTT: Parse error - %1").arg(QString::fromUtf8(e.what())));
    }
}

void ChatMQTT::_on_version(const Json& m) {
    const std::string version = json_text(m, "version");
    const std::string info = json_text(m, "info");
    // The versions are compared for equality only, with no notion of higher or lower: any other
    // non-empty text is announced.
    if (version.empty() || version == BUILD_VERSION) return;
    console_line(QStringLiteral("🆕 Neue Version verfügbar: %1 (aktuell: %2)").arg(q(version), BUILD_VERSION));
    emit hub_->version_update(q(version), q(info));
}

void ChatMQTT::_on_reaction(const Json& m) {
    const std::string msg_id = json_text(m, "msg_id");
    const std::string from = json_text(m, "from");
    const std::string emoji = json_text(m, "emoji");
    // A reaction without an `action` counts as "set".
    const std::string action = json_text(m, "action", "set");
    // Own reactions come back from the broker; the window applied them when they were made.
    if (msg_id.empty() || !valid_chat_call(from) || from == my_call().toStdString()) return;
    // A removal reaches the hub as an empty emoji, whatever emoji the payload named.
    emit hub_->chat_reaction(q(msg_id), q(from), action == "remove" ? QString() : q(emoji));
}

void ChatMQTT::_on_presence(const std::string& level, const Json& m) {
    const std::string call = json_text(m, "call");
    // Only a client's own topic speaks for it: a presence naming another callsign is refused.
    if (call.empty() || call != level || !valid_chat_call(call)) return;
    const bool online = json_text(m, "status") == "online";
    // A client that sends no `chat` field counts as "online" in the chat, so its visibility then
    // depends on `status` alone.
    const std::string chat = json_text(m, "chat", "online");
    const bool visible = online && chat != "offline";
    bool changed;
    {
        // The lock covers the table only and is released before the hub is signalled. A directly
        // connected slot may call a getter that takes the same non-recursive mutex, which would
        // otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        // put returns the visibility before this presence, and false for an unknown callsign, so a
        // client first seen offline is no change. The own callsign is passed as the entry to keep
        // when the table is full.
        changed = presences_.put(call, slim_presence(m), online, visible, my_call_) != visible;
    }
    if (changed)
        console_line(
            QStringLiteral("Chat-MQTT: Presence %1 → %2 (chat=%3)")
                .arg(q(call), visible ? QStringLiteral("visible") : QStringLiteral("gone"), q(first_chars(chat, 16))));
    // Sent for every accepted presence; `changed` only limits the console output.
    emit hub_->chat_presence(q(call), visible);
}

void ChatMQTT::_on_ack(const Json& m) {
    const std::string msg_id = json_text(m, "msg_id");
    const std::string from = json_text(m, "from");
    if (msg_id.empty() || !valid_chat_call(from)) return;
    emit hub_->chat_ack(q(msg_id), q(from), q(json_text(m, "read_time")));
}

void ChatMQTT::_on_tg_member(const std::string& rest, const Json& m) {
    const std::vector<std::string> levels = split_levels(rest);
    // Must come before levels[1] is read below. Topics with more than two levels are refused
    // later, together with the callsign check.
    if (levels.size() < 2) return;
    const std::optional<std::uint32_t> tg = parse_talk_group(levels[0]);
    if (!tg) return;
    // The payload may omit `call`, and the topic then supplies it. If it is present, it must equal
    // the topic's level, so a payload cannot speak for another member.
    const std::string call = json_text(m, "call", levels[1]);
    if (levels.size() != 2 || call != levels[1] || !valid_chat_call(call)) return;
    // Any status other than "joined", including a missing one, counts as having left.
    const bool joined = json_text(m, "status") == "joined";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The first message for a talk group creates its set, even if it is a leave; erasing a
        // callsign that is not in it does nothing.
        auto& members = tg_members_[*tg];
        if (joined)
            members.insert(call);
        else
            members.erase(call);
    }
    emit hub_->tg_member_changed(*tg, q(call), joined);
}

// Works like _on_tg_member, with one more step: a join whose time stamp is too old is treated as a
// leave.
void ChatMQTT::_on_room_member(const std::string& rest, const Json& m) {
    const std::vector<std::string> levels = split_levels(rest);
    if (levels.size() < 2) return;
    const std::string& room_id = levels[0];
    const std::string call = json_text(m, "call", levels[1]);
    if (levels.size() != 2 || !valid_room_id(room_id) || call != levels[1] || !valid_chat_call(call)) return;
    bool joined = json_text(m, "status") == "joined";
    const std::string time = json_text(m, "time");
    // The own entry is exempt from the age rule, and so is a join without a time or with one that
    // does not parse: these stay joined.
    if (joined && call != my_call().toStdString() && !time.empty()) {
        // A retained "joined" that nobody renewed for two heartbeats belongs to a member who is gone.
        const QTime stamp = QTime::fromString(q(time), QStringLiteral("H:m:s"));
        if (stamp.isValid()) {
            const QDateTime now = _now();
            // The stamp has no date, so it is first taken as today's. Sent at 23:59:30 and read at
            // 00:00:30, it gives -86340 seconds; that is beyond half a day back, so a day is added
            // and the age is 60. A sender's clock running 5 seconds ahead gives -5, which stays
            // negative and counts as fresh.
            qint64 age = QDateTime(now.date(), stamp).secsTo(now);
            if (age < -43200) age += 86400;  // sent before midnight
            // An age of exactly ROOM_STALE_S still counts as joined.
            if (age > ROOM_STALE_S) {
                // There is no return here: the stale member must also be taken out of the table
                // and reported to the hub as gone.
                joined = false;
                console_line(
                    QStringLiteral("Chat-MQTT: Room %1 stale member %2 (%3s)").arg(q(room_id), q(call)).arg(age));
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& members = room_members_[room_id];
        if (joined)
            members.insert(call);
        else
            members.erase(call);
    }
    emit hub_->room_member_changed(q(room_id), q(call), joined);
}

// What a message is follows from the topic it came on, never from its payload: a `type` or `tg` in the payload
// cannot open a tab, and a chat left stays silent although the broker keeps its subscription.
bool ChatMQTT::_route_by_topic(const std::string& topic, Json& m) {
    // Returns false for a message to be dropped; otherwise `m` leaves with the fields that
    // identify its chat overwritten from the topic. The payload's `type` is consulted only to tell
    // invitations from ordinary messages.
    const std::string direct = chat_topic(TOPIC_DIRECT, "");
    const std::string tg_chat = chat_topic(TOPIC_TG_CHAT, "");
    const std::string room = chat_topic(TOPIC_ROOM, "");
    const std::string type = json_text(m, "type");
    if (topic == TOPIC_GROUP) {
        if (type == "tg_invite" || type == "room_invite") return false;  // invitations come on the own topic
        m["type"] = "group";
        return true;
    }
    if (starts_with(topic, direct)) {
        // A direct message is taken only from the topic that ends in the own callsign.
        if (topic.substr(direct.size()) != my_call().toStdString()) return false;
        if (type == "room_invite") {
            if (!valid_room_id(json_text(m, "room_id"))) return false;
            // The list is rebuilt from valid callsigns up to the bound, and replaces the received
            // one even if that was missing or no array. Later readers therefore always find an
            // array of strings.
            Json members = Json::array();
            if (const auto it = m.find("members"); it != m.end() && it->is_array())
                for (const Json& c : *it)
                    if (c.is_string() && valid_chat_call(c.get<std::string>()) && members.size() < MAX_INVITE_MEMBERS)
                        members.push_back(c);
            m["members"] = std::move(members);
            return true;
        }
        if (type == "tg_invite") return true;  // its talk group is checked where it is shown
        // Whatever other type the payload claims, a message on the own topic becomes a direct one.
        m["type"] = "direct";
        m["to"] = my_call().toStdString();
        return true;
    }
    // Taken only here because my_call() above locks the same mutex; locking at the top of the
    // method would deadlock.
    std::lock_guard<std::mutex> lock(mutex_);
    if (starts_with(topic, tg_chat)) {
        const std::optional<std::uint32_t> tg = parse_talk_group(topic.substr(tg_chat.size()));
        // The subscription record decides, not the broker's delivery, so messages for a talk group
        // that is not recorded end here.
        if (!tg || !tg_subscriptions_.count(*tg)) return false;
        m["type"] = "tg_chat";
        m["tg"] = *tg;
        return true;
    }
    if (starts_with(topic, room)) {
        const std::string room_id = topic.substr(room.size());
        if (!valid_room_id(room_id) || !room_subscriptions_.count(room_id)) return false;
        m["type"] = "room_chat";
        m["room_id"] = room_id;
        return true;
    }
    return false;
}

// Takes the message by value because routing and deciphering rewrite it in place. The order is
// sender, route, decipher, picture check, hub.
void ChatMQTT::_on_chat_message(const std::string& topic, Json m) {
    const std::string from = json_text(m, "from");
    // The sender is answered on its own topics (read marks, direct messages): anything but a callsign is dropped.
    if (!valid_chat_call(from) || from == my_call().toStdString()) return;  // own messages come back
    // Routing comes before deciphering, so no work is spent on a message that is dropped anyway.
    if (!_route_by_topic(topic, m)) return;
    for (const char* field : {"text", "image"}) {
        const std::string value = json_text(m, field);
        if (value.empty()) continue;
        // A field that does not decipher stays as received.
        if (std::optional<std::string> plain = chat_decrypt(value, key_)) m[field] = std::move(*plain);
    }
    // Refuse a picture that promises more pixels than is sane before anyone decodes it.
    const std::string image = json_text(m, "image");
    // The checks apply to the deciphered picture text, so they have to follow the loop above.
    if (!image.empty()) {
        QString refused;
        // The cheap length test goes first and spares check_chat_picture an oversized text. The
        // check itself refuses a picture only if its dimensions could be read; one without a valid
        // size is passed on.
        if (image.size() > CHAT_PICTURE_MAX_BASE64) {
            refused = QStringLiteral("Bilddaten zu groß (%1 Bytes)").arg(image.size());
        } else if (const PictureCheck check = check_chat_picture(image); check.size.isValid() && !check.ok()) {
            refused = check.error;
        }
        if (!refused.isEmpty()) {
            console_line(QStringLiteral("Chat-MQTT: Bild von %1 verworfen - %2").arg(q(from), refused));
            emit hub_->log(QStringLiteral("⚠️ Chat-Bild von %1 verworfen: %2").arg(q(from), refused),
                           QStringLiteral("warn"));
            // The whole message is dropped, including any text that came with the picture.
            return;
        }
    }
    // No lock is held at this point, since the one taken while routing ended with that call.
    emit hub_->chat_message(m);
}

}  // namespace orvenda
