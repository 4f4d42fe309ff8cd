// A scripted misbehaving reflector for what the real server will not do on demand: corrupt sizes, half frames,
// silence, floods, refused versions, and the exact messages of a login.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <thread>

#include "ReflectorHarness.h"
#include "audio/TransmissionRecorder.h"
#include "base/Constants.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::reflector;
using namespace orvenda::test;
using Conn = ScriptedPeer::Conn;

namespace {

// The key has to match the one the scripts pass to Conn::login(), or the login fails.
ConnectParams params_for(const ScriptedPeer& peer, const QString& call = "N0CALL") {
    ConnectParams p;
    p.host = "127.0.0.1";
    p.port = peer.port();
    p.call = call;
    p.key = "k";
    p.default_tg = 9;
    p.monitor_tgs = {9, 262};
    return p;
}

// Drops whatever the client sends and keeps the connection open, since a script that returns
// closes it. The short read timeout lets the loop notice a stop request within about 0.05 s.
void idle_until_stopped(Conn& c) {
    while (!c.stopping() && c.read_frame(0.05).has_value() == false) {
    }
    while (!c.stopping()) c.read_frame(0.05);
}

}  // namespace

TEST(ScriptedPeer, LoginSendsExactlyTheExpectedMessages) {
    // Filled on the peer's thread and read by the test, hence the mutex. Both are declared before
    // the peer, so they outlive the script that refers to them.
    std::vector<Frame> seen;
    std::mutex m;
    // A UDP socket on the peer's port sees the datagrams.
    ScriptedPeer peer([&](Conn& c) {
        if (!c.login("k", 0x0102)) return;
        while (!c.stopping()) {
            if (auto f = c.read_frame(0.05)) {
                std::lock_guard<std::mutex> lock(m);
                seen.push_back(*f);
            }
        }
    });
    // TCP and UDP port numbers are separate, so this socket can share the peer's number. It must
    // be bound before connect(), or the heartbeats sent right after the login would be lost.
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(peer.port());
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Limits each recv() to 200 ms, so a missing datagram fails the test instead of hanging it.
    timeval tv{0, 200000};
    setsockopt(udp, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);

    auto t = Node::fast_timings();
    t.heartbeat_interval = 0.2;
    Node st(t);
    auto p = params_for(peer);
    p.locator = "JO31";
    ASSERT_TRUE(st.client().connect(p));
    // Two TCP heartbeats, 0.2 s apart, show that the periodic sending has begun.
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard<std::mutex> lock(m);
        return std::count_if(seen.begin(), seen.end(), [](const Frame& f) { return f.type == Msg::HEARTBEAT; }) >= 2;
    }));
    {
        std::lock_guard<std::mutex> lock(m);
        // Three login messages and at least two heartbeats.
        ASSERT_GE(seen.size(), 5u);
        EXPECT_EQ(seen[0].type, Msg::TG_MONITOR);
        EXPECT_EQ(seen[0].payload, tg_monitor_payload({9, 262}));
        EXPECT_EQ(seen[1].type, Msg::SELECT_TG);
        // Group 0 although default_tg is 9: the client logs in without selecting a group.
        EXPECT_EQ(seen[1].payload, select_tg_payload(0));
        EXPECT_EQ(seen[2].type, Msg::NODE_INFO);
        EXPECT_TRUE(seen[2].payload.contains(R"("Locator": "JO31")"));
    }
    // Five heartbeats right after the login, numbered from 0, with our client id; then the periodic ones.
    for (int i = 0; i < 6; ++i) {
        char buf[64];
        const auto n = ::recv(udp, buf, sizeof buf, 0);
        // Six bytes are a datagram header without payload. The larger buffer lets a datagram that
        // is too long show up as a wrong size.
        ASSERT_EQ(n, 6) << i;
        EXPECT_EQ(QByteArray(buf, 6), encode_datagram(Msg::UDP_HEARTBEAT, 0x0102, static_cast<std::uint16_t>(i)));
    }
    ::close(udp);
    st.client().disconnect();
}

TEST(ScriptedPeer, DeveloperModeSendsNoNodeInformation) {
    std::atomic<bool> node_info{false};
    ScriptedPeer peer([&](Conn& c) {
        if (!c.login("k")) return;
        while (!c.stopping())
            if (auto f = c.read_frame(0.05); f && f->type == Msg::NODE_INFO) node_info = true;
    });
    Node st;
    auto p = params_for(peer);
    p.dev_mode = true;
    ASSERT_TRUE(st.client().connect(p));
    EXPECT_TRUE(st.wait_for("[warn] 🔧 Entwicklermodus aktiv (Inkognito)"));
    EXPECT_TRUE(st.wait_for("[info] 🔇 NodeInfo übersprungen (Inkognito)"));
    // Nothing can signal that a message was not sent, so the test watches for 300 ms and expects
    // the wait to run out.
    EXPECT_FALSE(wait_until([&] { return node_info.load(); }, std::chrono::milliseconds(300)));
}

TEST(ScriptedPeer, RefusedLoginStepsShowTheServersWordsAndGetNoAnswer) {
    struct Case {
        std::uint16_t type;
        QByteArray payload;
        QStringList expected;
    } cases[] = {
        {Msg::ERROR,
         QByteArray::fromHex("0020") + "Unsupported protocol version 2.0",
         {"[err] ❌ Kein Challenge (typ=13)", "[err] ❌ Reflector: Unsupported protocol version 2.0"}},
        {Msg::PROTO_VER_DOWNGRADE, QByteArray::fromHex("00020000"), {"[err] ❌ Kein Challenge (typ=6)"}},
        // Nothing to sign: the digest of an empty challenge proves nothing, so it is not given away.
        {Msg::AUTH_CHALLENGE, QByteArray::fromHex("0000"), {"[err] ❌ Kein Challenge (typ=10)"}},
    };
    for (const Case& k : cases) {
        std::atomic<bool> answered{false};
        ScriptedPeer peer([&](Conn& c) {
            c.read_frame(2);
            c.send_frame(k.type, k.payload);
            if (auto f = c.read_frame(0.3); f && f->type == Msg::AUTH_RESPONSE) answered = true;
            idle_until_stopped(c);
        });
        Node st;
        EXPECT_FALSE(st.client().connect(params_for(peer)));
        const QStringList lines = st.lines();
        for (const QString& e : k.expected) EXPECT_TRUE(lines.contains(e)) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.filter("TCP Msg Typ").size(), 0);
        EXPECT_FALSE(answered.load()) << k.type;
    }
}

// Each byte comes well within the wait for a single read, but the frame never ends in time: every frame has one
// deadline for all its bytes, so neither the login nor the receive loop is held.
TEST(ScriptedPeer, TricklingPeerMeetsTheDeadlineOfTheWholeFrame) {
    QByteArray challenge;
    put_string(challenge, QByteArray(20, '\x5a'));
    const QByteArray qsy = encode_frame(Msg::REQUEST_QSY, select_tg_payload(4711) + QByteArray(20, '\0'));
    constexpr double GAP = 0.02;  // 28 or 24 bytes: over half a second for the frame, against 0.2 s allowed
    struct Case {
        const char* name;
        bool in_login;
        QStringList expected;
    } cases[] = {
        {"login frame", true, {"[err] ❌ Auth Fehler: timed out"}},
        {"payload after the login", false, {"[warn] ⚠️ TCP: Frame-Daten Timeout"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::atomic<bool> trickled{false}, answered{false};
        ScriptedPeer peer([&](Conn& c) {
            if (k.in_login) {
                c.read_frame(2);
                c.trickle(encode_frame(Msg::AUTH_CHALLENGE, challenge), GAP);
                if (auto f = c.read_frame(0.3); f && f->type == Msg::AUTH_RESPONSE) answered = true;
            } else if (c.login("k")) {
                c.send(qsy.left(6));
                c.trickle(qsy.mid(6), GAP);
            }
            trickled = true;
            idle_until_stopped(c);
        });
        auto t = Node::fast_timings();
        t.login_frame_timeout = 0.2;
        t.frame_payload_timeout = 0.2;
        Node st(t);
        EXPECT_EQ(st.client().connect(params_for(peer)), !k.in_login);
        ASSERT_TRUE(wait_until([&] { return trickled.load(); }));
        for (const QString& e : k.expected) EXPECT_TRUE(st.wait_for(e)) << st.lines().join('\n').toStdString();
        EXPECT_EQ(st.count("QSY Empfangen"), 0);
        EXPECT_FALSE(answered.load());
        st.client().disconnect();
    }
}

TEST(ScriptedPeer, CorruptSizesAreSkippedThenTooManyEndTheConnection) {
    ScriptedPeer peer([&](Conn& c) {
        if (!c.login("k")) return;
        // The script runs once per connection. Only the first one misbehaves; the second must be a
        // normal login for the reconnection to succeed.
        static std::atomic<int> conn{0};
        if (++conn == 1) {
            // Only the six header bytes are sent, with no payload. The client stays in step only
            // if it drops just those bytes and reads the next ones as a new header, which the QSY
            // to 4711 then proves.
            for (std::uint32_t size : {1u, 65537u}) {
                QByteArray h;
                put32(h, size);
                put16(h, Msg::TALKER_START);
                c.send(h);
            }
            c.send_frame(Msg::REQUEST_QSY, select_tg_payload(4711));  // still understood afterwards
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Twelve headers of size 0 in a row are more errors than the client puts up with.
            for (int i = 0; i < 12; ++i) c.send(QByteArray::fromHex("000000000001"));
        }
        idle_until_stopped(c);
    });
    Node st;
    ASSERT_TRUE(st.client().connect(params_for(peer)));
    EXPECT_TRUE(st.wait_for("[warn] TCP: Korrupte Framegröße (1)"));
    EXPECT_TRUE(st.wait_for("[warn] TCP: Korrupte Framegröße (65537)"));
    EXPECT_TRUE(st.wait_for("📡 QSY Empfangen → TG 4711"));
    EXPECT_TRUE(st.wait_for("[err] TCP: Zu viele Fehler"));
    EXPECT_TRUE(st.wait_for("[warn] 🔄 Verbindung verloren — Auto-Reconnect..."));
    EXPECT_TRUE(st.wait_for("[ok] ✅ Reconnect erfolgreich → 127.0.0.1:" + QString::number(peer.port())));
    // The first connection and a single reconnection.
    EXPECT_EQ(peer.accepted(), 2);
}

TEST(ScriptedPeer, HalfFrameTimesOut) {
    ScriptedPeer peer([&](Conn& c) {
        if (!c.login("k")) return;
        QByteArray half;
        // Announces 102 bytes but only ten bytes of payload follow, and the rest never comes.
        put32(half, 102);
        put16(half, Msg::TALKER_START);
        half += QByteArray(10, 'x');
        c.send(half);
        idle_until_stopped(c);
    });
    auto t = Node::fast_timings();
    t.frame_payload_timeout = 0.3;
    Node st(t);
    ASSERT_TRUE(st.client().connect(params_for(peer)));
    EXPECT_TRUE(st.wait_for("[warn] ⚠️ TCP: Frame-Daten Timeout"));
    // Running out of time inside a frame costs that frame, not the connection.
    EXPECT_TRUE(st.client().is_connected());
}

TEST(ScriptedPeer, TotalSilenceIsALostConnection) {
    ScriptedPeer peer([&](Conn& c) {
        if (!c.login("k")) return;
        idle_until_stopped(c);
    });
    auto t = Node::fast_timings();
    // The header timeout is shorter than the silence limit, so the client wakes several times
    // while nothing arrives and can measure the silence.
    t.tcp_header_timeout = 0.1;
    t.silence_lost = 0.3;
    Node st(t);
    ASSERT_TRUE(st.client().connect(params_for(peer)));
    EXPECT_TRUE(st.wait_for("[err] TCP: Verbindung verloren"));
    // Checked after the line about the loss, which the client reaches only after these five
    // warnings.
    EXPECT_EQ(st.count("[warn] TCP: Kein Heartbeat seit 0.3s"), 5);
    EXPECT_TRUE(st.wait_for("[warn] 🔄 Verbindung verloren — Auto-Reconnect..."));
    // The peer stays silent on every connection, so without this the client would go on losing and
    // reopening it.
    st.client().disconnect();
}

TEST(ScriptedPeer, DisconnectDuringTheCountdownEndsTheReconnection) {
    ScriptedPeer peer([&](Conn& c) { c.login("k"); });  // closes right after the login
    auto t = Node::fast_timings();
    // The countdown of three lasts about 0.6 s, long enough to disconnect in the middle of it and
    // well within the 1000 ms watched below.
    t.second = 0.2;
    Node st(t);
    ASSERT_TRUE(st.client().connect(params_for(peer)));
    EXPECT_TRUE(st.wait_for("[warn] 🔄 Verbindung verloren — Auto-Reconnect..."));
    EXPECT_TRUE(st.wait_for(R"x({"event":"status","text":"Reconnect in 3s... (#1)"})x"));
    st.client().disconnect();
    EXPECT_FALSE(wait_until([&] { return st.count("🔄 Reconnect #1") > 0; }, std::chrono::milliseconds(1000)));
    // The disconnect came before the first attempt, so the peer saw only the original login.
    EXPECT_EQ(peer.accepted(), 1);
}

TEST(ScriptedPeer, ReconnectGuardCountsDown) {
    ScriptedPeer peer([&](Conn& c) {
        if (c.login("k")) idle_until_stopped(c);
    });
    Node st;
    ASSERT_TRUE(st.client().connect(params_for(peer)));
    st.client().disconnect();
    // Connecting soon after a disconnect waits first, and connect() blocks meanwhile. All lines
    // from 9 down to 1 are therefore in the log when it returns.
    ASSERT_TRUE(st.client().connect(params_for(peer)));
    const QStringList countdown = st.lines().filter("⏳ Reconnect in ");
    ASSERT_EQ(countdown.size(), 9) << countdown.join('\n').toStdString();
    EXPECT_EQ(countdown.first(), "[info] ⏳ Reconnect in 9s...");
    EXPECT_EQ(countdown.last(), "[info] ⏳ Reconnect in 1s...");
    // A disconnect during the wait cancels the pending connect.
    st.client().disconnect();
    // Starts as true, so that only a connect() that really returned false passes the check.
    std::atomic<bool> result{true};
    // Needs its own thread because connect() blocks for the countdown, while the disconnect has to
    // come from outside.
    std::thread connector([&] { result = st.client().connect(params_for(peer)); });
    // The first wait logged nine lines; a tenth proves that the second wait has begun.
    EXPECT_TRUE(wait_until([&] { return st.count("⏳ Reconnect in ") > 9; }));
    st.client().disconnect();
    connector.join();
    EXPECT_FALSE(result.load());
    // The cancelled third connect never got as far as opening a connection.
    EXPECT_EQ(st.count("📡 Verbinde zu"), 2);
}

TEST(ScriptedPeer, FloodKeepsTheClientResponsiveAndBounded) {
    ScriptedPeer peer([&](Conn& c) {
        if (!c.login("k")) return;
        // One burst holds 8000 frames, four kinds 2000 times each. Twenty rounds make 160000
        // frames, 40000 of each kind.
        QByteArray burst;
        for (int i = 0; i < 2000; ++i) {
            burst += encode_frame(Msg::HEARTBEAT, {});
            burst += encode_frame(Msg::TALKER_START, talker_payload(5555, "N1FLOOD"));  // not monitored
            burst += encode_frame(999, QByteArray(40, 'z'));                            // unknown
            burst += encode_frame(Msg::NODE_JOINED, QByteArray::fromHex("0003") + "ABC");
        }
        for (int round = 0; round < 20 && !c.stopping(); ++round)
            if (!c.send(burst)) return;
        // TCP keeps the order, so when the client reports this QSY it has worked through the whole
        // flood before it.
        c.send_frame(Msg::REQUEST_QSY, select_tg_payload(808));
        idle_until_stopped(c);
    });
    Node st;
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(st.client().connect(params_for(peer)));
    EXPECT_TRUE(st.wait_for("📡 QSY Empfangen → TG 808", std::chrono::seconds(60)));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_TRUE(st.client().is_connected());
    // 40000 unknown frames: the warnings are rate-limited (20 a second), so the log and the queue to the window
    // stay small however fast the reflector floods.
    const int warnings = st.count("TCP Msg Typ=999");
    EXPECT_GE(warnings, 1);
    // The two extra seconds cover the fraction cut off and a partly used second at either end: 3.4
    // s allows 20 * 5 = 100 warnings.
    EXPECT_LE(warnings, 20 * (static_cast<int>(seconds) + 2)) << seconds << " s";
}

TEST(ScriptedPeer, ReconnectionGivesUpAfterTheLastAttempt) {
    std::atomic<int> conns{0};
    // The first connection logs in and is closed; every later one is closed before the login completes.
    ScriptedPeer peer([&](Conn& c) {
        if (++conns == 1) c.login("k");
    });
    auto t = Node::fast_timings();
    t.second = 0.01;
    t.reconnect_attempts = 3;
    Node st(t);
    ASSERT_TRUE(st.client().connect(params_for(peer)));
    EXPECT_TRUE(st.wait_for("[err] ❌ Auto-Reconnect aufgegeben nach 3 Versuchen"));
    EXPECT_EQ(st.count("🔄 Reconnect #"), 3);
    // One per attempt; the reachability probes log no login error.
    EXPECT_EQ(st.count("[err] ❌ Auth Fehler: "), 3);
    // Giving up also forgets the parameters, so nothing is left to reconnect with.
    EXPECT_FALSE(st.client().last_connect_params().has_value());
    EXPECT_FALSE(st.client().is_connected());
    EXPECT_TRUE(st.wait_for(R"({"event":"status","text":"Getrennt"})"));
    EXPECT_EQ(conns.load(), 6);  // the login, three attempts, and the reachability probes before attempts 2 and 3
}

// A reflector announcing talkers with one audio frame each, as fast as it can, into orvenda-cli --record (no sound
// card here): no file for what is too short to hear. Ten times the recorder's bound of files a minute here;
// bench/record_flood.sh runs it full size (ORVENDA_FLOOD_TALKERS) and reads the "record flood" line.
TEST(ScriptedPeer, TalkerFloodIntoTheRecorderMakesNoFileOfAOneFrameTalker) {
    const int talkers = qEnvironmentVariableIsSet("ORVENDA_FLOOD_TALKERS")
                            ? qEnvironmentVariableIntValue("ORVENDA_FLOOD_TALKERS")
                            : 10 * TransmissionRecorder::FILES_PER_MINUTE;
    app();  // the client's output is read through the event loop
    std::atomic<bool> flooded{false};
    ScriptedPeer peer(
        [&](Conn& c) {
            if (!c.login(SHARED_KEY.toUtf8())) return;
            c.read_frame(2);  // the monitor list: the client is ready
            const QByteArray opus(reinterpret_cast<const char*>(OPUS_SILENCE.data()),
                                  static_cast<int>(OPUS_SILENCE.size()));
            for (int i = 0; i < talkers && !c.stopping(); ++i) {
                const QByteArray call = "N" + QByteArray::number(i) + "FL";
                c.send_frame(Msg::TALKER_START, talker_payload(262, call));
                // Its voice comes on another socket: a moment for the start to be read first, as over a real link.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                // Each talker numbers its frames from its own start; a start read after its frame then finds a
                // repeat, not a gap the receiver would fill with made-up frames.
                c.send_datagram(encode_datagram(Msg::UDP_AUDIO, 4711, 0, opus));
                c.send_frame(Msg::TALKER_STOP, talker_payload(262, call));
            }
            c.send_frame(Msg::REQUEST_QSY, select_tg_payload(4711));  // told after everything before it
            flooded = true;
            idle_until_stopped(c);
        },
        true);
    QTemporaryDir dir;
    const QString rec = dir.filePath("rec");
    QDir().mkpath(rec);
    QElapsedTimer clock;
    clock.start();
    CliNode cli(QStringLiteral("127.0.0.1"), peer.port(), "T50", 262, dir.filePath("settings.json"),
                {"--record", rec, "--events"});
    // Its log lines may be cut short by the limit; the event line is not.
    ASSERT_TRUE(cli.wait_for(R"({"event":"qsy_request","tg":4711})", std::chrono::seconds(60)))
        << cli.output().toStdString();
    const double seconds = clock.elapsed() / 1000.0;
    const QByteArray status = read_file(QStringLiteral("/proc/%1/status").arg(cli.pid()));
    const int rss_at = status.indexOf("VmRSS:");
    const QByteArray rss =
        rss_at < 0 ? QByteArray("?") : status.mid(rss_at + 6, status.indexOf('\n', rss_at) - rss_at - 6).trimmed();
    EXPECT_EQ(cli.stop(), 0) << cli.output().toStdString();
    const int files = QDir(rec).entryList(QDir::Files).size();
    std::printf("record flood: %d talkers, %d files, %.1f s, RSS %s after the flood\n", talkers, files, seconds,
                rss.constData());
    EXPECT_EQ(files, 0);
    // The voice did reach the recorder: of the stops the log limit let through, some carry their talker's frame
    // (on a busy machine a datagram may overtake its start, which then finds it gone).
    EXPECT_GT(cli.output().count("(1 pkts"), 0) << "the talkers' frames did not arrive";
    // Without a sound card every roger beep fails alike: said once, not once a talker.
    EXPECT_LE(cli.output().count("CW Error: "), 1);
}
