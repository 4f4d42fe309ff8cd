#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvenda {

// A talk group written in decimal (a topic level, a file name part): digits only, within the unsigned 32-bit
// field of the wire; nullopt otherwise.
inline std::optional<std::uint32_t> parse_talk_group(std::string_view text) {
    if (text.empty() || text.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xffffffffULL) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace orvenda
