#include "chat/ChatCipher.h"

#include <QRandomGenerator>
#include <cstring>
#include <vector>

// The low-level digest calls let us run the compression function on prepared blocks: the keystream hashes
// thousands of tiny messages per picture, and the one-shot and EVP paths cost more per call than the hash itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "app/Json.h"

namespace orvenda {

namespace {

constexpr char B64_ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct B64Table {
    std::int8_t value[256];
    constexpr B64Table() : value() {
        for (int i = 0; i < 256; ++i) value[i] = -1;
        for (int i = 0; i < 64; ++i) value[static_cast<unsigned char>(B64_ALPHABET[i])] = static_cast<std::int8_t>(i);
    }
};
constexpr B64Table B64;

void put_be32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
    std::string out;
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
    if (rest) {
        const std::uint32_t v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        out[o++] = B64_ALPHABET[v >> 18];
        out[o++] = B64_ALPHABET[(v >> 12) & 63];
        out[o++] = rest == 2 ? B64_ALPHABET[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    return out;
}

std::optional<std::string> base64_decode_strict(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t pad = 0;
    if (!text.empty() && text.back() == '=') pad = text[text.size() - 2] == '=' ? 2 : 1;
    std::string out;
    out.resize(text.size() / 4 * 3 - pad);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t full = text.size() - (pad ? 4 : 0);
    std::size_t o = 0;
    for (std::size_t i = 0; i < full; i += 4) {
        const int a = B64.value[in[i]], b = B64.value[in[i + 1]], c = B64.value[in[i + 2]], d = B64.value[in[i + 3]];
        if ((a | b | c | d) < 0) return std::nullopt;
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        out[o++] = static_cast<char>(v >> 16);
        out[o++] = static_cast<char>(v >> 8);
        out[o++] = static_cast<char>(v);
    }
    if (pad) {
        const std::size_t i = full;
        const int a = B64.value[in[i]], b = B64.value[in[i + 1]];
        const int c = pad == 1 ? B64.value[in[i + 2]] : 0;
        if ((a | b | c) < 0) return std::nullopt;
        // Bits beyond the last byte must be zero, as every encoder writes them; anything else is not canonical.
        if (pad == 2 && (b & 15) != 0) return std::nullopt;
        if (pad == 1 && (c & 3) != 0) return std::nullopt;
        const std::uint32_t v = (a << 18) | (b << 12) | (c << 6);
        out[o++] = static_cast<char>(v >> 16);
        if (pad == 1) out[o++] = static_cast<char>(v >> 8);
    }
    return out;
}

void chat_keystream_xor(std::uint8_t* data, std::size_t size, std::string_view key, const std::uint8_t* nonce) {
    if (size == 0) return;
    // The hashed message is key ‖ nonce ‖ counter, padded once; per block only the counter bytes change.
    const std::size_t counter_at = key.size() + CHAT_NONCE_BYTES;
    const std::size_t msg_len = counter_at + 4;
    const std::size_t padded = (msg_len + 8) / 64 * 64 + 64;
    std::vector<std::uint8_t> msg(padded, 0);
    if (!key.empty()) std::memcpy(msg.data(), key.data(), key.size());
    std::memcpy(msg.data() + key.size(), nonce, CHAT_NONCE_BYTES);
    msg[msg_len] = 0x80;
    const std::uint64_t bits = static_cast<std::uint64_t>(msg_len) * 8;
    for (int k = 0; k < 8; ++k) msg[padded - 1 - k] = static_cast<std::uint8_t>(bits >> (8 * k));

    // Blocks wholly before the counter are the same for every keystream block: compress them once.
    const std::size_t first_varying = counter_at / 64;
    SHA256_CTX base;
    SHA256_Init(&base);
    for (std::size_t b = 0; b < first_varying; ++b) SHA256_Transform(&base, msg.data() + 64 * b);

    std::uint32_t counter = 0;
    for (std::size_t done = 0; done < size; ++counter) {
        put_be32(msg.data() + counter_at, counter);
        SHA256_CTX ctx = base;
        for (std::size_t b = first_varying; b < padded / 64; ++b) SHA256_Transform(&ctx, msg.data() + 64 * b);
        std::uint8_t block[32];
        for (int w = 0; w < 8; ++w) put_be32(block + 4 * w, ctx.h[w]);
        const std::size_t take = size - done < 32 ? size - done : 32;
        if (take == 32) {
            // Word-wise XOR; memcpy keeps it free of alignment and aliasing assumptions.
            for (int w = 0; w < 4; ++w) {
                std::uint64_t a, b;
                std::memcpy(&a, data + done + 8 * w, 8);
                std::memcpy(&b, block + 8 * w, 8);
                a ^= b;
                std::memcpy(data + done + 8 * w, &a, 8);
            }
        } else {
            for (std::size_t k = 0; k < take; ++k) data[done + k] ^= block[k];
        }
        done += take;
    }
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
    chat_keystream_xor(reinterpret_cast<std::uint8_t*>(raw.data()) + CHAT_NONCE_BYTES, text.size(), key, nonce.data());
    return base64_encode(raw);
}

std::string _encrypt(std::string_view text, std::string_view key) {
    return encrypt_with_nonce(text, key, chat_nonce());
}

namespace {

// Pictures travel as Base64, so deciphered fields are mostly plain ASCII: skip those 8 bytes at a time.
bool is_valid_utf8_fast(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    return is_valid_utf8(bytes.substr(i));
}

}  // namespace

std::optional<std::string> _decrypt(std::string_view payload, std::string_view key) {
    std::optional<std::string> raw = base64_decode_strict(payload);
    if (!raw || raw->size() < CHAT_NONCE_BYTES) return std::nullopt;
    auto* bytes = reinterpret_cast<std::uint8_t*>(raw->data());
    chat_keystream_xor(bytes + CHAT_NONCE_BYTES, raw->size() - CHAT_NONCE_BYTES, key, bytes);
    raw->erase(0, CHAT_NONCE_BYTES);
    if (!is_valid_utf8_fast(*raw)) return std::nullopt;
    return raw;
}

}  // namespace orvenda
