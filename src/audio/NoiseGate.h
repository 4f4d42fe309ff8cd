#pragma once

#include <cstddef>
#include <mutex>

namespace orvenda {

// Mutes the microphone between words: opens above the threshold, holds 150 ms below the hysteresis level,
// then fades out. Attack 1 ms, release 50 ms.
class NoiseGate {
public:
    explicit NoiseGate(double sample_rate = 16000.0);

    void set_threshold(double threshold);
    void set_enabled(bool on);
    bool enabled() const;
    double threshold() const;
    double hysteresis() const;
    bool gate_open() const;
    double gain() const;
    int hold_samples() const { return hold_samples_; }
    void process(double* samples, std::size_t n);

private:
    mutable std::mutex lock_;
    bool enabled_ = false;
    double threshold_ = 0.02;
    double hysteresis_ = 0.008;
    int hold_samples_;
    double attack_coeff_;
    double release_coeff_;
    bool gate_open_ = false;
    double gain_ = 0.0;
    int hold_counter_ = 0;
    double envelope_ = 0.0;
};

}  // namespace orvenda
