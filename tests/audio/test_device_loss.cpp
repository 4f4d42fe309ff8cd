// Devices that go away mid-use: the private PulseAudio's modules are unloaded (or our stream is killed) while a
// transmission plays and while PTT sends. This program has a daemon of its own, since the tests take it apart.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioHost.h"
#include "audio/DeviceTestEnv.h"
#include "audio/JitterBuffer.h"
#include "audio/OpusCodec.h"
#include "audio/RxAudio.h"
#include "audio/Transmitter.h"
#include "audio/Wav.h"
#include "base/Signals.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

QString pactl(const QStringList& args) {
    QByteArray out;
    const int rc = test::run_program(QStringLiteral("pactl"), args, &out, 10s);
    EXPECT_EQ(rc, 0) << "pactl " << args.join(' ').toStdString() << ": " << out.toStdString();
    return QString::fromUtf8(out);
}

// Index of the loaded module whose arguments name `name` (sink_name=… or source_name=…); -1 when none.
int module_index(const QString& name) {
    const QRegularExpression re(QStringLiteral("^(\\d+)\\s.*_name=%1\\s").arg(QRegularExpression::escape(name)),
                                QRegularExpression::MultilineOption);
    const auto m = re.match(pactl({"list", "short", "modules"}) + '\n');
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

void unload(const QString& name) {
    const int index = module_index(name);
    ASSERT_GE(index, 0) << name.toStdString();
    pactl({"unload-module", QString::number(index)});
}

// Every sink and source: no stream can be moved anywhere, so each one dies.
void unload_all() {
    for (const char* m : {"mic", "speaker", "mic_feed"}) unload(m);
}

// Loads again whatever the daemon's start-up file loaded and a test took away, and makes its devices the defaults.
void restore_devices() {
    const QString pa = test::read_file(virtual_audio()->dir() + "/virtual.pa");
    for (const QString& line : pa.split('\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.value(0) == QLatin1String("load-module")) {
            const auto named = words.filter(QRegularExpression(QStringLiteral("^(sink|source)_name=")));
            if (named.isEmpty() || module_index(named[0].section('=', 1)) >= 0) continue;
        }
        pactl(words);
    }
}

// Where sound ends up now: the default sink's monitor, and the sink that feeds the default source.
QString default_sink_monitor() {
    return pactl({"get-default-sink"}).trimmed() + QStringLiteral(".monitor");
}
QString sink_feeding_default_source() {
    const QString source = pactl({"get-default-source"}).trimmed();
    if (source.endsWith(QLatin1String(".monitor"))) return source.chopped(8);
    return source == QLatin1String("mic") ? QStringLiteral("mic_feed") : source;
}

struct Fault {
    const char* name;
    std::function<void()> apply;
    bool noticed;    // our stream fails (otherwise the sound server moves it and nothing fails)
    bool recovered;  // devices are back at once
};

// The faults for a stream on the device `own` ("speaker", "mic"): its module unloaded while another device is
// left, so the sound server moves the stream there; every device gone and back at once, as a device plugged in
// again; every device gone.
std::vector<Fault> faults_for(const char* own) {
    return {
        {"own device unloaded", [own] { unload(own); }, false, true},
        {"all devices unloaded and back",
         [] {
             unload_all();
             restore_devices();
         },
         true, true},
        {"all devices unloaded", unload_all, true, false},
    };
}

class DeviceLoss : public ::testing::Test {
protected:
    void SetUp() override {
        ORVENDA_REQUIRE_PEER(virtual_audio_ok(), virtual_audio_error());
        ASSERT_TRUE(audio_host_ready());
        QObject::connect(&hub, &Signals::log, &here, [this](const QString& t, const QString& l) {
            std::lock_guard<std::mutex> g(mutex);
            logs.emplace_back(l, t);
        });
        QObject::connect(&hub, &Signals::audio_devices, &here, [this](bool in, bool out) {
            lost_input |= !in;
            lost_output |= !out;
        });
    }
    void TearDown() override { restore_devices(); }

    bool logged(const QString& start, const char* level = nullptr) {
        test::app().processEvents();
        std::lock_guard<std::mutex> g(mutex);
        for (const auto& [l, t] : logs)
            if (t.startsWith(start) && (!level || l == QLatin1String(level))) return true;
        return false;
    }
    int count(const QString& start) {
        std::lock_guard<std::mutex> g(mutex);
        return static_cast<int>(
            std::count_if(logs.begin(), logs.end(), [&](const auto& l) { return l.second.startsWith(start); }));
    }
    bool wait_logged(const QString& start, const char* level = nullptr, std::chrono::milliseconds deadline = 5s) {
        return test::wait_until([&] { return logged(start, level); }, deadline);
    }
    std::string all_logs() {
        std::lock_guard<std::mutex> g(mutex);
        std::string out;
        for (const auto& [l, t] : logs) out += "[" + l.toStdString() + "] " + t.toStdString() + "\n";
        return out;
    }

    QObject here;
    Signals hub;
    std::mutex mutex;
    std::vector<std::pair<QString, QString>> logs;
    bool lost_input = false, lost_output = false;
};

// Frames of a test signal into the jitter buffer at the network's pace, on a thread of their own, until stopped.
class Talker {
public:
    explicit Talker(JitterBuffer& jb)
        : thread_([this, &jb] {
              const auto signal = test_signal(1000);
              auto next = std::chrono::steady_clock::now();
              for (int seq = 0; !stop_.load(); ++seq) {
                  const std::size_t at = std::size_t(seq % 50) * 320;
                  jb.put(seq, signal.data() + at, 320);
                  next += 20ms;
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~Talker() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

TEST_F(DeviceLoss, PlaybackDeviceGoingAwayIsSaidAndTheDefaultOutputTakesOver) {
    for (const Fault& f : faults_for("speaker")) {
        SCOPED_TRACE(f.name);
        {
            std::lock_guard<std::mutex> g(mutex);
            logs.clear();
        }
        lost_output = false;
        JitterBuffer jb;
        RxAudio rx(jb, &hub);
        rx.start();
        ASSERT_TRUE(wait_logged("🔊 Ausgabe: Standard"));
        Talker talker(jb);
        ASSERT_TRUE(test::wait_until([&] { return rx.frames_written() > 10; }));

        f.apply();
        // Devices that come back at once may be back before the sound library sees the loss: it then opens the
        // stream again by itself, nothing fails, and the voice simply goes on.
        const bool seen = f.noticed && wait_logged("⚠️ Audio-Ausgabe verloren: ", "warn", f.recovered ? 2s : 5s);
        if (f.noticed && !f.recovered) {
            ASSERT_TRUE(seen) << all_logs();
        }
        if (seen) {
            if (!f.recovered) {
                ASSERT_TRUE(wait_logged("❌ Keine Audio-Ausgabe: ", "err")) << all_logs();
                EXPECT_TRUE(lost_output);
                const long stalled = rx.frames_written();
                std::this_thread::sleep_for(RxAudio::REOPEN_INTERVAL + 200ms);
                EXPECT_EQ(rx.frames_written(), stalled);
                EXPECT_EQ(count("❌ Keine Audio-Ausgabe"), 1);  // retried quietly
                restore_devices();
            }
            ASSERT_TRUE(wait_logged("🔊 Fallback: Standard-Ausgabe", "warn")) << all_logs();
        } else {
            std::this_thread::sleep_for(300ms);
        }
        // The voice goes on, and reaches the (new) default speaker.
        test::AudioRecorder rec(*virtual_audio(), default_sink_monitor());
        ASSERT_TRUE(rec.ok());
        ASSERT_TRUE(test::wait_until([&] { return rec.samples() >= 16000 / 2; }));
        EXPECT_GE(loud_span(rec, 300.0).first, 0) << all_logs();
        EXPECT_TRUE(rx.running());
        EXPECT_EQ(count("⚠️ Audio-Ausgabe verloren"), seen ? 1 : 0) << all_logs();
        rx.stop();
        ASSERT_TRUE(test::wait_until([&] { return !rx.running(); }));
        restore_devices();
    }
}

TEST_F(DeviceLoss, MicrophoneGoingAwayDuringPttFallsBackOrEndsTheTransmissionWithItsFlush) {
    const QString wav = virtual_audio()->dir() + "/loss-source.wav";
    {
        WavWriter w;
        QString err;
        ASSERT_TRUE(w.open(wav, 16000, err));
        const auto s = test_signal(600);
        w.write(s.data(), s.size());
    }
    auto codec = std::make_shared<OpusCodec>();
    codec->init(nullptr, 24000);
    for (const Fault& f : faults_for("mic")) {
        SCOPED_TRACE(f.name);
        {
            std::lock_guard<std::mutex> g(mutex);
            logs.clear();
        }
        lost_input = false;
        std::mutex sent_mutex;
        std::vector<QByteArray> packets;
        int flushes = 0;
        TxLink link;
        link.send_audio = [&](const QByteArray& p) {
            std::lock_guard<std::mutex> g(sent_mutex);
            packets.emplace_back(p.constData(), p.size());
            return true;
        };
        link.send_flush = [&] {
            std::lock_guard<std::mutex> g(sent_mutex);
            ++flushes;
        };
        link.can_flush = [] { return true; };
        link.running = [] { return true; };
        const auto sent = [&] {
            std::lock_guard<std::mutex> g(sent_mutex);
            return packets.size();
        };
        Transmitter tx(&hub);
        tx.chain.tx_agc_enabled = false;
        tx.begin(std::move(link), codec);
        ASSERT_TRUE(wait_logged("✅ Mikrofon geöffnet"));
        ASSERT_TRUE(test::wait_until([&] { return sent() >= 10; }));

        f.apply();
        if (f.noticed) {
            ASSERT_TRUE(wait_logged("⚠️ Mikrofon verloren: ", "warn")) << all_logs();
        }
        if (!f.recovered) {
            // Nothing to fall back to: the transmission ends by itself, as a release would.
            ASSERT_TRUE(test::wait_until([&] { return !tx.thread_running(); }, 3s)) << all_logs();
            EXPECT_TRUE(logged("❌ Kein Mikrofon mehr: ", "err")) << all_logs();
            EXPECT_TRUE(lost_input);
            EXPECT_FALSE(tx.transmitting.load());
            EXPECT_TRUE(wait_logged("🎤 TX Ende"));
            std::lock_guard<std::mutex> g(sent_mutex);
            EXPECT_EQ(flushes, 1);
            continue;
        }
        if (f.noticed) {
            ASSERT_TRUE(wait_logged("🎤 Weiter mit dem Standard-Mikrofon", "warn")) << all_logs();
        }
        // Still sending, from a microphone that hears: the signal played into it now arrives encoded.
        const std::size_t before = sent();
        QByteArray out;
        ASSERT_EQ(test::run_program("paplay", {"--device=" + sink_feeding_default_source(), wav}, &out), 0)
            << out.toStdString();
        std::this_thread::sleep_for(200ms);
        tx.end();
        tx.wait();
        EXPECT_TRUE(logged("🎤 TX Ende")) << all_logs();
        EXPECT_FALSE(logged("❌")) << all_logs();
        std::lock_guard<std::mutex> g(sent_mutex);
        EXPECT_EQ(flushes, 1);
        OpusCodec decoder;
        decoder.init(nullptr, 24000);
        std::vector<std::int16_t> heard;
        for (std::size_t i = before; i < packets.size(); ++i) {
            PcmFrame pcm{};
            decoder.decode(reinterpret_cast<const std::uint8_t*>(packets[i].constData()),
                           std::size_t(packets[i].size()), pcm.data());
            heard.insert(heard.end(), pcm.begin(), pcm.end());
        }
        EXPECT_GE(loud_span(block_rms_of(heard), 300.0).first, 0) << all_logs();
        restore_devices();
    }
}
