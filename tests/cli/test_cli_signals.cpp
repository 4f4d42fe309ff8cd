// Sessions on the real reflector server: a duration beyond what one Qt timer can wait is kept, one SIGINT ends
// the session cleanly, SIGTERM ends one whose output nobody reads, and talk groups above the signed 32-bit range
// keep their value.
#include <gtest/gtest.h>

#include <QProcess>
#include <csignal>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "reflector/Protocol.h"
#include "reflector/ReflectorHarness.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {
// Adds nothing to its base and only gives these tests a suite name of their own; the server they
// connect to comes from the base.
class CliSession : public RealServerSuite {};
}  // namespace

// 35 days are 3024000 s, or 3024000000 ms. That is above 2147483647, the largest signed 32-bit
// number of milliseconds, which is reached after about 24.8 days.
TEST_F(CliSession, ThirtyFiveDayDurationRunsAndOneSigintEndsIt) {
    QProcess p;
    // Qt prints its timer warnings on stderr. Merged, they land in the same buffer as the
    // session's own lines, where the search for "Timers cannot" finds them.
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
    // A process killed by the default action of SIGINT would be reported as CrashExit, so this
    // shows that the client handled the signal and left by itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(wait_until([&] { return !status()["nodes"].contains("T43"); }));
#endif
}

// 3000000000 is above 2147483647. Forced into a signed 32-bit number it would become 3000000000 -
// 4294967296 = -1294967296, the value the last check looks for.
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

#ifndef _WIN32
TEST_F(CliSession, SigtermEndsASessionWhoseOutputNobodyReads) {
    constexpr int TG = 262;
    std::atomic<bool> flooded{false};
    // In front of the real server: once the client is on TG, talker pairs until its output is far beyond a pipe.
    ScriptedPeer peer(
        [&](ScriptedPeer::Conn& c) {
            const auto selected = [](const reflector::Frame* f) {
                return f && f->type == reflector::Msg::SELECT_TG && f->payload == reflector::select_tg_payload(TG);
            };
            // If the client never selects the group, the script ends here and flooded stays false,
            // so the check for a full pipe fails too.
            if (!c.relay(selected)) return;
            flooded = c.send_talker_burst(TG, 1000);
            c.relay();
        },
        *server);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ::fcntl(out[0], F_SETPIPE_SZ, 4096);
    // The kernel may round the requested size up, so the real capacity is read back and used
    // below.
    const int capacity = ::fcntl(out[0], F_GETPIPE_SZ);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Spawned by hand because QProcess would drain the output itself, and the pipe would never
    // stay full. Stderr goes to /dev/null, so stdout is the only stream that can block.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const QByteArray cli = QByteArrayLiteral(ORVENDA_CLI_PATH), port = QByteArray::number(peer.port());
    const QByteArray key = SHARED_KEY.toUtf8();
    // Holds bare pointers into cli, port and key, which must therefore live until the spawn. The
    // closing nullptr marks the end of the list.
    std::vector<const char*> argv = {cli.constData(),  "--connect", "--host",      "127.0.0.1", "--port",
                                     port.constData(), "--call",    "T45",         "--key",     key.constData(),
                                     "--monitor",      "262",       "--select-tg", "262",       "--events",
                                     "--duration",     "60",        nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Nobody reads: the pipe fills and stays full.
    int queued = 0;
    // Bytes count only once the burst is out. With a capacity of 4096 more than 3584 must be
    // waiting; the margin is there because a line that no longer fits can be held back whole,
    // leaving the last bytes free.
    const bool full =
        wait_until([&] { return flooded && ::ioctl(out[0], FIONREAD, &queued) == 0 && queued > capacity - 512; }, 15s);
    ::kill(pid, SIGTERM);
    int status = 0;
    // WNOHANG makes each call a poll. The call that returns pid has also reaped the child, so the
    // branch below must wait again only if that never happened. Both waits together take at most
    // 25 s, so the --duration of 60 s cannot be what ends the session.
    const bool ended = wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10s);
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(out[0]);
    // Checked only after the child is gone, so that a failure here leaves no process behind.
    EXPECT_TRUE(full) << queued << " of " << capacity << " bytes waiting";
    ASSERT_TRUE(ended) << "SIGTERM did not end a session whose output nobody reads";
    // False if the signal itself killed the client, so the default action of SIGTERM does not
    // pass.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif
