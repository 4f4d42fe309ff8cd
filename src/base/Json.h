#pragma once

#include <QMetaType>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace orvenda {

// Key order matters for the settings file and the wire payloads, so one ordered type serves everywhere.
using Json = nlohmann::ordered_json;

// Files we read at start (settings, language files, network.json) are small; anything far larger is damage.
constexpr std::size_t MAX_CONFIG_FILE_BYTES = 16u * 1024u * 1024u;
// Deep nesting is refused before parsing: later recursive walks (dump, copy) would otherwise overflow the stack.
constexpr std::size_t MAX_JSON_DEPTH = 64;

struct JsonParse {
    Json value;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// Parses text into JSON without throwing; nesting deeper than max_depth is an error.
JsonParse parse_json_text(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// Deepest bracket nesting outside string literals.
std::size_t json_nesting_depth(std::string_view text);

bool is_valid_utf8(std::string_view bytes);

// Windows-1252 to UTF-8; nullopt when a byte has no character in that code page.
std::optional<std::string> decode_cp1252(std::string_view bytes);

// Drops a leading UTF-8 byte-order mark, which some editors write.
std::string_view strip_utf8_bom(std::string_view text);

// One JSON line for a terminal or a pipe: non-ASCII as is, but control characters escaped, C1 (U+0080 to
// U+009F) and DEL too, which the library leaves raw and some terminals obey.
std::string json_line(const Json& value);

// Reads a whole file of at most max_bytes; nullopt with a reason otherwise.
std::optional<std::string> read_file_limited(const std::string& path, std::size_t max_bytes, std::string& error);

}  // namespace orvenda

Q_DECLARE_METATYPE(orvenda::Json)
