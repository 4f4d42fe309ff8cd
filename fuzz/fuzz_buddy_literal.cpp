// Buddy entries in the literal notation of older settings files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/Buddies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)orvenda::parse_buddy_literal(text);
    orvenda::Json record = {{"buddies", orvenda::Json::array({std::string(text)})}};
    if (orvenda::is_valid_utf8(text)) orvenda::migrate_buddies(record);
    return 0;
}
