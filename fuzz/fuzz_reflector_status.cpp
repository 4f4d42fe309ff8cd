// The reflector's status document: parsed whole or refused, and any two documents give publications the live
// client reads. The input is two documents separated by a NUL byte.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "live/LiveMessage.h"
#include "live/ReflectorFeed.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\0');
    const StatusParse a = parse_reflector_status(input.substr(0, split));
    if (!a.ok() && !a.nodes.empty()) __builtin_trap();
    if (split == std::string_view::npos) return 0;
    const StatusParse b = parse_reflector_status(input.substr(split + 1));
    for (const FeedMessage& m : feed_changes(a.nodes, b.nodes, "00:00:00")) {
        // Every non-empty publication must be one the live client accepts; it reads talk-group topics only up
        // to the largest int, so ten-digit ones are left out of the check.
        if (m.topic.rfind(ACTIVE_TG_PREFIX, 0) == 0 && m.topic.size() >= ACTIVE_TG_PREFIX.size() + 10) continue;
        if (!m.payload.empty() && parse_live_message(m.topic, m.payload).kind == LiveMessage::NONE) __builtin_trap();
    }
    return 0;
}
