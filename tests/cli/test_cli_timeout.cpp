// The transmit time-out of the headless client on the real reflector server: a file longer than the settings'
// limit goes out up to the limit, and the console says why once. ORVENDA_TIME_SCALE shrinks the minute.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "audio/Wav.h"
#include "base/Constants.h"
#include "reflector/ReflectorHarness.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

constexpr int TG = 262;
// A second lasts a twentieth: the limit's minute takes 3 s, and each frame of the file still has a millisecond,
// several times what encoding it takes.
constexpr double TIME_SCALE = 0.05 * DEADLINE_SCALE;

class CliTimeout : public RealServerSuite {};

QString write_tone_wav(const QString& path, int seconds) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(SAMPLE_RATE) * seconds);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 16) % 2 ? 3000 : -3000;  // 500 Hz
    WavWriter w;
    QString err;
    if (!w.open(path, SAMPLE_RATE, err) || !w.write(samples.data(), samples.size()) || !w.finish()) return {};
    return path;
}

}  // namespace

TEST_F(CliTimeout, AFileLongerThanTheLimitEndsAtItWithOneLine) {
    QTemporaryDir dir;
    const QString settings = dir.filePath("settings.json");
    write_file(settings, R"({"tot": "1 Min", "roger_enabled": false})");
    const QString wav = write_tone_wav(dir.filePath("80s.wav"), 80);
    ASSERT_FALSE(wav.isEmpty());

    Node rx;
    ASSERT_TRUE(rx.client().connect(rx.params(*server, "T52", QString::number(TG))));
    rx.client().switch_tg(TG);
    ASSERT_TRUE(on_tg("T52", TG));

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVENDA_TIME_SCALE"), QString::number(TIME_SCALE));
    cli.setProcessEnvironment(env);
    cli.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer took;
    took.start();
    // Already on the talk group when the file starts: no select to wait for before the first frame.
    cli.start(
        QStringLiteral(ORVENDA_CLI_PATH),
        {"--tx-wav", wav, "--tx-tg", QString::number(TG), "--select-tg", QString::number(TG), "--host", server->host(),
         "--port", QString::number(server->port()), "--call", "T51", "--key", SHARED_KEY, "--settings", settings});
    QByteArray out;
    ASSERT_TRUE(wait_until(
        [&] {
            out += cli.readAll();
            return cli.state() == QProcess::NotRunning;
        },
        60s))
        << out.toStdString();
    out += cli.readAll();
    EXPECT_EQ(cli.exitCode(), 0) << out.toStdString();
    EXPECT_EQ(out.count("[err] ⚠️ TOT! (1 Min)"), 1) << out.toStdString();
    EXPECT_EQ(out.count("🎤 TX Ende"), 1) << out.toStdString();

    // What a listener got: the minute of the limit, not the file's 80 s.
    ASSERT_TRUE(rx.wait_for(QStringLiteral("Talker Stop: T51 auf TG#%1").arg(TG)))
        << rx.lines().join('\n').toStdString();
    const auto packets = rx.sink()->packets();
    const double heard = packets.size() * FRAME_SIZE / double(SAMPLE_RATE);
    EXPECT_NEAR(heard, 60.0, 0.5);
    std::printf("[ measured ] %.2f s of sound heard; the client ran %lld ms (time scale %g)\n", heard,
                static_cast<long long>(took.elapsed()), TIME_SCALE);
    rx.client().disconnect();
}

TEST(CliTimeScale, OnlyShortensAndSaysSo) {
    app();
    struct Case {
        const char* value;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"2", 2, "ORVENDA_TIME_SCALE must be a number above 0 and at most 1, not 2"},
        {"0", 2, "not 0"},
        {"fast", 2, "not fast"},
        // Accepted, and said: the session then fails only for want of a server on port 9.
        {"0.5", 1, "ORVENDA_TIME_SCALE 0.5: a second lasts 0.5 s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVENDA_TIME_SCALE"), QString::fromLatin1(c.value));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(ORVENDA_CLI_PATH),
                  {"--connect", "--host", "127.0.0.1", "--port", "9", "--call", "T30", "--key", "k", "--network",
                   QStringLiteral("/nonexistent/network.json")});
        ASSERT_TRUE(cli.waitForFinished(30000));
        const QByteArray err = cli.readAllStandardError();
        EXPECT_EQ(cli.exitCode(), c.code) << err.toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
    }
}
