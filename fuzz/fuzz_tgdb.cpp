// The talk-group database extractor.
#include "live/Directories.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Arbitrary bytes may give no entries at all, but each entry returned must have a non-zero talk
// group and a non-empty name without a single quote.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto entries = orvenda::extract_tgdb(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [tg, name] : entries)
        if (tg == 0 || name.empty() || name.find('\'') != std::string::npos) __builtin_trap();
    return 0;
}
