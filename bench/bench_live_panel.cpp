// One talker event of the live feed from its payload to the window's list models (the feed's handler, the hub,
// the live panel's rules and model updates, list views attached), against the bare JSON parse of the same
// payloads in the same run: compare the CPU columns. 2,000 nodes are known; about 20 stations talk at any time; 50
// buddies are set.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "base/Json.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/LivePanel.h"
#include "gui/RightFrame.h"
#include "gui/WindowContext.h"
#include "live/MQTTHandler.h"
#include "settings/SettingsStore.h"

using namespace orvenda;

namespace {

constexpr int TALKERS = 20;
constexpr int STATIONS = 2000;

// Start of station k, then the stop of the station that started TALKERS events earlier: the live list holds
// about TALKERS rows and last heard turns over, as on a busy network.
std::vector<std::string> talker_payloads() {
    std::vector<std::string> out;
    const auto event = [](const char* talk, int k) {
        return R"({"talk":")" + std::string(talk) + R"(","call":"N)" + std::to_string(k) + R"(CALL-TRX","tg":)" +
               std::to_string(262 + k % 40) + R"(,"time":"12:34:56","server":"reflector.example.org"})";
    };
    for (int k = 0; k < STATIONS; ++k) {
        out.push_back(event("start", k));
        out.push_back(event("stop", (k + STATIONS - TALKERS) % STATIONS));
    }
    return out;
}

struct Window {
    Window() : settings(dir.filePath("s.json"), QString(), network(), 1000) {
        settings.update([](Settings& s) {
            for (int i = 0; i < 50; ++i) {
                Buddy b;
                b.call = QStringLiteral("B%1UDDY").arg(i);
                s.buddies.list.push_back(b);
            }
        });
        ctx.sig = &hub;
        ctx.settings = &settings;
        right = std::make_unique<RightFrame>(&settings, nullptr);
        live = std::make_unique<LivePanel>(ctx, right.get(), nullptr, nullptr);
        live->feed_batch_ms = 0;  // to the model within the call; the window batches them for painting
        right->show();
        for (int k = 0; k < STATIONS; ++k)
            handler.handle_message("/server/state/nodes/N" + std::to_string(k) + "CALL-TRX",
                                   R"({"location":"Town","lat":"48.1","lon":11.7,"locator":"JN58vd"})");
        for (const std::string& p : payloads) handler.handle_message("/server/statethr/1", p);  // warm
    }
    QTemporaryDir dir;
    Signals hub;
    SettingsStore settings;
    WindowContext ctx;
    std::unique_ptr<RightFrame> right;
    std::unique_ptr<LivePanel> live;
    MQTTHandler handler{&hub};
    std::vector<std::string> payloads = talker_payloads();
};

Window* g_window = nullptr;  // made in main, inside the application's life

Window& window() {
    return *g_window;
}

void BM_BareTalkerParse(benchmark::State& state) {
    const auto& payloads = window().payloads;
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(Json::parse(payloads[i++ % payloads.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareTalkerParse);

// The hub's receiver lives on the sending thread here, so the notification is a direct call. First argument 1:
// the models have their list views attached (the views' own reactions count); 0: the models alone. Second
// argument: events per batch; 1 applies each event at once, 10 is the window's batch at 50 events a second
// (the events wait for the batch timer, then go to the models together).
void BM_TalkerEventToModel(benchmark::State& state) {
    Window& w = window();
    const bool views = state.range(0) != 0;
    const std::size_t batch = std::size_t(state.range(1));
    w.right->live_list->setModel(views ? w.live->live_model : nullptr);
    w.right->lh_list->setModel(views ? w.live->lh_model : nullptr);
    w.right->buddy_list->setModel(views ? w.live->buddy_model : nullptr);
    w.live->feed_batch_ms = batch > 1 ? LivePanel::FEED_BATCH_MS : 0;  // no event loop: the timer never fires
    std::size_t i = 0;
    for (auto _ : state) {
        w.handler.handle_message("/server/statethr/1", w.payloads[i++ % w.payloads.size()]);
        if (batch > 1 && i % batch == 0) w.live->apply_feed();
    }
    w.live->apply_feed();
    w.live->feed_batch_ms = 0;
    state.SetItemsProcessed(state.iterations());
    state.counters["live_rows"] = w.live->live_count();
}
BENCHMARK(BM_TalkerEventToModel)->Args({0, 1})->Args({1, 1})->Args({0, 10})->Args({1, 10});

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    Window w;
    g_window = &w;
    ::benchmark::RunSpecifiedBenchmarks();
    return 0;
}
