#include "audio/Equalizer.h"

#include <algorithm>
#include <cmath>

namespace orvenda {

const std::array<Equalizer::Band, Equalizer::BAND_COUNT> Equalizer::BANDS = {{
    {100.0, "100 Hz"},
    {300.0, "300 Hz"},
    {1000.0, "1 kHz"},
    {3000.0, "3 kHz"},
    {6000.0, "6 kHz"},
}};

namespace {
constexpr double BAND_Q = 1.5;
}

Equalizer::Equalizer(double sample_rate)
    : filters_{{BiquadFilter(BANDS[0].freq, 0.0, BAND_Q, sample_rate),
                BiquadFilter(BANDS[1].freq, 0.0, BAND_Q, sample_rate),
                BiquadFilter(BANDS[2].freq, 0.0, BAND_Q, sample_rate),
                BiquadFilter(BANDS[3].freq, 0.0, BAND_Q, sample_rate),
                BiquadFilter(BANDS[4].freq, 0.0, BAND_Q, sample_rate)}} {}

void Equalizer::set_gains(const std::vector<double>& gains) {
    std::lock_guard<std::mutex> guard(lock_);
    const std::size_t count = std::min(gains.size(), BAND_COUNT);
    for (std::size_t i = 0; i < count; ++i) {
        // A NaN from a hand-edited settings file would poison the filter state for good.
        const double g = std::isfinite(gains[i]) ? std::clamp(gains[i], -MAX_GAIN_DB, MAX_GAIN_DB) : 0.0;
        gains_[i] = g;
        filters_[i].set_gain(g);
    }
}

std::array<double, Equalizer::BAND_COUNT> Equalizer::get_gains() const {
    std::lock_guard<std::mutex> guard(lock_);
    return gains_;
}

void Equalizer::set_enabled(bool on) {
    std::lock_guard<std::mutex> guard(lock_);
    enabled_ = on;
}

bool Equalizer::enabled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return enabled_;
}

void Equalizer::process(double* samples, std::size_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!enabled_) return;
    if (std::all_of(gains_.begin(), gains_.end(), [](double g) { return g == 0.0; })) return;
    for (std::size_t i = 0; i < n; ++i) {
        double v = samples[i];
        for (BiquadFilter& f : filters_) v = f.process(v);
        if (std::fabs(v) > 1.0) v = std::tanh(v);
        samples[i] = v;
    }
}

}  // namespace orvenda
