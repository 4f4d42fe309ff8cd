// The chat cipher against bare SHA-256 over the same number of bytes, and the message callback against bare JSON
// parsing of the same payload, each measured in the same run.
#include <benchmark/benchmark.h>

#include <string>

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "base/Signals.h"
#include "chat/ChatCipher.h"
#include "chat/ChatMQTT.h"

using namespace orvenda;

namespace {

const std::string KEY = "0f3a9c1e-7b22-4d6a-9e55-c0ffee123456";

// A picture field as it travels: a 150 KB JPEG is about 200 KB of Base64, enciphered into about 270 KB.
const std::string& picture_field() {
    static const std::string field = [] {
        std::string jpeg(150 * 1024, '\0');
        for (std::size_t i = 0; i < jpeg.size(); ++i) jpeg[i] = static_cast<char>((i * 2654435761u) >> 13);
        return chat_encrypt(base64_encode(jpeg), KEY);
    }();
    return field;
}

void BM_Sha256Baseline(benchmark::State& state) {
    const std::string& data = picture_field();
    unsigned char digest[SHA256_DIGEST_LENGTH];
    for (auto _ : state) {
        SHA256_CTX ctx;
        SHA256_Init(&ctx);
        SHA256_Update(&ctx, data.data(), data.size());
        SHA256_Final(digest, &ctx);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Sha256Baseline)->Unit(benchmark::kMicrosecond);

// Large fields share the keystream with a helper thread: "Time" is wall time, "CPU" the whole process's.
void BM_DecryptPictureField(benchmark::State& state) {
    const std::string& field = picture_field();
    for (auto _ : state) benchmark::DoNotOptimize(chat_decrypt(field, KEY));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * field.size()));
}
BENCHMARK(BM_DecryptPictureField)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_EncryptShortText(benchmark::State& state) {
    const std::string text = "Guten Morgen in die Runde, 73 de DL1AB 📻";
    for (auto _ : state) benchmark::DoNotOptimize(chat_encrypt(text, KEY));
}
BENCHMARK(BM_EncryptShortText);

}  // namespace

namespace {

// The two parts of deciphering on their own, to see where the time goes.
void BM_Base64DecodePart(benchmark::State& state) {
    const std::string& field = picture_field();
    for (auto _ : state) benchmark::DoNotOptimize(base64_decode_strict(field));
}
BENCHMARK(BM_Base64DecodePart)->Unit(benchmark::kMicrosecond);

void BM_KeystreamPart(benchmark::State& state) {
    std::string data = *base64_decode_strict(picture_field());
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    for (auto _ : state) {
        chat_keystream_xor(bytes + CHAT_NONCE_BYTES, data.size() - CHAT_NONCE_BYTES, KEY, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KeystreamPart)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// The keystream as it was computed before: one digest call per block, on one thread.
void BM_KeystreamPortablePart(benchmark::State& state) {
    std::string data = *base64_decode_strict(picture_field());
    auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
    for (auto _ : state) {
        chat_keystream_xor_portable(bytes + CHAT_NONCE_BYTES, data.size() - CHAT_NONCE_BYTES, KEY, bytes);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_KeystreamPortablePart)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

std::string group_payload() {
    return wire_text(chat_message(ChatDestination::group(), "DL2XY", "text",
                                  chat_encrypt("Guten Morgen in die Runde, 73 de DL2XY", KEY), "12:00:00", "1_1000"));
}

void BM_JsonParseBaseline(benchmark::State& state) {
    const std::string payload = group_payload();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(payload));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_JsonParseBaseline);

// Messages per second through the whole callback: parse, route, decipher, notify (no receiver connected).
void BM_MessageCallbackGroupText(benchmark::State& state) {
    Signals hub;
    ChatMQTT chat(&hub);
    chat.set_network_key(KEY);
    chat.attach_link(nullptr, QStringLiteral("DL1AB"), false, true);
    const std::string payload = group_payload();
    for (auto _ : state) chat.on_link_message("/server/mqtt/orvenda/chat/group", payload);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MessageCallbackGroupText);

void BM_MessageCallbackPresence(benchmark::State& state) {
    Signals hub;
    ChatMQTT chat(&hub);
    chat.attach_link(nullptr, QStringLiteral("DL1AB"), false, true);
    const std::string payload =
        wire_text(presence_online("DL2XY", "12:00:00", "online", presence_tg(262, false), "V1.65.18", "refl"));
    for (auto _ : state) chat.on_link_message("/server/mqtt/orvenda/chat/presence/DL2XY", payload);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MessageCallbackPresence);

}  // namespace
