#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/Json.h"

namespace orvenda {

inline constexpr const char* TOPIC_TALKER = "/server/statethr/1";
inline constexpr const char* TOPIC_NODES = "/server/state/nodes/#";
inline constexpr const char* TOPIC_ACTIVE_TG = "/server/state/activeTG/#";
inline constexpr std::string_view NODES_PREFIX = "/server/state/nodes/";
inline constexpr std::string_view ACTIVE_TG_PREFIX = "/server/state/activeTG/";

// Live payloads are small JSON texts; anything larger is dropped unread so a hostile broker cannot make us
// parse megabytes per message.
inline constexpr std::size_t MAX_LIVE_PAYLOAD = 1u << 20;

// Where a node stands; lat and lon are absent when unknown.
struct NodeRecord {
    std::string location;
    std::optional<double> lat;
    std::optional<double> lon;
    std::string locator;

    // {"location", "lat", "lon", "locator"}, unknown coordinates as null.
    Json to_json() const;
    bool operator==(const NodeRecord& o) const {
        return location == o.location && lat == o.lat && lon == o.lon && locator == o.locator;
    }
};

// One live-feed message, understood. NONE means: drop it.
struct LiveMessage {
    enum Kind { NONE, ACTIVE_TG, NODE, TALKER };
    Kind kind = NONE;
    std::uint32_t tg = 0;
    Json clients = Json::array();  // ACTIVE_TG: non-empty array stores, empty removes
    std::string call;              // NODE
    NodeRecord node;               // NODE
    Json talker;                   // TALKER: the object as received
};

// Pure: topic and payload bytes to a message; never throws.
LiveMessage parse_live_message(std::string_view topic, std::string_view payload);

}  // namespace orvenda
