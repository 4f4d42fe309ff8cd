// Frame parsing and dispatch, and the per-datagram receive path up to the hand-over to audio, each against a
// bare memcpy of the same bytes measured in the same run.
#include "base/Signals.h"
#include "reflector/ReflectorClient.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace orvenda;
using namespace orvenda::reflector;

namespace {

// Frames in one control stream, and the item count per iteration. Keep it a multiple of 4: each
// round of control_stream() adds four frames, so 1000 means 250 rounds.
constexpr int FRAMES = 1000;

// A realistic control stream: heartbeats, node joins, talkers on a talk group the node does not follow.
QByteArray control_stream() {
    QByteArray s;
    for (int i = 0; i < FRAMES / 4; ++i) {
        s += encode_frame(Msg::HEARTBEAT, {});
        // The payload is a string with a two-byte length in front: 0006 for the six characters of
        // DL1ABC.
        s += encode_frame(Msg::NODE_JOINED, QByteArray::fromHex("0006") + "DL1ABC");
        s += encode_frame(Msg::TALKER_START, talker_payload(4000, "DL1ABC"));
        s += encode_frame(Msg::TALKER_STOP, talker_payload(4000, "DL1ABC"));
    }
    return s;
}

// Adds up the payload lengths in place of decoding, so the measured path ends at the hand-over to
// audio.
struct NullSink : RxAudioSink {
    std::size_t bytes = 0;
    bool has_decoder() const override { return true; }
    void audio(std::uint32_t, std::uint16_t, const std::uint8_t*, std::size_t len) override { bytes += len; }
    void reset(bool) override {}
    JitterStats stats() const override { return {}; }
};

// Copies the whole stream once per iteration, the same bytes the parser benchmarks are fed.
// ClobberMemory keeps the compiler from dropping a copy nobody reads.
void BM_StreamMemcpyBaseline(benchmark::State& state) {
    const QByteArray s = control_stream();
    std::vector<char> out(static_cast<std::size_t>(s.size()));
    for (auto _ : state) {
        std::memcpy(out.data(), s.constData(), out.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetBytesProcessed(state.iterations() * s.size());
}
BENCHMARK(BM_StreamMemcpyBaseline);

void BM_FrameParse(benchmark::State& state) {
    const QByteArray s = control_stream();
    for (auto _ : state) {
        // A new stream per iteration, so no bytes are carried over from the previous one. The
        // inner loop ends at the first result that is not a frame, which is when the input is used
        // up.
        FrameStream stream;
        stream.feed(s.constData(), static_cast<std::size_t>(s.size()));
        Frame f;
        while (stream.next(f) == FrameStream::Result::Frame) benchmark::DoNotOptimize(f.type);
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetBytesProcessed(state.iterations() * s.size());
}
BENCHMARK(BM_FrameParse);

void BM_FrameParseAndDispatch(benchmark::State& state) {
    Signals hub;
    ReflectorClient client(&hub);
    // Neither 9 nor 262 is the 4000 that the stream's talkers use, so their events are dispatched
    // for a group that is not followed.
    client.set_monitor(9, {9, 262}, {});
    // Done once, outside the timing. The client keeps its state across iterations, which works
    // because each round of the stream stops the talker it started.
    client.enter_connected_for_tests();
    const QByteArray s = control_stream();
    for (auto _ : state) {
        FrameStream stream;
        stream.feed(s.constData(), static_cast<std::size_t>(s.size()));
        Frame f;
        while (stream.next(f) == FrameStream::Result::Frame) client.handle_frame(f.type, f.payload);
    }
    client.disconnect();
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetBytesProcessed(state.iterations() * s.size());
}
BENCHMARK(BM_FrameParseAndDispatch);

// One 20 ms Opus packet at 24 kbit/s is about 60 bytes.
QByteArray audio_datagram() {
    // 24,000 bits a second for 0.02 s are 480 bits, or 60 bytes. The content is filler, as nothing
    // here decodes it.
    return encode_datagram(Msg::UDP_AUDIO, 1234, 77, QByteArray(60, '\x42'));
}

void BM_DatagramMemcpyBaseline(benchmark::State& state) {
    const QByteArray d = audio_datagram();
    // Sized for the largest datagram buffer, but only the length of this datagram is copied.
    char out[UDP_BUFFER_BYTES];
    for (auto _ : state) {
        std::memcpy(out, d.constData(), static_cast<std::size_t>(d.size()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatagramMemcpyBaseline);

void BM_DatagramReceivePath(benchmark::State& state) {
    Signals hub;
    ReflectorClient client(&hub);
    // Held here as well as given to the client, so the byte total can still be read after the
    // loop.
    auto sink = std::make_shared<NullSink>();
    client.set_rx_sink(sink);
    client.enter_connected_for_tests();
    const QByteArray d = audio_datagram();
    // Points into d, which must stay alive and unchanged while the loop runs.
    const auto* p = reinterpret_cast<const std::uint8_t*>(d.constData());
    for (auto _ : state) client.handle_datagram(p, static_cast<std::size_t>(d.size()));
    // Gives the total a use, so the sink's additions can't be optimised away.
    benchmark::DoNotOptimize(sink->bytes);
    client.disconnect();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DatagramReceivePath);

}  // namespace
