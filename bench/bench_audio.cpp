// The voice paths per 20 ms frame against the bare codec call of the same frame, measured in one run:
// transmit chain (gain control + equaliser + gate + encode) against opus_encode, receive chain (decode +
// gain control + equaliser + jitter buffer put/get) against opus_decode. A counting allocator shows that
// neither path allocates per frame (counter allocs_per_frame).
#include <benchmark/benchmark.h>
#include <opus.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "audio/AudioChains.h"
#include "audio/JitterBuffer.h"
#include "audio/OpusCodec.h"
#include "audio/ReceivePath.h"

namespace {
// Measures the voice paths on synthetic speech and counts the heap requests made meanwhile. The
// samples go straight into an encoder or a chain, or are first encoded into packets for the
// decoding side. Where allocations are reported, the benchmark builds its codec and chain, reads
// this counter, cycles through the 250 frames and divides the counter's growth by the iterations.
// The counter is shared by the whole process, so it has to be read after the setup.
std::atomic<long> g_allocs{0};
}

// Replaces operator new for the whole program; memory that C code takes directly from malloc is
// not counted. A request for 0 bytes becomes 1, because malloc(0) may return null and would then
// end in bad_alloc.
void* operator new(std::size_t n) {
    g_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
// The compiler may pick this sized form for a delete, so it too must give malloc's memory back
// through free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace orvenda;

namespace {

constexpr int FRAMES = 250;  // 5 s of material, cycled

std::vector<std::int16_t> voice_like() {
    std::vector<std::int16_t> v(FRAMES * FRAME_SIZE);
    // The fixed seed gives all benchmarks the same samples, so their times rest on equal input.
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const double t = double(i) / SAMPLE_RATE;
        // Swells between 0 and 1 four times a second: one swell lasts 250 ms, or 12.5 frames, so
        // loud and quiet frames alternate.
        const double syllable = 0.5 + 0.5 * std::sin(2 * M_PI * 4 * t);
        const double s = syllable * (0.3 * std::sin(2 * M_PI * 180 * t) + 0.15 * std::sin(2 * M_PI * 720 * t) +
                                     0.08 * std::sin(2 * M_PI * 2400 * t)) +
                         noise(rng);
        // The clamp limits the result to ±32000, since converting a double outside the 16-bit
        // range is undefined.
        v[i] = static_cast<std::int16_t>(std::clamp(s, -1.0, 1.0) * 32000);
    }
    return v;
}

// The caller must destroy the encoder. Its 24000 bit/s matches the rate passed to codec.init,
// which keeps the bare and the chain runs comparable.
OpusEncoder* make_encoder() {
    int err = 0;
    OpusEncoder* enc = opus_encoder_create(SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &err);
    init_opus_fec(enc);
    opus_encoder_ctl(enc, OPUS_SET_BITRATE(24000));
    opus_encoder_ctl(enc, OPUS_SET_BANDWIDTH(opus_bandwidth_for_bitrate(24000)));
    return enc;
}

void set_up_tx(TxChain& tx) {
    tx.tx_agc_enabled = true;
    tx.tx_eq.set_enabled(true);
    tx.tx_eq.set_gains({-3, 2, 4, 3, -2});
    tx.tx_gate.set_enabled(true);
    tx.tx_gate.set_threshold(0.02);
}

void report_allocs(benchmark::State& state, long before) {
    // Dividing as double keeps rare allocations visible: 5 in 1000 iterations show as 0.005
    // instead of 0.
    state.counters["allocs_per_frame"] =
        benchmark::Counter(double(g_allocs.load() - before) / double(state.iterations()));
}

void BM_TxBareOpusEncode(benchmark::State& state) {
    const auto pcm = voice_like();
    OpusEncoder* enc = make_encoder();
    std::uint8_t out[400];
    std::size_t f = 0;
    const long before = g_allocs.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(opus_encode(enc, pcm.data() + f * FRAME_SIZE, FRAME_SIZE, out, sizeof(out)));
        f = (f + 1) % FRAMES;
    }
    report_allocs(state, before);
    opus_encoder_destroy(enc);
}
BENCHMARK(BM_TxBareOpusEncode);

void BM_TxChainAndEncode(benchmark::State& state) {
    const auto pcm = voice_like();
    OpusCodec codec;
    codec.init(nullptr, 24000);
    TxChain tx;
    set_up_tx(tx);
    std::uint8_t out[400];
    PcmFrame frame;
    std::size_t f = 0;
    const long before = g_allocs.load();
    for (auto _ : state) {
        // The chain works on the samples in place, so it gets a fresh copy; otherwise the next
        // cycle would process its own output. The copy counts in the measured time.
        std::copy_n(pcm.data() + f * FRAME_SIZE, FRAME_SIZE, frame.begin());
        benchmark::DoNotOptimize(tx.process(frame.data(), frame.size()));
        benchmark::DoNotOptimize(codec.encode(frame.data(), out, sizeof(out)));
        f = (f + 1) % FRAMES;
    }
    report_allocs(state, before);
}
BENCHMARK(BM_TxChainAndEncode);

std::vector<std::vector<std::uint8_t>> encoded_packets() {
    const auto pcm = voice_like();
    OpusEncoder* enc = make_encoder();
    std::vector<std::vector<std::uint8_t>> packets;
    std::uint8_t out[400];
    for (int f = 0; f < FRAMES; ++f) {
        const int n = opus_encode(enc, pcm.data() + f * FRAME_SIZE, FRAME_SIZE, out, sizeof(out));
        // The next frame overwrites out, so the packet's n bytes are copied.
        packets.emplace_back(out, out + n);
    }
    opus_encoder_destroy(enc);
    return packets;
}

void BM_RxBareOpusDecode(benchmark::State& state) {
    const auto packets = encoded_packets();
    int err = 0;
    OpusDecoder* dec = opus_decoder_create(SAMPLE_RATE, 1, &err);
    PcmFrame frame;
    std::size_t f = 0;
    const long before = g_allocs.load();
    for (auto _ : state) {
        const auto& p = packets[f];
        benchmark::DoNotOptimize(opus_decode(dec, p.data(), int(p.size()), frame.data(), FRAME_SIZE, 0));
        f = (f + 1) % FRAMES;
    }
    report_allocs(state, before);
    opus_decoder_destroy(dec);
}
BENCHMARK(BM_RxBareOpusDecode);

void BM_RxDecodeChainAndBuffer(benchmark::State& state) {
    const auto packets = encoded_packets();
    OpusCodec codec;
    codec.init(nullptr, 24000);
    RxChain rx;
    rx.rx_agc_enabled = true;
    rx.rx_gain = 1.2;
    // Argument 1: with the equaliser (four bands in use); 0: gain control only.
    rx.rx_eq.set_enabled(state.range(0) != 0);
    rx.rx_eq.set_gains({2, 0, 3, 1, -2});
    JitterBuffer jb;
    PcmFrame played;
    std::size_t f = 0;
    int seq = 0;
    const long before = g_allocs.load();
    for (auto _ : state) {
        const auto& p = packets[f];
        audio_packet_to_buffer(codec, rx, jb, seq, p.data(), p.size());
        benchmark::DoNotOptimize(jb.get(played));
        // Wraps from 65535 to 0. It runs on independently of f, so a packet that comes round again
        // after 250 frames carries a new number.
        seq = (seq + 1) & 0xffff;
        f = (f + 1) % FRAMES;
    }
    report_allocs(state, before);
}
BENCHMARK(BM_RxDecodeChainAndBuffer)->Arg(1)->Arg(0);

}  // namespace

namespace {
// The receive chain alone on decoded voice, to see its share of the receive path.
void BM_RxChainOnly(benchmark::State& state) {
    // These samples come straight from the generator and no codec runs, so the time is that of the
    // chain plus the copy.
    const auto pcm = voice_like();
    RxChain rx;
    rx.rx_agc_enabled = true;
    rx.rx_gain = 1.2;
    rx.rx_eq.set_enabled(true);
    rx.rx_eq.set_gains({2, 0, 3, 1, -2});
    PcmFrame frame;
    std::size_t f = 0;
    for (auto _ : state) {
        std::copy_n(pcm.data() + f * FRAME_SIZE, FRAME_SIZE, frame.begin());
        rx.process(frame.data(), frame.size());
        benchmark::DoNotOptimize(frame);
        f = (f + 1) % FRAMES;
    }
}
BENCHMARK(BM_RxChainOnly);
}  // namespace
