// Voice through the real reflector server between stations on the virtual audio devices: what one sends (a
// WAV file, or the microphone) is what the other plays and records; the roger beep follows only another
// station's transmission.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <thread>

#include "../reflector/ReflectorHarness.h"
#include "app/Probes.h"
#include "audio/AudioHost.h"
#include "audio/DeviceTestEnv.h"
#include "audio/Wav.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "station/VoiceAudio.h"
#include "support/Peers.h"
#include "support/SmallDisk.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

// The log texts and connection parameters below spell out 262 as well, so a new value here must be
// changed there too.
constexpr int TG = 262;

// Gives each test a temporary directory with settings for the command-line programs and a 1.5 s
// source signal, on top of the server provided by the base class.
class EndToEnd : public RealServerSuite {
protected:
    void SetUp() override {
        RealServerSuite::SetUp();
        // A skip or fatal failure in the base set-up only returns from that function, so it has to
        // be checked before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        ORVENDA_REQUIRE_PEER(virtual_audio_ok(), virtual_audio_error());
        HAS_OPUS = true;
        // Both gain controls off, both gains at 100: what arrives must be what was sent.
        settings_ = dir_.filePath("settings.json");
        write_file(settings_, R"({"tx_agc": false, "rx_agc": false, "tx_gain": 100, "rx_gain": 100,
                                  "roger_enabled": false})");
        source_ = test_signal(1500);
        source_wav_ = dir_.filePath("source.wav");
        WavWriter w;
        QString err;
        ASSERT_TRUE(w.open(source_wav_, SAMPLE_RATE, err));
        w.write(source_.data(), source_.size());
        w.finish();
    }

    static bool on_tg(const char* call) { return RealServerSuite::on_tg(call, TG); }

    // Length within 60 ms, level within 3 dB, envelope correlation of at least 0.9.
    void expect_matches_source(const std::vector<double>& rms, const char* what) {
        // Both signals are reduced to one rms value per 20 ms block, so the comparison is of
        // loudness over time and tolerates the changes a lossy codec makes to single samples.
        const auto want = block_rms_of(source_);
        // Finds the first and last block louder than 300, which removes the silence before and
        // after the signal. Both ends are included, so 75 blocks give (last - first + 1) × 20 =
        // 1500 ms. A negative first block means nothing was loud enough.
        const auto [first, last] = loud_span(rms, 300.0);
        ASSERT_GE(first, 0) << what;
        EXPECT_NEAR((last - first + 1) * 20, 1500, 60) << what;
        // Guards the slice below: without this many blocks after the first loud one, its end
        // iterator would lie past the end of the vector.
        ASSERT_GE(rms.size(), std::size_t(first) + want.size()) << what;
        const std::vector<double> got(rms.begin() + first, rms.begin() + first + long(want.size()));
        EXPECT_GE(correlation(want, got), 0.9) << what;
        // Correlation ignores a constant factor, so the level needs its own check; 3 dB allows a
        // factor of about 1.4 either way.
        EXPECT_NEAR(20 * std::log10(mean(got, 0, got.size()) / mean(want, 0, want.size())), 0.0, 3.0) << what;
    }

    // Expects exactly one WAV file in the directory and a name that carries the talker's call and
    // the TG, so a test must use a fresh directory or delete earlier recordings first.
    void expect_recording_matches(const QString& record_dir, const QString& call) {
        const QStringList files = QDir(record_dir).entryList({QStringLiteral("*.wav")}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
        EXPECT_TRUE(files[0].endsWith(QStringLiteral("_%1_TG%2.wav").arg(call).arg(TG))) << files[0].toStdString();
        std::vector<std::int16_t> rec;
        QString err;
        ASSERT_TRUE(read_voice_wav(QDir(record_dir).filePath(files[0]), rec, err)) << err.toStdString();
        expect_matches_source(block_rms_of(rec), "recording");
    }

    QTemporaryDir dir_;
    QString settings_;
    std::vector<std::int16_t> source_;
    QString source_wav_;
};

}  // namespace

TEST_F(EndToEnd, WavFileIsPlayedAndRecordedByTheReceiver) {
    const QString record_dir = dir_.filePath("rec");
    CliNode rx(*server, "T31", TG, settings_, {"--record", record_dir});
    ASSERT_TRUE(rx.wait_for("Auth OK")) << rx.output().toStdString();
    // Being logged in is not enough: the receiver must be on the TG before the sender starts, or
    // the beginning of the transmission could be missing.
    ASSERT_TRUE(on_tg("T31"));
    AudioRecorder speaker(*virtual_audio());
    ASSERT_TRUE(speaker.ok());
    // Remembers where the transmission can begin in the running capture, in blocks of 320 samples.
    // The division rounds down, so at most one block of earlier sound gets in.
    const int start_block = static_cast<int>(speaker.samples() / 320);

    QByteArray out;
    // Blocks until the sending program has ended, so the whole file has been handed over by the
    // time its exit code is checked.
    const int rc =
        run_program(QStringLiteral(ORVENDA_CLI_PATH),
                    {"--tx-wav", source_wav_, "--tx-tg", QString::number(TG), "--host", server->host(), "--port",
                     QString::number(server->port()), "--call", "T32", "--key", SHARED_KEY, "--settings", settings_},
                    &out, 30s);
    ASSERT_EQ(rc, 0) << out.toStdString();
    EXPECT_TRUE(out.contains("🎤 TX Ende")) << out.toStdString();
    ASSERT_TRUE(rx.wait_for("Talker Stop: T32 auf TG#262")) << rx.output().toStdString();
    EXPECT_TRUE(rx.output().contains("Talker Start: T32 auf TG#262"));
    std::this_thread::sleep_for(500ms);  // the jitter buffer and the device drain
    // The receiver is stopped before its recording is read, so the file is no longer being
    // written.
    rx.stop();

    const auto all = speaker.block_rms();
    expect_matches_source(std::vector<double>(all.begin() + start_block, all.end()), "speaker");
    expect_recording_matches(record_dir, "T32");
}

TEST_F(EndToEnd, FullDiskCutsTheRecordingSaysWhyKeepsPlayingAndEndsWithExitOne) {
    SmallDisk disk(QStringLiteral("300k"));
    ORVENDA_REQUIRE_PEER(disk.ok(), disk.error().toStdString());
    // 24 KiB left: half of what the 1.5 s transmission needs.
    ASSERT_TRUE(disk.fill(24 * 1024));
    const QString full = disk.path();
    // Sends the same source file under the given call. A failing assertion leaves only this
    // lambda, and the test itself carries on with its next step.
    const auto send = [&](const char* call) {
        QByteArray out;
        ASSERT_EQ(
            run_program(QStringLiteral(ORVENDA_CLI_PATH),
                        {"--tx-wav", source_wav_, "--tx-tg", QString::number(TG), "--host", server->host(), "--port",
                         QString::number(server->port()), "--call", call, "--key", SHARED_KEY, "--settings", settings_},
                        &out, 30s),
            0)
            << out.toStdString();
    };

    CliNode rx(*server, "T41", TG, settings_, {"--record", full});
    ASSERT_TRUE(rx.wait_for("Auth OK")) << rx.output().toStdString();
    ASSERT_TRUE(on_tg("T41"));
    AudioRecorder speaker(*virtual_audio());
    ASSERT_TRUE(speaker.ok());
    const int start_block = static_cast<int>(speaker.samples() / 320);
    send("T42");
    ASSERT_TRUE(rx.wait_for("[err] ❌ Aufnahme unvollständig")) << rx.output().toStdString();
    EXPECT_TRUE(rx.output().contains("No space left on device")) << rx.output().toStdString();
    EXPECT_TRUE(rx.running());  // still receiving
    // What did not fit on the disk was played all the same.
    std::this_thread::sleep_for(300ms);  // the jitter buffer and the device drain
    const auto all = speaker.block_rms();
    expect_matches_source(std::vector<double>(all.begin() + start_block, all.end()), "speaker");

    // The file holds what fitted, and its header says exactly that.
    const QStringList files = QDir(full).entryList({QStringLiteral("*.wav")}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = QDir(full).filePath(files[0]);
    std::vector<std::int16_t> rec;
    QString err;
    ASSERT_TRUE(read_voice_wav(file, rec, err)) << err.toStdString();
    // A 44-byte header plus two bytes per mono sample: 12000 samples would make 24044 bytes.
    // Equality means that no stray bytes follow the samples that were read.
    EXPECT_EQ(QFileInfo(file).size(), 44 + static_cast<qint64>(rec.size()) * 2);
    // At least a quarter of a second must have been saved, and less than the 24000 samples that
    // were sent.
    EXPECT_GT(rec.size(), 4000u);
    EXPECT_LT(rec.size(), source_.size());

    // Room again: the next transmission is recorded whole, and the exit code still tells of the cut one.
    QFile::remove(file);
    // Deleting the cut file and releasing the filler together make room for the roughly 48 KB of a
    // whole recording. The deletion also leaves the next recording as the only WAV file, which the
    // final check depends on.
    disk.unfill();
    send("T43");
    ASSERT_TRUE(rx.wait_for("Talker Stop: T43")) << rx.output().toStdString();
    // The stop message can appear before the last samples reach the disk, so this polls until the
    // file holds more than one second of audio.
    ASSERT_TRUE(wait_until([&] {
        const QStringList now = QDir(full).entryList({QStringLiteral("*_T43_*.wav")}, QDir::Files);
        return !now.isEmpty() && QFileInfo(QDir(full).filePath(now[0])).size() > 44 + 2 * 16000;
    }));
    EXPECT_EQ(rx.stop(), 1) << rx.output().toStdString();
    // One message in total: the cut recording is reported once and not again for later frames, and
    // the second recording adds none.
    EXPECT_EQ(rx.output().count(QStringLiteral("❌ Aufnahme")), 1) << rx.output().toStdString();
    expect_recording_matches(full, "T43");
}

TEST_F(EndToEnd, MicrophoneSignalReachesTheOtherStation) {
    const QString record_dir = dir_.filePath("rec");
    CliNode rx(*server, "T33", TG, settings_, {"--record", record_dir});
    ASSERT_TRUE(rx.wait_for("Auth OK")) << rx.output().toStdString();
    ASSERT_TRUE(on_tg("T33"));

    Node tx_station;
    // Declared before the voice object that is given its address, so it is destroyed after it.
    Signals hub;
    VoiceAudio voice(tx_station.client(), &hub);
    // The settings file is passed only to the command-line programs, so this in-process sender
    // needs its gain control switched off here; otherwise it could shift the level that is
    // compared later.
    voice.tx.chain.tx_agc_enabled = false;
    ASSERT_TRUE(tx_station.client().connect(tx_station.params(*server, "T34", "262")));
    voice.init_opus(24000);
    tx_station.client().switch_tg(TG);
    voice.start_tx();
    // The transmission must be running before the file is played into the microphone, or its
    // beginning would be lost.
    ASSERT_TRUE(rx.wait_for("Talker Start: T34 auf TG#262"));
    QByteArray out;
    ASSERT_EQ(run_program("paplay", {"--device=mic_feed", source_wav_}, &out), 0) << out.toStdString();
    // Leaves time for the last samples still inside the virtual devices to be captured before the
    // transmission is stopped.
    std::this_thread::sleep_for(200ms);
    voice.stop_tx();
    // Stopping only asks the transmitter to end; waiting for it keeps the later disconnect from
    // cutting into a transmission still being finished.
    voice.tx.wait();
    ASSERT_TRUE(rx.wait_for("Talker Stop: T34 auf TG#262")) << rx.output().toStdString();
    rx.stop();
    expect_recording_matches(record_dir, "T34");
    tx_station.client().disconnect();
}

TEST_F(EndToEnd, RogerBeepFollowsAnotherStationsTransmissionOnly) {
    // A plays and beeps on the virtual speaker; B (no audio) talks first, then A transmits a file.
    Node a_station, b_station;
    Signals hub;
    VoiceAudio a(a_station.client(), &hub);
    a_station.client().set_roger(true, "K");
    b_station.client().set_roger(true, "K");
    ASSERT_TRUE(a_station.client().connect(a_station.params(*server, "T35", "262")));
    ASSERT_TRUE(b_station.client().connect(b_station.params(*server, "T36", "262")));
    a.init_opus(24000);
    a.playback.start();
    a_station.client().switch_tg(TG);
    b_station.client().switch_tg(TG);
    ASSERT_TRUE(on_tg("T35"));
    ASSERT_TRUE(on_tg("T36"));
    AudioRecorder speaker(*virtual_audio());
    ASSERT_TRUE(speaker.ok());

    int start_block = static_cast<int>(speaker.samples() / 320);
    // 25 packets of 20 ms carry silence only, so whatever is loud at A afterwards is the beep and
    // not speech.
    b_station.talk(25);  // half a second of silence packets, then the flush
    ASSERT_TRUE(a_station.wait_for("Talker Stop: T36"));
    // Long enough for the beep of about 540 ms plus the buffering and device delay in front of it.
    std::this_thread::sleep_for(1200ms);
    auto rms = speaker.block_rms();
    auto span = loud_span(std::vector<double>(rms.begin() + start_block, rms.end()), 300.0);
    ASSERT_GE(span.first, 0) << "no roger beep at A";
    // In Morse timing, dash, dot and dash with two gaps last 3 + 1 + 1 + 1 + 3 = 9 units, so 540
    // ms means 60 ms per unit.
    EXPECT_NEAR((span.second - span.first + 1) * 20, 540, 60);  // dash, dot, dash of "K" with their gaps

    // Taken again so that the beep just heard does not count in the second half.
    start_block = static_cast<int>(speaker.samples() / 320);
    // Read before A transmits, so beeps B has already played do not count.
    const int b_beeps = b_station.beeps();
    // 8000 zero samples are half a second of silence, so a loud block at A could only come from a
    // beep of its own.
    auto file = std::make_shared<std::vector<std::int16_t>>(std::vector<std::int16_t>(8000, 0));
    a.start_tx(file);
    // Both conditions are needed: the sending thread has ended and the transmitting flag is
    // cleared.
    ASSERT_TRUE(wait_until([&] { return !a.tx.thread_running() && !a.tx.transmitting.load(); }, 5s));
    ASSERT_TRUE(b_station.wait_for("Talker Stop: T35"));
    std::this_thread::sleep_for(1200ms);
    rms = speaker.block_rms();
    span = loud_span(std::vector<double>(rms.begin() + start_block, rms.end()), 300.0);
    EXPECT_LT(span.first, 0) << "A beeped after its own transmission";
    EXPECT_EQ(b_station.beeps(), b_beeps + 1);  // the other station hears it

    a.playback.stop();
    a_station.client().disconnect();
    b_station.client().disconnect();
}

namespace {

// First sample at or after `from` whose magnitude exceeds the threshold; -1 when none.
long first_above(const std::vector<qint16>& pcm, long from, int threshold) {
    // A negative start is raised to 0, and a start beyond the end simply finds nothing and returns
    // -1.
    for (long i = std::max(0L, from); i < long(pcm.size()); ++i)
        if (std::abs(int(pcm[std::size_t(i)])) > threshold) return i;
    return -1;
}

// Plays a 5 ms click into the virtual microphone; returns the click's sample position in both recordings
// (microphone source and speaker monitor), from the given sample positions on.
std::pair<long, long> click_through(AudioRecorder& mic, AudioRecorder& spk, const QString& click_wav) {
    // Both positions are taken before the click is played, because the recorders keep running
    // across several calls and still hold the earlier clicks.
    const long mic_from = long(mic.samples()), spk_from = long(spk.samples());
    run_program("paplay", {"--device=mic_feed", click_wav});
    // The speaker is the last place the click reaches. The result of the wait is ignored, since a
    // click that never arrives comes back as -1 and fails the caller's check.
    wait_until([&] { return first_above(spk.pcm(), spk_from, 8000) >= 0; }, 3s);
    std::this_thread::sleep_for(100ms);
    return {first_above(mic.pcm(), mic_from, 8000), first_above(spk.pcm(), spk_from, 8000)};
}

}  // namespace

// Reports the latency the program adds between one station's microphone and the other's speaker, through the
// loopback reflector: the click's delay through the whole path minus its delay through a bare device
// pass-through (read one frame from the microphone, write it to the speaker). Not a pass/fail figure.
TEST_F(EndToEnd, AddedLatencyFromMicrophoneToOtherSpeaker) {
    const QString click = dir_.filePath("click.wav");
    {
        std::vector<std::int16_t> s(16000, 0);
        // A quarter of a second of silence, then 80 samples (5 ms) of a 2 kHz square wave at
        // 30000. The steep start lies far above the search threshold of 8000, so its position is
        // sharp to a few samples.
        for (int i = 0; i < 80; ++i) s[std::size_t(4000 + i)] = (i % 8 < 4) ? 30000 : -30000;
        WavWriter w;
        QString err;
        ASSERT_TRUE(w.open(click, SAMPLE_RATE, err));
        w.write(s.data(), s.size());
    }
    AudioRecorder mic(*virtual_audio(), QStringLiteral("mic"));
    AudioRecorder spk(*virtual_audio());
    ASSERT_TRUE(mic.ok() && spk.ok());

    // Devices alone.
    std::atomic<bool> pass{true};
    std::thread through([&] {
        AudioStream in, out;
        AudioError err;
        // If either stream cannot be opened the thread just ends; no click then reaches the
        // speaker, and the check on its position fails.
        if (!in.open(AudioStream::Direction::Input, -1, AudioStream::Format::Int16, 1, SAMPLE_RATE, FRAME_SIZE, err) ||
            !out.open(AudioStream::Direction::Output, -1, AudioStream::Format::Int16, 1, SAMPLE_RATE, FRAME_SIZE, err))
            return;
        std::int16_t frame[FRAME_SIZE];
        while (pass) {
            in.read(frame, FRAME_SIZE);
            out.write(frame, FRAME_SIZE);
        }
    });
    std::this_thread::sleep_for(300ms);
    const auto dev = click_through(mic, spk, click);
    pass = false;
    // Joined before the assertions, because an assertion that returns past a joinable thread would
    // terminate the program. It also closes the pass-through streams, which would otherwise carry
    // the second click straight to the speaker and spoil the measurement of the whole path.
    through.join();
    ASSERT_GE(dev.first, 0);
    ASSERT_GE(dev.second, 0);

    // The whole path: microphone → transmit chain → reflector → jitter buffer → playback.
    Node tx_station, rx_station;
    Signals hub_tx, hub_rx;
    VoiceAudio sender(tx_station.client(), &hub_tx), receiver(rx_station.client(), &hub_rx);
    sender.tx.chain.tx_agc_enabled = false;
    // With both gain controls off, neither can turn the click down towards the detection
    // threshold.
    receiver.rx.rx_agc_enabled = false;
    ASSERT_TRUE(tx_station.client().connect(tx_station.params(*server, "T37", "262")));
    ASSERT_TRUE(rx_station.client().connect(rx_station.params(*server, "T38", "262")));
    sender.init_opus(24000);
    receiver.init_opus(24000);
    tx_station.client().switch_tg(TG);
    rx_station.client().switch_tg(TG);
    ASSERT_TRUE(on_tg("T37") && on_tg("T38"));
    receiver.playback.start();
    sender.start_tx();
    ASSERT_TRUE(rx_station.wait_for("Talker Start: T37"));
    std::this_thread::sleep_for(300ms);
    const auto full = click_through(mic, spk, click);
    // Both stations are stopped before the positions are checked, so a missing click does not
    // leave a transmission running.
    sender.stop_tx();
    sender.tx.wait();
    receiver.playback.stop();
    ASSERT_GE(full.first, 0);
    ASSERT_GE(full.second, 0);

    // There are 16 samples per millisecond, so 1600 samples are 100 ms. The two recorders need not
    // have started at the same instant: a fixed offset between them is in both delays and cancels
    // in the difference.
    const double dev_ms = (dev.second - dev.first) / 16.0, full_ms = (full.second - full.first) / 16.0;
    const double added = full_ms - dev_ms;
    std::printf("latency: devices %.1f ms, whole path %.1f ms, added by the program %.1f ms\n", dev_ms, full_ms, added);
    RecordProperty("added_latency_ms", static_cast<int>(std::lround(added)));
    // Only the sign is checked, since the size depends on the machine; the path through the
    // reflector cannot be shorter than the bare devices.
    EXPECT_GT(added, 0.0);
    tx_station.client().disconnect();
    rx_station.client().disconnect();
}

TEST_F(EndToEnd, WithoutCodecTheOtherStationGetsSilencePacketsAtTheNormalRate) {
    Node tx_station, rx_station;
    Signals hub;
    VoiceAudio sender(tx_station.client(), &hub);  // no init_opus: no encoder
    ASSERT_TRUE(tx_station.client().connect(tx_station.params(*server, "T39", "262")));
    ASSERT_TRUE(rx_station.client().connect(rx_station.params(*server, "T40", "262")));
    tx_station.client().switch_tg(TG);
    rx_station.client().switch_tg(TG);
    ASSERT_TRUE(on_tg("T39") && on_tg("T40"));
    QElapsedTimer since_press;
    since_press.start();
    sender.start_tx();
    ASSERT_TRUE(wait_until([&] { return sender.tx.frames_sent() >= 1; }));
    QElapsedTimer sending;
    sending.start();
    std::this_thread::sleep_for(1000ms);
    sender.stop_tx();
    // One frame every 20 ms from the first on, measured: a loaded machine may oversleep. What the microphone
    // heard before a late first frame may follow it at once, but never more than it can have heard since the press.
    const double per_ms = SAMPLE_RATE / 1000.0 / FRAME_SIZE;
    const double expected = 1.0 + double(sending.elapsed()) * per_ms;
    const double at_most = 1.0 + double(since_press.elapsed()) * per_ms;
    sender.tx.wait();
    ASSERT_TRUE(rx_station.wait_for("Talker Stop: T39"));
    const auto packets = rx_station.sink()->packets();
    ASSERT_FALSE(packets.empty());
    for (const auto& p : packets) ASSERT_EQ(p.opus, QByteArray(reinterpret_cast<const char*>(OPUS_SILENCE.data()), 21));
    EXPECT_GE(double(sender.tx.frames_sent()), expected - 3.0);
    EXPECT_LE(double(sender.tx.frames_sent()), at_most + 3.0);
    EXPECT_NEAR(double(packets.size()), double(sender.tx.frames_sent()), 2.0);
    tx_station.client().disconnect();
    rx_station.client().disconnect();
}

TEST(CliTxWav, FilesThatCannotBeSentAreRefusedBeforeConnecting) {
    app();
    QTemporaryDir dir;
    const QString text = dir.filePath("notes.wav"), stereo = dir.filePath("stereo.wav"), cut = dir.filePath("cut.wav");
    write_file(text, "just some text, not audio");
    write_file(stereo, wav_header(16000, 2, 16, 8) + QByteArray(8, '\0'));
    // The header promises 6400 data bytes but only 100 follow, so the length must be checked
    // against the real file size.
    write_file(cut, wav_header(16000, 1, 16, 6400) + QByteArray(100, '\0'));
    struct Case {
        QString file;
        const char* message;
    };
    for (const Case& c : {Case{text, "not a WAV file"}, Case{stereo, "only 16000 Hz mono 16-bit"},
                          Case{cut, "truncated"}, Case{dir.filePath("missing.wav"), "cannot open"}}) {
        QByteArray out;
        // Port 9 on loopback: nothing listens, and the file is checked before any connection attempt.
        const int rc = run_program(
            QStringLiteral(ORVENDA_CLI_PATH),
            {"--tx-wav", c.file, "--host", "127.0.0.1", "--port", "9", "--call", "T30", "--key", "k"}, &out, 20s);
        // Refused input ends with 2, a different code from the 1 that a cut recording leaves.
        EXPECT_EQ(rc, 2) << out.toStdString();
        EXPECT_TRUE(out.contains(c.message)) << out.toStdString();
        EXPECT_FALSE(out.contains("TCP verbunden"));
    }
}
