// MIDI press to hub: the listener (5 ms poll, mapping, queued hub delivery) against a bare RtMidi input
// polled as fast as possible on the same JACK port, both measured in this run. Needs jackd
// (tests/peers/midi/virtual-midi.sh is started and stopped here under a name of its own).
#include "base/Signals.h"
#include "ptt/MidiPTT.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <RtMidi.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace orvenda;
using Clock = std::chrono::steady_clock;

namespace {

// The client name and port name that JackPeer opens, joined by a colon as JACK lists them. Change
// them together, or neither benchmark finds the port.
const char* const PORT = "orvenda-bench:ptt";

int midi_script(const char* action) {
    // Static, so that start and stop get the same directory. It is first built while the peer's
    // constructor runs, hence destroyed after the peer, whose destructor still needs it for the
    // stop.
    static QTemporaryDir dir(QStringLiteral("/tmp/orvenda-bench-midi-XXXXXX"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VIRTUAL_MIDI_DIR"), dir.path());
    // The process id keeps the server name apart from that of another run at the same time.
    env.insert(QStringLiteral("VIRTUAL_MIDI_SERVER"),
               QStringLiteral("orvenda-bench-%1").arg(QCoreApplication::applicationPid()));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {QStringLiteral(ORVENDA_SOURCE_DIR "/tests/peers/midi/virtual-midi.sh"), action});
    p.waitForFinished(30000);
    return p.exitCode();
}

struct JackPeer {
    JackPeer() {
        // Must be set before a JACK client is opened in this process, and must equal the server
        // name given to the script, or the clients look for a different server.
        qputenv("JACK_DEFAULT_SERVER",
                QStringLiteral("orvenda-bench-%1").arg(QCoreApplication::applicationPid()).toUtf8());
        ok = midi_script("start") == 0;
        // Without a server there is no output port and out stays null, so callers check ok before
        // press().
        if (!ok) return;
        out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "orvenda-bench");
        out->openVirtualPort("ptt");
    }
    ~JackPeer() {
        // The port is closed while the server still runs; only then is the server stopped.
        out.reset();
        if (ok) midi_script("stop");
    }
    void press(bool down) {
        // A note-on for note 60, with velocity 100 for a press and 0 for a release, which MIDI
        // treats as note-off.
        const std::vector<unsigned char> m{0x90, 60, static_cast<unsigned char>(down ? 100 : 0)};
        out->sendMessage(&m);
    }
    bool ok = false;
    std::unique_ptr<RtMidiOut> out;
};

// The first caller starts the server and both benchmarks share it; it is stopped when the statics
// are destroyed, after main has returned.
JackPeer& peer() {
    static JackPeer p;
    return p;
}

void BM_BareRtMidiPollBaseline(benchmark::State& state) {
    if (!peer().ok) return state.SkipWithError("jackd did not start");
    RtMidiIn in(RtMidi::UNIX_JACK, "orvenda-bench-in");
    for (unsigned i = 0; i < in.getPortCount(); ++i)
        if (in.getPortName(i) == PORT) in.openPort(i, "in");
    if (!in.isPortOpen()) return state.SkipWithError("port not found");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::vector<unsigned char> m;
    bool down = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        peer().press(down);
        down = !down;
        // getMessage leaves the vector empty when nothing has arrived, so this spins without
        // sleeping until the message is there or 2 seconds have passed.
        do in.getMessage(&m);
        while (m.empty() && Clock::now() - t0 < std::chrono::seconds(2));
        if (m.empty()) return state.SkipWithError("message lost");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_BareRtMidiPollBaseline)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_MidiPttToHub(benchmark::State& state) {
    if (!peer().ok) return state.SkipWithError("jackd did not start");
    Signals hub;
    int delivered = 0;
    QObject::connect(&hub, &Signals::midi_ptt, [&](bool) { ++delivered; });
    bool connected = false;
    QObject::connect(&hub, &Signals::log, [&](const QString& text, const QString&) {
        // The only sign of a connection used here is the start of this log text. If the listener's
        // wording changes, the wait below runs its 5 seconds and the benchmark is skipped.
        connected = connected || text.startsWith(QStringLiteral("🎹 MIDI verbunden"));
    });
    MidiPTT midi(&hub);
    midi.start(QLatin1String(PORT));
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!connected && Clock::now() < deadline) QCoreApplication::processEvents();
    if (!connected) return state.SkipWithError("listener did not connect");
    bool down = true;
    for (auto _ : state) {
        // Remembered before sending, so any rise in the count is the answer to this press or
        // release. The event loop must be run while waiting, since the delivery is queued.
        const int before = delivered;
        const auto t0 = Clock::now();
        peer().press(down);
        down = !down;
        while (delivered == before && Clock::now() - t0 < std::chrono::seconds(2)) QCoreApplication::processEvents();
        if (delivered == before) return state.SkipWithError("press lost");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_MidiPttToHub)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Has to exist before the benchmarks run, because BM_MidiPttToHub processes its events.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
