/*
 * Holds the switch, volume and tone tables for the PTT sounds, with samples_for giving the samples
 * without playing them.
 */
#pragma once

#include <atomic>
#include <utility>
#include <vector>

namespace orvenda {

class Signals;

// Short local confirmation tones for PTT press and release.
class PTTTone {
public:
    explicit PTTTone(Signals* hub = nullptr);

    // Read at each press and release, so a change applies from the next tone.
    std::atomic<bool> enabled{false};
    double volume = 0.2;

    static const std::vector<std::pair<double, double>> PRESS;
    static const std::vector<std::pair<double, double>> RELEASE;

    void play_press();
    void play_release();
    std::vector<float> samples_for(const std::vector<std::pair<double, double>>& tones) const;

private:
    void _play(const std::vector<std::pair<double, double>>& tones);
};

}  // namespace orvenda
