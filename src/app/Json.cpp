/*
 * Loads files up to a size limit, checks or converts their encoding and parses JSON with a bound
 * on nesting. The functions share no state, so each can be used alone and in any order. Failure
 * comes back as false, an empty optional or a filled error text; exceptions from the JSON parser
 * are caught here and turned into such a text.
 */
#include "app/Json.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace orvenda {

// Scans without parsing, so it also gives a number for malformed text: bracket kinds are not
// matched and surplus closers are ignored. For {"a":[1,"]"]} the depth goes 1, 2, skips the
// bracket inside the string and falls back to 0, so the result is 2.
std::size_t json_nesting_depth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            // The character after a backslash is skipped whatever it is, so an escaped quote does
            // not end the string and an escaped backslash does not hide the quote behind it.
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
            --depth;
        }
    }
    return deepest;
}

JsonParse parse_json_text(std::string_view text, std::size_t max_depth) {
    JsonParse result;
    // The depth is checked before the parser sees the text; exactly max_depth levels still pass.
    if (json_nesting_depth(text) > max_depth) {
        result.error = "JSON zu tief verschachtelt (mehr als " + std::to_string(max_depth) + " Ebenen)";
        return result;
    }
    try {
        result.value = Json::parse(text.begin(), text.end());
    } catch (const std::exception& e) {
        result.value = Json();
        result.error = e.what();
    }
    return result;
}

// The lead byte gives the length and the first payload bits, and each continuation byte adds six
// more: E2 82 AC starts with 2, becomes 0x82, then 0x20AC. Empty input is valid.
bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    const std::size_t n = bytes.size();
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
        // A sequence cut off at the end is refused here, before the loop below would read past the
        // view.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(bytes[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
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

// Three bytes are enough because the callers pass single bytes or 16-bit table values. 0x20AC
// becomes E2 82 AC.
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

std::optional<std::string> decode_cp1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 && c <= 0x9F) {
            const std::uint16_t cp = CP1252_HIGH[c - 0x80];
            // One undefined byte, such as 0x81, refuses the whole text instead of leaving a gap in
            // it.
            if (cp == 0) return std::nullopt;
            append_utf8(out, cp);
        } else {
            // Outside 0x80 to 0x9F the byte value is already the code point: 0xE9 is U+00E9 and
            // becomes C3 A9.
            append_utf8(out, c);
        }
    }
    return out;
}

std::string_view strip_utf8_bom(std::string_view text) {
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
    return text;
}

std::optional<std::string> read_file_limited(const std::string& path, std::size_t max_bytes, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::string data;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        // The last read usually comes up short and sets the fail state, yet gcount still tells how
        // many bytes arrived, so they are appended before the loop tests the stream again.
        data.append(buf, static_cast<std::size_t>(in.gcount()));
        // Checking after each block keeps memory use to the limit plus at most one buffer, however
        // large the file is.
        if (data.size() > max_bytes) {
            error = "Datei zu groß (mehr als " + std::to_string(max_bytes / (1024 * 1024)) + " MB)";
            return std::nullopt;
        }
    }
    // Reaching the end also stops the loop; only bad() marks a real read error.
    if (in.bad()) {
        error = "Lesefehler";
        return std::nullopt;
    }
    return data;
}

}  // namespace orvenda
