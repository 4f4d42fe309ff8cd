// A burst of talker start/stop pairs from the reflector, against orvenda-cli and against the window, both on the
// private sound server: the scripted peer stands in front of the real server, passes the session through and puts
// the burst between the real frames. The program lives through it, its threads stay within the sound players'
// bound, and the next real transmission through the real server is still played and recorded.
// Each test prints one "talker burst" line with its figures, which bench/talker_burst.sh collects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "../reflector/ReflectorHarness.h"
#include "app/Probes.h"
#include "audio/SoundPlayer.h"
#include "audio/TransmissionRecorder.h"
#include "audio/Wav.h"
#include "base/Json.h"
#include "base/Signals.h"
#include "gui/MainWindow.h"
#include "reflector/Protocol.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"
#include "support/PeakSampler.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

constexpr int TG = 262;
constexpr int PAIRS = 100;
constexpr int SIGNAL_MS = 1500;
// Beside the sound players, a thread or two of the program may come and go during the burst (a reconnection
// probe, a finished transmission's thread being joined); a thread per stop would be a hundred.
constexpr int SLACK = 2;

int thread_count(qint64 pid) {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The most threads a process had while this lived, read every 2 ms. Each new high is printed at once, so the
// bench sees it even when the process under test is this one and does not live to report.
struct ThreadPeak : PeakSampler {
    ThreadPeak(qint64 pid, const char* program)
        : PeakSampler([pid] { return long(thread_count(pid)); }, 2ms,
                      [program](long now) {
                          std::printf("talker burst %s: threads %ld\n", program, now);
                          std::fflush(stdout);
                      }) {}
};

class TalkerBurst : public ::testing::Test {
protected:
    static inline std::unique_ptr<VirtualAudio> audio;
    static inline std::unique_ptr<RealReflector> server;

    static void SetUpTestSuite() {
        audio = std::make_unique<VirtualAudio>();  // before the audio library starts: it reads PULSE_SERVER
        HAS_AUDIO = audio->ok();
        HAS_OPUS = true;
        server = std::make_unique<RealReflector>();
        server->start();
    }
    static void TearDownTestSuite() {
        server.reset();
        audio.reset();
    }

    void SetUp() override {
        ORVENDA_REQUIRE_PEER(audio->ok(), audio->error().toStdString());
        ORVENDA_REQUIRE_PEER(server->running(), server->error().toStdString());
        // Two swells of a 440 Hz tone: loud all through, so that the played and recorded length can be counted.
        std::vector<std::int16_t> tone(SIGNAL_MS * 16);
        for (std::size_t i = 0; i < tone.size(); ++i) {
            const double t = double(i) / 16000.0;
            tone[i] = static_cast<std::int16_t>(12000 * (0.5 + 0.5 * std::fabs(std::sin(M_PI * t))) *
                                                std::sin(2 * M_PI * 440 * t));
        }
        source_wav_ = dir_.filePath("source.wav");
        WavWriter w;
        QString err;
        ASSERT_TRUE(w.open(source_wav_, 16000, err));
        w.write(tone.data(), tone.size());
        w.finish();
        record_dir_ = dir_.filePath("rec");
        QDir().mkpath(record_dir_);
    }

    // Passes the session through; once the client has selected TG and the test says go, the burst goes out
    // between two real frames, and the session goes on.
    std::unique_ptr<ScriptedPeer> front() {
        return std::make_unique<ScriptedPeer>(
            [this](ScriptedPeer::Conn& c) {
                using reflector::Frame;
                const auto selected = [](const Frame* f) {
                    return f && f->type == reflector::Msg::SELECT_TG && f->payload == reflector::select_tg_payload(TG);
                };
                if (!c.relay(selected) || !c.relay([this](const Frame*) { return go_.load(); })) return;
                burst_sent_ = c.send_talker_burst(TG, PAIRS);
                c.relay();
            },
            *server);
    }

    // Another station sends the tone through the real server.
    void transmit(const char* call) {
        QByteArray out;
        ASSERT_EQ(run_program(QStringLiteral(ORVENDA_CLI_PATH),
                              {"--tx-wav", source_wav_, "--tx-tg", QString::number(TG), "--host", server->host(),
                               "--port", QString::number(server->port()), "--call", call, "--key", SHARED_KEY,
                               "--settings", dir_.filePath("tx.json")},
                              &out, 30s),
                  0)
            << out.toStdString();
    }

    // Played: the speaker was loud for nearly the whole tone (the roger beep alone is 0.4 s of tone).
    // Recorded: one file of the talker, as long as the tone.
    void expect_heard_and_recorded(const AudioRecorder& speaker, int from_block, const char* call) {
        const auto played = speaker.block_rms();
        int loud = 0;
        for (std::size_t b = std::size_t(from_block); b < played.size(); ++b) loud += played[b] > 300.0;
        EXPECT_GE(loud * 20, SIGNAL_MS - 100) << "loud blocks at the speaker: " << loud;
        const QStringList files =
            QDir(record_dir_).entryList({QStringLiteral("*_%1_TG%2.wav").arg(call).arg(TG)}, QDir::Files);
        ASSERT_EQ(files.size(), 1) << QDir(record_dir_).entryList(QDir::Files).join(' ').toStdString();
        std::vector<std::int16_t> rec;
        QString err;
        ASSERT_TRUE(read_voice_wav(QDir(record_dir_).filePath(files[0]), rec, err)) << err.toStdString();
        int rec_loud = 0;
        for (std::size_t b = 0; b + 320 <= rec.size(); b += 320) {
            double sum = 0;
            for (std::size_t i = b; i < b + 320; ++i) sum += double(rec[i]) * rec[i];
            rec_loud += std::sqrt(sum / 320) > 300.0;
        }
        EXPECT_NEAR(rec_loud * 20, SIGNAL_MS, 100);
    }

    static void report(const char* program, bool survived, int before, int peak, int after) {
        std::printf("talker burst %s: survived %d, threads before %d, peak %d, after %d, bound %d\n", program,
                    survived ? 1 : 0, before, peak, after, before + SoundPlayer::SLOTS + SLACK);
        std::fflush(stdout);
    }

    QTemporaryDir dir_;
    QString source_wav_;
    QString record_dir_;
    std::atomic<bool> go_{false};
    std::atomic<bool> burst_sent_{false};
};

}  // namespace

TEST_F(TalkerBurst, HeadlessClientLivesThroughItAndHearsTheNextTransmission) {
    const QString settings = dir_.filePath("rx.json");
    write_file(settings, R"({"roger_enabled": true, "rx_agc": false, "rx_gain": 100})");
    write_file(dir_.filePath("tx.json"), R"({"tx_agc": false, "tx_gain": 100, "roger_enabled": false})");
    const auto peer = front();
    CliNode rx(QStringLiteral("127.0.0.1"), peer->port(), "T66", TG, settings, {"--record", record_dir_});
    ASSERT_TRUE(rx.wait_for("Auth OK")) << rx.output().toStdString();
    ASSERT_TRUE(wait_until([&] { return node_status(*server, "T66")["tg"] == TG; }));
    const int before = thread_count(rx.pid());
    std::printf("talker burst orvenda-cli: threads before %d\n", before);
    std::fflush(stdout);
    ThreadPeak peak(rx.pid(), "orvenda-cli");
    go_ = true;
    const QString last_stop = QStringLiteral("Talker Stop: N%1BURST auf TG#%2").arg(PAIRS - 1).arg(TG);
    wait_until([&] { return !rx.running() || rx.output().contains(last_stop); }, 30s);  // a crash ends the wait
    const bool all_stops = rx.output().contains(last_stop);
    // The beeps of the burst have ended and their players are idle.
    wait_until([&] { return !rx.running() || thread_count(rx.pid()) <= before + SoundPlayer::SLOTS; }, 3s);
    const int after = rx.running() ? thread_count(rx.pid()) : 0;
    const int highest = peak.stop();
    report("orvenda-cli", rx.running(), before, highest, after);
    ASSERT_TRUE(burst_sent_.load());
    ASSERT_FALSE(rx.crashed()) << rx.output().toStdString();
    ASSERT_TRUE(all_stops) << rx.output().toStdString();
    EXPECT_LE(highest, before + SoundPlayer::SLOTS + SLACK);
    EXPECT_LE(after, before + SoundPlayer::SLOTS);

    AudioRecorder speaker(*audio);
    ASSERT_TRUE(speaker.ok());
    const int from_block = static_cast<int>(speaker.samples() / 320);
    transmit("T67");
    ASSERT_TRUE(rx.wait_for(QStringLiteral("Talker Stop: T67 auf TG#%1").arg(TG))) << rx.output().toStdString();
    std::this_thread::sleep_for(500ms);  // the jitter buffer and the device drain, the recording's tail
    EXPECT_EQ(rx.stop(), 0) << rx.output().toStdString();
    expect_heard_and_recorded(speaker, from_block, "T67");
}

TEST_F(TalkerBurst, WindowLivesThroughItAndHearsTheNextTransmission) {
    const auto peer = front();
    const QString path = dir_.filePath("settings.json");
    write_file(path, QByteArray::fromStdString(Json{
                         {"call", "T68"},
                         {"key", SHARED_KEY.toStdString()},
                         {"host", "127.0.0.1"},
                         {"port", peer->port()},
                         {"default_tg", TG},
                         {"monitor", std::to_string(TG)},
                         {"chat_status", "offline"},
                         {"roger_enabled", true},
                         {"rx_agc", false},
                         {"rx_gain", 100}}.dump()));
    write_file(dir_.filePath("tx.json"), R"({"tx_agc": false, "tx_gain": 100, "roger_enabled": false})");
    MainWindow window(path);
    window.show();
    QStringList logs;
    QObject::connect(window.hub(), &Signals::log, &window, [&](const QString& text, const QString&) { logs << text; });
    // The window records nothing itself; the recorder the headless client uses follows its station here.
    auto rec = std::make_shared<TransmissionRecorder>(record_dir_);
    window.station()->voice().set_recorder(rec);
    QObject::connect(
        window.hub(), &Signals::talker_start, window.hub(),
        [rec](quint32 tg, const QString& call, bool) { rec->talker_start(tg, call); }, Qt::DirectConnection);
    QObject::connect(
        window.hub(), &Signals::talker_stop, window.hub(), [rec](quint32, bool) { rec->talker_stop(); },
        Qt::DirectConnection);

    window.toggle_connection();
    ASSERT_TRUE(wait_until([&] { return window.station()->link() == Station::Link::Connected; }, 15s));
    window.station()->select_tg(TG);
    ASSERT_TRUE(wait_until([&] { return node_status(*server, "T68")["tg"] == TG; }));
    const qint64 self = QCoreApplication::applicationPid();
    ThreadPeak peak(self, "orvenda");
    const int before = thread_count(self);
    std::printf("talker burst orvenda: threads before %d\n", before);
    std::fflush(stdout);
    go_ = true;
    const auto logged = [&](const QString& start) {
        return std::any_of(logs.begin(), logs.end(), [&](const QString& l) { return l.startsWith(start); });
    };
    const bool all_stops = wait_until(
        [&] { return logged(QStringLiteral("Talker Stop: N%1BURST auf TG#%2").arg(PAIRS - 1).arg(TG)); }, 30s);
    wait_until([&] { return active_sounds() == 0 && thread_count(self) <= before + SoundPlayer::SLOTS; }, 3s);
    const int after = thread_count(self);
    const int highest = peak.stop();
    report("orvenda", true, before, highest, after);
    ASSERT_TRUE(burst_sent_.load());
    ASSERT_TRUE(all_stops) << logs.join('\n').toStdString();
    EXPECT_LE(highest, before + SoundPlayer::SLOTS + SLACK);
    EXPECT_LE(after, before + SoundPlayer::SLOTS);

    AudioRecorder speaker(*audio);
    ASSERT_TRUE(speaker.ok());
    const int from_block = static_cast<int>(speaker.samples() / 320);
    transmit("T69");
    ASSERT_TRUE(wait_until([&] { return logged(QStringLiteral("Talker Stop: T69 auf TG#%1").arg(TG)); }, 10s))
        << logs.join('\n').toStdString();
    wait_until([] { return false; }, 500ms);  // the jitter buffer and the device drain, the recording's tail
    rec->flush(true);
    window.station()->voice().set_recorder(nullptr);
    expect_heard_and_recorded(speaker, from_block, "T69");
    window.close();
}
