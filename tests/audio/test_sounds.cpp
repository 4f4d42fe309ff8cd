/*
 * Checks the sounds the program makes or carries itself, mostly by looking at samples and bytes
 * instead of listening. Morse patterns decide the element sequence of the generated CW tones,
 * whose lengths are counted in samples at 16000 Hz, so 960 samples are 60 ms. The stored chat
 * sounds are decoded to WAV bytes and parsed, and volume scaling works on such 16-bit data in
 * place. The tests share no objects and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "audio/AudioHost.h"
#include "audio/BuiltinSounds.h"
#include "audio/CWPlayer.h"
#include "audio/Morse.h"
#include "audio/PTTTone.h"
#include "audio/Wav.h"

using namespace orvenda;

// Lookup ignores case, and "?" yields the pattern of K instead of the usual Morse question mark.
TEST(Morse, TableAndLookup) {
    EXPECT_EQ(MORSE_CODE.size(), 39u);
    EXPECT_EQ(morse_pattern("AR"), ".-.-.");
    EXPECT_EQ(morse_pattern("ar"), ".-.-.");
    EXPECT_EQ(morse_pattern("k"), "-.-");
    EXPECT_EQ(morse_pattern("?"), "-.-");
    EXPECT_EQ(morse_pattern("SK"), "...-.-");
    EXPECT_EQ(morse_pattern("BT"), "-...-");
    EXPECT_EQ(morse_pattern("9"), "----.");
    EXPECT_EQ(morse_pattern("Q"), "--.-");
}

// Four ordinary sounds come first, then the CW entries from index 4 to 39: 36 places, as many as
// 26 letters and ten digits need. The labels show typographic dots and dashes, not the ASCII ones
// of the pattern table.
TEST(Morse, BuddySoundList) {
    ASSERT_EQ(BUDDY_SOUNDS.size(), 40u);
    EXPECT_EQ(BUDDY_SOUNDS[0].key, "bling");
    EXPECT_EQ(BUDDY_SOUNDS[2].label, "ICQ Message 2");
    EXPECT_EQ(BUDDY_SOUNDS[4].key, "cw_A");
    EXPECT_EQ(BUDDY_SOUNDS[4].label, QString::fromUtf8("CW: A  ·−"));
    EXPECT_EQ(BUDDY_SOUNDS[39].key, "cw_9");
    EXPECT_EQ(BUDDY_SOUNDS[39].label, QString::fromUtf8("CW: 9  −−−−·"));
}

TEST(CWPlayer, ElementLengthsRampsAndVolume) {
    CWPlayer cw;
    const auto e = cw.samples_for("E");
    // One dot of 960 samples and the equally long gap that follows each element. A dash is three
    // dots long, 2880 samples.
    ASSERT_EQ(e.size(), 960u + 960u);
    // The ramps bring both ends of the tone to zero, which avoids a click.
    EXPECT_EQ(e[0], 0.0f);
    EXPECT_EQ(e[959], 0.0f);
    const auto t = cw.samples_for("T");
    EXPECT_EQ(t.size(), 2880u + 960u);
    for (std::size_t i = 2880; i < t.size(); ++i) ASSERT_EQ(t[i], 0.0f);
    float peak = 0;
    for (float v : t) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.15, 0.001);
    // Ramp: sample k from the start is scaled by k/80.
    EXPECT_NEAR(t[40], 0.15 * std::sin(2 * M_PI * 700 * 40 / 16000.0) * 0.5, 1e-6);
    // AR is .-.-. with three dots, two dashes and five gaps: 2880 + 5760 + 4800 = 13440 samples.
    EXPECT_EQ(cw.samples_for("AR").size(), (960u * 3 + 2880u * 2) + 5u * 960u);
    EXPECT_EQ(cw.samples_for("?").size(), cw.samples_for("K").size());
}

TEST(PTTTone, SequencesLastTheRightTime) {
    PTTTone tone;
    EXPECT_EQ(tone.samples_for(PTTTone::PRESS).size(), 1600u);    // 100 ms
    EXPECT_EQ(tone.samples_for(PTTTone::RELEASE).size(), 1280u);  // 80 ms
    const auto press = tone.samples_for(PTTTone::PRESS);
    // Samples 640 to 959 are 20 ms of silence, which leaves 40 ms of the press sequence on either
    // side.
    for (std::size_t i = 640; i < 960; ++i) ASSERT_EQ(press[i], 0.0f);  // the pause
    float peak = 0;
    for (float v : press) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.2, 0.01);
    tone.play_press();  // disabled: nothing happens, nothing crashes
}

TEST(BuiltinSounds, DecodeWithRatesAndLengths) {
    struct Case {
        const char* name;
        int rate;
        double seconds;
    };
    for (const Case c : {Case{"bling", 11025, 0.350}, Case{"icq_msg", 8000, 2.586}, Case{"icq_msg1", 11025, 0.451},
                         Case{"user_online", 11025, 0.679}}) {
        const QByteArray bytes = decode_chat_sound(c.name);
        WavData w;
        QString err;
        ASSERT_TRUE(parse_wav(bytes, w, err)) << c.name << err.toStdString();
        EXPECT_EQ(w.sample_rate, c.rate);
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.bits_per_sample, 16);
        // Mono 16-bit data has two bytes per sample, so half the byte count divided by the rate
        // gives seconds.
        EXPECT_NEAR(double(w.data.size() / 2) / w.sample_rate, c.seconds, 0.001) << c.name;
        EXPECT_EQ(decode_chat_sound(c.name), bytes);  // cached copy
    }
    EXPECT_TRUE(decode_chat_sound("nope").isEmpty());
}

TEST(BuiltinSounds, VolumeScalingTruncatesTowardZero) {
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end. Samples are little-endian; -3 * 0.5 = -1.5 must become -1, where rounding down would
    // give -2.
    QByteArray d("\x03\x00\xfd\xff\xff\x7f", 6);  // 3, -3, 32767
    scale_pcm16(d, 0.5);
    EXPECT_EQ(d, QByteArray("\x01\x00\xff\xff\xff\x3f", 6));  // 1, -1, 16383
}

TEST(AudioHost, LongDeviceNamesAreShortened) {
    // The limit is 40 characters including the dots: 41 become 37 + 3, while exactly 40 stay as
    // they are.
    const QString name41 = QString(41, QLatin1Char('x'));
    EXPECT_EQ(short_device_name(name41), QString(37, QLatin1Char('x')) + QStringLiteral("..."));
    EXPECT_EQ(short_device_name(QString(40, QLatin1Char('y'))), QString(40, QLatin1Char('y')));
}
