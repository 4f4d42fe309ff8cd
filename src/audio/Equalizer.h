#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

#include "audio/BiquadFilter.h"

namespace orvenda {

// Five peaking sections in series. Gains change between frames, never inside one.
class Equalizer {
public:
    struct Band {
        double freq;
        const char* label;
    };
    static constexpr std::size_t BAND_COUNT = 5;
    static const std::array<Band, BAND_COUNT> BANDS;
    static constexpr double MAX_GAIN_DB = 12.0;

    explicit Equalizer(double sample_rate = 16000.0);

    // The first five values set the bands in order; fewer values change fewer bands.
    void set_gains(const std::vector<double>& gains);
    std::array<double, BAND_COUNT> get_gains() const;
    void set_enabled(bool on);
    bool enabled() const;
    void process(double* samples, std::size_t n);

private:
    template <std::size_t N>
    void _run(const std::array<std::size_t, BAND_COUNT>& active, double* samples, std::size_t n);

    mutable std::mutex lock_;
    bool enabled_ = false;
    std::array<double, BAND_COUNT> gains_{};
    std::array<BiquadFilter, BAND_COUNT> filters_;
};

}  // namespace orvenda
