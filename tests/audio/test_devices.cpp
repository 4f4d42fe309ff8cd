// Playback, tones and sounds on real PortAudio devices: a private PulseAudio whose speaker the test records.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "app/Probes.h"
#include "audio/AudioHost.h"
#include "audio/BuiltinSounds.h"
#include "audio/CWPlayer.h"
#include "audio/DeviceTestEnv.h"
#include "audio/JitterBuffer.h"
#include "audio/PTTTone.h"
#include "audio/RxAudio.h"
#include "audio/SoundPlayer.h"
#include "base/Signals.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// Each test here needs both the private daemon and a working sound library, so SetUp checks them
// in that order before the body runs.
class Devices : public ::testing::Test {
protected:
    void SetUp() override {
        ORVENDA_REQUIRE_PEER(virtual_audio_ok(), virtual_audio_error());
        ASSERT_TRUE(audio_host_ready());
    }
};

// Linux keeps one directory per thread of the process under this path, so counting the entries
// without "." and ".." counts the threads.
int thread_count() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

}  // namespace

TEST_F(Devices, ListsTheVirtualDevices) {
    const DeviceList in = get_input_devices(), out = get_output_devices();
    ASSERT_FALSE(in.empty());
    ASSERT_FALSE(out.empty());
    bool has_default = false;
    for (const auto& [index, name] : out) has_default |= name == QLatin1String("default");
    EXPECT_TRUE(has_default);
    // Looking a listed index up again must lead to the same name.
    EXPECT_EQ(device_name(out.front().first), out.front().second);
}

// Plays one second of the test signal through the jitter buffer while the speaker is recorded,
// then compares the recording with the source in length, shape and loudness.
TEST_F(Devices, PlaybackMatchesTheSourceAndBridgesWithNineSilentFrames) {
    Signals hub;
    std::vector<QString> logs;
    int vu_max = 0;
    QObject here;  // notifications reach the test on its own thread, as they reach the window
    QObject::connect(&hub, &Signals::log, &here, [&](const QString& t, const QString&) { logs.push_back(t); });
    QObject::connect(&hub, &Signals::vu_rx, &here, [&](int v) { vu_max = std::max(vu_max, v); });
    JitterBuffer jb;
    RxAudio rx(jb, &hub);
    test::AudioRecorder rec(*virtual_audio());
    ASSERT_TRUE(rec.ok());
    rx.start();
    // The first message tells that the output has been chosen; frames are fed only after that.
    ASSERT_TRUE(test::wait_until([&] { return !logs.empty(); }));
    EXPECT_EQ(logs.front(), QStringLiteral("🔊 Ausgabe: Standard"));

    const auto source = test_signal(1000);
    // The recorder has been running for a while, so the search for sound starts at the block
    // reached now. A block is 320 samples, or 20 ms.
    const int start_block = static_cast<int>(rec.samples() / 320);
    // Frames arrive as the network delivers them: one per 20 ms.
    auto next = std::chrono::steady_clock::now();
    for (std::size_t f = 0; f * 320 < source.size(); ++f) {
        jb.put(int(f), source.data() + f * 320, 320);
        // The deadline advances by a fixed step, so a late wake-up does not delay all the frames
        // after it.
        next += 20ms;
        std::this_thread::sleep_until(next);
    }
    // Once the buffer has run dry, exactly 9 frames of silence follow, then no further writes.
    ASSERT_TRUE(test::wait_until([&] { return rx.silence_run() >= 9; }, 3s));
    // 200 ms is ten frame times. Were silence still being written, the count would have moved on
    // by then.
    const long written = rx.frames_written();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(rx.frames_written(), written);
    EXPECT_EQ(rx.silence_run(), 9);
    rx.stop();
    // Leaves time for the last of the sound to arrive in the recording before it is measured.
    std::this_thread::sleep_for(150ms);

    const auto [first, last] = loud_span(rec, 300.0, start_block);
    ASSERT_GE(first, 0);
    const int played_ms = (last - first + 1) * 20;
    // The source has 50 blocks, or 1000 ms; the tolerance is three blocks either way.
    EXPECT_NEAR(played_ms, 1000, 60);
    const auto played = rec.block_rms();
    const auto want = block_rms_of(source);
    // Cut from the first loud block to the length of the source, so that both lists line up block
    // by block.
    const std::vector<double> got(played.begin() + first, played.begin() + first + long(want.size()));
    EXPECT_GE(correlation(want, got), 0.9);
    // The correlation does not see a wrong volume, so the level is checked apart from it. 3 dB
    // allows a factor of about 1.4 in either direction.
    EXPECT_NEAR(20 * std::log10(mean(got, 0, got.size()) / mean(want, 0, want.size())), 0.0, 3.0);
    EXPECT_GT(vu_max, 20);
}

TEST_F(Devices, PrefillIsPlayedAtTheFrameRateAfterAQuietSpell) {
    // The two prefill frames are the cushion for a late datagram: after a pause the playback must not hand
    // them both to the device at once.
    Signals hub;
    std::atomic<bool> opened{false};
    QObject here;
    QObject::connect(&hub, &Signals::log, &here, [&](const QString&, const QString&) { opened = true; });
    JitterBuffer jb;
    RxAudio rx(jb, &hub);
    rx.start();
    ASSERT_TRUE(test::wait_until([&] { return opened.load(); }));
    // This is the quiet spell: the stream is open and no frame has arrived yet.
    std::this_thread::sleep_for(200ms);
    const std::vector<std::int16_t> frame(320, 1000);
    jb.put(0, frame.data(), frame.size());
    jb.put(1, frame.data(), frame.size());
    ASSERT_TRUE(test::wait_until([&] { return rx.frames_written() >= 1; }, 2s));
    // Far shorter than a frame, yet long enough for a second write that follows at once to show
    // up.
    std::this_thread::sleep_for(5ms);
    // Two frames are 40 ms; with one played, 20 ms must still be waiting. Had both been handed
    // over together, nothing would be left.
    EXPECT_EQ(jb.latency_ms(), 20);
    rx.stop();
}

// Starts on a device index that is expected not to open, and follows the messages in order: the
// error, the fallback, then the return to the default.
TEST_F(Devices, UnusableOutputDeviceFallsBackToTheDefault) {
    test::app();
    Signals hub;
    std::vector<std::pair<QString, QString>> logs;
    QObject here;
    QObject::connect(&hub, &Signals::log, &here, [&](const QString& t, const QString& l) { logs.emplace_back(t, l); });
    JitterBuffer jb;
    RxAudio rx(jb, &hub);
    rx.output_device = 4711;
    rx.start();
    ASSERT_TRUE(test::wait_until([&] { return logs.size() >= 2; }));
    EXPECT_TRUE(logs[0].first.startsWith(QStringLiteral("❌ Audio Output Error: "))) << logs[0].first.toStdString();
    EXPECT_EQ(logs[0].second, QStringLiteral("err"));
    EXPECT_EQ(logs[1], std::make_pair(QStringLiteral("🔊 Fallback: Standard-Ausgabe"), QStringLiteral("warn")));
    // A later change of the setting is followed.
    rx.output_device = RxAudio::DEFAULT_DEVICE;
    // There is no restart in between, so the third message shows that the running playback picked
    // up the new setting.
    ASSERT_TRUE(test::wait_until([&] { return logs.size() >= 3; }));
    EXPECT_EQ(logs[2].first, QStringLiteral("🔊 Ausgabe: Standard"));
    rx.stop();
    // A second start while the old thread still winds down replaces it cleanly.
    rx.start();
    EXPECT_TRUE(rx.running());
    rx.stop();
}

TEST_F(Devices, MorseToneIsPlayedWholeIncludingItsEnd) {
    test::AudioRecorder rec(*virtual_audio());
    ASSERT_TRUE(rec.ok());
    const int start_block = static_cast<int>(rec.samples() / 320);
    CWPlayer cw;
    cw.volume = 0.5;
    cw.play("T");  // one 180 ms dash
    ASSERT_TRUE(test::wait_until([] { return active_sounds() == 0; }, 3s));
    // The player can be done before the recorder has received the end of the tone, so a moment is
    // added before measuring.
    std::this_thread::sleep_for(120ms);
    const auto [first, last] = loud_span(rec, 1000.0, start_block);
    ASSERT_GE(first, 0);
    // 180 ms is nine blocks, and a tone that starts inside a block touches ten. A cut-off end
    // would shorten the span; the tolerance is two blocks.
    EXPECT_NEAR((last - first + 1) * 20, 180, 40);
}

// Three sounds are played one after another into a single recording. Each waits for the previous
// one to end and takes a new start block, so that the earlier sound is not measured again.
TEST_F(Devices, PttTonesAndChatSoundsReachTheSpeaker) {
    test::AudioRecorder rec(*virtual_audio());
    ASSERT_TRUE(rec.ok());
    int start_block = static_cast<int>(rec.samples() / 320);
    PTTTone tone;
    tone.enabled = true;
    tone.volume = 0.5;
    tone.play_press();
    ASSERT_TRUE(test::wait_until([] { return active_sounds() == 0; }, 3s));
    std::this_thread::sleep_for(120ms);
    auto span = loud_span(rec, 1000.0, start_block);
    ASSERT_GE(span.first, 0);
    EXPECT_NEAR((span.second - span.first + 1) * 20, 100, 40);

    start_block = static_cast<int>(rec.samples() / 320);
    play_chat_sound("user_online", 1.0);
    ASSERT_TRUE(test::wait_until([] { return active_sounds() == 0; }, 3s));
    std::this_thread::sleep_for(120ms);
    span = loud_span(rec, 300.0, start_block);
    ASSERT_GE(span.first, 0);
    EXPECT_NEAR((span.second - span.first + 1) * 20, 679, 80);
    // Averages the first ten loud blocks, 200 ms, as the reference for the same sound at half
    // volume below.
    const double full = mean(rec.block_rms(), std::size_t(span.first), std::size_t(span.first + 10));

    start_block = static_cast<int>(rec.samples() / 320);
    play_buddy_sound("user_online", 0.5);
    ASSERT_TRUE(test::wait_until([] { return active_sounds() == 0; }, 3s));
    std::this_thread::sleep_for(120ms);
    // The threshold is halved along with the volume, so the span should begin at the same point of
    // the sound and the two averages cover the same part.
    span = loud_span(rec, 150.0, start_block);
    ASSERT_GE(span.first, 0);
    const double half = mean(rec.block_rms(), std::size_t(span.first), std::size_t(span.first + 10));
    // Half the amplitude is 20 * log10(0.5), about -6 dB.
    EXPECT_NEAR(20 * std::log10(half / full), -6.0, 1.5);
    play_buddy_sound("off", 1.0);
    // Checked straight after the call, with no wait: "off" must not start a sound at all.
    EXPECT_EQ(active_sounds(), 0);
}

TEST_F(Devices, StreamsOpenedAndClosedOnManyThreadsAtOnceAllWork) {
    // The sound library's own state is shared by every stream: unserialised, this asserted or crashed in it.
    constexpr int THREADS = 8, ROUNDS = 6;
    std::atomic<int> used{0};
    std::vector<QString> errors;
    std::mutex errors_mutex;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            // Threads 3 and 7 capture, the other six play.
            const bool input = t % 4 == 3;  // capture beside playback, as while transmitting
            std::vector<std::int16_t> frame(320);
            for (int i = 0; i < ROUNDS; ++i) {
                AudioStream stream;
                AudioError err;
                // The && keeps a stream that failed to open from being read or written; in either
                // case err holds the text reported below.
                const bool ok = stream.open(input ? AudioStream::Direction::Input : AudioStream::Direction::Output, -1,
                                            AudioStream::Format::Int16, 1, 16000, 320, err) &&
                                (input ? stream.read(frame.data(), 320, &err) : stream.write(frame.data(), 320, &err));
                if (!ok) {
                    std::lock_guard<std::mutex> lock(errors_mutex);
                    errors.push_back(err.text);
                    continue;
                }
                ++used;
                // Odd rounds drain and close explicitly; even rounds leave the open stream to its
                // destructor at the end of the loop body.
                if (i % 2) stream.drain_and_close();  // both ends of a stream's life, from every thread
            }
        });
    // After the joins no thread writes to errors any more, so it can be read below without the
    // lock.
    for (auto& t : threads) t.join();
    // Eight threads with six rounds each must give 48 working streams; the first error text is
    // shown otherwise.
    EXPECT_EQ(used.load(), THREADS * ROUNDS) << (errors.empty() ? "" : errors.front().toStdString());
}

TEST_F(Devices, ABurstOfSoundsOverlapsUpToThePlayersAndDropsTheRest) {
    ASSERT_TRUE(test::wait_until([] { return active_sounds() == 0; }, 3s));
    // The player is shared by the whole program and its count may already be above zero, so only
    // the difference is tested.
    const long dropped = sound_player().dropped();
    PTTTone tone;
    tone.enabled = true;
    tone.volume = 0.05;
    constexpr int BURST = 40;
    // Returns the highest number of sounds active at once, sampled after each request. The
    // requests follow without a pause, so the early tones should still sound when the last ones
    // are asked for.
    const auto burst = [&] {
        int most = 0;
        for (int i = 0; i < BURST; ++i) {
            tone.play_release();
            most = std::max(most, active_sounds());
        }
        return most;
    };
    EXPECT_EQ(burst(), SoundPlayer::SLOTS);  // several overlap, no more than the players
    // The sounds that found a player and the dropped ones must add up to the 40 requests.
    EXPECT_EQ(sound_player().dropped() - dropped, BURST - SoundPlayer::SLOTS);
    ASSERT_TRUE(test::wait_until([] { return active_sounds() == 0; }, 3s));
    // The players stay for the next sounds: a second burst starts no thread of ours (the sound server's client
    // library may run one per open stream, and those end with their streams).
    const int threads = thread_count();
    EXPECT_EQ(burst(), SoundPlayer::SLOTS);
    // Taken after the first burst, the baseline already contains the players. The extra allowance
    // is one library thread per open stream.
    EXPECT_LE(thread_count(), threads + SoundPlayer::SLOTS);
    ASSERT_TRUE(test::wait_until([] { return active_sounds() == 0; }, 3s));
    // Library threads may end a little after the sound does, so the count gets time to fall back.
    EXPECT_TRUE(test::wait_until([&] { return thread_count() <= threads; }, 2s));
}

TEST_F(Devices, MorseAskedForWhileItSoundsIsOneCharacter) {
    // Sounds left from an earlier test would spoil the exact count of one below.
    ASSERT_TRUE(test::wait_until([] { return active_sounds() == 0; }, 3s));
    test::AudioRecorder rec(*virtual_audio());
    ASSERT_TRUE(rec.ok());
    const int start_block = static_cast<int>(rec.samples() / 320);
    CWPlayer cw;
    cw.volume = 0.5;
    for (int i = 0; i < 20; ++i) cw.play("T");  // twenty talker stops back to back
    // Read straight after the loop, while the first dash should still sound: the other nineteen
    // requests must not have taken further players.
    EXPECT_EQ(active_sounds(), 1);
    EXPECT_TRUE(cw.pending());
    // Both conditions matter: the character must no longer be pending, and its sound must have
    // left the player.
    ASSERT_TRUE(test::wait_until([&] { return !cw.pending() && active_sounds() == 0; }, 3s));
    std::this_thread::sleep_for(120ms);
    const auto [first, last] = loud_span(rec, 1000.0, start_block);
    ASSERT_GE(first, 0);
    EXPECT_NEAR((last - first + 1) * 20, 180, 40);  // one dash, not twenty
    // Once it has sounded, the next one plays again.
    cw.play("E");
    EXPECT_TRUE(cw.pending());
    EXPECT_TRUE(test::wait_until([&] { return !cw.pending(); }, 3s));
}
