// Each measurement comes with a baseline from the same run: the translate function against a bare hash
// lookup, the settings load path against bare JSON parsing of the same text.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "base/Json.h"
#include "i18n/Lang.h"
#include "settings/SettingsSchema.h"
#include "settings/SettingsStore.h"

using namespace orvenda;

namespace {

// Builds one settings text for the parse and save benchmarks: a default record with 200 buddies,
// DL0ABC to DL199ABC, and 20 profiles, P0 to P19, each a default record of its own. Both parse
// benchmarks must use this same text, or their byte rates can't be compared.
std::string sample_settings() {
    Json r = default_settings_record(NetworkConfig{});
    r["location"] = "München";
    Json buddies = Json::array();
    for (int i = 0; i < 200; ++i)
        buddies.push_back({{"call", "DL" + std::to_string(i) + "ABC"}, {"sound", "bling"}, {"enabled", true}});
    r["buddies"] = buddies;
    Json profiles = Json::object();
    for (int i = 0; i < 20; ++i) profiles["P" + std::to_string(i)] = default_settings_record(NetworkConfig{});
    r["profiles"] = profiles;
    return settings_file_text(r);
}

// Table and key are made before the loop, so an iteration is one lookup and nothing else.
void BM_HashLookupBaseline(benchmark::State& state) {
    const auto& table = builtin_table("de");
    const QString key = QStringLiteral("a11y.volume");
    for (auto _ : state) benchmark::DoNotOptimize(table.value(key));
}
BENCHMARK(BM_HashLookupBaseline);

void BM_TrPlain(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tr("a11y.volume"));
}
BENCHMARK(BM_TrPlain);

// Uses the same key as BM_TrPlain, so the difference between the two is the price of an argument.
// The argument list is built inside the loop and counts too.
void BM_TrWithArgument(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(tr("a11y.volume", {{"vol", 70}}));
}
BENCHMARK(BM_TrWithArgument);

void BM_JsonParseBaseline(benchmark::State& state) {
    const std::string text = sample_settings();
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_JsonParseBaseline);

void BM_SettingsParse(benchmark::State& state) {
    const std::string text = sample_settings();
    for (auto _ : state) benchmark::DoNotOptimize(parse_settings_bytes(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SettingsParse);

// The record is parsed once, outside the timing. No byte rate is reported, so compare this one by
// time.
void BM_SettingsSaveText(benchmark::State& state) {
    const Json record = Json::parse(sample_settings());
    for (auto _ : state) benchmark::DoNotOptimize(settings_file_text(record));
}
BENCHMARK(BM_SettingsSaveText);

}  // namespace
