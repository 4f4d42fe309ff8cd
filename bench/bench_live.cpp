// The live-feed message handler (topic + payload → notification) against bare JSON parsing of the same
// payloads, and the talk-group database extractor on a 1 MB file against a bare byte scan of it.
#include <benchmark/benchmark.h>

#include "base/Json.h"
#include "base/Signals.h"
#include "live/Directories.h"
#include "live/MQTTHandler.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace orvenda;

namespace {

// A mix as the status broker sends it: mostly talker events, then node records and active-client lists.
std::vector<std::pair<std::string, std::string>> sample_messages() {
    std::vector<std::pair<std::string, std::string>> m;
    // 64 rounds give 64 talker events, 16 node records (every fourth round) and 8 client lists
    // (every eighth), 88 messages in all. Round 0 adds one of each kind.
    for (int i = 0; i < 64; ++i) {
        const std::string call = "N" + std::to_string(i) + "CALL";
        // Even rounds start a talker and odd rounds stop one, each with its own call, so a stop
        // never matches an earlier start in this list.
        m.emplace_back("/server/statethr/1", R"({"talk":")" + std::string(i % 2 ? "stop" : "start") + R"(","call":")" +
                                                 call + R"(-TRX","tg":)" + std::to_string(262 + i) +
                                                 R"(,"time":"12:34:56","server":"reflector.example.org"})");
        // The latitude is sent as a string and the longitude as a number, so the handler meets
        // both forms.
        if (i % 4 == 0)
            m.emplace_back("/server/state/nodes/" + call,
                           R"({"location":"Town )" + std::to_string(i) + R"(","lat":"48.1)" + std::to_string(i) +
                               R"(","lon":11.7,"locator":"JN58vd","qth":"x"})");
        if (i % 8 == 0)
            m.emplace_back("/server/state/activeTG/" + std::to_string(262 + i),
                           R"([")" + call + R"(","N9ABC-L","N8XYZ"])");
    }
    return m;
}

// Walks the messages in order and starts over at the end, exactly as BM_LiveHandler does, so both
// see the same mix.
void BM_BareJsonParse(benchmark::State& state) {
    const auto messages = sample_messages();
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [topic, payload] = messages[i++ % messages.size()];
        benchmark::DoNotOptimize(Json::parse(payload));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareJsonParse);

void BM_LiveHandler(benchmark::State& state) {
    const auto messages = sample_messages();
    Signals hub;
    long delivered = 0;
    // A direct receiver, so each notification is really delivered.
    QObject::connect(&hub, &Signals::mqtt_talker, [&](const Json&) { ++delivered; });
    QObject::connect(&hub, &Signals::mqtt_node, [&](const QString&, const Json&) { ++delivered; });
    QObject::connect(&hub, &Signals::mqtt_active_tg, [&](int, const Json&) { ++delivered; });
    // The receivers are connected before the first message is handled, because the check after the
    // loop counts every notification.
    MQTTHandler handler(&hub);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& [topic, payload] = messages[i++ % messages.size()];
        handler.handle_message(topic, payload);
    }
    state.SetItemsProcessed(state.iterations());
    // Each message has to cause exactly one notification, also when the list comes round again and
    // the same payload is repeated. A handler that drops, merges or delays messages fails here
    // instead of looking fast.
    if (delivered != static_cast<long>(state.iterations())) state.SkipWithError("a message was not delivered");
}
BENCHMARK(BM_LiveHandler);

// Adds whole entries until the text has reached the wanted size, so the result is slightly longer
// than asked. The first entry is '7' => '<b>Gruppe</b>  Nummer 1'; tags and double spaces are part
// of every name.
std::string tgdb_file(std::size_t bytes) {
    std::string text = "<?php\n// talk groups\n$tgs = array(\n";
    for (int i = 1; text.size() < bytes; ++i)
        text += "  '" + std::to_string(i * 7) + "' => '<b>Gruppe</b>  Nummer " + std::to_string(i) + "',\n";
    return text + ");\n";
}

// Counting the quotes reads each byte once, which makes it a floor for the extractor on an
// identical text.
void BM_TgdbByteScanBaseline(benchmark::State& state) {
    const std::string text = tgdb_file(1u << 20);
    for (auto _ : state) benchmark::DoNotOptimize(std::count(text.begin(), text.end(), '\''));
    state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
}
BENCHMARK(BM_TgdbByteScanBaseline);

void BM_TgdbExtract1MB(benchmark::State& state) {
    const std::string text = tgdb_file(1u << 20);
    for (auto _ : state) benchmark::DoNotOptimize(extract_tgdb(text));
    state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
}
BENCHMARK(BM_TgdbExtract1MB)->Unit(benchmark::kMillisecond);

}  // namespace
