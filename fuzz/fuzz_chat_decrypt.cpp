// Deciphering a received field: any bytes as the field, with keys of several lengths; a field that deciphers must
// be valid UTF-8 and encipher back to itself under its own nonce. The same bytes also check the fast keystream
// against the plain one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/Json.h"
#include "chat/ChatCipher.h"

using namespace orvenda;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const std::string KEYS[] = {"", "0f3a9c1e-7b22-4d6a-9e55-c0ffee123456", std::string(61, 'k'),
                                       std::string(130, 'K')};
    const std::string& key = KEYS[data[0] % 4];
    const std::string field(reinterpret_cast<const char*>(data + 1), size - 1);
    // The fast keystream (interleaved hashes, helper thread) must match the plain one on any bytes and nonce.
    if (size > 1 + CHAT_NONCE_BYTES) {
        std::string fast(reinterpret_cast<const char*>(data + 1 + CHAT_NONCE_BYTES), size - 1 - CHAT_NONCE_BYTES);
        std::string plain_ks = fast;
        chat_keystream_xor(reinterpret_cast<std::uint8_t*>(fast.data()), fast.size(), key, data + 1);
        chat_keystream_xor_portable(reinterpret_cast<std::uint8_t*>(plain_ks.data()), plain_ks.size(), key, data + 1);
        if (fast != plain_ks) std::abort();
    }
    const std::optional<std::string> plain = chat_decrypt(field, key);
    if (!plain) return 0;
    if (!is_valid_utf8(*plain)) std::abort();
    const std::string raw = *base64_decode_strict(field);
    ChatNonce nonce;
    std::copy(raw.begin(), raw.begin() + CHAT_NONCE_BYTES, nonce.begin());
    if (encrypt_with_nonce(*plain, key, nonce) != field) std::abort();
    return 0;
}
