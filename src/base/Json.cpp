/*
 * Guards and converts text on its way into and out of JSON. parse_json_text counts brackets before
 * the parser runs, first roughly and then exactly, and turns parser exceptions into an error
 * string. The encoding helpers check UTF-8, turn Windows-1252 into UTF-8 and drop a byte-order
 * mark; they are separate steps, so a caller picks them and their order. json_line goes the other
 * way and makes terminal-friendly output. The functions keep no state between calls.
 */
#include "base/Json.h"

#include <array>
#include <cstring>

#include "base/FileRead.h"

namespace orvenda {

// One pass with two flags, so brackets inside strings don't count: {"a":[1,"[["]} gives 2. Bracket
// kinds are not matched against each other; malformed text still gets a number and is left for the
// parser to reject.
std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is consumed unseen, so an escaped quote does not end
            // the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth > 0 test above keeps a stray closing bracket from wrapping the unsigned
            // counter round to a huge depth.
            --depth;
        }
    }
    return deepest;
}

namespace {

// Whether the text has more opening brackets than `limit`, strings included: an upper bound of the nesting
// depth found without tracking strings, at memchr's speed.
bool more_brackets_than(std::string_view text, std::size_t limit) {
    // An empty view may carry a null pointer, which memchr must not be given even with length 0.
    if (text.empty()) return false;
    std::size_t n = 0;
    for (const char bracket : {'[', '{'}) {
        const char* p = text.data();
        const char* const end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, bracket, std::size_t(end - p))))) {
            // n runs on across both bracket kinds, so the limit applies to their sum.
            if (++n > limit) return true;
            ++p;
        }
    }
    return false;
}

}  // namespace

JsonParse parse_json_text(std::string_view text, std::size_t max_depth) {
    JsonParse result;
    // Most texts hold fewer brackets than the limit and need no exact count.
    if (more_brackets_than(text, max_depth) && json_nesting_depth(text) > max_depth) {
        result.error = "JSON zu tief verschachtelt (mehr als " + std::to_string(max_depth) + " Ebenen)";
        return result;
    }
    try {
        result.value = Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        // A failed parse leaves a null value beside the non-empty error that ok() tests.
        result.value = Json();
        result.error = e.what();
    }
    return result;
}

// Strict check in two stages: the block loops only skip ASCII, and the byte loop decodes whatever
// follows the first block with a high bit. Empty input is valid.
bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    // Feed records, settings and chat pictures (Base64) are mostly ASCII: skip that 32, then 8 bytes at a time.
    for (; i + 32 <= n; i += 32) {
        std::uint64_t w[4];
        std::memcpy(w, bytes.data() + i, 32);
        // The mask picks the top bit of each byte; one set bit means a non-ASCII byte, and i stays
        // at the start of that block so that nothing goes unchecked.
        if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) break;
    }
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < n) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is invalid; this test also keeps the loop
        // below inside the buffer.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC starts with 0x02, becomes 0x82, then
            // 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

namespace {

// Writes at most three bytes, enough for code points up to U+FFFF; the callers pass single bytes
// or 16-bit table entries.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// 0x80..0x9F of Windows-1252; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<std::uint16_t, 32> CP1252_HIGH = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// Byte 0x80 maps to U+20AC and comes out as E2 82 AC. One undefined byte discards the whole
// result, so a caller never gets partly decoded text.
std::optional<std::string> decode_cp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F) {
            const std::uint16_t cp = CP1252_HIGH[c - 0x80];
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
        } else {
            // Outside 0x80 to 0x9F the byte value is itself the code point, as in Latin-1.
            append_utf8(out, c);
        }
    }
    return out;
}

// The result is a view into the caller's bytes, which must outlive it.
std::string_view strip_utf8_bom(std::string_view text) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    return text;
}

std::string json_line(const Json& value) {
    // The replace handler substitutes invalid UTF-8 where the default one would throw; indent -1
    // keeps the output on one line.
    const std::string dumped = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(dumped.size());
    static const char HEX[] = "0123456789abcdef";
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto c = static_cast<unsigned char>(dumped[i]);
        // Outside strings the dump holds only ASCII punctuation, digits and letters, so these are string bytes.
        if (c == 0x7f) {
            out += "\\u007f";
        } else if (c == 0xc2 && i + 1 < dumped.size() && static_cast<unsigned char>(dumped[i + 1]) <= 0x9f &&
                   static_cast<unsigned char>(dumped[i + 1]) >= 0x80) {
            const auto cp = static_cast<unsigned char>(dumped[++i]);
            out += "\\u00";
            out += HEX[cp >> 4];
            out += HEX[cp & 0xf];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// error is written only on failure, so test the returned optional and not the string.
std::optional<std::string> read_file_limited(const std::string& path, std::size_t max_bytes, std::string& error) {
    FileRead read = read_file_bounded(path, max_bytes);
    if (!read.bytes) error = std::move(read.error);
    return std::move(read.bytes);
}

}  // namespace orvenda
