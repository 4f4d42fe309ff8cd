/*
 * Follows the level of the signal sample by sample, decides from it whether the gate is open, and
 * moves a smoothed gain towards 1 or 0 that scales the sample. Envelope, hold counter and gain
 * persist between calls, so a stream may be split into blocks of any length. process holds the
 * lock for a whole block, so a changed setting applies from the next block.
 */
#include "audio/NoiseGate.h"

#include <algorithm>
#include <cmath>

namespace orvenda {

namespace {
constexpr double ATTACK_S = 0.001;
constexpr double HOLD_S = 0.150;
constexpr double RELEASE_S = 0.050;
// Fractions applied per sample, so unlike the times above they do not scale with the sample rate.
constexpr double ENV_ATTACK = 0.3;
constexpr double ENV_RELEASE = 0.05;
}  // namespace

// At 16 kHz the hold is 2400 samples, and the gain covers about 6 % of the remaining distance per
// sample when opening and 0.125 % when closing.
NoiseGate::NoiseGate(double sample_rate)
    : hold_samples_(static_cast<int>(sample_rate * HOLD_S + 0.5)),
      attack_coeff_(1.0 - std::exp(-1.0 / (sample_rate * ATTACK_S))),
      release_coeff_(1.0 - std::exp(-1.0 / (sample_rate * RELEASE_S))) {}

void NoiseGate::set_threshold(double threshold) {
    std::lock_guard<std::mutex> guard(lock_);
    // std::clamp would let a NaN through, and no level compares greater than NaN, so the gate
    // would never open.
    if (std::isnan(threshold)) threshold = 0.02;
    threshold_ = std::clamp(threshold, 0.001, 0.5);
    hysteresis_ = 0.4 * threshold_;
}

void NoiseGate::set_enabled(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    enabled_ = on;
}

bool NoiseGate::enabled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return enabled_;
}

double NoiseGate::threshold() const {
    std::lock_guard<std::mutex> guard(lock_);
    return threshold_;
}

double NoiseGate::hysteresis() const {
    std::lock_guard<std::mutex> guard(lock_);
    return hysteresis_;
}

bool NoiseGate::gate_open() const {
    std::lock_guard<std::mutex> guard(lock_);
    return gate_open_;
}

double NoiseGate::gain() const {
    std::lock_guard<std::mutex> guard(lock_);
    return gain_;
}

void NoiseGate::process(double* samples, std::size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    // While disabled, samples pass unchanged and the state freezes; enabling resumes from the old
    // envelope and gain.
    if (!enabled_) return;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = std::fabs(samples[i]);
        envelope_ += (a > envelope_ ? ENV_ATTACK : ENV_RELEASE) * (a - envelope_);
        if (!gate_open_) {
            if (envelope_ > threshold_) {
                gate_open_ = true;
                hold_counter_ = hold_samples_;
            }
        } else if (envelope_ > hysteresis_) {
            // A level between hysteresis and threshold keeps an open gate open but cannot open a
            // closed one. Each such sample refills the hold, so closing takes an unbroken quiet
            // run.
            hold_counter_ = hold_samples_;
        } else if (--hold_counter_ <= 0) {
            gate_open_ = false;
        }
        const double target = gate_open_ ? 1.0 : 0.0;
        gain_ += (target > gain_ ? attack_coeff_ : release_coeff_) * (target - gain_);
        samples[i] *= gain_;
    }
}

}  // namespace orvenda
