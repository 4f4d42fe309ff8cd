// Voice through the real reflector to a listener behind a lossy, jittery path: one orvenda-cli sends a spoken
// sentence, another records it through the impairment proxy, and the recording is held against the source.
// The sweep over loss and jitter (bench/impairment_sweep.sh) runs the disabled test below.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "../reflector/ReflectorHarness.h"
#include "app/Probes.h"
#include "audio/DeviceTestEnv.h"
#include "audio/Wav.h"
#include "base/Constants.h"
#include "support/ImpairmentProxy.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

constexpr int TG = 263;
constexpr double SPEECH_RMS = 300;  // a block louder than this is speech
constexpr double SILENT_RMS = 30;   // a block this quiet where the source speaks is a hole

struct Heard {
    double correlation = 0;  // envelope against the source, at the best alignment
    int gaps = 0;            // silent 20 ms blocks inside speech
    int speaker_gaps = -1;   // the same in what the receiver played (-1: not measured)
    int length_error_ms = 0;
    std::vector<std::int16_t> recording;
    ImpairmentProxy::Counts counts;
    QString stop_line;
};

// Correlation of the source blocks [from, to) with the recording's blocks shifted by `lag`; -1 when they
// barely overlap.
double correlation_at(const std::vector<double>& src, const std::vector<double>& got, int from, int to, int lag) {
    std::vector<double> a, b;
    for (int i = from; i < to; ++i) {
        const int j = i + lag;
        if (j < 0 || j >= int(got.size())) continue;
        a.push_back(src[std::size_t(i)]);
        b.push_back(got[std::size_t(j)]);
    }
    return a.size() > std::size_t(to - from) / 2 ? correlation(a, b) : -1.0;
}

// Speech on both sides too: the codec's delay moves an onset or an ending by a few milliseconds.
bool inside_speech(const std::vector<double>& src, int i) {
    return i > 0 && i + 1 < int(src.size()) && src[std::size_t(i - 1)] > SPEECH_RMS &&
           src[std::size_t(i)] > SPEECH_RMS && src[std::size_t(i + 1)] > SPEECH_RMS;
}

// Blocks where the source speaks and the recording is silent: holes a listener hears as drop-outs. Aligned
// half a second at a time, since every frame left out shifts the rest of the recording.
int silent_gaps(const std::vector<double>& src, const std::vector<double>& got) {
    constexpr int SEGMENT = 25;
    int gaps = 0;
    for (int from = 0; from < int(src.size()); from += SEGMENT) {
        const int to = std::min(int(src.size()), from + SEGMENT);
        int best_lag = 0;
        double best = -2;
        for (int lag = -30; lag <= 15; ++lag) {
            const double c = correlation_at(src, got, from, to, lag);
            if (c > best) best = c, best_lag = lag;
        }
        for (int i = from; i < to; ++i) {
            const int j = i + best_lag;
            if (inside_speech(src, i) && j >= 0 && j < int(got.size()) && got[std::size_t(j)] < SILENT_RMS) ++gaps;
        }
    }
    return gaps;
}

// Envelope correlation at the best shift of the whole recording against the source (its start may lag a frame
// or two).
double aligned_correlation(const std::vector<double>& src, const std::vector<double>& got) {
    double best = -1;
    for (int lag = -5; lag <= 15; ++lag) best = std::max(best, correlation_at(src, got, 0, int(src.size()), lag));
    return best;
}

class Impaired : public RealServerSuite {
protected:
    static void SetUpTestSuite() {
        RealServerSuite::SetUpTestSuite();
        speech_error_ = make_speech();
    }

    void SetUp() override {
        RealServerSuite::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ORVENDA_REQUIRE_PEER(virtual_audio_ok(), virtual_audio_error());
        ORVENDA_REQUIRE_PEER(speech_error_.isEmpty(), speech_error_.toStdString());
        HAS_OPUS = true;
        settings_ = dir_.filePath("settings.json");
        write_file(settings_, R"({"tx_agc": false, "rx_agc": false, "tx_gain": 100, "rx_gain": 100,
                                  "roger_enabled": false})");
    }

    // A spoken sentence, 16 kHz mono, made once per program.
    static QString make_speech() {
        speech_wav_ = speech_dir_.filePath("speech.wav");
        const QString raw = speech_dir_.filePath("raw.wav");
        QByteArray out;
        if (run_program("espeak-ng",
                        {"-v", "en", "-s", "150", "-w", raw,
                         "Testing the receive path under loss. One two three four five, the quick "
                         "brown fox jumps over the lazy dog."},
                        &out) != 0)
            return QStringLiteral("espeak-ng failed: ") + QString::fromUtf8(out);
        if (run_program("sox", {raw, "-r", "16000", "-c", "1", "-b", "16", speech_wav_}, &out) != 0)
            return QStringLiteral("sox failed: ") + QString::fromUtf8(out);
        QString err;
        if (!read_voice_wav(speech_wav_, speech_, err)) return err;
        return {};
    }

    // The sentence from `tx_call` straight to the reflector, heard by `rx_call` behind the proxy.
    Heard listen(const Impairment& imp, const QString& rx_call, const QString& tx_call, bool recovery = true) {
        Heard h;
        ImpairmentProxy proxy(server->host(), server->port(), imp);
        if (!proxy.start()) {
            ADD_FAILURE() << proxy.error().toStdString();
            return h;
        }
        const QString rec_dir = dir_.filePath(QStringLiteral("rec%1").arg(++runs_));
        QStringList extra{"--record", rec_dir};
        if (!recovery) extra << "--no-loss-recovery";
        CliNode rx(QStringLiteral("127.0.0.1"), proxy.port(), rx_call, TG, settings_, extra);
        if (!rx.wait_for("Auth OK") || !on_tg(rx_call.toLatin1().constData(), TG)) {
            ADD_FAILURE() << rx.output().toStdString();
            return h;
        }
        // What the receiver plays, for the figures only: the device clock and a loaded machine add their own
        // holes, so the test holds the recording, which depends on the receive path alone.
        AudioRecorder speaker(*virtual_audio());
        const long speaker_from = long(speaker.samples() / AudioRecorder::BLOCK);
        QByteArray out;
        const int rc = run_program(
            QStringLiteral(ORVENDA_CLI_PATH),
            {"--tx-wav", speech_wav_, "--tx-tg", QString::number(TG), "--host", server->host(), "--port",
             QString::number(server->port()), "--call", tx_call, "--key", SHARED_KEY, "--settings", settings_},
            &out, 30s);
        EXPECT_EQ(rc, 0) << out.toStdString();
        const QString stop = QStringLiteral("Talker Stop: %1 auf TG#%2").arg(tx_call).arg(TG);
        EXPECT_TRUE(rx.wait_for(stop)) << rx.output().toStdString();
        std::this_thread::sleep_for(400ms);  // held-back datagrams and the recorder's tail
        rx.stop();
        for (const QString& line : rx.output().split('\n'))
            if (line.contains(stop)) h.stop_line = line.trimmed();
        h.counts = proxy.counts();

        const QStringList files = QDir(rec_dir).entryList({QStringLiteral("*.wav")}, QDir::Files);
        if (files.size() != 1) {
            ADD_FAILURE() << "recordings: " << files.join(' ').toStdString() << "\n" << rx.output().toStdString();
            return h;
        }
        std::vector<std::int16_t> rec;
        QString err;
        if (!read_voice_wav(QDir(rec_dir).filePath(files[0]), rec, err)) {
            ADD_FAILURE() << err.toStdString();
            return h;
        }
        const auto got = block_rms_of(rec), src = block_rms_of(speech_);
        h.correlation = aligned_correlation(src, got);
        h.gaps = silent_gaps(src, got);
        if (speaker.ok()) {
            const auto played = speaker.block_rms();
            const std::vector<double> heard(played.begin() + std::min<long>(speaker_from, long(played.size())),
                                            played.end());
            // Line the playback up with the source at their first speech.
            const int lead = loud_span(heard, SPEECH_RMS).first - loud_span(src, SPEECH_RMS).first;
            if (lead >= 0) h.speaker_gaps = silent_gaps(src, std::vector<double>(heard.begin() + lead, heard.end()));
        }
        h.length_error_ms = int((long(rec.size()) - long(speech_.size())) * 1000 / SAMPLE_RATE);
        h.recording = std::move(rec);
        return h;
    }

    static inline QTemporaryDir speech_dir_;
    static inline QString speech_wav_, speech_error_;
    static inline std::vector<std::int16_t> speech_;
    QTemporaryDir dir_;
    QString settings_;
    int runs_ = 0;
};

}  // namespace

TEST_F(Impaired, FivePercentLossLeavesNoHoleAndKeepsTheLength) {
    const Heard clean = listen({}, "T60", "T61");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(silent_gaps(block_rms_of(speech_), block_rms_of(speech_)), 0);
    EXPECT_EQ(clean.gaps, 0);
    EXPECT_NEAR(clean.length_error_ms, 0, 60);
    // Without loss the mending path hears exactly what the plain one did.
    const Heard plain = listen({}, "T64", "T65", false);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(plain.recording == clean.recording);

    Impairment lossy;
    lossy.loss = 0.05;
    lossy.seed = 17;
    const Heard heard = listen(lossy, "T62", "T63");
    ASSERT_FALSE(HasFailure());
    std::printf("clean: corr %.3f; 5%% loss: %d of %d dropped, corr %.3f, gaps %d, length %+d ms; %s\n",
                clean.correlation, heard.counts.dropped, heard.counts.audio, heard.correlation, heard.gaps,
                heard.length_error_ms, heard.stop_line.toUtf8().constData());
    EXPECT_GT(heard.counts.dropped, 0);
    EXPECT_TRUE(heard.stop_line.contains(" FEC, ")) << heard.stop_line.toStdString();
    EXPECT_EQ(heard.gaps, 0);
    EXPECT_NEAR(heard.length_error_ms, 0, 60);
    EXPECT_NEAR(heard.correlation, clean.correlation, 0.03);
}

// The figures for the note: run by bench/impairment_sweep.sh, not in CI.
TEST_F(Impaired, DISABLED_Sweep) {
    struct Point {
        const char* name;
        double loss;
        int jitter_ms;
    };
    const Point points[] = {{"0% loss", 0, 0},     {"2% loss", 0.02, 0},    {"5% loss", 0.05, 0},
                            {"10% loss", 0.10, 0}, {"20 ms jitter", 0, 20}, {"40 ms jitter", 0, 40}};
    std::printf("%-14s %-9s %8s %6s %6s %8s %8s\n", "point", "recovery", "dropped", "corr", "gaps", "length",
                "played gaps");
    int call = 64;
    for (const Point& p : points)
        for (const bool recovery : {false, true}) {
            Impairment imp;
            imp.loss = p.loss;
            imp.jitter_ms = p.jitter_ms;
            imp.seed = 17;
            // Two callsigns per run, used again three runs later: each client has left cleanly by then.
            const QString rx = QStringLiteral("T%1").arg(call), tx = QStringLiteral("T%1").arg(call + 1);
            call = call == 68 ? 64 : call + 2;
            const Heard h = listen(imp, rx, tx, recovery);
            std::printf("%-14s %-9s %4d/%-4d %6.3f %6d %+6d ms %6d   %s\n", p.name, recovery ? "on" : "off",
                        h.counts.dropped, h.counts.audio, h.correlation, h.gaps, h.length_error_ms, h.speaker_gaps,
                        h.stop_line.toUtf8().constData());
            std::fflush(stdout);
        }
}

namespace {

// Audio datagrams 0 … n-1 from a stand-in reflector through the proxy; the sequence numbers the client got, in
// order of arrival.
std::vector<int> through_proxy(const Impairment& imp, int n, ImpairmentProxy::Counts& counts) {
    const auto udp = [](std::uint16_t port) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        // The client reads only after all is sent: room for every datagram.
        const int room = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof(room));
        timeval tv{0, 300000};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        return fd;
    };
    const int refl = udp(0), client = udp(0);
    sockaddr_in ra{};
    socklen_t len = sizeof(ra);
    ::getsockname(refl, reinterpret_cast<sockaddr*>(&ra), &len);
    std::vector<int> got;
    {
        ImpairmentProxy proxy(QStringLiteral("127.0.0.1"), ntohs(ra.sin_port), imp);
        if (!proxy.start()) {
            ADD_FAILURE() << proxy.error().toStdString();
            return got;
        }
        // The client's heartbeat teaches both sides their addresses, as at a login.
        sockaddr_in pa = ra;
        pa.sin_port = htons(proxy.port());
        const char heartbeat[6] = {0, 1, 0, 0, 0, 0};
        ::sendto(client, heartbeat, sizeof(heartbeat), 0, reinterpret_cast<sockaddr*>(&pa), sizeof(pa));
        sockaddr_in up{};
        len = sizeof(up);
        char buf[64];
        if (::recvfrom(refl, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&up), &len) != 6) {
            ADD_FAILURE() << "heartbeat not passed on";
            return got;
        }
        for (int seq = 0; seq < n; ++seq) {
            const char audio[10] = {0, 101, 0, 0, char(seq >> 8), char(seq & 0xff), 0, 2, 1, 2};
            ::sendto(refl, audio, sizeof(audio), 0, reinterpret_cast<sockaddr*>(&up), sizeof(up));
            // A few at a time, as a talker sends: loopback drops what overflows a socket's buffer.
            if (seq % 10 == 9) std::this_thread::sleep_for(2ms);
        }
        for (;;) {
            const ssize_t r = ::recv(client, buf, sizeof(buf), 0);
            if (r != 10) break;
            got.push_back((std::uint8_t(buf[4]) << 8) | std::uint8_t(buf[5]));
        }
        counts = proxy.counts();
    }
    ::close(refl);
    ::close(client);
    return got;
}

}  // namespace

TEST(ImpairmentProxy, DropsDuplicatesAndReordersTheSameWayForOneSeed) {
    Impairment imp;
    imp.loss = 0.1;
    imp.duplicate = 0.1;
    imp.reorder = 0.1;
    imp.seed = 5;
    ImpairmentProxy::Counts c1, c2;
    const auto first = through_proxy(imp, 300, c1);
    const auto second = through_proxy(imp, 300, c2);
    EXPECT_EQ(c1.audio, 300);
    EXPECT_GT(c1.dropped, 10);
    EXPECT_GT(c1.duplicated, 10);
    EXPECT_GT(c1.reordered, 10);
    EXPECT_EQ(int(first.size()), 300 - c1.dropped + c1.duplicated);
    EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
    // The same seed drops and doubles the same numbers.
    auto a = first, b = second;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}
