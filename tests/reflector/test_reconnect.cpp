// Loss and reconnection against real reflector servers: a killed and restarted server, and fail-over between
// two masters on 127.0.0.2 and 127.0.0.3 with the return to the first.
#include "ReflectorHarness.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace orvenda;
using namespace orvenda::reflector;
using namespace orvenda::test;

TEST(RealReconnect, KilledServerIsReconnectedAfterRestart) {
    app();
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    Node st;
    ASSERT_TRUE(st.client().connect(st.params(server, "T20")));
    QElapsedTimer timer;
    timer.start();
    // The timer is started just before the kill, so both measured times count from the loss of the
    // server.
    server.stop(/*kill=*/true);
    EXPECT_TRUE(st.wait_for("[warn] 🔄 Verbindung verloren — Auto-Reconnect..."));
    EXPECT_TRUE(st.wait_for(R"({"event":"connected","connected":false})"));
    EXPECT_TRUE(st.wait_for(R"({"event":"status","text":"Verbindung verloren"})"));
    // Taken after three waits, so it is an upper bound for noticing the loss and includes their
    // polling.
    const qint64 lost_ms = timer.elapsed();
    // The same object is started again because the client keeps trying the host and port it first
    // connected to.
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(st.wait_for(QStringLiteral("[ok] ✅ Reconnect erfolgreich → 127.0.0.1:%1").arg(server.port()),
                            std::chrono::seconds(20)));
    EXPECT_TRUE(st.client().is_connected());
    // One event comes from the first connection and at least one more from the reconnection.
    EXPECT_GE(st.count(R"({"event":"connected","connected":true})"), 2);
    // The times are printed for information and decide nothing; the deadlines of the waits are the
    // actual limits.
    std::printf("[ measured ] kill -> loss noticed %lld ms, kill -> reconnected %lld ms (delays scaled by %.2f)\n",
                static_cast<long long>(lost_ms), static_cast<long long>(timer.elapsed()),
                Node::fast_timings().second);
    // The countdown appears in the status line.
    EXPECT_GE(st.count(R"({"event":"status","text":"Reconnect in )"), 1);
    // Disconnect stops everything; no further attempts.
    st.client().disconnect();
    // Forgetting the parameters leaves no target to reconnect to.
    EXPECT_FALSE(st.client().last_connect_params().has_value());
}

TEST(RealReconnect, FailOverToTheSecondMasterAndBack) {
    app();
    // Both masters share one port and differ in their loopback address, since the fail-over
    // settings used here name hosts without ports.
    const quint16 port = free_tcp_port();
    RealReflector master1(QStringLiteral("127.0.0.2"), port), master2(QStringLiteral("127.0.0.3"), port);
    ORVENDA_REQUIRE_PEER(master1.start(), master1.error().toStdString());
    ORVENDA_REQUIRE_PEER(master2.start(), master2.error().toStdString());
    FailoverConfig f;
    f.master1_host = "127.0.0.2";
    f.master2_host = "127.0.0.3";
    // The wait is about 1.5 s in this test, although the message below still says 30s: it prints
    // the configured number, not the scaled time.
    f.master_check_interval = 30;  // 30 ticks of 50 ms
    f.internet_check_host = "localhost";
    Node st(Node::fast_timings(), f);
    ASSERT_TRUE(st.client().connect(st.params(master1, "T21")));
    master1.stop(/*kill=*/true);
    const QString m1 = QStringLiteral("127.0.0.2:%1").arg(port), m2 = QStringLiteral("127.0.0.3:%1").arg(port);
    // Three attempts go to the first master before the fourth turns to the second. Once the fourth
    // is seen, the earlier ones are already recorded and can be counted.
    EXPECT_TRUE(st.wait_for("🔄 Reconnect #4 → " + m2, std::chrono::seconds(20)));
    for (int attempt : {1, 2, 3}) EXPECT_EQ(st.count(QStringLiteral("🔄 Reconnect #%1 → %2").arg(attempt).arg(m1)), 1);
    // Master 2 answers, so the internet check is not needed; attempts 2 and 3 found master 2 reachable.
    EXPECT_TRUE(st.wait_for("[ok] ✅ Reconnect erfolgreich → " + m2));
    EXPECT_TRUE(st.wait_for("[info] 📡 Auf Backup — prüfe Master1 alle 30s"));
    // The stored parameters follow the server in use, so they name the backup now and the first
    // master again after the return.
    EXPECT_EQ(st.client().last_connect_params()->host, "127.0.0.3");
    // Master 2 keeps running, so the switch back comes from the periodic check and not from
    // another lost connection.
    ASSERT_TRUE(master1.start());
    EXPECT_TRUE(st.wait_for("[ok] 📡 Master1 (127.0.0.2) wieder da — Wechsel...", std::chrono::seconds(20)));
    // This text cannot be left over from before, as the earlier reconnection went to the other
    // address.
    EXPECT_TRUE(st.wait_for("[ok] ✅ Reconnect erfolgreich → " + m1, std::chrono::seconds(20)));
    EXPECT_TRUE(st.client().is_connected());
    EXPECT_EQ(st.client().last_connect_params()->host, "127.0.0.2");
    st.client().disconnect();
}

TEST(RealReconnect, InternetCheckRunsOnlyWhenOneIsConfigured) {
    app();
    struct Case {
        const char* name;
        bool dns_check;    // a DNS check against a closed loopback port, which fails
        bool no_internet;  // "Kein Internet" and its long wait expected
    };
    const Case cases[] = {{"nothing to check", false, false}, {"failing check", true, true}};
    for (const Case& c : cases) {
        // Names the case in any failure message, since both run through the same lines.
        SCOPED_TRACE(c.name);
        RealReflector server;
        ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
        FailoverConfig f;
        if (c.dns_check) {
            f.internet_check_dns = "127.0.0.1";
            f.internet_check_dns_port = free_tcp_port();
        }
        Node st(Node::fast_timings(), f);
        ASSERT_TRUE(st.client().connect(st.params(server, "T22")));
        server.stop(/*kill=*/true);
        // Reaching the third attempt means two have failed, which gives the internet check time to
        // report more than once.
        EXPECT_TRUE(st.wait_for("🔄 Reconnect #3 → ", std::chrono::seconds(20)));
        // With a failing check at least two such lines are required. Without one this comparison
        // would still accept a single line, so the next one demands that there be none.
        EXPECT_EQ(st.count(QStringLiteral("[warn] 🌐 Kein Internet — warte 30s...")) >= 2, c.no_internet);
        EXPECT_EQ(st.count(QStringLiteral("Kein Internet")) > 0, c.no_internet);
        // Neither case can report success: one has nothing to check and the other asks a port
        // where nobody answers.
        EXPECT_EQ(st.count(QStringLiteral("Internet OK")), 0);
        // The server is still down, so this ends a reconnection that is under way.
        st.client().disconnect();
    }
}
