/*
 * Builds the topics, ids and JSON payloads of the chat and checks the strings that become topic
 * levels; no function here connects or sends. A ChatDestination picks, by its kind, the topic, the
 * type word and the field that has to be valid, and chat_message writes the same choice into the
 * payload. The payload builders return Json for wire_text to turn into bytes, while json_text
 * reads single fields of received objects. The functions share no state of their own; ids and
 * current times come from the system clock and Qt's global random generator.
 */
#include "chat/ChatWire.h"

#include <QRandomGenerator>
#include <algorithm>

namespace orvenda {

std::string chat_topic(const char* base, const std::string& level) {
    return std::string(base) + "/" + level;
}

std::string chat_topic(const char* base, std::int64_t tg) {
    return chat_topic(base, std::to_string(tg));
}

// The call goes in unchecked, which lets "+" through for a subscription; a call received from
// another client has to pass valid_chat_call first.
std::string tg_members_topic(std::int64_t tg, const std::string& call) {
    return chat_topic(ChatTopics::TOPIC_TG_MEMBERS, tg) + "/" + call;
}

std::string room_members_topic(const std::string& room_id, const std::string& call) {
    return chat_topic(ChatTopics::TOPIC_ROOM_MEMBERS, room_id) + "/" + call;
}

namespace {
// Plain ASCII ranges, so the locale has no say and the bytes of an umlaut fail whether char is
// signed or not.
bool upper_or_digit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool digits(std::string_view s, std::size_t min, std::size_t max) {
    // all_of is true for an empty view, so it is the lower bound that rejects a missing number.
    return s.size() >= min && s.size() <= max &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool valid_chat_call(std::string_view call) {
    const std::size_t dash = call.find('-');
    const std::string_view base = call.substr(0, dash);
    // The npos case needs its own branch: npos + 1 wraps to 0, and the suffix would become the
    // whole call.
    const std::string_view suffix = dash == std::string_view::npos ? std::string_view() : call.substr(dash + 1);
    const auto word = [](std::string_view w, std::size_t max) {
        return !w.empty() && w.size() <= max && std::all_of(w.begin(), w.end(), upper_or_digit);
    };
    // Tests the dash, not the suffix, so "AB1-" fails for its empty suffix while "AB1" passes. The
    // split is at the first dash, so "AB1-7-2" leaves "7-2" as suffix and fails on the second
    // dash.
    return word(base, 10) && (dash == std::string_view::npos || word(suffix, 4));
}

bool valid_room_id(std::string_view room_id) {
    if (room_id.size() < 2 || room_id[0] != 'r') return false;
    const std::size_t underscore = room_id.find('_');
    if (underscore == std::string_view::npos) return false;
    // The underscore is at index 1 or later because index 0 is 'r', so underscore - 1 cannot wrap.
    // "r1700000000_4821" gives 10 and 4 digits and passes; "r_4821" gives an empty first part and
    // fails.
    return digits(room_id.substr(1, underscore - 1), 1, 12) && digits(room_id.substr(underscore + 1), 4, 4);
}

bool tg_chat_blacklisted(std::int64_t tg) {
    return tg == 66 || tg == 7777 || tg == 99999;
}

// The result is a JSON number or the string "idle", so a reader has to check the type before using
// it.
Json presence_tg(std::int64_t tg, bool is_idle) {
    if (is_idle || tg_chat_blacklisted(tg)) return "idle";
    return tg;
}

std::string chat_time(const QDateTime& local) {
    return local.toString(QStringLiteral("HH:mm:ss")).toStdString();
}

std::string chat_time_now() {
    return chat_time(QDateTime::currentDateTime());
}

namespace {
int random_suffix() {
    // The upper bound is exclusive, giving 1000 to 9999: always the four digits that valid_room_id
    // demands.
    return static_cast<int>(QRandomGenerator::global()->bounded(1000, 10000));
}
}  // namespace

std::string gen_msg_id_at(std::int64_t unix_ms) {
    return std::to_string(unix_ms) + "_" + std::to_string(random_suffix());
}

std::string gen_msg_id() {
    return gen_msg_id_at(QDateTime::currentMSecsSinceEpoch());
}

// Takes seconds, where message ids take milliseconds. A value of 1700000000 has 10 digits, within
// the 12 valid_room_id accepts; a negative one would bring in a '-' and fail there.
std::string gen_room_id_at(std::int64_t unix_s) {
    return "r" + std::to_string(unix_s) + "_" + std::to_string(random_suffix());
}

std::string gen_room_id() {
    return gen_room_id_at(QDateTime::currentSecsSinceEpoch());
}

std::string room_fallback_name(const std::string& room_id) {
    // "r1700000000_4821" becomes "r1700000"; the last three digits of the seconds are lost, so
    // rooms created within the same 1000 seconds can show the same name.
    return first_chars(room_id, 8);
}

const char* ChatDestination::type() const {
    switch (kind) {
        case Kind::Direct:
            return "direct";
        case Kind::TgChat:
            return "tg_chat";
        case Kind::RoomChat:
            return "room_chat";
        case Kind::Group:
            // Leaves the switch for the return below, which also covers a value outside the enum.
            // With no default label, a compiler can warn when a new kind is not handled.
            break;
    }
    return "group";
}

std::string ChatDestination::topic() const {
    switch (kind) {
        case Kind::Direct:
            return chat_topic(ChatTopics::TOPIC_DIRECT, to_call);
        case Kind::TgChat:
            return chat_topic(ChatTopics::TOPIC_TG_CHAT, tg);
        case Kind::RoomChat:
            return chat_topic(ChatTopics::TOPIC_ROOM, room_id);
        case Kind::Group:
            break;
    }
    return ChatTopics::TOPIC_GROUP;
}

// Checks only the field that the kind uses. Because topic() inserts that field as it is, this
// check belongs before it.
bool ChatDestination::valid() const {
    switch (kind) {
        case Kind::Direct:
            return valid_chat_call(to_call);
        case Kind::RoomChat:
            return valid_room_id(room_id);
        case Kind::TgChat:
            // The range of an unsigned 32-bit number, 0 to 4294967295, tested while tg is still 64
            // bits wide, so nothing has been cut off yet.
            return tg >= 0 && tg <= 0xffffffffLL;
        case Kind::Group:
            break;
    }
    return true;
}

Json presence_online(const std::string& call, const std::string& time, const std::string& chat, const Json& tg,
                     const std::string& build, const std::string& carrier) {
    Json p = Json::object();
    p["call"] = call;
    p["status"] = "online";
    p["time"] = time;
    p["chat"] = chat;
    p["tg"] = tg;
    p["build"] = build;
    p["carrier"] = carrier;
    return p;
}

// Carries neither chat nor tg, so readers cannot count on them. As a will it is handed to the
// broker on connecting, so its time is then older than the loss it reports.
Json presence_offline(const std::string& call, const std::string& time, const std::string& build,
                      const std::string& carrier) {
    Json p = Json::object();
    p["call"] = call;
    p["status"] = "offline";
    p["time"] = time;
    p["build"] = build;
    p["carrier"] = carrier;
    return p;
}

std::string first_chars(const std::string& utf8, std::size_t count) {
    // Counts code points, so an umlaut or an emoji is never cut in half.
    std::size_t i = 0;
    // n counts code points and i bytes: each round takes a lead byte, then its continuation bytes
    // (10xxxxxx). For "äb" and count 1, i goes to 1, then past 0xA4 to 2, and "ä" is returned. A
    // count beyond the end gives the whole text.
    for (std::size_t n = 0; i < utf8.size() && n < count; ++n) {
        ++i;
        while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
    return utf8.substr(0, i);
}

Json reply_to_object(const std::string& from, const std::string& text, const std::string& msg_id, bool is_image) {
    Json r = Json::object();
    r["from"] = from;
    // A quoted picture keeps the text key, but empty; is_image tells it from an empty message.
    r["text"] = is_image ? std::string() : first_chars(text, 80);
    r["msg_id"] = msg_id;
    r["is_image"] = is_image;
    return r;
}

Json chat_message(const ChatDestination& dest, const std::string& from, const char* field, const std::string& value,
                  const std::string& time, const std::string& msg_id, const Json& reply_to) {
    Json m = Json::object();
    m["from"] = from;
    if (dest.kind == ChatDestination::Kind::Direct) m["to"] = dest.to_call;
    m[field] = value;
    m["time"] = time;
    m["type"] = dest.type();
    if (dest.kind == ChatDestination::Kind::TgChat) m["tg"] = dest.tg;
    if (dest.kind == ChatDestination::Kind::RoomChat) m["room_id"] = dest.room_id;
    m["msg_id"] = msg_id;
    // The default reply_to is a null Json and is skipped here. The field is made a std::string to
    // compare its characters, not two pointers.
    if (reply_to.is_object() && std::string(field) == "text") m["reply_to"] = reply_to;
    return m;
}

std::string tg_invite_text(const std::string& my_call, std::int64_t tg, const std::string& tg_name) {
    return "📨 " + my_call + " hat TG " + std::to_string(tg) + " (" + tg_name + ") Chat geöffnet";
}

// The blacklist is not consulted here, so the caller has to ask tg_chat_blacklisted before
// inviting.
Json tg_invite(const std::string& from, const std::string& time, std::int64_t tg, const std::string& tg_name,
               const std::string& text_field) {
    Json m = Json::object();
    m["from"] = from;
    m["time"] = time;
    m["type"] = "tg_invite";
    m["tg"] = tg;
    m["tg_name"] = tg_name;
    m["text"] = text_field;
    return m;
}

std::string room_invite_text(const std::string& my_call, const std::string& room_name) {
    return "📨 " + my_call + " lädt dich zu '" + room_name + "' ein";
}

Json room_invite(const std::string& from, const std::string& time, const std::string& room_id,
                 const std::string& room_name, const std::vector<std::string>& members, const std::string& text_field) {
    Json m = Json::object();
    m["from"] = from;
    m["time"] = time;
    m["type"] = "room_invite";
    m["room_id"] = room_id;
    m["room_name"] = room_name;
    m["members"] = members;
    m["text"] = text_field;
    return m;
}

Json ack_payload(const std::string& msg_id, const std::string& reader, const std::string& read_time) {
    Json m = Json::object();
    m["msg_id"] = msg_id;
    // The one who read the message, not its author.
    m["from"] = reader;
    m["read_time"] = read_time;
    return m;
}

Json reaction_payload(const std::string& from, const std::string& msg_id, const std::string& emoji,
                      const std::string& action, const std::string& time) {
    Json m = Json::object();
    m["from"] = from;
    m["msg_id"] = msg_id;
    m["emoji"] = emoji;
    m["action"] = action;
    m["time"] = time;
    return m;
}

Json tg_membership(const std::string& call, bool joined, const std::string& time) {
    Json m = Json::object();
    m["call"] = call;
    m["status"] = joined ? "joined" : "left";
    m["time"] = time;
    return m;
}

Json room_membership(const std::string& call, bool joined, const std::string& room_name, const std::string& time) {
    Json m = Json::object();
    m["call"] = call;
    m["status"] = joined ? "joined" : "left";
    // Present only on joining, so a reader of "left" has to manage without the name.
    if (joined) m["room_name"] = room_name;
    m["time"] = time;
    return m;
}

std::string wire_text(const Json& payload) {
    return payload.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string json_text(const Json& object, const char* key, const std::string& fallback) {
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    // get<std::string>() throws on another type, so a number or null under the key has to be
    // caught here.
    if (it == object.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

}  // namespace orvenda
