// Language file bytes, and every text found in them formatted with a few arguments.
#include <cstddef>
#include <cstdint>
#include <string>

#include "i18n/Lang.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto table = parse_language_file(std::string(reinterpret_cast<const char*>(data), size), error);
    if (!table) return 0;
    const TrArgs args{{"tg", 262}, {"name", "x"}, {"call", "N0CALL"}};
    for (auto it = table->cbegin(); it != table->cend(); ++it) (void)format_named(it.value(), args);
    return 0;
}
