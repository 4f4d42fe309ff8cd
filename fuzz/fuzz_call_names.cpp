// The call-name database parser.
#include "live/Directories.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Traps if the parser returns more names than it reports as taken; fewer is allowed, and any bytes
// are acceptable input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int taken = 0;
    const auto names = orvenda::parse_call_names(std::string_view(reinterpret_cast<const char*>(data), size), taken);
    if (names.size() > static_cast<std::size_t>(taken)) __builtin_trap();
    return 0;
}
