// The transmit thread against the real (virtual) microphone, with the connection's datagrams collected.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioHost.h"
#include "audio/DeviceTestEnv.h"
#include "audio/JitterBuffer.h"
#include "audio/OpusCodec.h"
#include "audio/Transmitter.h"
#include "audio/Wav.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "i18n/Lang.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// Two routes bring results back. Datagrams are recorded on the sending thread, under the mutex.
// Log and level signals are queued to the thread that owns the receiver object, so they appear
// only once the test's thread processes events, and need no lock.
class Transmit : public ::testing::Test {
protected:
    // A flush is recorded with an empty packet; the steady clock time serves for measuring gaps
    // and delays.
    struct Sent {
        bool flush;
        QByteArray packet;
        std::chrono::steady_clock::time_point at;
    };

    void SetUp() override {
        ORVENDA_REQUIRE_PEER(virtual_audio_ok(), virtual_audio_error());
        test::app();
        // Delivered on the test's thread, as the window receives them.
        QObject::connect(&hub, &Signals::log, &here,
                         [this](const QString& t, const QString& l) { logs.emplace_back(t, l); });
        QObject::connect(&hub, &Signals::vu_tx, &here, [this](int v) { vu.push_back(v); });
        // No hub is passed, so the codec's own lines stay out of logs and the transmitter's come
        // first there.
        codec->init(nullptr, 24000);
        // Gain control would change the level, which the microphone test compares with the source.
        tx.chain.tx_agc_enabled = false;
    }
    // Members are destroyed in reverse order, so sent and mutex go before tx. The thread must have
    // stopped by then, also when a failed ASSERT left the test early. After a test that has
    // already ended its transmission, this is a harmless repeat.
    void TearDown() override {
        tx.end();
        tx.wait();
    }

    // With send_ok false the packet is still recorded, but the transmitter is told that sending
    // failed. The callbacks capture the fixture and run on the sending thread.
    TxLink link(bool send_ok = true) {
        TxLink l;
        l.send_audio = [this, send_ok](const QByteArray& p) {
            std::lock_guard<std::mutex> g(mutex);
            // Copies the bytes, so the record does not depend on what the sender later does with
            // its buffer.
            sent.push_back({false, QByteArray(p.constData(), p.size()), std::chrono::steady_clock::now()});
            return send_ok;
        };
        l.send_flush = [this] {
            std::lock_guard<std::mutex> g(mutex);
            sent.push_back({true, {}, std::chrono::steady_clock::now()});
        };
        l.can_flush = [] { return true; };
        l.running = [] { return true; };
        return l;
    }
    // Returns a copy, so a test can walk through it while the thread keeps adding. Two calls may
    // therefore differ; checks that belong together use one copy.
    std::vector<Sent> snapshot() {
        std::lock_guard<std::mutex> g(mutex);
        return sent;
    }
    int flushes() {
        int n = 0;
        for (const Sent& s : snapshot()) n += s.flush;
        return n;
    }
    bool logged(const QString& text) {
        for (const auto& l : logs)
            if (l.first == text) return true;
        return false;
    }

    QObject here;
    Signals hub;
    // Declared after the hub it points to, so it is destroyed first.
    Transmitter tx{&hub};
    std::shared_ptr<OpusCodec> codec = std::make_shared<OpusCodec>();
    std::vector<std::pair<QString, QString>> logs;
    std::vector<int> vu;
    std::mutex mutex;
    std::vector<Sent> sent;
};

}  // namespace

TEST_F(Transmit, MicrophoneSignalArrivesEncodedWithOneFlush) {
    QTemporaryDir dir;
    const QString wav = dir.filePath("source.wav");
    const auto source = test_signal(1000);
    {
        WavWriter w;
        QString err;
        ASSERT_TRUE(w.open(wav, SAMPLE_RATE, err));
        w.write(source.data(), source.size());
    }
    tx.begin(link(), codec);
    // Packets already flowing show that the capture loop runs; played earlier, the beginning of
    // the signal could be missed.
    ASSERT_TRUE(test::wait_until([&] { return snapshot().size() >= 5; }));
    QByteArray out;
    ASSERT_EQ(test::run_program("paplay", {"--device=mic_feed", wav}, &out), 0) << out.toStdString();
    // Gives the tail of the signal time to pass through the microphone and the encoder before the
    // release.
    std::this_thread::sleep_for(300ms);
    tx.end();
    tx.wait();
    // Waiting for the thread does not deliver its queued signals, so the last log line has to be
    // awaited separately.
    test::wait_until([&] { return logged(QStringLiteral("🎤 TX Ende")); });

    EXPECT_TRUE(logged(QStringLiteral("🎤 TX Start (mic=%1)").arg(::tr("main.default_device"))));
    EXPECT_TRUE(logged(QStringLiteral("✅ Mikrofon geöffnet")));
    EXPECT_TRUE(logs.front().first.startsWith(QStringLiteral("🎤 Standard: ")));
    ASSERT_EQ(flushes(), 1);
    const auto all = snapshot();
    EXPECT_TRUE(all.back().flush);
    ASSERT_FALSE(vu.empty());
    EXPECT_EQ(vu.back(), 0);

    // Opus decoding carries state from packet to packet, so a fresh decoder takes them all in the
    // order sent.
    OpusCodec decoder;
    decoder.init(nullptr, 24000);
    std::vector<std::int16_t> received;
    for (const auto& s : all) {
        if (s.flush) continue;
        PcmFrame f{};
        ASSERT_EQ(decoder.decode(reinterpret_cast<const std::uint8_t*>(s.packet.constData()),
                                 std::size_t(s.packet.size()), f.data()),
                  320);
        received.insert(received.end(), f.begin(), f.end());
    }
    // Levels are compared per 20 ms block. The first loud block is taken as the start of the
    // signal, so the silence and delay before it do not matter.
    const auto got_rms = block_rms_of(received), want = block_rms_of(source);
    const auto [first, last] = loud_span(got_rms, 300.0);
    ASSERT_GE(first, 0);
    EXPECT_NEAR((last - first + 1) * 20, 1000, 60);
    const std::vector<double> got(got_rms.begin() + first, got_rms.begin() + first + long(want.size()));
    EXPECT_GE(correlation(want, got), 0.9);
    // Within 3 dB means that the mean level may differ by a factor of about 1.4 either way.
    EXPECT_NEAR(20 * std::log10(mean(got, 0, got.size()) / mean(want, 0, want.size())), 0.0, 3.0);
}

TEST_F(Transmit, WithoutCodecSendsSilencePacketsEveryTwentyMilliseconds) {
    tx.begin(link(), nullptr);
    ASSERT_TRUE(test::wait_until([&] { return snapshot().size() >= 26; }));
    tx.end();
    tx.wait();
    const auto all = snapshot();
    std::vector<double> gaps;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        // Pairs that include the flush are no measure of the packet rhythm.
        if (all[i].flush || all[i + 1].flush) continue;
        EXPECT_EQ(all[i].packet, QByteArray(reinterpret_cast<const char*>(OPUS_SILENCE.data()), 21));
        // The first gap is left out, since a late start may send its backlog at once.
        if (i > 0) gaps.push_back(std::chrono::duration<double, std::milli>(all[i + 1].at - all[i].at).count());
    }
    std::sort(gaps.begin(), gaps.end());
    ASSERT_FALSE(gaps.empty());
    // The median is used so that a few gaps stretched by a busy machine do not fail the test.
    EXPECT_NEAR(gaps[gaps.size() / 2], 20.0, 3.0);
    EXPECT_EQ(flushes(), 1);
}

// The sending thread held up for 300 ms (a busy machine): the microphone's buffer holds what it heard meanwhile,
// and the loop must send that at once. Paced by the clock after the stall, it would carry the 300 ms along as
// latency for the rest of the transmission and cut them off at the release.
TEST_F(Transmit, AStalledSendingThreadCatchesUpWithTheMicrophone) {
    TxLink l = link();
    std::atomic<int> calls{0};
    // The capture copies the original callback before the assignment replaces it, so the wrapper
    // calls the recorder and not itself. The tenth call sleeps before it records, which puts the
    // loop 15 frames behind (300 ms / 20 ms).
    l.send_audio = [send = l.send_audio, &calls](const QByteArray& p) {
        if (++calls == 10) std::this_thread::sleep_for(300ms);
        return send(p);
    };
    tx.begin(l, codec);
    // The tenth packet is recorded only after the sleep, so this wait covers the whole stall.
    ASSERT_TRUE(test::wait_until([&] { return snapshot().size() >= 10; }));
    const auto first = snapshot().front().at;
    double behind = 0;  // frames the sending lags the microphone's clock by
    const bool caught_up = test::wait_until(
        [&] {
            // Time since the first packet, in frames of 20 ms. After one second 50 frames have
            // been heard; with 35 sent, the lag is 15, and it would stay there if the loop merely
            // kept the pace.
            const double heard = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count() / 0.02;
            behind = heard - double(snapshot().size());
            // More than 30 calls put the check well past the stall, and fewer than 5 frames means
            // less than 100 ms behind.
            return calls.load() > 30 && behind < 5;
        },
        3s);
    EXPECT_TRUE(caught_up) << behind << " frames behind after " << calls.load();
}

TEST_F(Transmit, UnknownMicrophoneFallsBackToDefaultAndQuickRepressNeverOverlaps) {
    tx.mic_device = 4711;
    tx.begin(link(), codec);
    ASSERT_TRUE(test::wait_until([&] { return snapshot().size() >= 3; }));
    EXPECT_TRUE(logged(QStringLiteral("⚠️ Device 4711 nicht gefunden, nutze Standard")));
    EXPECT_TRUE(logged(QStringLiteral("🎤 TX Start (mic=%1)").arg(::tr("main.default_device"))));
    // Deliberately no wait() here: the next begin() has to cope with a first transmission that may
    // still be finishing.
    tx.end();
    tx.begin(link(), codec);  // within 20 ms of the release
    // Counted after the first flush: the first transmission may have sent a late start's backlog in one go.
    ASSERT_TRUE(test::wait_until([&] {
        const auto all = snapshot();
        const auto flush = std::find_if(all.begin(), all.end(), [](const Sent& s) { return s.flush; });
        return flush != all.end() && std::count_if(flush + 1, all.end(), [](const Sent& s) { return !s.flush; }) >= 3;
    }));
    tx.end();
    tx.wait();
    const auto all = snapshot();
    // Exactly one flush between the two transmissions, and the second one's audio after it.
    ASSERT_EQ(flushes(), 2);
    EXPECT_TRUE(all.back().flush);
    int flush_seen = 0;
    // The last entry is the final flush, so the loop stops before it; the one flush left inside
    // must be followed by audio.
    for (std::size_t i = 0; i + 1 < all.size(); ++i)
        if (all[i].flush) {
            ++flush_seen;
            EXPECT_FALSE(all[i + 1].flush);
        }
    EXPECT_EQ(flush_seen, 1);
}

TEST_F(Transmit, FileTransmissionEndsByItselfAndSendFailureStopsWithoutFlush) {
    // 500 ms are 8000 samples. Without the last 100, 7900 remain: 24 full frames (7680 samples)
    // and 220 more, padded to a 25th frame.
    auto samples = std::make_shared<std::vector<std::int16_t>>(test_signal(500));
    samples->resize(samples->size() - 100);  // a last partial frame is padded
    TxLink after_select = link();
    const auto not_before = std::chrono::steady_clock::now() + 150ms;  // a talk-group select just went out
    after_select.not_before = not_before;
    tx.begin(std::move(after_select), codec, samples);
    // Nobody calls end() here; the thread has to finish when the samples run out.
    ASSERT_TRUE(test::wait_until([&] { return !tx.thread_running(); }, 3s));
    EXPECT_FALSE(tx.transmitting.load());
    EXPECT_EQ(tx.frames_sent(), 25);
    EXPECT_EQ(flushes(), 1);
    EXPECT_GE(snapshot().front().at, not_before);

    logs.clear();
    // The same transmitter is used again with a link that reports every send as failed, so the
    // thread must stop by itself.
    tx.begin(link(false), codec);
    ASSERT_TRUE(test::wait_until([&] { return !tx.thread_running(); }, 3s));
    // The error line is queued too and may arrive after the thread has gone.
    test::wait_until([&] { return !logs.empty() && logs.back().first.startsWith(QStringLiteral("❌")); });
    EXPECT_EQ(logs.back(),
              std::make_pair(QStringLiteral("❌ TX Fehler: UDP-Senden fehlgeschlagen"), QStringLiteral("err")));
    EXPECT_EQ(flushes(), 1);               // none for the failed one
    EXPECT_FALSE(tx.transmitting.load());  // the transmitter owns the flag: no stale transmission is left behind
}
