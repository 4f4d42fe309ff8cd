// The window's keys against the real speech program, speaking into a private PulseAudio whose speaker monitor the
// test records; the speech log says what was said, the recording that it was heard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <memory>

#include "../reflector/ReflectorHarness.h"
#include "SpeechLog.h"
#include "base/Json.h"
#include "base/Signals.h"
#include "gui/KeyboardNav.h"
#include "gui/LivePanel.h"
#include "gui/MainWindow.h"
#include "gui/TalkGroupPanel.h"
#include "speech/TTS.h"
#include "station/Station.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

constexpr double LOUD = 200.0;     // RMS of a 20 ms block; espeak at volume 80 reaches thousands
constexpr int QUIET_BLOCKS = 4;    // 80 ms of silence ends a stretch of speech (espeak's word gaps are shorter)
constexpr int CUT_LIMIT_MS = 100;  // an interrupting key silences what was spoken within this

class KeySpeech : public ::testing::Test {
protected:
    void SetUp() override {
        speech = std::make_unique<SpeechLog>(0.3);
        ORVENDA_REQUIRE_PEER(speech->ok(), "espeak not installed");
        audio = std::make_unique<VirtualAudio>();
        ORVENDA_REQUIRE_PEER(audio->ok(), audio->error().toStdString());
        recorder = std::make_unique<AudioRecorder>(*audio);
        ORVENDA_REQUIRE_PEER(recorder->ok(), "parec cannot record speaker.monitor");

        const QString settings = dir.filePath("settings.json");
        write_file(settings, R"({"call": "N0CALL-TRX", "monitor": "262,2621,91", "tts_enabled": true,
                                "tts_volume": 80, "language": "de"})");
        window = std::make_unique<MainWindow>(settings);
        ASSERT_TRUE(window->station()->tts() && window->station()->tts()->available());
        window->live->feed_batch_ms = 0;
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
        recorder.reset();
        audio.reset();
        speech.reset();
    }

    std::vector<QStringList> spoken() const { return speech->lines(); }
    int block_now() const { return static_cast<int>(recorder->samples() / AudioRecorder::BLOCK); }
    bool wait_loud(int from, std::chrono::milliseconds deadline = 10s) {
        return wait_until([&] { return recorder->first_loud_block(LOUD, from) >= 0; }, deadline);
    }
    // The end of the stretch of speech running at `from`: the last loud block before a silence.
    int speech_end(int from) const {
        const std::vector<double> rms = recorder->block_rms();
        int quiet = 0;
        for (int b = from; b < int(rms.size()); ++b) {
            quiet = rms[std::size_t(b)] > LOUD ? 0 : quiet + 1;
            if (quiet == QUIET_BLOCKS) return b - QUIET_BLOCKS;
        }
        return -1;
    }
    void tts_idle() { ASSERT_TRUE(window->station()->tts()->wait_until_idle(20s)); }

    QTemporaryDir dir;
    std::unique_ptr<SpeechLog> speech;
    std::unique_ptr<VirtualAudio> audio;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(KeySpeech, AKeySpeaksItsTextWithTheSettingsVoiceIntoTheSpeaker) {
    emit window->hub()->mqtt_talker(Json{{"talk", "start"}, {"call", "DL1ABC"}, {"tg", 262}, {"time", "09:01:43"}});
    emit window->hub()->mqtt_talker(Json{{"talk", "start"}, {"call", "N0CALL"}, {"tg", 91}, {"time", "09:02:00"}});
    const int from = block_now();
    QTest::keyClick(window.get(), Qt::Key_F5);
    tts_idle();
    ASSERT_EQ(spoken().size(), 1u);
    EXPECT_EQ(spoken().back(), (QStringList{"-v", "de", "-s", "160", "-a", "160", "Live, 2 Einträge"}));
    ASSERT_TRUE(wait_loud(from, 3s)) << "no speech reached the speaker";
    const int start = recorder->first_loud_block(LOUD, from);
    EXPECT_GT(speech_end(start) - start, 15) << "less than 0.3 s of speech";

    // Speech switched off by its key still confirms it aloud; after that a key says nothing.
    QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    tts_idle();
    ASSERT_EQ(spoken().size(), 2u);
    EXPECT_EQ(spoken().back().last(), "Sprachausgabe aus");
    QTest::keyClick(window.get(), Qt::Key_F6);
    tts_idle();
    EXPECT_EQ(spoken().size(), 2u);
    // The volume key speaks at the new volume even while speech is off.
    QTest::keyClick(window.get(), Qt::Key_Down, Qt::ControlModifier);
    tts_idle();
    ASSERT_EQ(spoken().size(), 3u);
    EXPECT_EQ(spoken().back(), (QStringList{"-v", "de", "-s", "160", "-a", "140", "Lautstärke 70 Prozent"}));
}

TEST_F(KeySpeech, AnInterruptingKeyCutsThePreviousSpeechAtOnce) {
    // The monitor buttons exist while logged in.
    ListeningPeer peer;
    ASSERT_TRUE(window->client()->connect(peer.params(window->station()->connect_params())));
    window->panel->update_tg_buttons();
    window->keys->monitor_announce_ms = 60000;  // only the long introduction is spoken
    const int from = block_now();
    QTest::keyClick(window.get(), Qt::Key_M, Qt::ControlModifier);
    ASSERT_TRUE(wait_loud(from)) << "the introduction was not heard";
    // Well inside the introduction, while it is loud.
    ASSERT_TRUE(wait_until([&] {
        const std::vector<double> rms = recorder->block_rms();
        return rms.size() > std::size_t(from + 40) && rms.back() > LOUD;
    }));
    const int key_at = block_now();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    tts_idle();
    window->client()->disconnect();
    ASSERT_TRUE(wait_until([&] { return block_now() > key_at + 100; }));

    const std::vector<QStringList> lines = spoken();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].last().startsWith("Monitor TGs, 3 Kanäle.")) << lines[0].join(' ').toStdString();
    EXPECT_EQ(lines[1].last(), "Monitor verlassen");
    const int cut = speech_end(key_at);
    ASSERT_GE(cut, 0);
    const int cut_ms = (cut + 1 - key_at) * 20;
    std::printf("introduction cut %d ms after the key\n", cut_ms);
    EXPECT_LE(cut_ms, CUT_LIMIT_MS);
    // Nothing until the interrupting text can begin (the wrapper's delay): the introduction did not go on.
    const int next = recorder->first_loud_block(LOUD, cut + 1);
    ASSERT_GE(next, 0) << "the interrupting text was not heard";
    EXPECT_GE((next - key_at) * 20, 280) << "speech went on after the cut";
}
