/*
 * Feeds short hand-made signals through the gain control, biquad filter, equaliser, noise gate and
 * the receive and transmit chains, and compares the output with values worked out by hand. Each
 * test builds its own objects, because these stages keep a gain, an envelope or filter history
 * from one call to the next. The equaliser and the 16-bit gain path are also run beside a plain
 * reference fed the same samples and must match it exactly. There, one differing sample would
 * carry on into later frames through the stored history, so the comparisons allow no tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "audio/AGC.h"
#include "audio/AudioChains.h"
#include "audio/BiquadFilter.h"
#include "audio/Equalizer.h"
#include "audio/NoiseGate.h"

using namespace orvenda;

namespace {

// The offset counts samples already produced, so frames made with offsets 0, 320, 640 join into
// one unbroken tone. Restarting the phase in each frame would put a step at the joints.
std::vector<double> sine(double freq, double amp, std::size_t n, std::size_t offset = 0) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = amp * std::sin(2.0 * M_PI * freq * double(i + offset) / 16000.0);
    return v;
}

// Skipping the first samples leaves out a filter's settling time. The start index must stay below
// the size: an equal one divides zero by zero and gives NaN.
double rms(const std::vector<double>& v, std::size_t from = 0) {
    double s = 0;
    for (std::size_t i = from; i < v.size(); ++i) s += v[i] * v[i];
    return std::sqrt(s / double(v.size() - from));
}

}  // namespace

TEST(AGCTx, SilentFrameLeavesGainUnchanged) {
    AGC agc;
    std::vector<double> f(320, 0.00099);  // rms just below the 0.001 floor
    agc.process_tx(f.data(), f.size(), 1.0);
    EXPECT_DOUBLE_EQ(agc.gain(), 1.0);
    EXPECT_DOUBLE_EQ(f[0], 0.00099);
    agc.process_tx(nullptr, 0, 1.0);  // empty frame: rms 0
    EXPECT_DOUBLE_EQ(agc.gain(), 1.0);
}

// A constant 0.03 has an rms of 0.03, which asks for 0.3 / 0.03 = 10, but the cap makes 4 the
// resting point. The distance of 3 shrinks by a factor 0.9 per frame, so after 200 frames about
// 2e-9 is left, well inside the tolerance.
TEST(AGCTx, QuietInputDrivesGainTowardsFourNotTen) {
    AGC agc;
    for (int i = 0; i < 200; ++i) {
        std::vector<double> f(320, 0.03);
        agc.process_tx(f.data(), f.size(), 1.0);
    }
    EXPECT_NEAR(agc.gain(), 4.0, 1e-6);
    // One update step: 0.9 × 1.0 + 0.1 × min(0.3/0.03, 4) = 1.3; output clamped and scaled by manual gain.
    AGC fresh;
    std::vector<double> f(320, 0.03);
    fresh.process_tx(f.data(), f.size(), 2.0);
    EXPECT_NEAR(fresh.gain(), 1.3, 1e-12);
    EXPECT_NEAR(f[0], 0.03 * 2.0 * 1.3, 1e-12);
    std::vector<double> loud(320, 0.9);
    // 0.9 × 5.0 is already 4.5, so an automatic gain above about 0.23 takes the product past full
    // scale and the clamp has to return exactly 1.0.
    fresh.process_tx(loud.data(), loud.size(), 5.0);
    EXPECT_DOUBLE_EQ(loud[0], 1.0);
}

TEST(AGCRx, BelowFloorIsPlainManualGain) {
    AGC agc;
    std::vector<double> f = {0.004, -0.003, 0.002};
    agc.process_rx(f.data(), f.size(), 1.7);
    EXPECT_DOUBLE_EQ(f[0], 0.004 * 1.7);
    EXPECT_DOUBLE_EQ(f[1], -0.003 * 1.7);
    EXPECT_DOUBLE_EQ(agc.gain(), 1.0);
}

// A first peak of 1.0 moves the envelope halfway up from 0. The first sample becomes 0.8425,
// passes the 0.8 knee and comes out near 0.767; the second reaches only 0.42 and stays linear.
TEST(AGCRx, FullScalePeakFromResetAndLimiter) {
    AGC agc;
    std::vector<double> f(320, 0.0);
    f[0] = 1.0;
    f[1] = 0.5;
    agc.process_rx(f.data(), f.size(), 1.0);
    EXPECT_DOUBLE_EQ(agc.envelope(), 0.5);
    EXPECT_NEAR(agc.gain(), 0.8425, 1e-12);
    EXPECT_NEAR(f[0], std::tanh(1.5 * 0.8425) * 0.9, 1e-12);  // above 0.8: soft limited
    EXPECT_NEAR(f[1], 0.5 * 0.8425, 1e-12);
    agc.reset();
    EXPECT_DOUBLE_EQ(agc.envelope(), 0.0);
    EXPECT_DOUBLE_EQ(agc.gain(), 1.0);
}

// One sample of 0.02 among 320 zeros is enough, because the receive side follows the peak; the rms
// of such a frame would be only about 0.001.
TEST(AGCRx, QuietVoiceGetsMakeUpGainWithinLimits) {
    AGC agc;
    for (int i = 0; i < 100; ++i) {
        std::vector<double> f(320, 0.0);
        f[5] = 0.02;
        agc.process_rx(f.data(), f.size(), 1.0);
    }
    // 0.25 / 0.02 = 12.5 wanted, clamped to 6.0
    EXPECT_NEAR(agc.gain(), 6.0, 1e-6);
}

TEST(BiquadFilter, ZeroGainIsIdentityAndSixDbAtCentre) {
    BiquadFilter flat(1000, 0.0);
    for (double x : {0.3, -0.7, 0.1}) EXPECT_DOUBLE_EQ(flat.process(x), x);

    BiquadFilter peak(1000, 6.0, 1.0, 16000);
    const auto in = sine(1000, 0.1, 16000);
    std::vector<double> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = peak.process(in[i]);
    // The first half second is left out of both levels so that the filter's start-up does not pull
    // the ratio down.
    const double db = 20.0 * std::log10(rms(out, 8000) / rms(in, 8000));
    EXPECT_NEAR(db, 6.0, 0.05);
}

TEST(BiquadFilter, SetGainKeepsState) {
    BiquadFilter a(1000, 3.0), b(1000, 3.0);
    for (double x : {0.5, -0.2, 0.1}) {
        a.process(x);
        b.process(x);
    }
    a.set_gain(3.0);  // no change: no recomputation, state untouched
    EXPECT_DOUBLE_EQ(a.process(0.4), b.process(0.4));
    a.set_gain(6.0);
    // Has the same coefficients as the changed filter but no history, so a zero input gives zero
    // here, while the other one is still ringing.
    BiquadFilter c(1000, 6.0);
    EXPECT_NE(a.process(0.0), c.process(0.0));  // history carried over into the new coefficients
}

TEST(Equalizer, FlatOrDisabledPassesUnchangedAndClampsGains) {
    Equalizer eq;
    auto f = sine(300, 0.5, 320);
    const auto orig = f;
    eq.process(f.data(), f.size());  // disabled
    EXPECT_EQ(f, orig);
    eq.set_enabled(true);
    eq.process(f.data(), f.size());  // all gains 0
    EXPECT_EQ(f, orig);

    eq.set_gains({15.0, -20.0, 3.0});
    const auto g = eq.get_gains();
    EXPECT_DOUBLE_EQ(g[0], 12.0);
    EXPECT_DOUBLE_EQ(g[1], -12.0);
    EXPECT_DOUBLE_EQ(g[2], 3.0);
    EXPECT_DOUBLE_EQ(g[3], 0.0);
    // NaN compares false with both limits, so a clamp alone would let it through. It must read
    // back as 0, and not leave the earlier 12 in place either.
    eq.set_gains({std::nan("")});
    EXPECT_DOUBLE_EQ(eq.get_gains()[0], 0.0);
    EXPECT_STREQ(Equalizer::BANDS[2].label, "1 kHz");
}

TEST(Equalizer, BoostIsSoftLimited) {
    Equalizer eq;
    eq.set_enabled(true);
    // +12 dB is a factor of about 4, so the 0.9 tone at the centre of the 1 kHz band would reach
    // at least 3.6 without the limiter.
    eq.set_gains({12, 12, 12, 12, 12});
    auto f = sine(1000, 0.9, 3200);
    eq.process(f.data(), f.size());
    for (double v : f) EXPECT_LE(std::fabs(v), 1.0);
}

TEST(NoiseGate, ThresholdClampAndHysteresis) {
    struct Case {
        double in, threshold, hysteresis;
    };
    // The hysteresis is 0.4 times the threshold after clamping: 0.9 is first cut to 0.5 and then
    // gives 0.2, not 0.36.
    for (const Case c : {Case{0.0005, 0.001, 0.0004}, Case{0.9, 0.5, 0.2}, Case{0.02, 0.02, 0.008}}) {
        NoiseGate g;
        g.set_threshold(c.in);
        EXPECT_DOUBLE_EQ(g.threshold(), c.threshold);
        EXPECT_NEAR(g.hysteresis(), c.hysteresis, 1e-15);
    }
    EXPECT_EQ(NoiseGate().hold_samples(), 2400);
}

TEST(NoiseGate, OpensWithAttackHoldsThenReleases) {
    NoiseGate g;
    auto f = sine(500, 0.5, 320);
    const auto orig = f;
    g.process(f.data(), f.size());
    EXPECT_EQ(f, orig);  // disabled: unchanged
    g.set_enabled(true);
    std::vector<double> loud(320, 0.5);
    g.process(loud.data(), loud.size());
    EXPECT_LT(loud[0], 0.05);  // muted at first despite the level
    EXPECT_GT(loud[319], 0.49);
    EXPECT_TRUE(g.gate_open());

    // Silence: the envelope falls below the hysteresis after a few samples, then 2400 samples of hold.
    std::vector<double> quiet(4000, 0.0);
    int closed_at = -1;
    // Follows the gate's envelope beside it, starting from the level where 320 samples of 0.5 have
    // left it. 0.5 × 0.95^81 is the first value under 0.008, so the crossing comes at index 80.
    double env = 0.5;
    int below_at = -1;
    for (int i = 0; i < 4000; ++i) {
        env += 0.05 * (0.0 - env);
        if (below_at < 0 && env <= 0.008) below_at = i;
        // One sample per call lets the gate's state be read after every sample.
        std::vector<double> one = {0.0};
        g.process(one.data(), 1);
        if (closed_at < 0 && !g.gate_open()) closed_at = i;
    }
    ASSERT_GE(below_at, 0);
    // The sample that crosses the limit already counts as the first of the 2400 held ones, hence
    // 2399: crossing at 80, closing at 2479.
    EXPECT_EQ(closed_at, below_at + 2399);
    // Release: 50 ms time constant, so after 800 samples about 1/e of the gain remains.
    const double at_close = g.gain();
    for (int i = 0; i < 800; ++i) {
        std::vector<double> one = {0.0};
        g.process(one.data(), 1);
    }
    // The gain was already falling when the starting value was read, but an exponential loses the
    // same share over 800 samples from any point.
    EXPECT_NEAR(g.gain() / at_close, std::exp(-1.0), 0.02);
}

TEST(Chains, NeutralReceiveChainIsByteExact) {
    RxChain rx;
    rx.rx_agc_enabled = false;
    std::vector<std::int16_t> f(320);
    for (int i = 0; i < 320; ++i) f[i] = static_cast<std::int16_t>(i * 97 - 15000);
    auto orig = f;
    rx.process(f.data(), f.size());
    EXPECT_EQ(f, orig);
    rx.rx_gain = 0.5;
    rx.process(f.data(), f.size());
    EXPECT_EQ(f[0], -7500);
    // -14903 / 2 is -7451.5, which must become -7451; rounding down would give -7452.
    EXPECT_EQ(f[1], static_cast<std::int16_t>((97 - 15000) / 2));  // truncated toward zero
}

TEST(Chains, TransmitChainReportsPeakAndClamps) {
    TxChain tx;
    tx.tx_agc_enabled = false;
    tx.tx_gain = 2.0;
    std::vector<std::int16_t> f(320, 20000);
    f[3] = -20000;
    EXPECT_EQ(tx.process(f.data(), f.size()), 122);  // 40000/32768 × 100, before clamping
    EXPECT_EQ(f[0], 32767);
    EXPECT_EQ(f[3], -32768);
    // -0.99999 × 32768 is about -32767.67, and dropping the fraction gives -32767.
    EXPECT_EQ(to_pcm16(-0.99999), -32767);
}

TEST(Equalizer, SkippingFlatBandsMatchesRunningEveryBand) {
    // Reference: every band run on every sample, as five plain sections.
    Equalizer eq;
    eq.set_enabled(true);
    std::vector<BiquadFilter> ref;
    for (const auto& band : Equalizer::BANDS) ref.emplace_back(band.freq, 0.0, 1.5, 16000.0);
    // Bands switch on, off and on again between steps with their history filled. The frames right
    // after a change are compared too, so a skipped band must behave as if it had been running.
    const std::vector<std::vector<double>> steps = {
        {4, 0, 0, -3, 0}, {4, 6, 0, -3, 0}, {0, 6, 0, 0, 0}, {0, 0, 0, 0, 1}};
    std::size_t offset = 0;
    for (const auto& gains : steps) {
        eq.set_gains(gains);
        for (std::size_t b = 0; b < ref.size(); ++b) ref[b].set_gain(gains[b]);
        for (int frame = 0; frame < 3; ++frame, offset += 320) {
            auto f = sine(250, 0.4, 320, offset);
            auto expect = f;
            for (double& v : expect) {
                // A section at 0 dB passes its input on but still updates its history, which
                // matters once its gain changes.
                for (auto& r : ref) v = r.process(v);
                if (std::fabs(v) > 1.0) v = std::tanh(v);
            }
            eq.process(f.data(), f.size());
            for (std::size_t i = 0; i < f.size(); ++i) ASSERT_EQ(f[i], expect[i]) << i;
        }
    }
}

TEST(Equalizer, OnePassCascadeIsBitIdenticalToSectionBySection) {
    // Random gains (some bands flat, every count of active bands), random loud and quiet signal, frames of
    // odd lengths: the one-pass cascade must give the per-section results to the last bit, limiter included.
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> gain(-Equalizer::MAX_GAIN_DB, Equalizer::MAX_GAIN_DB);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Equalizer eq;
    eq.set_enabled(true);
    std::vector<BiquadFilter> ref;
    for (const auto& band : Equalizer::BANDS) ref.emplace_back(band.freq, 0.0, 1.5, 16000.0);
    // The seven lengths and the loud frame every fourth step repeat together after 28 steps, so 60
    // steps meet each pairing at least twice.
    const std::size_t lengths[] = {320, 1, 2, 3, 319, 640, 160};
    for (int step = 0; step < 60; ++step) {
        std::vector<double> gains(Equalizer::BAND_COUNT);
        for (std::size_t b = 0; b < gains.size(); ++b) gains[b] = (rng() % 3 == 0) ? 0.0 : gain(rng);
        eq.set_gains(gains);
        for (std::size_t b = 0; b < ref.size(); ++b) ref[b].set_gain(gains[b]);
        const double amp = step % 4 == 0 ? 1.0 : 0.3;  // every fourth frame drives the limiter
        std::vector<double> f(lengths[step % std::size(lengths)]);
        for (double& v : f) v = amp * unit(rng);
        auto expect = f;
        for (double& v : expect) {
            for (auto& r : ref) v = r.process(v);
            if (std::fabs(v) > 1.0) v = std::tanh(v);
        }
        eq.process(f.data(), f.size());
        for (std::size_t i = 0; i < f.size(); ++i) ASSERT_EQ(f[i], expect[i]) << "step " << step << " sample " << i;
    }
}

TEST(AGCRx, SixteenBitEntryMatchesTheFloatPath) {
    // Two separate instances see the same audio, so a difference in envelope or gain would also
    // show in later frames.
    AGC a, b;
    for (int frame = 0; frame < 40; ++frame) {
        std::vector<std::int16_t> pcm(320);
        const double amp = frame < 20 ? 30000.0 * (frame + 1) / 20 : 80.0;  // rising, then below the floor
        for (int i = 0; i < 320; ++i)
            pcm[std::size_t(i)] =
                static_cast<std::int16_t>(amp * std::sin(2 * M_PI * 300 * (frame * 320 + i) / 16000.0));
        std::vector<double> f(320), out(320);
        for (int i = 0; i < 320; ++i) f[std::size_t(i)] = pcm[std::size_t(i)] / 32768.0;
        a.process_rx(f.data(), f.size(), 1.3);
        b.process_rx_pcm(pcm.data(), out.data(), out.size(), 1.3);
        ASSERT_EQ(f, out) << frame;
    }
}
