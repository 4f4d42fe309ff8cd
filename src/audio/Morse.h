#pragma once

#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace orvenda {

// Letters, digits and the prosigns AR, SK, BT; 39 entries.
extern const std::map<QString, QString> MORSE_CODE;

struct BuddySound {
    QString key;
    QString label;
};
// The four built-in sounds, then one Morse character per letter and digit; 40 entries.
extern const std::vector<BuddySound> BUDDY_SOUNDS;

// The pattern for a character or prosign (any case); "K" for anything unknown.
QString morse_pattern(const QString& character);

struct CwTiming {
    double freq = 700.0;
    double dot_len = 0.06;
    double dash_len = 0.18;
    double gap = 0.06;
    double volume = 0.15;
};

// Float samples at 16 kHz: each element a ramped sine, followed by one gap of silence.
std::vector<float> cw_samples(const QString& pattern, const CwTiming& timing);

// (frequency, seconds) pairs; frequency 0 is silence. Each tone gets linear ramps of ramp_samples.
std::vector<float> tone_samples(const std::vector<std::pair<double, double>>& tones, double volume, int ramp_samples);

}  // namespace orvenda
