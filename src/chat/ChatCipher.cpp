/*
 * Converts chat text to and from a Base64 field that holds a nonce followed by the enciphered
 * bytes. Encryption joins nonce and text, runs chat_keystream_xor() over the text part in place
 * and encodes the whole. Decryption checks length and padding first, decodes the nonce and the
 * text into separate buffers, applies the same XOR and accepts the result only as valid UTF-8.
 * Decoding goes through b64_decode_into(), which hands long input to an AVX2 loop where the
 * processor has it and finishes with table lookups. The tables are constants and the functions
 * keep no state between calls.
 */
#include "chat/ChatCipher.h"

#include <QRandomGenerator>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "base/Json.h"

namespace orvenda {

namespace {

constexpr char B64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a byte to its six-bit value, or -1 for any byte outside the alphabet, '=' included. It
// covers all 256 bytes, so lookups by unsigned char need no range check.
struct B64Table {
    std::int8_t value[256];
    constexpr B64Table() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(B64_ALPHABET[i])] = static_cast<std::int8_t>(i);
    }
};
constexpr B64Table B64;

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.resize((bytes.size() + 2) / 3 * 4);
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    std::size_t o = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        out[o++] = B64_ALPHABET[v >> 18];
        out[o++] = B64_ALPHABET[(v >> 12) & 63];
        out[o++] = B64_ALPHABET[(v >> 6) & 63];
        out[o++] = B64_ALPHABET[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes remain. The missing ones count as zero bits, which is what strict decoding
    // later demands, and '=' fills the group to four characters.
    if (rest) {
        const std::uint32_t v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        out[o++] = B64_ALPHABET[v >> 18];
        out[o++] = B64_ALPHABET[(v >> 12) & 63];
        out[o++] = rest == 2 ? B64_ALPHABET[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    return out;
}

namespace {

// Four tables give each character's six bits already in place; an invalid character sets the top bit.
constexpr std::uint32_t B64_BAD = 0x80000000u;
struct B64Shifted {
    std::uint32_t at[4][256];
    constexpr B64Shifted() : at() {
        // Position k shifts by 18, 12, 6 or 0, so OR-ing four lookups yields the 24-bit group. The
        // largest valid entry, 63 << 18, stays below bit 24 and cannot be mistaken for B64_BAD.
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 256; ++c)
                at[k][c] = B64.value[c] < 0 ? B64_BAD : static_cast<std::uint32_t>(B64.value[c]) << (18 - 6 * k);
    }
};
constexpr B64Shifted B64S;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ORVENDA_B64_AVX2 1

const bool HAS_AVX2 = [] {
    __builtin_cpu_init();  // may run before the library's own start-up code
    return __builtin_cpu_supports("avx2") != 0;
}();

// 32 characters to 24 bytes per step, validating every character. Writes 32 bytes per step, so the caller keeps
// 8 bytes of room behind the last step. Returns the characters consumed, or npos on an invalid character.
__attribute__((target("avx2"))) std::size_t b64_decode_avx2(const unsigned char* in, std::size_t chars,
                                                            std::uint8_t* out) {
    const __m256i lut_lo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13, 0x1A,
                                            0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                            0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lut_hi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 19, 4,
                                              -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i slash = _mm256_set1_epi8(0x2f);
    const __m256i pack_shuffle = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                                                  4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    // Each 128-bit lane ends up with 12 data bytes and 4 spare ones; taking words 0, 1, 2, 4, 5, 6
    // closes the gap between the lanes.
    const __m256i pack_lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    std::size_t i = 0;
    for (; i + 32 <= chars; i += 32, out += 24) {
        const __m256i str = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), nibble);
        const __m256i lo = _mm256_shuffle_epi8(lut_lo, _mm256_and_si256(str, nibble));
        const __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
        // A character is valid only if the masks looked up for its low and high nibble share no
        // bit; one overlap rejects the whole input.
        if (!_mm256_testz_si256(lo, hi)) return std::string_view::npos;
        // The high nibble selects the offset from character to value. '/' shares its nibble with
        // '+' but needs another offset, so the compare result (-1) moves it one entry down: 47 +
        // 16 = 63, while '+' gives 43 + 19 = 62.
        const __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(_mm256_cmpeq_epi8(str, slash), hi_nibbles));
        const __m256i six = _mm256_add_epi8(str, roll);
        // Joins neighbours as first * 64 + second into 12 bits; the next step joins those pairs as
        // first * 4096 + second into 24 bits.
        const __m256i twelve = _mm256_maddubs_epi16(six, _mm256_set1_epi32(0x01400140));
        const __m256i twenty_four = _mm256_madd_epi16(twelve, _mm256_set1_epi32(0x00011000));
        // The 24-bit groups lie in little-endian words, so the shuffle reverses their three bytes
        // into output order.
        const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(twenty_four, pack_shuffle), pack_lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), packed);
    }
    return i;
}
#endif

// Strict decoding of text (a multiple of 4 long, pad = its '=' count) into out, which holds the decoded size.
bool b64_decode_into(std::string_view text, std::size_t pad, std::uint8_t* out) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // A padded last group is left out here and handled separately below, so '=' inside the full
    // groups counts as invalid.
    const std::size_t full = text.size() - (pad ? 4 : 0);
    std::size_t i = 0;
    std::size_t o = 0;
#ifdef ORVENDA_B64_AVX2
    // The vector steps stop 12 characters early: those leave the 8 bytes of room their last store needs.
    if (HAS_AVX2 && full >= 44) {
        // With full = 44 this gives 32: one step stores 32 bytes into at least 33, and the loop
        // below decodes the other 12 characters.
        const std::size_t bulk = (full - 12) / 32 * 32;
        const std::size_t done = b64_decode_avx2(in, bulk, out);
        if (done == std::string_view::npos) return false;
        i = done;
        o = done / 4 * 3;
    }
#endif
    // Errors are collected and tested once after the loop, which keeps it free of branches. Output
    // is therefore already written when false is returned, and callers must discard it.
    std::uint32_t bad = 0;
    for (; i < full; i += 4, o += 3) {
        const std::uint32_t v =
            B64S.at[0][in[i]] | B64S.at[1][in[i + 1]] | B64S.at[2][in[i + 2]] | B64S.at[3][in[i + 3]];
        bad |= v;
        out[o] = static_cast<std::uint8_t>(v >> 16);
        out[o + 1] = static_cast<std::uint8_t>(v >> 8);
        out[o + 2] = static_cast<std::uint8_t>(v);
    }
    if (bad & B64_BAD) return false;
    if (pad) {
        const int a = B64.value[in[i]], b = B64.value[in[i + 1]];
        const int c = pad == 1 ? B64.value[in[i + 2]] : 0;
        // An invalid character is -1, so the OR is negative as soon as one of them is.
        if ((a | b | c) < 0) return false;
        // Bits beyond the last byte must be zero, as every encoder writes them; anything else is not canonical.
        if (pad == 2 && (b & 15) != 0) return false;
        // "QQ==" decodes to "A" because the low four bits of Q (16) are zero; "QR==" is refused
        // since R is 17. With one '=' the two low bits of the third character are checked
        // likewise.
        if (pad == 1 && (c & 3) != 0) return false;
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
        out[o++] = static_cast<std::uint8_t>(v >> 16);
        if (pad == 1) out[o] = static_cast<std::uint8_t>(v >> 8);
    }
    return true;
}

// The '=' count of a field, or nullopt when its length cannot be Base64.
std::optional<std::size_t> b64_padding(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Empty text is valid and has no padding. Past this test the length is at least 4, so reading
    // the second-last character is in range.
    if (text.empty() || text.back() != '=') return 0;
    return text[text.size() - 2] == '=' ? 2 : 1;
}

}  // namespace

std::optional<std::string> base64_decode_strict(std::string_view text) {
    const std::optional<std::size_t> pad = b64_padding(text);
    if (!pad) return std::nullopt;
    // The size must be exact, because the decoder writes without a bound of its own: 8 characters
    // with one '=' give 8 / 4 * 3 - 1 = 5 bytes.
    std::string out(text.size() / 4 * 3 - *pad, '\0');
    if (!b64_decode_into(text, *pad, reinterpret_cast<std::uint8_t*>(out.data()))) return std::nullopt;
    return out;
}

ChatNonce chat_nonce() {
    std::uint32_t words[CHAT_NONCE_BYTES / 4];
    QRandomGenerator::system()->fillRange(words);
    ChatNonce nonce;
    std::memcpy(nonce.data(), words, nonce.size());
    return nonce;
}

std::string encrypt_with_nonce(std::string_view text, std::string_view key, const ChatNonce& nonce) {
    std::string raw(CHAT_NONCE_BYTES + text.size(), '\0');
    std::memcpy(raw.data(), nonce.data(), CHAT_NONCE_BYTES);
    if (!text.empty()) std::memcpy(raw.data() + CHAT_NONCE_BYTES, text.data(), text.size());
    // Only the bytes behind the nonce are enciphered; the nonce stays readable because
    // chat_decrypt() needs it to rebuild the keystream.
    chat_keystream_xor(reinterpret_cast<std::uint8_t*>(raw.data()) + CHAT_NONCE_BYTES, text.size(), key, nonce.data());
    return base64_encode(raw);
}

std::string chat_encrypt(std::string_view text, std::string_view key) {
    return encrypt_with_nonce(text, key, chat_nonce());
}

std::optional<std::string> chat_decrypt(std::string_view payload, std::string_view key) {
    const std::optional<std::size_t> pad = b64_padding(payload);
    if (!pad) return std::nullopt;
    const std::size_t raw_size = payload.size() / 4 * 3 - *pad;
    // Must come before the subtraction below, which would wrap around for a field shorter than the
    // nonce. Exactly 16 bytes is allowed and means empty text.
    if (raw_size < CHAT_NONCE_BYTES) return std::nullopt;
    // The first 24 characters are the nonce and two text bytes; the rest decodes straight into the result.
    constexpr std::size_t HEAD_CHARS = 24;
    std::uint8_t head[HEAD_CHARS / 4 * 3];
    std::string text(raw_size - CHAT_NONCE_BYTES, '\0');
    auto* bytes = reinterpret_cast<std::uint8_t*>(text.data());
    if (payload.size() > HEAD_CHARS) {
        // A 5-byte text makes 21 raw bytes, or 28 characters: the first 24 give the nonce and text
        // bytes 0 and 1, the last 4 give bytes 2 to 4. The head is decoded with padding 0, so '='
        // there fails.
        if (!b64_decode_into(payload.substr(0, HEAD_CHARS), 0, head) ||
            !b64_decode_into(payload.substr(HEAD_CHARS), *pad, bytes + sizeof head - CHAT_NONCE_BYTES))
            return std::nullopt;
        std::memcpy(bytes, head + CHAT_NONCE_BYTES, sizeof head - CHAT_NONCE_BYTES);
    } else {
        // At least 16 raw bytes in at most 24 characters means exactly 24 here, so the result fits
        // head and the text has 0 to 2 bytes.
        if (!b64_decode_into(payload, *pad, head)) return std::nullopt;
        std::memcpy(bytes, head + CHAT_NONCE_BYTES, text.size());
    }
    // XOR with the same keystream undoes the encryption; head starts with the nonce.
    chat_keystream_xor(bytes, text.size(), key, head);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

}  // namespace orvenda
