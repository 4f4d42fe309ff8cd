// Against the real protocol-2.0 reflector server: login, node information, talkers, roaming, QSY, idle return.
#include <gtest/gtest.h>

#include <QProcess>

#include "ReflectorHarness.h"
#include "base/Json.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::reflector;
using namespace orvenda::test;

namespace {

// Each test drives one or more client nodes against the running server and checks both ends: the
// lines and events the client reports, and the server's own view through status() and on_tg(). The
// helpers spell out complete event texts with our_tg fixed to true, so they match just the talkers
// on the node's own talk group.
class RealServer : public RealServerSuite {
protected:
    // Key order and spacing count, because the event is compared as text: 262 and "T03" give
    // {"event":"talker_start","tg":262,"call":"T03","our_tg":true}.
    QString ev_start(int tg, const char* call) {
        return QStringLiteral(R"({"event":"talker_start","tg":%1,"call":"%2","our_tg":true})").arg(tg).arg(call);
    }
    // A stop event carries no callsign, so a test that cares who stopped also waits for the
    // "Talker Stop" log line.
    QString ev_stop(int tg) { return QStringLiteral(R"({"event":"talker_stop","tg":%1,"our_tg":true})").arg(tg); }
};

}  // namespace

TEST_F(RealServer, LoginAndNodeInformation) {
    Node st;
    // The plus signs are a priority kept on the client's side: the server is expected to report
    // the plain list [262,2621] below.
    auto p = st.params(*server, "T01", "262,2621++");
    p.location = QStringLiteral("Münster");
    p.locator = "JO32QA";
    p.lat = "51.96";
    p.lon = "7.62";
    p.sysop = QStringLiteral("Jörg");
    ASSERT_TRUE(st.client().connect(p));
    EXPECT_NE(st.client().client_id(), 0);
    EXPECT_TRUE(st.wait_for(QStringLiteral("[ok] ✅ Auth OK (ID: %1)").arg(st.client().client_id())));
    EXPECT_TRUE(st.wait_for(QStringLiteral("[ok] ✅ Verbunden mit 127.0.0.1:%1").arg(server->port())));
    EXPECT_TRUE(st.wait_for("[info] 📍 NodeInfo: JO32QA"));
    EXPECT_TRUE(st.wait_for(R"({"event":"status","text":"T01 ← 127.0.0.1"})"));
    // The node shows up in the server's status in its own time, so the test polls before it reads
    // the entry.
    ASSERT_TRUE(wait_until([&] { return status()["nodes"].contains("T01"); }));
    const Json node = status()["nodes"]["T01"];
    EXPECT_EQ(node["Location"], "Münster");
    EXPECT_EQ(node["Sysop"], "Jörg");
    EXPECT_EQ(node["LAT"], "51.96");
    EXPECT_EQ(node["LONG"], "7.62");
    EXPECT_EQ(node["sw"], "Orvenda");
    EXPECT_EQ(node["DefaultTG"], "9");
    EXPECT_EQ(node["monitoredTGs"], Json::parse("[262,2621]"));
    // Logging in selects no talk group: the default 9 is merely reported as DefaultTG, while the
    // selected group stays 0.
    EXPECT_EQ(node["tg"], 0);
    // A second connect while connected changes nothing.
    EXPECT_FALSE(st.client().connect(p));
    st.client().disconnect();
    EXPECT_TRUE(wait_until([&] { return !status()["nodes"].contains("T01"); }));
    EXPECT_TRUE(st.wait_for(R"({"event":"status","text":"Getrennt"})"));
}

// Inputs that would make a frame the server refuses (it closes the connection, and each reconnection would send
// the same frame again) are cut to fit: the server takes the login, the list and the description, and the link stays.
TEST_F(RealServer, OversizedMonitorListAndLocationStillFitOneFrame) {
    Node st;
    auto p = st.params(*server, "T16", "262");
    p.monitor_tgs.clear();
    for (std::uint32_t tg = 1; tg <= 5000; ++tg) p.monitor_tgs.push_back(tg);
    // The character is ü, two bytes in UTF-8, so 3000 of them make 6000 bytes. The expected text
    // below is counted in characters and holds nothing but whole ones, so a cut through the middle
    // of a character would fail the comparison.
    p.location = QString(3000, QChar(0xfc));
    ASSERT_TRUE(st.client().connect(p));
    ASSERT_TRUE(wait_until([&] { return status()["nodes"].contains("T16"); }));
    const Json node = status()["nodes"]["T16"];
    EXPECT_EQ(node["monitoredTGs"].size(), MONITOR_TGS_MAX);
    EXPECT_EQ(QString::fromStdString(node["Location"].get<std::string>()), QString(STATION_TEXT_MAX, QChar(0xfc)));
    EXPECT_TRUE(st.wait_for("[warn] ⚠️ Monitor: 5000 Talkgroups, nur die ersten 4095 gemeldet"));
    // A changed list goes the same way; the server handles what follows it on the same connection.
    st.client().set_monitor(9, p.monitor_tgs, {});
    st.client().switch_tg(262);
    EXPECT_TRUE(on_tg("T16", 262));
    // Read after the server has shown the new talk group: that request followed the long list on
    // the same stream, so the list has already been handled by then.
    EXPECT_EQ(st.count("Verbindung verloren"), 0);
    EXPECT_EQ(st.count("Reconnect"), 0);
    st.client().disconnect();
}

TEST_F(RealServer, WrongKeyIsRefusedWithTheServersReason) {
    Node st;
    auto p = st.params(*server, "T02");
    p.key = "not the key";
    EXPECT_FALSE(st.client().connect(p));
    // One snapshot is enough, since the refusal must already be logged when connect() returns
    // false.
    const QStringList lines = st.lines();
    const int failed = lines.indexOf("[err] ❌ Auth fehlgeschlagen");
    // indexOf() gives -1 for a missing line, and failed + 1 would then point at the first line of
    // the log, so the test stops here.
    ASSERT_GE(failed, 0) << lines.join('\n').toStdString();
    // The server's reason must come directly after the failure line. value() yields an empty
    // string past the end, so a missing reason fails the comparison instead of reading out of
    // range.
    EXPECT_EQ(lines.value(failed + 1), "[err] ❌ Reflector: Access denied");
    EXPECT_EQ(lines.filter("TCP Msg Typ").size(), 0);
    EXPECT_FALSE(st.client().is_connected());
    // A failed first connection starts no reconnection.
    EXPECT_FALSE(wait_until([&] { return st.count("Reconnect #") > 0; }, std::chrono::milliseconds(400)));
}

TEST_F(RealServer, TwoStationsSeeEachOthersTalkerStartAndStop) {
    Node talker, listener;
    ASSERT_TRUE(talker.client().connect(talker.params(*server, "T03")));
    ASSERT_TRUE(listener.client().connect(listener.params(*server, "T04")));
    talker.client().switch_tg(262);
    listener.client().switch_tg(262);
    // Both selections must have reached the server before anyone talks, otherwise the start could
    // be announced while the listener is still elsewhere.
    ASSERT_TRUE(on_tg("T03", 262) && on_tg("T04", 262));
    talker.talk(15);
    EXPECT_TRUE(listener.wait_for(ev_start(262, "T03"))) << listener.lines().join('\n').toStdString();
    EXPECT_TRUE(listener.wait_for(ev_stop(262)));
    EXPECT_TRUE(listener.wait_for("[info] Talker Stop: T03 auf TG#262 ("));
    const auto packets = listener.sink()->packets();
    // A lower bound tolerates some missing frames, and it keeps the loop below from passing with
    // nothing to check.
    ASSERT_GE(packets.size(), 10u);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].tg, 262u);
        EXPECT_EQ(packets[i].opus.size(), 21);
        if (i) {
            // The sum is cut back to 16 bits, so 65535 followed by 0 counts as consecutive.
            EXPECT_EQ(std::uint16_t(packets[i - 1].seq + 1), packets[i].seq);
        }
    }
    EXPECT_EQ(listener.beeps(), 1);
    EXPECT_EQ(listener.last_beep(), "K");
    // The talker hears its own start and stop from the server, without a beep; its own audio never comes back.
    EXPECT_TRUE(talker.wait_for(ev_start(262, "T03")));
    EXPECT_TRUE(talker.wait_for(ev_stop(262)));
    EXPECT_EQ(talker.beeps(), 0);
    EXPECT_TRUE(talker.sink()->packets().empty());
    // This text is logged for a message type the client does not know; neither side may have met
    // one from the real server.
    for (Node* s : {&talker, &listener}) EXPECT_EQ(s->lines().filter("TCP Msg Typ").size(), 0);
}

TEST_F(RealServer, ScanModeFollowsAMonitoredTalkGroup) {
    Node talker, scanner;
    ASSERT_TRUE(talker.client().connect(talker.params(*server, "T05")));
    ASSERT_TRUE(scanner.client().connect(scanner.params(*server, "T06", "9,2620")));
    talker.client().switch_tg(2620);
    ASSERT_TRUE(on_tg("T05", 2620));
    // The scanner never selects a group itself. Being idle here shows that the later change to
    // 2620 comes from the talker's start alone.
    EXPECT_TRUE(scanner.client().roaming().is_idle);
    // A longer transmission than in the other tests, because frames sent before the scanner has
    // selected the group do not reach it.
    talker.talk(30);
    EXPECT_TRUE(scanner.wait_for(R"({"event":"tg_changed","tg":2620,"idle":false,"call":""})"));
    EXPECT_TRUE(scanner.wait_for(ev_start(2620, "T05")));
    EXPECT_TRUE(scanner.wait_for(ev_stop(2620)));
    EXPECT_EQ(scanner.client().roaming().current_tg, 2620u);
    EXPECT_TRUE(on_tg("T06", 2620));
    // After selecting the talk group the rest of the transmission arrives.
    EXPECT_FALSE(scanner.sink()->packets().empty());
}

TEST_F(RealServer, HigherPriorityActivityRaisesAnAlert) {
    Node talker, listener;
    ASSERT_TRUE(talker.client().connect(talker.params(*server, "T07")));
    // Two plus signs mean priority 2, against none for 262, so activity on 2622 outranks the
    // selected group.
    ASSERT_TRUE(listener.client().connect(listener.params(*server, "T08", "262,2622++")));
    listener.client().switch_tg(262);
    talker.client().switch_tg(2622);
    ASSERT_TRUE(on_tg("T07", 2622) && on_tg("T08", 262));
    talker.talk(5);
    EXPECT_TRUE(listener.wait_for(R"({"event":"prio_tg_alert","tg":2622,"call":"T07","priority":2})"));
    EXPECT_TRUE(listener.wait_for("[warn] ⚡ Prio-TG 2622 aktiv (Prio 2) — warte auf Bestätigung"));
    // Checked after the alert has appeared, when the client has already decided: it reports the
    // activity and stays until the user changes the group.
    EXPECT_EQ(listener.client().roaming().current_tg, 262u);
    EXPECT_TRUE(on_tg("T08", 262));
    EXPECT_EQ(listener.count("talker_start"), 0);
}

TEST_F(RealServer, QsyReachesEveryStationOfTheTalkGroup) {
    Node a, b;
    ASSERT_TRUE(a.client().connect(a.params(*server, "T09")));
    ASSERT_TRUE(b.client().connect(b.params(*server, "T10")));
    a.client().switch_tg(2623);
    b.client().switch_tg(2623);
    ASSERT_TRUE(on_tg("T09", 2623) && on_tg("T10", 2623));
    a.client().request_qsy(2624);
    EXPECT_TRUE(a.wait_for("[info] 📡 QSY Request → TG 2624"));
    // The requester is in the loop too, as the server sends the request back to it like to the
    // other station.
    for (Node* s : {&a, &b}) {
        EXPECT_TRUE(s->wait_for(R"({"event":"qsy_request","tg":2624})"));
        EXPECT_TRUE(s->wait_for("[info] 📡 QSY Empfangen → TG 2624"));
        EXPECT_EQ(s->client().roaming().last_qsy_tg, 2624u);
    }
    // 0 lets the server choose from its random range.
    b.client().request_qsy(0);
    EXPECT_TRUE(b.wait_for("[info] 📡 QSY Request → Random TG"));
    // The text is left open after 262999, so a longer number such as 2629990 matches as well.
    EXPECT_TRUE(a.wait_for(R"({"event":"qsy_request","tg":262999)"));
    // From scan mode the server would ignore it: we say so and send nothing.
    b.client().go_scan();
    b.client().request_qsy(2625);
    EXPECT_TRUE(b.wait_for("[warn] ⚠️ QSY: Erst eine Talkgruppe wählen"));
    EXPECT_FALSE(wait_until([&] { return a.count("QSY Empfangen → TG 2625") > 0; }, std::chrono::milliseconds(400)));
}

TEST_F(RealServer, IdleTimeoutReturnsToScanUnlessHeld) {
    Node talker, listener;
    ASSERT_TRUE(talker.client().connect(talker.params(*server, "T11")));
    // idle 50 "seconds" of 50 ms: 2.5 s, long enough to see the node on the talker's group under a sanitizer
    ASSERT_TRUE(listener.client().connect(listener.params(*server, "T12", "2625", 50)));
    talker.client().switch_tg(2625);
    ASSERT_TRUE(on_tg("T11", 2625));
    // The listener is still scanning and follows this talker to 2625; its idle time then runs out
    // after the stop.
    talker.talk(5);
    EXPECT_TRUE(listener.wait_for(ev_stop(2625)));
    EXPECT_TRUE(on_tg("T12", 2625));
    EXPECT_TRUE(listener.wait_for("[info] Scan", std::chrono::seconds(10)));
    EXPECT_TRUE(listener.wait_for(R"({"event":"tg_changed","tg":0,"idle":true,"call":""})"));
    EXPECT_TRUE(on_tg("T12", 0));
    // Held: the node stays.
    listener.client().switch_tg(2625);
    // Hold is set after the selection, because switch_tg() to another group clears it.
    listener.client().set_hold(true);
    ASSERT_TRUE(on_tg("T12", 2625));
    talker.talk(5);
    EXPECT_TRUE(listener.wait_for("Talker Stop: T11 auf TG#2625"));
    // The first half already logged one "[info] Scan", so a second one would be the failure. The
    // 3.5 s wait outlasts the idle time of 50 × 50 ms = 2.5 s.
    EXPECT_FALSE(wait_until([&] { return listener.count("[info] Scan") > 1; }, std::chrono::milliseconds(3500)));
    EXPECT_EQ(listener.client().roaming().current_tg, 2625u);
}

TEST_F(RealServer, CommandLineClient) {
    // Both cases run with the same options and differ in callsign and key. The expected texts may
    // stand anywhere in the output; their order is not checked.
    struct Case {
        const char* call;
        const char* key;
        int code;
        QStringList expected;
    } cases[] = {
        {"T13",
         "shared secret key",
         0,
         {"[ok] ✅ Auth OK (ID: ", QStringLiteral("[ok] ✅ Verbunden mit 127.0.0.1:%1").arg(server->port()),
          "[info] → TG 262", R"({"event":"tg_changed","tg":262,"idle":false,"call":""})", "QSY Request → TG 2626",
          R"({"event":"qsy_request","tg":2626})", R"({"event":"status","text":"Getrennt"})"}},
        {"T14", "wrong", 1, {"[err] ❌ Auth fehlgeschlagen", "[err] ❌ Reflector: Access denied"}},
    };
    for (const Case& c : cases) {
        QProcess p;
        // The client ends by itself after the duration, 1.5 s at a scale of 1. The group is
        // selected along with the QSY because a request from scan mode is refused before it is
        // sent.
        p.start(QStringLiteral(ORVENDA_CLI_PATH),
                {"--connect", "--host", "127.0.0.1", "--port", QString::number(server->port()), "--call", c.call,
                 "--key", c.key, "--duration", QString::number(1.5 * test::DEADLINE_SCALE), "--select-tg", "262",
                 "--qsy", "2626", "--events"});
        ASSERT_TRUE(p.waitForFinished(20000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        EXPECT_EQ(p.exitCode(), c.code) << out.toStdString();
        for (const QString& e : c.expected)
            EXPECT_TRUE(out.contains(e)) << e.toStdString() << "\n" << out.toStdString();
    }
}

TEST_F(RealServer, CommandLineClientEndsCleanlyOnSigterm) {
    QProcess p;
    // No duration is given, so the client keeps running until it is told to stop.
    p.start(QStringLiteral(ORVENDA_CLI_PATH),
            {"--connect", "--host", "127.0.0.1", "--port", QString::number(server->port()), "--call", "T15", "--key",
             SHARED_KEY, "--events"});
    QByteArray out;
    // Output arrives in pieces that may split the text, so it is collected and searched as a
    // whole. waitForReadyRead() is what moves the data here, without a running event loop.
    ASSERT_TRUE(wait_until([&] {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        return out.contains("✅ Verbunden mit");
    }));
    // The server must have listed the node first, or its absence at the end would prove nothing.
    ASSERT_TRUE(wait_until([&] { return status()["nodes"].contains("T15"); }));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    out += p.readAllStandardOutput();
    // A process killed by the signal itself would count as CrashExit; NormalExit shows that the
    // client caught it and left on its own.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(out.contains(R"({"event":"status","text":"Getrennt"})")) << out.toStdString();
    EXPECT_TRUE(wait_until([&] { return !status()["nodes"].contains("T15"); }));
}
