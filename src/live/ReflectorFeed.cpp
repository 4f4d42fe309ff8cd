/*
 * Turns a reflector's status document into a snapshot of nodes and compares two snapshots to get
 * the messages that lead from one to the other. Parsing checks size, JSON shape and every node
 * before it hands out anything. The comparison keeps no state: the caller holds the previous
 * snapshot and passes it as `before`. A failed parse leaves the snapshot empty, so ok() has to be
 * checked first; comparing against that empty snapshot would clear every node and list.
 */
#include "live/ReflectorFeed.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>

#include "live/LiveMessage.h"

namespace orvenda {

namespace {

// Callsigns end up as MQTT topic levels, so the wildcard and separator characters must never appear.
bool usable_call(const std::string& call) {
    // The length is counted in bytes. Only printable ASCII without spaces passes, so bytes of a
    // UTF-8 umlaut are refused whether char is signed or not. A call with a suffix such as "/P" is
    // refused too, since the slash would open another topic level.
    if (call.empty() || call.size() > MAX_STATUS_CALL) return false;
    for (const char c : call)
        if (c <= ' ' || c > '~' || c == '/' || c == '+' || c == '#') return false;
    return true;
}

// A missing key and a value that is not text both give an empty string, so callers can fall back
// with a single empty() test.
std::string text_field(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Degrees from a number or numeric text; unknown (null) when absent, zero, unreadable or out of range.
Json degrees(const Json& value, double limit) {
    double v = 0;
    if (value.is_number()) {
        v = value.get<double>();
    } else if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        if (s.empty()) return nullptr;
        // strtod sets errno only on failure, so an old value has to be cleared before ERANGE can
        // be trusted.
        errno = 0;
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        // The whole text must be numeric: "51.5" is accepted, "51.5N" stops at the N and gives
        // null.
        if (end != s.c_str() + s.size() || errno == ERANGE) return nullptr;
    } else {
        return nullptr;
    }
    // strtod also accepts "nan" and "inf", hence the finite test. The limit itself is allowed:
    // with 90, 90.0 passes and 90.5 gives null.
    if (!std::isfinite(v) || v == 0.0 || std::fabs(v) > limit) return nullptr;
    return v;
}

// Our own node information uses Location/LAT/LONG/Locator; other clients describe their site in qth[0].
Json node_record(const Json& node) {
    // The contains() test is required: operator[] on a const object must not be used with a key
    // that is absent.
    Json lat = node.contains("LAT") ? node["LAT"] : Json();
    Json lon = node.contains("LONG") ? node["LONG"] : Json();
    std::string location = text_field(node, "Location");
    if (location.empty()) location = text_field(node, "nodeLocation");
    std::string locator = text_field(node, "Locator");
    const auto qth = node.find("qth");
    if (qth != node.end() && qth->is_array() && !qth->empty() && qth->front().is_object()) {
        const Json& site = qth->front();
        const auto pos = site.find("pos");
        if (pos != site.end() && pos->is_object()) {
            // The site's position fills a coordinate only when the node gave none or null. The
            // test comes before degrees(), so a LAT that is present but unreadable is not
            // replaced.
            if (lat.is_null()) lat = pos->value("lat", Json());
            if (lon.is_null()) lon = pos->value("long", Json());
        }
        if (locator.empty()) locator = text_field(site, "loc");
    }
    // All four keys are present whatever was found, so two records can be compared directly and
    // differ only in their values.
    return Json{{"location", location}, {"lat", degrees(lat, 90)}, {"lon", degrees(lon, 180)}, {"locator", locator}};
}

std::string describe(const std::string& call) {
    // An unusable name is shown as a quoted JSON string in plain ASCII, with control characters
    // escaped and broken UTF-8 replaced, so it cannot garble the error text or make dump() throw.
    return usable_call(call) ? call : Json(call).dump(-1, ' ', true, Json::error_handler_t::replace);
}

Json talker_event(const char* talk, const std::string& call, std::uint32_t tg, const std::string& time_text) {
    return Json{{"talk", talk}, {"call", call}, {"tg", tg}, {"time", time_text}};
}

// Talk group → its nodes, sorted.
std::map<std::uint32_t, std::vector<std::string>> active_lists(const StatusSnapshot& nodes) {
    // The snapshot is ordered by callsign, so each list comes out sorted, and comparing two lists
    // shows a change of members rather than of order. Talk group 0 means none and gets no list.
    std::map<std::uint32_t, std::vector<std::string>> out;
    for (const auto& [call, node] : nodes)
        if (node.tg != 0) out[node.tg].push_back(call);
    return out;
}

}  // namespace

StatusParse parse_reflector_status(std::string_view text) {
    StatusParse out;
    // Checked before parsing, so an oversized document costs no parsing work.
    if (text.size() > MAX_STATUS_DOCUMENT) {
        out.error = "status document too large (" + std::to_string(text.size()) + " bytes)";
        return out;
    }
    const JsonParse parsed = parse_json_text(text);
    if (!parsed.ok()) {
        out.error = "status document is not JSON: " + parsed.error;
        return out;
    }
    const auto nodes = parsed.value.is_object() ? parsed.value.find("nodes") : parsed.value.end();
    if (!parsed.value.is_object() || nodes == parsed.value.end() || !nodes->is_object()) {
        out.error = "status document has no \"nodes\" object";
        return out;
    }
    if (nodes->size() > MAX_STATUS_NODES) {
        out.error = "status document lists too many nodes (" + std::to_string(nodes->size()) + ")";
        return out;
    }
    StatusSnapshot snapshot;  // handed out only when every node was read
    for (const auto& [call, node] : nodes->items()) {
        const std::string where = "node " + describe(call) + ": ";
        if (!usable_call(call)) {
            out.error = where + "not a callsign";
            return out;
        }
        if (!node.is_object()) {
            out.error = where + "not an object";
            return out;
        }
        const auto tg = node.find("tg");
        // Negative numbers, fractions and numeric text are refused along with a missing value.
        // 4294967295 still fits the 32-bit field; 4294967296 does not.
        if (tg == node.end() || !tg->is_number_unsigned() || tg->get<std::uint64_t>() > 0xffffffffULL) {
            out.error = where + "no talk group number";
            return out;
        }
        const auto talker = node.find("isTalker");
        // The flag may be absent, which counts as not talking; only a value of another type
        // refuses the document.
        if (talker != node.end() && !talker->is_boolean()) {
            out.error = where + "isTalker is not true or false";
            return out;
        }
        StatusNode& n = snapshot[call];
        n.tg = static_cast<std::uint32_t>(tg->get<std::uint64_t>());
        // A talker without a talk group is stored as silent, so no talker event is ever made for
        // group 0.
        n.talking = talker != node.end() && talker->get<bool>() && n.tg != 0;
        n.record = node_record(node);
    }
    out.nodes = std::move(snapshot);
    return out;
}

// Example: a node talking alone on group 5 moves to group 7, still talking, with its record
// unchanged. The result is a stop for 5, an empty payload for list 5, a new list for 7 and a start
// for 7.
std::vector<FeedMessage> feed_changes(const StatusSnapshot& before, const StatusSnapshot& after,
                                      const std::string& time_text) {
    std::vector<FeedMessage> out;
    const std::string nodes_prefix(NODES_PREFIX);
    const std::string active_prefix(ACTIVE_TG_PREFIX);
    auto find = [](const StatusSnapshot& s, const std::string& call) {
        const auto it = s.find(call);
        return it == s.end() ? nullptr : &it->second;
    };

    // A talker that stopped, left, or moved on to another talk group ends its old transmission first.
    for (const auto& [call, was] : before) {
        const StatusNode* now = find(after, call);
        if (was.talking && (!now || !now->talking || now->tg != was.tg))
            out.push_back({TOPIC_TALKER, talker_event("stop", call, was.tg, time_text).dump(), false});
    }
    for (const auto& [call, was] : before)
        if (!find(after, call)) out.push_back({nodes_prefix + call, std::string(), true});
    for (const auto& [call, now] : after) {
        const StatusNode* was = find(before, call);
        // Only the record is compared; a change of talk group or talking state alone does not
        // publish the node again.
        if (!was || was->record != now.record) out.push_back({nodes_prefix + call, now.record.dump(), true});
    }

    const auto lists_before = active_lists(before);
    const auto lists_after = active_lists(after);
    // The union of both sides, so that groups that emptied and groups that are new are both
    // visited, once each and in ascending order.
    std::set<std::uint32_t> tgs;
    for (const auto& entry : lists_before) tgs.insert(entry.first);
    for (const auto& entry : lists_after) tgs.insert(entry.first);
    for (const std::uint32_t tg : tgs) {
        const auto b = lists_before.find(tg);
        const auto a = lists_after.find(tg);
        // The group came from one of the two maps, so missing from the new one means it existed
        // before and has lost its last node.
        if (a == lists_after.end())
            out.push_back({active_prefix + std::to_string(tg), std::string(), true});
        else if (b == lists_before.end() || b->second != a->second)
            out.push_back({active_prefix + std::to_string(tg), Json(a->second).dump(), true});
    }

    // Starts come last, so a listener already has the talker's record and group list when the
    // event arrives. The condition mirrors the one for stops: a change of group while talking
    // yields both.
    for (const auto& [call, now] : after) {
        const StatusNode* was = find(before, call);
        if (now.talking && (!was || !was->talking || was->tg != now.tg))
            out.push_back({TOPIC_TALKER, talker_event("start", call, now.tg, time_text).dump(), false});
    }
    return out;
}

}  // namespace orvenda
