#pragma once

#include <QDateTime>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"

namespace orvenda {

// Every chat convention is a topic and a JSON payload; the broker itself knows nothing of the chat.
struct ChatTopics {
    static constexpr const char* TOPIC_GROUP = "/server/mqtt/orvenda/chat/group";
    static constexpr const char* TOPIC_DIRECT = "/server/mqtt/orvenda/chat/direct";
    static constexpr const char* TOPIC_PRESENCE = "/server/mqtt/orvenda/chat/presence";
    static constexpr const char* TOPIC_ACK = "/server/mqtt/orvenda/chat/ack";
    static constexpr const char* TOPIC_TG_CHAT = "/server/mqtt/orvenda/chat/tg";
    static constexpr const char* TOPIC_TG_MEMBERS = "/server/mqtt/orvenda/chat/tg_members";
    static constexpr const char* TOPIC_ROOM = "/server/mqtt/orvenda/chat/room";
    static constexpr const char* TOPIC_ROOM_MEMBERS = "/server/mqtt/orvenda/chat/room_members";
    static constexpr const char* TOPIC_REACTION = "/server/mqtt/orvenda/chat/reaction";
    static constexpr const char* TOPIC_VERSION = "/server/mqtt/orvenda/version";
};

// "<base>/<level>", the form of every per-callsign, per-talk-group and per-room topic.
std::string chat_topic(const char* base, const std::string& level);
std::string chat_topic(const char* base, std::int64_t tg);
// Membership topics: "<base>/<tg or room>/<call>" and the wildcard "<base>/<tg or room>/+".
std::string tg_members_topic(std::int64_t tg, const std::string& call);
std::string room_members_topic(const std::string& room_id, const std::string& call);

// Topic levels made of what other clients send. A separator or wildcard in one would address other topics (and
// a wildcard in a published topic makes the broker drop the connection), so only the forms the topics use pass:
// a callsign [A-Z0-9]{1,10}(-[A-Z0-9]{1,4})? and a room id as gen_room_id makes it, "r<digits>_<4 digits>".
bool valid_chat_call(std::string_view call);
bool valid_room_id(std::string_view room_id);

// Talk groups of TG_CHAT_BLACKLIST are never announced in presence and get no talk-group chat invitation.
bool tg_chat_blacklisted(std::int64_t tg);
// The presence `tg` value: the talk group, or "idle" when idle or blacklisted.
Json presence_tg(std::int64_t tg, bool is_idle);

// Local wall-clock time as "HH:MM:SS", the form of every `time` field.
std::string chat_time(const QDateTime& local);
std::string chat_time_now();

// "<unix ms>_<1000..9999>".
std::string gen_msg_id();
std::string gen_msg_id_at(std::int64_t unix_ms);
// "r<unix s>_<1000..9999>".
std::string gen_room_id();
std::string gen_room_id_at(std::int64_t unix_s);
// Stands in for a room's name wherever it has none: the first 8 characters of the id.
std::string room_fallback_name(const std::string& room_id);

// The four destinations of a chat message, with their `type` values and topics.
struct ChatDestination {
    enum class Kind { Group, Direct, TgChat, RoomChat };
    Kind kind = Kind::Group;
    std::string to_call;  // Direct
    std::int64_t tg = 0;  // TgChat
    std::string room_id;  // RoomChat

    static ChatDestination group() { return {}; }
    static ChatDestination direct(std::string call) { return {Kind::Direct, std::move(call), 0, {}}; }
    static ChatDestination tg_chat(std::int64_t tg) { return {Kind::TgChat, {}, tg, {}}; }
    static ChatDestination room(std::string id) { return {Kind::RoomChat, {}, 0, std::move(id)}; }

    const char* type() const;
    std::string topic() const;
    // The recipient or room is a topic level: false when it has another form.
    bool valid() const;
};

// Presence payloads; the offline one is also the will.
Json presence_online(const std::string& call, const std::string& time, const std::string& chat, const Json& tg,
                     const std::string& build, const std::string& carrier);
Json presence_offline(const std::string& call, const std::string& time, const std::string& build,
                      const std::string& carrier);

// The quoted message of a reply: its first 80 characters (code points), in clear.
Json reply_to_object(const std::string& from, const std::string& text, const std::string& msg_id, bool is_image);
std::string first_chars(const std::string& utf8, std::size_t count);

// A chat message with either `text` or `image` (field: "text" or "image"); value is the enciphered field for the
// wire or the plain one for the local copy. A picture never carries reply_to.
Json chat_message(const ChatDestination& dest, const std::string& from, const char* field, const std::string& value,
                  const std::string& time, const std::string& msg_id, const Json& reply_to = Json());

std::string tg_invite_text(const std::string& my_call, std::int64_t tg, const std::string& tg_name);
Json tg_invite(const std::string& from, const std::string& time, std::int64_t tg, const std::string& tg_name,
               const std::string& text_field);
std::string room_invite_text(const std::string& my_call, const std::string& room_name);
Json room_invite(const std::string& from, const std::string& time, const std::string& room_id,
                 const std::string& room_name, const std::vector<std::string>& members, const std::string& text_field);

Json ack_payload(const std::string& msg_id, const std::string& reader, const std::string& read_time);
Json reaction_payload(const std::string& from, const std::string& msg_id, const std::string& emoji,
                      const std::string& action, const std::string& time);
Json tg_membership(const std::string& call, bool joined, const std::string& time);
Json room_membership(const std::string& call, bool joined, const std::string& room_name, const std::string& time);

// The bytes sent: compact JSON with every non-ASCII character escaped as \u (surrogate pairs beyond the BMP).
// Invalid UTF-8 inside a value is replaced rather than failing the send.
std::string wire_text(const Json& payload);

// Lenient readers for received payloads: a missing key or a value of another type gives the fallback.
std::string json_text(const Json& object, const char* key, const std::string& fallback = std::string());

}  // namespace orvenda
