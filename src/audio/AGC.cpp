/*
 * Adjusts the level of voice frames with a gain that is carried from frame to frame and moves
 * gradually towards a target. Transmit derives the target from the frame's rms, receive from a
 * smoothed peak envelope followed by a soft limiter. Both directions share gain_, so each needs
 * its own AGC object. The lock is held for the whole frame, so reset() takes effect between
 * frames.
 */
#include "audio/AGC.h"

#include <algorithm>
#include <cmath>

namespace orvenda {

namespace {

constexpr double TX_TARGET_RMS = 0.3;
constexpr double TX_MAX_GAIN = 4.0;
constexpr double TX_SILENCE_RMS = 0.001;

constexpr double RX_THRESHOLD = 0.15;
constexpr double RX_RATIO = 4.0;
constexpr double RX_SILENCE = 0.005;
constexpr double RX_MIN_GAIN = 0.25;
constexpr double RX_MAX_GAIN = 6.0;
constexpr double RX_LIMIT = 0.8;

}  // namespace

double peak_abs(const double* samples, std::size_t n) {
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        m0 = std::max(m0, std::fabs(samples[i]));
        m1 = std::max(m1, std::fabs(samples[i + 1]));
        m2 = std::max(m2, std::fabs(samples[i + 2]));
        m3 = std::max(m3, std::fabs(samples[i + 3]));
    }
    // The one to three samples left after the blocks of four go into m0; with n = 10 these are
    // samples 8 and 9.
    for (; i < n; ++i) m0 = std::max(m0, std::fabs(samples[i]));
    return std::max(std::max(m0, m1), std::max(m2, m3));
}

void AGC::process_tx(double* samples, std::size_t n, double manual_gain) {
    std::lock_guard<std::mutex> guard(lock_);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += samples[i] * samples[i];
    const double rms = n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
    // Near-silent frames leave gain_ unchanged, so pauses do not drive it up to the maximum; the
    // held gain is still applied.
    if (rms > TX_SILENCE_RMS) {
        const double desired = TX_TARGET_RMS / rms;
        // From gain 1.0, an rms of 0.1 asks for 3.0 and gives 0.9 + 0.3 = 1.2; an rms of 0.05 asks
        // for 6.0, is capped at 4.0 and gives 1.3.
        gain_ = 0.9 * gain_ + 0.1 * std::min(desired, TX_MAX_GAIN);
    }
    const double g = manual_gain * gain_;
    for (std::size_t i = 0; i < n; ++i) samples[i] = std::clamp(samples[i] * g, -1.0, 1.0);
}

double AGC::_rx_update(double peak, double manual_gain, bool& plain) {
    // The envelope covers half the distance to a louder peak but only a tenth to a quieter one, so
    // it rises fast and decays slowly.
    if (peak > envelope_)
        envelope_ += 0.5 * (peak - envelope_);
    else
        envelope_ += 0.1 * (peak - envelope_);
    // Below the silence level the caller applies the manual gain alone, and gain_ keeps its value
    // for when voice returns.
    plain = envelope_ < RX_SILENCE;
    if (plain) return manual_gain;
    double wanted;
    if (envelope_ > RX_THRESHOLD)
        wanted = (RX_THRESHOLD + (envelope_ - RX_THRESHOLD) / RX_RATIO) / envelope_;
    else
        wanted = 0.25 / std::max(envelope_, 0.01);
    wanted = std::clamp(wanted, RX_MIN_GAIN, RX_MAX_GAIN);
    gain_ = 0.7 * gain_ + 0.3 * wanted;
    return manual_gain * gain_;
}

void AGC::_rx_limit(double* samples, std::size_t n, bool limit) {
    // Without a sample above the limiter's knee every value is within -1 … 1 already: the clamp changes nothing.
    if (!limit) return;
    for (std::size_t i = 0; i < n; ++i) {
        double v = samples[i];
        // The curve flattens towards 0.9: an input of 1.0 becomes about 0.81. Samples at or below
        // the knee pass unchanged.
        if (limit && std::fabs(v) > RX_LIMIT) v = std::tanh(1.5 * v) * 0.9;
        samples[i] = std::clamp(v, -1.0, 1.0);
    }
}

void AGC::process_rx(double* samples, std::size_t n, double manual_gain) {
    std::lock_guard<std::mutex> guard(lock_);
    bool plain = false;
    const double g = _rx_update(peak_abs(samples, n), manual_gain, plain);
    if (plain) {
        for (std::size_t i = 0; i < n; ++i) samples[i] *= manual_gain;
        return;
    }
    // Scale first in a loop the compiler can vectorise; the soft limiter is rare and gets its own pass.
    bool limit = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = samples[i] * g;
        limit |= std::fabs(v) > RX_LIMIT;
        samples[i] = v;
    }
    _rx_limit(samples, n, limit);
}

void AGC::process_rx_pcm(const std::int16_t* pcm, double* out, std::size_t n, double manual_gain) {
    std::lock_guard<std::mutex> guard(lock_);
    // The peak of the 16-bit samples, scaled by a power of two, is exactly the peak of the scaled samples.
    int peak = 0;
    // Widening to int lets -32768 count as 32768, which scales to a peak of exactly 1.0.
    for (std::size_t i = 0; i < n; ++i) peak = std::max(peak, std::abs(static_cast<int>(pcm[i])));
    bool plain = false;
    const double g = _rx_update(peak * PCM_SCALE, manual_gain, plain);
    if (plain) {
        // Even a plain frame must be written in full, because out is a separate buffer from the
        // input.
        for (std::size_t i = 0; i < n; ++i) out[i] = (pcm[i] * PCM_SCALE) * manual_gain;
        return;
    }
    bool limit = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = (pcm[i] * PCM_SCALE) * g;
        limit |= std::fabs(v) > RX_LIMIT;
        out[i] = v;
    }
    _rx_limit(out, n, limit);
}

void AGC::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    envelope_ = 0.0;
    gain_ = 1.0;
}

double AGC::envelope() const {
    std::lock_guard<std::mutex> guard(lock_);
    return envelope_;
}

double AGC::gain() const {
    std::lock_guard<std::mutex> guard(lock_);
    return gain_;
}

}  // namespace orvenda
