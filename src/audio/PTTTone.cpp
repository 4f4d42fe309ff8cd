/*
 * Synthesises the press or release tone on demand and hands it to asynchronous playback, provided
 * tones are enabled and the audio host is ready.
 */
#include "audio/PTTTone.h"

#include <QString>

#include "audio/AudioHost.h"
#include "audio/CWPlayer.h"
#include "audio/Morse.h"

namespace orvenda {

// Two rising beeps around a 20 ms pause, 100 ms or 1600 samples at 16 kHz.
const std::vector<std::pair<double, double>> PTTTone::PRESS = {{1000.0, 0.040}, {0.0, 0.020}, {1300.0, 0.040}};
const std::vector<std::pair<double, double>> PTTTone::RELEASE = {{800.0, 0.080}};

PTTTone::PTTTone(Signals*) {}

std::vector<float> PTTTone::samples_for(const std::vector<std::pair<double, double>>& tones) const {
    // 48 samples are 3 ms of fade at each end.
    return tone_samples(tones, volume, 48);
}

void PTTTone::play_press() {
    if (enabled.load()) _play(PRESS);
}

void PTTTone::play_release() {
    if (enabled.load()) _play(RELEASE);
}

void PTTTone::_play(const std::vector<std::pair<double, double>>& tones) {
    if (!audio_host_ready()) return;
    play_float_samples_async(samples_for(tones), QStringLiteral("PTTTone Error"));
}

}  // namespace orvenda
