#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvenda {

// The chat's field cipher: a SHA-256 keystream over key ‖ nonce ‖ block number (32-bit big-endian), XORed with
// the UTF-8 text; the field is Base64 of nonce ‖ ciphertext. Every client of the network shares the key.
// It has no integrity check: a wrong key gives wrong text or a failure, never an error we can tell apart.
inline constexpr std::size_t CHAT_NONCE_BYTES = 16;
using ChatNonce = std::array<std::uint8_t, CHAT_NONCE_BYTES>;

// Enciphers with a fresh nonce from the operating system's cryptographic random source.
std::string chat_encrypt(std::string_view text, std::string_view key);

// The same with a given nonce; for reproducible test vectors only.
std::string encrypt_with_nonce(std::string_view text, std::string_view key, const ChatNonce& nonce);

// The plain text, or nullopt when the field is not strict standard Base64, is shorter than a nonce,
// or does not decipher to valid UTF-8.
std::optional<std::string> chat_decrypt(std::string_view payload, std::string_view key);

// XORs data in place with the keystream of key and nonce, starting at block 0. Thread-safe; fields of 32 KB and
// more are shared with one helper thread.
void chat_keystream_xor(std::uint8_t* data, std::size_t size, std::string_view key, const std::uint8_t* nonce);
// The same on the calling thread with one plain digest call per block: the reference for the fast path.
void chat_keystream_xor_portable(std::uint8_t* data, std::size_t size, std::string_view key, const std::uint8_t* nonce);

// Strict standard Base64 ("+", "/", "=" padding, no line breaks or other characters); nullopt otherwise.
std::optional<std::string> base64_decode_strict(std::string_view text);
std::string base64_encode(std::string_view bytes);

// A nonce from the operating system's cryptographic random source.
ChatNonce chat_nonce();

}  // namespace orvenda
