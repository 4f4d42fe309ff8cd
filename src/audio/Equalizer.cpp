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
    : filters_{
          {BiquadFilter(BANDS[0].freq, 0.0, BAND_Q, sample_rate), BiquadFilter(BANDS[1].freq, 0.0, BAND_Q, sample_rate),
           BiquadFilter(BANDS[2].freq, 0.0, BAND_Q, sample_rate), BiquadFilter(BANDS[3].freq, 0.0, BAND_Q, sample_rate),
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
    if (!enabled_ || n == 0) return;
    if (std::all_of(gains_.begin(), gains_.end(), [](double g) { return g == 0.0; })) return;
    // A band at 0 dB is the identity. It is skipped except for the last two samples, which load its
    // history exactly as running it all along would have.
    std::array<std::size_t, BAND_COUNT> active{};
    std::size_t count = 0;
    for (std::size_t b = 0; b < BAND_COUNT; ++b)
        if (gains_[b] != 0.0) active[count++] = b;
    const std::size_t tail = n > 2 ? n - 2 : 0;
    switch (count) {
        case 1:
            _run<1>(active, samples, tail);
            break;
        case 2:
            _run<2>(active, samples, tail);
            break;
        case 3:
            _run<3>(active, samples, tail);
            break;
        case 4:
            _run<4>(active, samples, tail);
            break;
        default:
            _run<5>(active, samples, tail);
            break;
    }
    for (std::size_t i = tail; i < n; ++i) {
        double v = samples[i];
        for (BiquadFilter& f : filters_) v = f.process(v);
        if (std::fabs(v) > 1.0) v = std::tanh(v);
        samples[i] = v;
    }
}

template <std::size_t N>
void Equalizer::_run(const std::array<std::size_t, BAND_COUNT>& active, double* samples, std::size_t n) {
    // Working copies on the stack: the compiler keeps their state in registers instead of going through
    // memory on every sample.
    std::array<BiquadFilter, N> f = _pick<N>(active, std::make_index_sequence<N>());
    for (std::size_t i = 0; i < n; ++i) {
        double v = samples[i];
        for (std::size_t k = 0; k < N; ++k) v = f[k].process(v);
        if (std::fabs(v) > 1.0) v = std::tanh(v);
        samples[i] = v;
    }
    for (std::size_t k = 0; k < N; ++k) filters_[active[k]] = f[k];
}

}  // namespace orvenda
