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
    // All active sections in one pass, coefficients and histories in locals: each section's recursion waits
    // on its own previous output only, so the processor overlaps the sections' dependency chains. The section
    // arithmetic is BiquadFilter::process term for term, so the results are the same to the last bit.
    double b0[N], b1[N], b2[N], a1[N], a2[N], x1[N], x2[N], y1[N], y2[N];
    for (std::size_t k = 0; k < N; ++k) {
        const BiquadFilter& f = filters_[active[k]];
        b0[k] = f.b0_;
        b1[k] = f.b1_;
        b2[k] = f.b2_;
        a1[k] = f.a1_;
        a2[k] = f.a2_;
        x1[k] = f.x1_;
        x2[k] = f.x2_;
        y1[k] = f.y1_;
        y2[k] = f.y2_;
    }
    bool over = false;
    for (std::size_t i = 0; i < n; ++i) {
        double v = samples[i];
#if defined(__GNUC__)
#pragma GCC unroll 5
#endif
        for (std::size_t k = 0; k < N; ++k) {
            const double y = b0[k] * v + b1[k] * x1[k] + b2[k] * x2[k] - a2[k] * y2[k] - a1[k] * y1[k];
            x2[k] = x1[k];
            x1[k] = v;
            y2[k] = y1[k];
            y1[k] = y;
            v = y;
        }
        over |= std::fabs(v) > 1.0;
        samples[i] = v;
    }
    for (std::size_t k = 0; k < N; ++k) {
        BiquadFilter& f = filters_[active[k]];
        f.x1_ = x1[k];
        f.x2_ = x2[k];
        f.y1_ = y1[k];
        f.y2_ = y2[k];
    }
    // The limiter acts on the output only, never on the histories: a second pass, needed only when some
    // sample went over.
    if (over)
        for (std::size_t i = 0; i < n; ++i)
            if (std::fabs(samples[i]) > 1.0) samples[i] = std::tanh(samples[i]);
}

}  // namespace orvenda
