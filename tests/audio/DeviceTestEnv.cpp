/*
 * Runs one virtual audio daemon for the whole test program and measures what was recorded from it.
 * A global googletest environment creates the daemon before the first test and removes it after
 * the last; the accessors read the shared pointer in between. The helpers work on 16 kHz samples
 * in blocks of 320, so block numbers from different helpers can be compared.
 */
#include "audio/DeviceTestEnv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "app/Probes.h"
#include "audio/AudioHost.h"
#include "audio/SoundPlayer.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

namespace orvenda {

namespace {

// Null before SetUp and again after TearDown; the environment owns the object.
test::VirtualAudio* g_audio = nullptr;

class AudioEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        g_audio = new test::VirtualAudio();
        HAS_AUDIO = g_audio->ok();
    }
    void TearDown() override {
        // Tone threads finish before the daemon goes away.
        test::wait_until([] { return active_sounds() == 0; }, std::chrono::seconds(3));
        // The wait above is bounded, so the daemon is removed after three seconds even if a sound
        // still counts as active.
        delete g_audio;
        g_audio = nullptr;
    }
};
// Registration happens while globals are initialised, ahead of the test run. googletest takes
// ownership of the environment.
const auto* const env = ::testing::AddGlobalTestEnvironment(new AudioEnvironment);

}  // namespace

test::VirtualAudio* virtual_audio() {
    return g_audio;
}
bool virtual_audio_ok() {
    return g_audio != nullptr && g_audio->ok();
}
std::string virtual_audio_error() {
    return g_audio ? g_audio->error().toStdString() : "no daemon";
}

std::vector<std::int16_t> test_signal(int ms) {
    // Two bursts of a 440 Hz tone with a slow swell: an envelope with something to correlate.
    const int n = ms * 16;
    std::vector<std::int16_t> s(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / 16000.0;
        // The factor moves between 0.2 and 1.0 and peaks at one and three quarters of the length,
        // at 250 and 750 ms for a 1000 ms signal.
        const double env = 0.2 + 0.8 * std::fabs(std::sin(M_PI * t / (ms / 1000.0) * 2));
        s[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(12000 * env * std::sin(2 * M_PI * 440 * t));
    }
    return s;
}

std::vector<double> block_rms_of(const std::vector<std::int16_t>& s) {
    std::vector<double> out;
    // A partial block at the end is left out: 700 samples give two values.
    for (std::size_t b = 0; b + 320 <= s.size(); b += 320) {
        double sum = 0;
        for (std::size_t i = b; i < b + 320; ++i) sum += double(s[i]) * s[i];
        out.push_back(std::sqrt(sum / 320));
    }
    return out;
}

// Compares shape only, since a constant gain cancels out. Both lists must be non-empty and vary,
// or the divisor is zero.
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < n; ++i) ma += a[i], mb += b[i];
    ma /= n, mb /= n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return sab / std::sqrt(saa * sbb);
}

// `to` is exclusive and must be greater than `from`.
double mean(const std::vector<double>& v, std::size_t from, std::size_t to) {
    double s = 0;
    for (std::size_t i = from; i < to; ++i) s += v[i];
    return s / double(to - from);
}

// Loud blocks [first, last] of a recording, by a threshold.
std::pair<int, int> loud_span(const test::AudioRecorder& rec, double threshold, int from) {
    const int first = rec.first_loud_block(threshold, from);
    return {first, first < 0 ? -1 : rec.last_loud_block(threshold)};
}

// Quiet blocks between loud ones count as inside: {0, 400, 100, 500} with threshold 300 gives {1,
// 3}.
std::pair<int, int> loud_span(const std::vector<double>& rms, double threshold) {
    int first = -1, last = -1;
    for (int i = 0; i < int(rms.size()); ++i)
        if (rms[std::size_t(i)] > threshold) {
            if (first < 0) first = i;
            last = i;
        }
    return {first, last};
}

}  // namespace orvenda
