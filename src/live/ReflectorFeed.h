#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"

namespace orvenda {

// A reflector's status document is a few hundred bytes per node; a reply beyond this is refused unread.
inline constexpr std::size_t MAX_STATUS_DOCUMENT = 4u * 1024u * 1024u;
inline constexpr std::size_t MAX_STATUS_NODES = 20000;
// Callsigns become topic levels: longer ones are not callsigns.
inline constexpr std::size_t MAX_STATUS_CALL = 32;

// One node as the reflector reports it.
struct StatusNode {
    std::uint32_t tg = 0;  // selected talk group; 0: none
    bool talking = false;
    Json record;  // the live feed's node record: location, lat, lon, locator

    bool operator==(const StatusNode& o) const { return tg == o.tg && talking == o.talking && record == o.record; }
    bool operator!=(const StatusNode& o) const { return !(*this == o); }
};

// Callsign → node; ordered so the publications come out in a stable order.
using StatusSnapshot = std::map<std::string, StatusNode>;

struct StatusParse {
    StatusSnapshot nodes;
    std::string error;  // empty when the whole document was usable
    bool ok() const { return error.empty(); }
};

// Pure: the reflector's HTTP status document ({"nodes": {CALL: {...}}}) to a snapshot. A document with any
// node we cannot read is refused whole, so a half-read document never becomes half a feed.
StatusParse parse_reflector_status(std::string_view text);

struct FeedMessage {
    std::string topic;
    std::string payload;
    bool retain = false;
};

// The live-feed publications that turn a listener who saw `before` into one who sees `after`: talker stops,
// then node records, then active talk-group lists, then talker starts. Node records and lists are retained
// (a listener that connects later gets the current state); a vanished one is cleared with an empty retained
// payload. `time_text` is the local time stamp of the talker events.
std::vector<FeedMessage> feed_changes(const StatusSnapshot& before, const StatusSnapshot& after,
                                      const std::string& time_text);

}  // namespace orvenda
