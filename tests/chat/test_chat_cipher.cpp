/*
 * Checks the chat cipher and its Base64 layer from several independent sides: stored vectors, Qt's
 * Base64 and SHA-256, and a slow reference keystream built here. A field is the Base64 form of a
 * 16-byte nonce followed by the text XORed with the keystream. Tests that need a repeatable field
 * pass their own nonce to encrypt_with_nonce, while those using chat_encrypt can only check length
 * and round trip. Refusal is checked as nullopt, which is distinct from an empty text.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <random>
#include <set>
#include <thread>

#include "base/Json.h"
#include "chat/ChatCipher.h"

using namespace orvenda;

namespace {

// Empty hex gives an empty string, which the 0-byte key needs; the result may hold zero bytes, so
// its length counts, not a terminator.
std::string from_hex(const std::string& hex) {
    return QByteArray::fromHex(QByteArray::fromStdString(hex)).toStdString();
}

const char* HOME_KEY = "0f3a9c1e-7b22-4d6a-9e55-c0ffee123456";

}  // namespace

// The vectors were computed with Python's hashlib and base64 alone (tests/chat/data/make_cipher_vectors.py),
// for keys of 0, 36, 61 and 130 bytes, so the counter lands in the first, second and third hash block.
TEST(ChatCipher, MatchesIndependentlyComputedVectors) {
    QFile f(QStringLiteral(ORVENDA_SOURCE_DIR "/tests/chat/data/cipher_vectors.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const JsonParse parsed = parse_json_text(f.readAll().toStdString());
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // Without a lower bound, an empty list would let the loop pass having checked nothing.
    ASSERT_GE(parsed.value.size(), 28u);
    for (const Json& v : parsed.value) {
        const std::string key = from_hex(v["key_hex"].get<std::string>());
        const std::string nonce_bytes = from_hex(v["nonce_hex"].get<std::string>());
        ChatNonce nonce;
        // Copies as many bytes as the vector holds, so nonce_hex must describe exactly 16.
        std::copy(nonce_bytes.begin(), nonce_bytes.end(), nonce.begin());
        const std::string text = v["text"].get<std::string>();
        const std::string field = v["field"].get<std::string>();
        // Both directions are compared with the stored data, because a fault shared by enciphering
        // and deciphering would survive a mere round trip.
        EXPECT_EQ(encrypt_with_nonce(text, key, nonce), field) << v["key_hex"] << " " << text.size();
        EXPECT_EQ(chat_decrypt(field, key), std::optional<std::string>(text)) << field;
    }
}

TEST(ChatCipher, FreshNonceEveryFieldAndLengthFollowsTheText) {
    for (const std::string& text : {std::string(), std::string("a"), std::string(32, 'x'), std::string(33, 'y'),
                                    std::string("Grüße 📻 73"), std::string(5000, 'z')}) {
        const std::string a = chat_encrypt(text, HOME_KEY);
        const std::string b = chat_encrypt(text, HOME_KEY);
        EXPECT_NE(a, b);
        // Nonce plus text, rounded up to whole groups of 3 bytes, 4 characters each: 32 bytes of
        // text give 48, so 16 groups and 64 characters; 33 bytes give 49, so 17 groups and 68.
        EXPECT_EQ(a.size(), 4 * ((16 + text.size() + 2) / 3));
        EXPECT_EQ(chat_decrypt(a, HOME_KEY), std::optional<std::string>(text));
        EXPECT_EQ(chat_decrypt(b, HOME_KEY), std::optional<std::string>(text));
    }
    EXPECT_EQ(chat_encrypt(std::string(32, 'x'), HOME_KEY).size(), 64u);
}

TEST(ChatCipher, NoncesComeFromTheRandomSource) {
    // Sixteen random bytes repeating, or coming out all zero, would mean the source is not used.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const ChatNonce n = chat_nonce();
        seen.insert(std::string(n.begin(), n.end()));
    }
    // The set drops duplicates, so a single repeated nonce lowers the count.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(ChatCipher, RefusesFieldsThatAreNotOursToDecipher) {
    const ChatNonce nonce{};
    // A text long enough that another keystream cannot keep it valid UTF-8.
    const std::string text = "Ünïcödé ✓ " + std::string(200, 'q');
    const std::string field = encrypt_with_nonce(text, HOME_KEY, nonce);
    struct Case {
        std::string payload;
        const char* why;
    };
    // Each payload breaks one rule of the strict format. The "-_" case swaps two characters for
    // two, so the length stays valid and only the alphabet can refuse it. In the "B==" case B is
    // 000001: its top two bits finish the last byte and the remaining 0001 would have to be zero.
    const Case cases[] = {
        {"hello world", "not Base64"},
        {"QUJD", "shorter than a nonce"},
        {"", "empty"},
        {field.substr(0, field.size() - 1), "length not a multiple of 4"},
        {field.substr(0, 20) + "\n" + field.substr(20), "line break inside"},
        {field.substr(0, 20) + "-_" + field.substr(22), "URL-safe alphabet"},
        {"AAAAAAAAAAAAAAAAAAAAAB==", "non-zero bits after the last byte"},
        {"=AAA", "padding in front"},
    };
    for (const Case& c : cases) EXPECT_EQ(chat_decrypt(c.payload, HOME_KEY), std::nullopt) << c.why;
    // Base64 and length are valid here, so the refusal rests on the deciphered bytes not being
    // UTF-8.
    EXPECT_EQ(chat_decrypt(field, "another-key-of-the-same-length-00000"), std::nullopt) << "wrong key";
    // The untouched field must still decipher, or the refusals above would prove nothing.
    EXPECT_EQ(chat_decrypt(field, HOME_KEY), std::optional<std::string>(text));
}

TEST(ChatBase64, RoundTripsEveryTailLength) {
    std::string bytes;
    for (int n = 0; n < 70; ++n) {
        const std::string encoded = base64_encode(bytes);
        EXPECT_EQ(encoded, QByteArray::fromStdString(bytes).toBase64().toStdString());
        EXPECT_EQ(base64_decode_strict(encoded), std::optional<std::string>(bytes));
        // Grows the input by one byte per round, passing through all three remainders modulo 3.
        // The cast wraps, giving 200, 237, then 274 - 256 = 18, so high and low bytes both occur.
        bytes.push_back(static_cast<char>(n * 37 + 200));
    }
}

namespace {

// One plain digest per keystream block, as the cipher is defined: SHA-256(key ‖ nonce ‖ counter).
std::string reference_xor(std::string data, const std::string& key, const ChatNonce& nonce) {
    // Empty data needs no block; 33 bytes need two, the second used for one byte only.
    for (std::size_t n = 0; n * 32 < data.size(); ++n) {
        QByteArray msg = QByteArray::fromStdString(key) + QByteArray(reinterpret_cast<const char*>(nonce.data()), 16);
        // The counter is four bytes, most significant first: block 258 appends 00 00 01 02.
        for (int k = 3; k >= 0; --k) msg.append(static_cast<char>((n >> (8 * k)) & 0xff));
        const QByteArray digest = QCryptographicHash::hash(msg, QCryptographicHash::Sha256);
        for (std::size_t k = 0; k < 32 && n * 32 + k < data.size(); ++k) data[n * 32 + k] ^= digest[int(k)];
    }
    return data;
}

// Keeps the low byte of each draw; the callers' fixed seeds make a failure repeatable.
std::string random_bytes(std::size_t size, std::mt19937& rng) {
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

}  // namespace

// Keys put the counter in the first block, across the block boundary, right before it, in the second block;
// sizes cover partial keystream blocks, the interleaved groups and their remainders, and the threaded split.
TEST(ChatKeystream, EveryPathMatchesOneDigestPerBlock) {
    std::mt19937 rng(4711);
    // The counter starts at key size + 16 within 64-byte hash blocks: 44 puts it at bytes 60 to
    // 63, 45 and 47 split it across the boundary, 48 starts it at byte 64.
    const std::size_t key_sizes[] = {0, 36, 44, 45, 47, 48, 61, 130};
    // 100003 is 3125 whole keystream blocks plus 3 bytes.
    const std::size_t sizes[] = {1, 31, 32, 33, 127, 128, 129, 200, 32 * 1024 - 1, 32 * 1024, 100003};
    for (std::size_t key_size : key_sizes) {
        const std::string key = random_bytes(key_size, rng);
        ChatNonce nonce;
        for (auto& b : nonce) b = static_cast<std::uint8_t>(rng());
        for (std::size_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "key " << key_size << " bytes, data " << size << " bytes");
            const std::string plain = random_bytes(size, rng);
            const std::string expected = reference_xor(plain, key, nonce);
            std::string fast = plain;
            // The XOR works in place, so each variant gets its own copy of the plain bytes.
            chat_keystream_xor(reinterpret_cast<std::uint8_t*>(fast.data()), size, key, nonce.data());
            EXPECT_EQ(fast, expected);
            std::string portable = plain;
            chat_keystream_xor_portable(reinterpret_cast<std::uint8_t*>(portable.data()), size, key, nonce.data());
            EXPECT_EQ(portable, expected);
        }
    }
}

// Several threads deciphering large fields at once share the helper thread without mixing up their work.
TEST(ChatKeystream, ConcurrentLargeFieldsStayApart) {
    std::mt19937 rng(99);
    struct Job {
        std::string key, text, field;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < 4; ++i) {
        Job j;
        j.key = "key-" + std::to_string(i) + std::string(30, 'k');
        // Base64 keeps the random content valid UTF-8, which chat_decrypt requires; the differing
        // lengths and keys make mixed-up work show.
        j.text = base64_encode(random_bytes(48 * 1024 + 7 * i, rng));
        j.field = chat_encrypt(j.text, j.key);
        jobs.push_back(j);
    }
    // One int per thread, so the counters need no lock; they are read only after the joins.
    std::vector<int> good(jobs.size(), 0);
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while threads run; jobs itself is
    // only read from here on.
    for (std::size_t i = 0; i < jobs.size(); ++i)
        threads.emplace_back([&, i] {
            for (int round = 0; round < 10; ++round)
                if (chat_decrypt(jobs[i].field, jobs[i].key) == std::optional<std::string>(jobs[i].text)) ++good[i];
        });
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < jobs.size(); ++i) EXPECT_EQ(good[i], 10) << "thread " << i;
}

// Large fields are decoded in pieces; a stray character or padding anywhere must still refuse the whole field.
TEST(ChatBase64, RefusesDamageAnywhereInALongField) {
    const std::string text = base64_encode(std::string(3000, 'x')) + "ü";
    const std::string field = encrypt_with_nonce(text, HOME_KEY, ChatNonce{});
    ASSERT_EQ(chat_decrypt(field, HOME_KEY), std::optional<std::string>(text));
    // Character 21 carries the last two bits of the nonce and the first four of the text; 23 and
    // 24 lie on either side of a group boundary. The field ends in "==", so the list stops at size
    // - 4, before the genuine padding, where writing '=' would damage nothing.
    const std::size_t positions[] = {0, 3, 21, 23, 24, 25, 100, field.size() / 2, field.size() - 5, field.size() - 4};
    for (std::size_t at : positions)
        for (char bad : {'=', '-', '_', '\n', '\0', '\xff', '*'}) {
            std::string damaged = field;
            // None of these characters belongs to the alphabet, so the field really changes, while
            // its length stays valid.
            damaged[at] = bad;
            EXPECT_EQ(chat_decrypt(damaged, HOME_KEY), std::nullopt) << "at " << at << " char " << int(bad);
            EXPECT_EQ(base64_decode_strict(damaged), std::nullopt) << "at " << at << " char " << int(bad);
        }
}
