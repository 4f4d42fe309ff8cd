/*
 * Turns Morse patterns and tone lists into float samples and builds the list of selectable sounds.
 * A character goes through morse_pattern to a string of dots and dashes, which cw_samples renders
 * element by element; tone_samples renders free sequences of frequency and duration. Both append
 * their tones through append_tone, so the ramps work the same way in each.
 */
#include "audio/Morse.h"

#include <cmath>

#include "base/Constants.h"

namespace orvenda {

// Must stay defined above BUDDY_SOUNDS: both are built at program start in file order, and the
// sound list reads this table.
const std::map<QString, QString> MORSE_CODE = {
    {"A", ".-"},    {"B", "-..."},   {"C", "-.-."},    {"D", "-.."},    {"E", "."},     {"F", "..-."},  {"G", "--."},
    {"H", "...."},  {"I", ".."},     {"J", ".---"},    {"K", "-.-"},    {"L", ".-.."},  {"M", "--"},    {"N", "-."},
    {"O", "---"},   {"P", ".--."},   {"Q", "--.-"},    {"R", ".-."},    {"S", "..."},   {"T", "-"},     {"U", "..-"},
    {"V", "...-"},  {"W", ".--"},    {"X", "-..-"},    {"Y", "-.--"},   {"Z", "--.."},  {"0", "-----"}, {"1", ".----"},
    {"2", "..---"}, {"3", "...--"},  {"4", "....-"},   {"5", "....."},  {"6", "-...."}, {"7", "--..."}, {"8", "---.."},
    {"9", "----."}, {"AR", ".-.-."}, {"SK", "...-.-"}, {"BT", "-...-"},
};

namespace {

std::vector<BuddySound> make_buddy_sounds() {
    std::vector<BuddySound> list = {
        {"bling", "Bling"},
        {"icq_msg", "ICQ Message"},
        {"icq_msg1", "ICQ Message 2"},
        {"user_online", "Online"},
    };
    QString chars;
    for (char c = 'A'; c <= 'Z'; ++c) chars += QLatin1Char(c);
    for (char c = '0'; c <= '9'; ++c) chars += QLatin1Char(c);
    for (const QChar c : chars) {
        // at() throws for a missing key, so each letter and digit needs its entry. Only this copy
        // gets typographic signs for the label; the table keeps the plain '.' that cw_samples
        // compares against.
        QString shown = MORSE_CODE.at(QString(c));
        shown.replace(QLatin1Char('.'), QChar(0x00B7)).replace(QLatin1Char('-'), QChar(0x2212));
        list.push_back({QStringLiteral("cw_") + c, QStringLiteral("CW: ") + c + QStringLiteral("  ") + shown});
    }
    return list;
}

void append_tone(std::vector<float>& out, double freq, std::size_t n, double volume, std::size_t ramp) {
    const std::size_t start = out.size();
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(static_cast<float>(volume * std::sin(2.0 * M_PI * freq * static_cast<double>(k) / SAMPLE_RATE)));
    // Ramps at both ends keep the tone free of clicks; the first and the last sample are 0.
    const std::size_t r = std::min(ramp, n / 2);
    // Dividing by ramp, not r, keeps the slope equal for short tones: with ramp 80 and n 100, r is
    // 50 and the factor peaks at 49/80. A ramp of 0 skips the loop and so the division.
    for (std::size_t k = 0; k < r; ++k) {
        const float f = static_cast<float>(k) / static_cast<float>(ramp);
        out[start + k] *= f;
        out[start + n - 1 - k] *= f;
    }
}

}  // namespace

const std::vector<BuddySound> BUDDY_SOUNDS = make_buddy_sounds();

QString morse_pattern(const QString& character) {
    const auto it = MORSE_CODE.find(character.toUpper());
    return it != MORSE_CODE.end() ? it->second : MORSE_CODE.at(QStringLiteral("K"));
}

// Any character but a dot sounds as a dash. With the default timing "-.-" gives 2880 + 960 + 2880
// samples of tone and three gaps of 960, the last one trailing: 9600 samples, 0.6 s.
std::vector<float> cw_samples(const QString& pattern, const CwTiming& timing) {
    std::vector<float> out;
    const auto samples = [](double seconds) { return static_cast<std::size_t>(std::lround(seconds * SAMPLE_RATE)); };
    for (const QChar el : pattern) {
        const std::size_t n = samples(el == QLatin1Char('.') ? timing.dot_len : timing.dash_len);
        append_tone(out, timing.freq, n, timing.volume, 80);
        out.insert(out.end(), samples(timing.gap), 0.0f);
    }
    return out;
}

std::vector<float> tone_samples(const std::vector<std::pair<double, double>>& tones, double volume, int ramp_samples) {
    std::vector<float> out;
    for (const auto& [freq, seconds] : tones) {
        const std::size_t n = static_cast<std::size_t>(std::lround(seconds * SAMPLE_RATE));
        if (freq == 0.0)
            out.insert(out.end(), n, 0.0f);
        else
            append_tone(out, freq, n, volume, static_cast<std::size_t>(std::max(0, ramp_samples)));
    }
    return out;
}

}  // namespace orvenda
