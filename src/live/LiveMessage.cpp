/*
 * Turns the topic and payload of one live-feed message into a typed LiveMessage. The topic prefix
 * selects the active-talk-group or node form; other topics are recognised as talker messages by
 * the members of their JSON object. The kind is set last in each branch, so an early return yields
 * NONE even when some fields are already filled, and callers must look at the kind first.
 */
#include "live/LiveMessage.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/TalkGroup.h"

namespace orvenda {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view last_level(std::string_view topic) {
    const auto slash = topic.rfind('/');
    return slash == std::string_view::npos ? topic : topic.substr(slash + 1);
}

// Absent, null, "" and the number 0 mean unknown; numeric text is read; anything else spoils the message.
bool read_coordinate(const Json& obj, const char* key, std::optional<double>& out) {
    const auto it = obj.find(key);
    out.reset();
    if (it == obj.end() || it->is_null()) return true;
    if (it->is_number()) {
        const double v = it->get<double>();
        if (!std::isfinite(v)) return false;
        if (v != 0.0) out = v;
        return true;
    }
    if (it->is_string()) {
        const std::string& raw = it->get_ref<const std::string&>();
        const std::string text(trim(raw));
        if (raw.empty()) return true;
        // Text of white space alone is rejected, whereas a truly empty string has already passed
        // as unknown.
        if (text.empty()) return false;
        // strtod reports overflow only through errno, which it never clears itself. The end
        // pointer rejects trailing text: "48.1" is read, "48.1x" and "1e400" are refused.
        errno = 0;
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v)) return false;
        out = v;
        return true;
    }
    return false;
}

std::string text_field(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    // Other JSON types are kept as their text, so the number 7 becomes "7". The replace handler
    // keeps dump from throwing on invalid UTF-8.
    return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json NodeRecord::to_json() const {
    Json j = Json::object();
    j["location"] = location;
    j["lat"] = lat ? Json(*lat) : Json(nullptr);
    j["lon"] = lon ? Json(*lon) : Json(nullptr);
    j["locator"] = locator;
    return j;
}

LiveMessage parse_live_message(std::string_view topic, std::string_view payload) {
    LiveMessage m;
    if (payload.size() > MAX_LIVE_PAYLOAD || !is_valid_utf8(payload)) return m;

    if (topic.substr(0, ACTIVE_TG_PREFIX.size()) == ACTIVE_TG_PREFIX) {
        const auto tg = parse_talk_group(last_level(topic));
        if (!tg) return m;
        m.tg = *tg;
        const std::string_view body = trim(payload);
        // An empty body, "[]" and valid JSON that is no filled array all leave clients empty,
        // which tells the receiver to remove the group. Broken JSON drops the message instead.
        if (!body.empty() && body != "[]") {
            JsonParse parsed = parse_json_text(body);
            if (!parsed.ok()) return m;
            if (parsed.value.is_array() && !parsed.value.empty()) m.clients = std::move(parsed.value);
        }
        m.kind = LiveMessage::ACTIVE_TG;
        return m;
    }

    JsonParse parsed = parse_json_text(payload);
    if (!parsed.ok() || !parsed.value.is_object()) return m;
    Json& obj = parsed.value;

    if (topic.substr(0, NODES_PREFIX.size()) == NODES_PREFIX) {
        // One unusable coordinate drops the whole node message, so a stored position is not
        // overwritten by half a record.
        if (!read_coordinate(obj, "lat", m.node.lat) || !read_coordinate(obj, "lon", m.node.lon)) return m;
        m.node.location = text_field(obj, "location");
        m.node.locator = text_field(obj, "locator");
        m.call = std::string(last_level(topic));
        m.kind = LiveMessage::NODE;
        return m;
    }
    if (obj.contains("talk") && obj.contains("call")) {
        m.talker = std::move(obj);
        m.kind = LiveMessage::TALKER;
    }
    return m;
}

}  // namespace orvenda
