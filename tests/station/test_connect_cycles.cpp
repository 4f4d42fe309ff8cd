// The connect toggle hammered: 20 connect/disconnect cycles a second for 10 s through the calls the window's
// toggle makes, against a real reflector server.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "FaultFixture.h"

namespace orvenda::test {
namespace {

using namespace std::chrono_literals;

struct CycleCase {
    const char* name;
    int guard_ticks;   // least time between a disconnection and the next login, in ticks of 50 ms
    double login_gap;  // between the login's UDP heartbeats: 0.001 s lets a login end within half a cycle
    bool last_connect;
};

class ConnectCycles : public ::testing::TestWithParam<CycleCase> {};

TEST_P(ConnectCycles, TwentyCyclesASecondForTenSecondsEndAsLastAskedWithoutGrowth) {
    const CycleCase c = GetParam();
    ORVENDA_REQUIRE_PEER(fault_audio_ok(), fault_audio_error());
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    FaultStation f;
    reflector::Timings t = Node::fast_timings();
    t.reconnect_guard = c.guard_ticks;
    t.login_udp_heartbeat_gap = c.login_gap;
    const char* call = c.last_connect ? "T48" : "T49";
    Station& st = f.make(call, server.host(), server.port(), t);

    // One whole cycle first, so that what is made once per process (audio back end, thread pools) is counted.
    const auto settled_offline = [&] {
        return st.link() == Station::Link::Offline && !st.connected() && !playing(st) &&
               !node_status(server, call).is_object();
    };
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s)) << f.log_text();
    const int threads_connected = thread_count();
    st.disconnect();
    ASSERT_TRUE(wait_until(settled_offline, 10s));
    st.wait_idle();
    // Let what ends by itself end (the sound server's connection, a finished login's threads) before counting.
    wait_until([] { return false; }, 500ms);
    const int threads_before = thread_count(), fds_before = fd_count();
    ASSERT_GT(threads_connected, threads_before) << "the count sees the link's workers";

    QElapsedTimer timer;
    timer.start();
    int refused = 0;
    constexpr int CYCLES = 200;
    for (int i = 0; i < CYCLES; ++i) {
        if (!st.connect()) ++refused;
        wait_until([&] { return timer.elapsed() >= i * 50 + 25; }, 100ms);
        st.disconnect();
        wait_until([&] { return timer.elapsed() >= i * 50 + 50; }, 100ms);
    }
    const qint64 cycling_ms = timer.elapsed();
    EXPECT_EQ(refused, 0) << "a connect after a disconnect is taken, whatever the client is still doing";
    if (c.last_connect) {
        ASSERT_TRUE(st.connect());
        ASSERT_TRUE(wait_until(
            [&] {
                return st.link() == Station::Link::Connected && st.connected() && node_status(server, call).is_object();
            },
            15s))
            << "link " << int(st.link()) << ", connected " << st.connected() << "\n"
            << f.log_text();
        // and stays so: no login or disconnect of an earlier cycle arrives late
        EXPECT_FALSE(wait_until([&] { return st.link() != Station::Link::Connected || !st.connected(); }, 1s));
        EXPECT_TRUE(playing(st));
        st.disconnect();
    }
    ASSERT_TRUE(wait_until(settled_offline, 15s)) << f.log_text();
    EXPECT_FALSE(wait_until([&] { return !settled_offline(); }, 1s)) << "a late login after the last disconnect";
    st.wait_idle();
    // Threads and files of finished logins go away; allow them the time to be joined and closed.
    EXPECT_TRUE(wait_until([&] { return thread_count() <= threads_before && fd_count() <= fds_before; }, 10s))
        << "threads " << threads_before << " -> " << thread_count() << ", files " << fds_before << " -> " << fd_count();
    std::printf(
        "[ measured ] %s: %d cycles in %lld ms, logins begun %d, logged in %d, threads %d -> %d, files %d -> "
        "%d\n",
        c.name, CYCLES, static_cast<long long>(cycling_ms),
        static_cast<int>(f.logs.filter(QStringLiteral("📡 Starte Auth")).size()),
        static_cast<int>(f.logs.filter(QStringLiteral("✅ Verbunden mit")).size()), threads_before, thread_count(),
        fds_before, fd_count());
}

INSTANTIATE_TEST_SUITE_P(Station, ConnectCycles,
                         ::testing::Values(CycleCase{"logins_race_disconnects_ending_connected", 0, 0.001, true},
                                           CycleCase{"guarded_logins_ending_disconnected", 10, 0.05, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvenda::test
