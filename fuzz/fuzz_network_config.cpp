// The installation file network.json.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/NetworkConfig.h"

// Hands any bytes, even none, to the parser and drops the result, so only crashes show.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)orvenda::parse_network_config(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
