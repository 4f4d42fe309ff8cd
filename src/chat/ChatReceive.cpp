// The message callback of the chat client: every payload from the broker, sorted by topic.
#include <QTime>
#include <limits>

#include "app/Console.h"
#include "app/Constants.h"
#include "app/Signals.h"
#include "app/TalkGroup.h"
#include "chat/ChatCipher.h"
#include "chat/ChatImage.h"
#include "chat/ChatMQTT.h"

namespace orvenda {

namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Asks compare for at most prefix.size() characters, so a text shorter than the prefix simply
// compares unequal and needs no length check of its own.
bool starts_with(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Empty levels are kept: "262/" gives "262" and "", and an empty rest gives one empty level. The
// result therefore has at least one element, and callers check for two before they read levels[1].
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

void ChatMQTT::_on_message(const std::string& topic, const std::string& payload) {
    // Nothing that arrives may end the program: every failure here drops the one message.
    try {
        // The length is tested before the parser runs, so an oversized payload costs no parse and
        // no copy of its contents.
        if (payload.size() > MAX_PAYLOAD_BYTES) {
            console_line(QStringLiteral("Chat-MQTT: Parse error - Nachricht zu groß (%1 Bytes)").arg(payload.size()));
            return;
        }
        JsonParse parsed = parse_json_text(payload);
        // An array or a bare number is valid JSON too, but the handlers read named fields. Setting
        // the error here sends such a payload down the same path as a syntax error.
        if (parsed.ok() && !parsed.value.is_object()) parsed.error = "kein JSON-Objekt";
        if (!parsed.ok()) {
            console_line(QStringLiteral("Chat-MQTT: Parse error - %1").arg(q(parsed.error)));
            return;
        }
        // This is a reference into parsed, not a copy. The last branch below moves the value away,
        // so m must not be read after the dispatch.
        const Json& m = parsed.value;
        const std::string presence = chat_topic(TOPIC_PRESENCE, "");
        const std::string ack = chat_topic(TOPIC_ACK, "");
        const std::string tg_members = chat_topic(TOPIC_TG_MEMBERS, "");
        const std::string room_members = chat_topic(TOPIC_ROOM_MEMBERS, "");
        // Version and reaction topics must match in full, the next four by prefix, and whatever is
        // left over is handled as a chat message. The two member handlers also get the rest of the
        // topic, because it names the group or room.
        if (topic == TOPIC_VERSION)
            _on_version(m);
        else if (topic == TOPIC_REACTION)
            _on_reaction(m);
        else if (starts_with(topic, presence))
            _on_presence(m);
        else if (starts_with(topic, ack))
            _on_ack(m);
        else if (starts_with(topic, tg_members))
            _on_tg_member(topic.substr(tg_members.size()), m);
        else if (starts_with(topic, room_members))
            _on_room_member(topic.substr(room_members.size()), m);
        else
            _on_chat_message(std::move(parsed.value));
    } catch (const std::exception& e) {
        console_line(QStringLiteral("Chat-MQTT: Parse error - %1").arg(QString::fromUtf8(e.what())));
    }
}

void ChatMQTT::_on_version(const Json& m) {
    const std::string version = json_text(m, "version");
    const std::string info = json_text(m, "info");
    // Tests for difference, not for order: any non-empty version text other than BUILD_VERSION is
    // announced.
    if (version.empty() || version == BUILD_VERSION) return;
    console_line(QStringLiteral("🆕 Neue Version verfügbar: %1 (aktuell: %2)").arg(q(version), BUILD_VERSION));
    emit hub_->version_update(q(version), q(info));
}

void ChatMQTT::_on_reaction(const Json& m) {
    const std::string msg_id = json_text(m, "msg_id");
    const std::string from = json_text(m, "from");
    const std::string emoji = json_text(m, "emoji");
    const std::string action = json_text(m, "action", "set");
    // Own reactions come back from the broker; the window applied them when they were made.
    if (msg_id.empty() || from.empty() || from == my_call().toStdString()) return;
    // A removal travels on as an empty emoji, whatever emoji the payload carried. Any action other
    // than "remove", a missing one included, sets it.
    emit hub_->chat_reaction(q(msg_id), q(from), action == "remove" ? QString() : q(emoji));
}

// Being online and being visible are separate. With status "online" and chat "offline" a call
// stays in all_clients_, leaves online_users_ and is signalled as not visible. A missing chat
// field counts as "online".
void ChatMQTT::_on_presence(const Json& m) {
    const std::string call = json_text(m, "call");
    if (call.empty()) return;
    const bool online = json_text(m, "status") == "online";
    const std::string chat = json_text(m, "chat", "online");
    const bool visible = online && chat != "offline";
    bool changed;
    {
        // One lock covers both maps, so a reader holding it finds them in agreement. It ends
        // before the emit, because a directly connected slot that took this non-recursive mutex
        // would otherwise deadlock.
        std::lock_guard<std::mutex> lock(mutex_);
        const bool was_visible = online_users_.count(call) != 0;
        if (online)
            all_clients_[call] = m;
        else
            all_clients_.erase(call);
        if (visible)
            online_users_[call] = m;
        else
            online_users_.erase(call);
        changed = was_visible != visible;
    }
    if (changed)
        console_line(QStringLiteral("Chat-MQTT: Presence %1 → %2 (chat=%3)")
                         .arg(q(call), visible ? QStringLiteral("visible") : QStringLiteral("gone"), q(chat)));
    // Sent for repeated presences too, not just for changes: the stored payload may differ
    // although the visibility is the same. The console line above is limited to real changes.
    emit hub_->chat_presence(q(call), visible);
}

void ChatMQTT::_on_ack(const Json& m) {
    const std::string msg_id = json_text(m, "msg_id");
    const std::string from = json_text(m, "from");
    if (msg_id.empty() || from.empty()) return;
    emit hub_->chat_ack(q(msg_id), q(from), q(json_text(m, "read_time")));
}

void ChatMQTT::_on_tg_member(const std::string& rest, const Json& m) {
    const std::vector<std::string> levels = split_levels(rest);
    if (levels.size() < 2) return;
    const std::optional<std::uint32_t> tg = parse_talk_group(levels[0]);
    if (!tg) return;
    // The call in the payload wins, and the second topic level stands in when the field is
    // missing. For a rest of "262/X" without a call field, X is the member of group 262.
    const std::string call = json_text(m, "call", levels[1]);
    if (call.empty()) return;
    const bool joined = json_text(m, "status") == "joined";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto& members = tg_members_[*tg];
        if (joined)
            members.insert(call);
        else
            members.erase(call);
    }
    emit hub_->tg_member_changed(*tg, q(call), joined);
}

// Works like _on_tg_member, but the room id is free text that only has to be non-empty, and a
// "joined" can be turned into a leave when its time stamp is too old.
void ChatMQTT::_on_room_member(const std::string& rest, const Json& m) {
    const std::vector<std::string> levels = split_levels(rest);
    if (levels.size() < 2) return;
    const std::string& room_id = levels[0];
    const std::string call = json_text(m, "call", levels[1]);
    if (room_id.empty() || call.empty()) return;
    bool joined = json_text(m, "status") == "joined";
    const std::string time = json_text(m, "time");
    if (joined && call != my_call().toStdString() && !time.empty()) {
        // A retained "joined" that nobody renewed for two heartbeats belongs to a member who is gone.
        const QTime stamp = QTime::fromString(q(time), QStringLiteral("H:m:s"));
        if (stamp.isValid()) {
            const QDateTime now = _now();
            // The stamp has a time of day but no date, so it is first placed on today. At 00:00:10
            // a stamp of 23:59:50 gives -86380, which the next line turns into 20 seconds. A
            // sender's clock a few seconds ahead gives a small negative age, which counts as
            // fresh.
            qint64 age = QDateTime(now.date(), stamp).secsTo(now);
            if (age < -43200) age += 86400;  // sent before midnight
            if (age > ROOM_STALE_S) {
                // From here on the message is handled as a leave: the call is taken out of the set
                // and listeners are told so.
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

// Takes its own copy of the message, because text and image are replaced by their deciphered form
// before the message is passed on.
void ChatMQTT::_on_chat_message(Json m) {
    const std::string from = json_text(m, "from");
    if (from == my_call().toStdString()) return;  // own messages come back from the broker
    for (const char* field : {"text", "image"}) {
        const std::string value = json_text(m, field);
        if (value.empty()) continue;
        // A field that does not decipher stays as received.
        if (std::optional<std::string> plain = _decrypt(value, key_)) m[field] = std::move(*plain);
    }
    // Refuse a picture that promises more pixels than is sane before anyone decodes it.
    const std::string image = json_text(m, "image");
    if (!image.empty()) {
        QString refused;
        // The length of the text is checked before decoding, so that an oversized picture does not
        // cost a second large buffer.
        if (image.size() > CHAT_PICTURE_MAX_BASE64) {
            refused = QStringLiteral("Bilddaten zu groß (%1 Bytes)").arg(image.size());
        } else if (const std::optional<std::string> raw = base64_decode_strict(image)) {
            // fromRawData does not copy: the byte array points into raw, which has to stay alive
            // until the check is done.
            const PictureCheck check =
                check_picture_bytes(QByteArray::fromRawData(raw->data(), static_cast<int>(raw->size())));
            if (check.size.isValid() && !check.ok()) refused = check.error;
        }
        if (!refused.isEmpty()) {
            console_line(QStringLiteral("Chat-MQTT: Bild von %1 verworfen - %2").arg(q(from), refused));
            // The whole message is dropped with its picture, any text in it included. The log line
            // is what the user gets instead.
            emit hub_->log(QStringLiteral("⚠️ Chat-Bild von %1 verworfen: %2").arg(q(from), refused),
                           QStringLiteral("warn"));
            return;
        }
    }
    emit hub_->chat_message(m);
}

}  // namespace orvenda
