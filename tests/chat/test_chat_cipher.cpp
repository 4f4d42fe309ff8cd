#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <set>

#include "app/Json.h"
#include "chat/ChatCipher.h"

using namespace orvenda;

namespace {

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
    ASSERT_GE(parsed.value.size(), 28u);
    for (const Json& v : parsed.value) {
        const std::string key = from_hex(v["key_hex"].get<std::string>());
        const std::string nonce_bytes = from_hex(v["nonce_hex"].get<std::string>());
        ChatNonce nonce;
        std::copy(nonce_bytes.begin(), nonce_bytes.end(), nonce.begin());
        const std::string text = v["text"].get<std::string>();
        const std::string field = v["field"].get<std::string>();
        EXPECT_EQ(encrypt_with_nonce(text, key, nonce), field) << v["key_hex"] << " " << text.size();
        EXPECT_EQ(_decrypt(field, key), std::optional<std::string>(text)) << field;
    }
}

TEST(ChatCipher, FreshNonceEveryFieldAndLengthFollowsTheText) {
    for (const std::string& text : {std::string(), std::string("a"), std::string(32, 'x'), std::string(33, 'y'),
                                    std::string("Grüße 📻 73"), std::string(5000, 'z')}) {
        const std::string a = _encrypt(text, HOME_KEY);
        const std::string b = _encrypt(text, HOME_KEY);
        EXPECT_NE(a, b);
        EXPECT_EQ(a.size(), 4 * ((16 + text.size() + 2) / 3));
        EXPECT_EQ(_decrypt(a, HOME_KEY), std::optional<std::string>(text));
        EXPECT_EQ(_decrypt(b, HOME_KEY), std::optional<std::string>(text));
    }
    EXPECT_EQ(_encrypt(std::string(32, 'x'), HOME_KEY).size(), 64u);
}

TEST(ChatCipher, NoncesComeFromTheRandomSource) {
    // Sixteen random bytes repeating, or coming out all zero, would mean the source is not used.
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const ChatNonce n = chat_nonce();
        seen.insert(std::string(n.begin(), n.end()));
    }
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
    for (const Case& c : cases) EXPECT_EQ(_decrypt(c.payload, HOME_KEY), std::nullopt) << c.why;
    EXPECT_EQ(_decrypt(field, "another-key-of-the-same-length-00000"), std::nullopt) << "wrong key";
    EXPECT_EQ(_decrypt(field, HOME_KEY), std::optional<std::string>(text));
}

TEST(ChatBase64, RoundTripsEveryTailLength) {
    std::string bytes;
    for (int n = 0; n < 70; ++n) {
        const std::string encoded = base64_encode(bytes);
        EXPECT_EQ(encoded, QByteArray::fromStdString(bytes).toBase64().toStdString());
        EXPECT_EQ(base64_decode_strict(encoded), std::optional<std::string>(bytes));
        bytes.push_back(static_cast<char>(n * 37 + 200));
    }
}
