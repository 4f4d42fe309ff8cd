// Sessions on the real reflector server: a duration beyond what one Qt timer can wait is kept, one SIGINT ends
// the session cleanly, and talk groups above the signed 32-bit range keep their value.
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

#include "reflector/ReflectorHarness.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {
class CliSession : public RealServerSuite {};
}  // namespace

TEST_F(CliSession, ThirtyFiveDayDurationRunsAndOneSigintEndsIt) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(ORVENDA_CLI_PATH),
            {"--connect", "--host", "127.0.0.1", "--port", QString::number(server->port()), "--call", "T43", "--key",
             SHARED_KEY, "--duration", "3024000"});
    QByteArray out;
    ASSERT_TRUE(wait_until([&] {
        out += p.readAll();
        return out.contains("✅ Verbunden mit");
    })) << out.toStdString();
    // A timer that could not be started would have ended nothing, and said so at once.
    wait_until([] { return false; }, 300ms);
    out += p.readAll();
    EXPECT_EQ(p.state(), QProcess::Running);
    EXPECT_FALSE(out.contains("Timers cannot")) << out.toStdString();

#ifndef _WIN32
    ::kill(static_cast<pid_t>(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000)) << "SIGINT did not end the session";
    out += p.readAll();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(wait_until([&] { return !status()["nodes"].contains("T43"); }));
#endif
}

TEST_F(CliSession, TalkGroupsAboveTheSignedRangeTravelUnchanged) {
    QProcess p;
    p.start(QStringLiteral(ORVENDA_CLI_PATH),
            {"--connect", "--host", "127.0.0.1", "--port", QString::number(server->port()), "--call", "T44", "--key",
             SHARED_KEY, "--select-tg", "3000000000", "--events", "--duration", "1.5"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(R"({"event":"tg_changed","tg":3000000000,"idle":false,"call":""})")) << out.toStdString();
    EXPECT_FALSE(out.contains("-1294967296")) << out.toStdString();
}
