#pragma once

#include <QString>
#include <atomic>
#include <memory>
#include <vector>

#include "audio/Morse.h"

namespace orvenda {

// Plays one Morse character or prosign on the default output, on one of the sound players. One character at a
// time: play() while the last one still waits or sounds is coalesced with it.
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
    // A character of this player waits or sounds.
    bool pending() const { return pending_->load(); }

private:
    // Shared with the sound, which may outlive the player; cleared when the sound has ended.
    std::shared_ptr<std::atomic<bool>> pending_ = std::make_shared<std::atomic<bool>>(false);
};

// Plays the float samples on the default output (16 kHz mono) on one of the sound players; console line on
// failure. False when the sound was dropped (every player busy). `pending`, if given, is cleared once it has ended.
bool play_float_samples_async(std::vector<float> samples, const QString& error_prefix,
                              std::shared_ptr<std::atomic<bool>> pending = nullptr);

}  // namespace orvenda
