#pragma once

#include <QString>
#include <atomic>

#include "audio/Morse.h"

namespace orvenda {

// Plays one Morse character or prosign on the default output, on a thread of its own.
class CWPlayer {
public:
    int freq = 700;
    double dot_len = 0.06;
    double dash_len = 0.18;
    double gap = 0.06;
    // Written before a sound starts, read by its thread.
    std::atomic<double> volume{0.15};

    void play(const QString& character);
    // The samples play() would send, for tests and the headless client.
    std::vector<float> samples_for(const QString& character) const;
};

// Plays the float samples on the default output (16 kHz mono) on a background thread; console line on failure.
void play_float_samples_async(std::vector<float> samples, const QString& error_prefix);

}  // namespace orvenda
