// The station against a real reflector server that stops answering, dies, or is replaced by the second master.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "FaultFixture.h"
#include "base/Constants.h"

namespace orvenda::test {
namespace {

using namespace std::chrono_literals;

constexpr quint32 TG = 262;

// The dead-peer time shrunk from 45 s to 1 s: a server silent this long, plus five header waits, is lost.
// The server says nothing for 10 s on an idle link, so everything before the freeze must fit in that time:
// stretched under the thread checker's slowdown.
reflector::Timings quick_loss() {
    reflector::Timings t = Node::fast_timings();
    t.silence_lost = 1.0 * DEADLINE_SCALE;
    t.tcp_header_timeout = 0.2 * DEADLINE_SCALE;
    t.audio_timeout = 0.6;
    t.connect_timeout = 2.0 * DEADLINE_SCALE;
    t.login_frame_timeout = 2.0 * DEADLINE_SCALE;
    return t;
}
double dead_peer_seconds(const reflector::Timings& t) {
    return t.silence_lost + (t.silence_strikes_max + 1) * t.tcp_header_timeout;
}

// Another node talking on the talk group until told to stop, 20 ms per frame, then the flush.
class Talking {
public:
    explicit Talking(Node& node)
        : thread_([this, &node] {
              const QByteArray opus(reinterpret_cast<const char*>(OPUS_SILENCE.data()),
                                    static_cast<int>(OPUS_SILENCE.size()));
              while (!stop_) {
                  node.client().send_audio(opus);
                  std::this_thread::sleep_for(20ms);
              }
              node.client().send_flush();
          }) {}
    ~Talking() { stop(); }
    void stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct FreezeCase {
    const char* name;
    bool transmitting;  // the station transmits during the freeze; otherwise it receives another node
};

class FrozenReflector : public ::testing::TestWithParam<FreezeCase> {};

// The server is stopped (SIGSTOP) for the shrunk dead-peer time and 2 s more, then goes on: whatever was under way ends
// cleanly, and after the resume the station is connected again and hears (or is heard by) the other node anew.
TEST_P(FrozenReflector, FrozenLongerThanTheDeadPeerTimeEndsTheActivityAndRecoversAfterTheResume) {
    const FreezeCase c = GetParam();
    ORVENDA_REQUIRE_PEER(fault_audio_ok(), fault_audio_error());
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    Node other;  // default dead-peer time: the other node rides the freeze out on its own connection
    ASSERT_TRUE(other.client().connect(other.params(server, "T46", "262")));
    other.client().switch_tg(TG);

    FaultStation f;
    const reflector::Timings t = quick_loss();
    Station& st = f.make("T45", server.host(), server.port(), t);
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s)) << f.log_text();
    ASSERT_TRUE(wait_until([&] { return node_status(server, "T46")["tg"] == TG; }));

    std::unique_ptr<Talking> talking;
    if (c.transmitting) {
        ASSERT_TRUE(st.ptt_on(nullptr, TG));
        ASSERT_TRUE(other.wait_for(QStringLiteral(R"("event":"talker_start","tg":262,"call":"T45")")))
            << other.lines().join('\n').toStdString() << "\n"
            << f.log_text();
        ASSERT_TRUE(st.transmitting());
    } else {
        talking = std::make_unique<Talking>(other);
        ASSERT_TRUE(wait_until([&] { return f.talker_starts("T46") == 1; }, 10s)) << f.log_text();
        ASSERT_EQ(st.roaming().active_talker, "T46");
        ASSERT_TRUE(playing(st));
    }

    QElapsedTimer frozen;
    frozen.start();
    // Not longer: the other node's last heartbeat (every 3 s) and the freeze must stay within the server's
    // 15 s, or the server drops that node as soon as it goes on.
    const qint64 freeze_ms = static_cast<qint64>((dead_peer_seconds(t) + 2.0) * 1000);
    ASSERT_TRUE(server.freeze(true));
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Reconnecting; }, 10s)) << f.log_text();
    const qint64 noticed_ms = frozen.elapsed();
    EXPECT_TRUE(f.logged(QStringLiteral("TCP: Verbindung verloren"))) << f.log_text();
    // Nothing stays keyed or receiving while the server is gone.
    ASSERT_TRUE(wait_until([&] { return !st.transmitting() && !playing(st); }, 5s));
    EXPECT_FALSE(st.ptt_active());
    EXPECT_FALSE(st.client().transmitting.load());
    if (!c.transmitting) {
        EXPECT_TRUE(st.roaming().active_talker.isEmpty());
        EXPECT_FALSE(f.talkers.back().start) << "the talker ends before the link is given up";
        talking->stop();
    }
    ASSERT_LT(noticed_ms, freeze_ms) << "the freeze must outlast the dead-peer time";
    wait_until([&] { return frozen.elapsed() >= freeze_ms; }, std::chrono::milliseconds(freeze_ms));
    ASSERT_TRUE(server.freeze(false));

    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected && st.connected(); }, 20s))
        << f.log_text();
    const qint64 back_ms = frozen.elapsed();
    // The server says nothing on an idle link for 10 s, longer than the shrunk dead-peer time, so the station
    // may lose and regain the link again while this runs: each try waits for the link first, and one more try
    // follows a try that such a loss cut short.
    const QString from_station = QStringLiteral(R"("event":"talker_start","tg":262,"call":"T45")");
    bool heard = false;
    for (int attempt = 0; attempt < 3 && !heard; ++attempt) {
        ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected && st.connected(); }, 20s))
            << f.log_text();
        ASSERT_TRUE(wait_until([&] { return playing(st); }, 5s));
        ASSERT_TRUE(wait_until([&] { return node_status(server, "T45").is_object(); }));
        if (c.transmitting) {
            auto samples = std::make_shared<std::vector<std::int16_t>>(16000 / 2, 1000);  // 500 ms
            const int before = other.count(from_station);
            if (!st.ptt_on(samples, TG)) continue;
            heard = wait_until([&] { return other.count(from_station) > before; }, 5s);
            EXPECT_TRUE(wait_until([&] { return st.tx_finished(); }, 10s));
        } else {
            const std::size_t from = f.talkers.size();
            other.talk(25);
            heard = wait_until([&] { return f.talker_starts("T46", from) >= 1; }, 5s);
            if (heard) {
                EXPECT_TRUE(wait_until([&] { return !f.talkers.back().start; }, 10s));
                EXPECT_EQ(f.talker_starts("T46", from), 1);
            }
        }
    }
    EXPECT_TRUE(heard) << other.lines().join('\n').toStdString() << "\n" << f.log_text();
    if (c.transmitting) {
        EXPECT_FALSE(st.client().transmitting.load());
    }
    std::printf(
        "[ measured ] %s: loss noticed after %lld ms, connected again %lld ms after the freeze began "
        "(freeze %lld ms)\n",
        c.name, static_cast<long long>(noticed_ms), static_cast<long long>(back_ms), static_cast<long long>(freeze_ms));
    other.client().disconnect();
}

INSTANTIATE_TEST_SUITE_P(Station, FrozenReflector,
                         ::testing::Values(FreezeCase{"receiving", false}, FreezeCase{"transmitting", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Master 1 dies; master 2, on the second loopback address with the same port, comes up in its place. The
// station ends there with the monitor list and station details it had last been given, not the login's.
TEST(StationFailover, KilledMasterOneIsReplacedByMasterTwoWithTheCurrentMonitorList) {
    app();
    const quint16 port = free_tcp_port();
    RealReflector master1(QStringLiteral("127.0.0.2"), port), master2(QStringLiteral("127.0.0.3"), port);
    ORVENDA_REQUIRE_PEER(master1.start(), master1.error().toStdString());
    reflector::FailoverConfig failover;
    failover.master1_host = "127.0.0.2";
    failover.master2_host = "127.0.0.3";
    failover.master_check_interval = 600;  // master 1 stays dead: no move back within the test

    FaultStation f;
    Station& st = f.make("T47", master1.host(), port, Node::fast_timings(), failover);
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s)) << f.log_text();
    Settings edit = f.settings->settings();
    edit.talk_groups.monitor = "262,91+";
    edit.location.locator = "JO31AA";
    edit.location.location = "Neuer Standort";
    st.apply(edit);
    const auto monitored = [](const Json& node) {
        std::vector<int> tgs;
        if (node.is_object() && node.contains("monitoredTGs"))
            for (const Json& tg : node["monitoredTGs"]) tgs.push_back(tg.get<int>());
        std::sort(tgs.begin(), tgs.end());
        return tgs;
    };
    const std::vector<int> expected = {91, 262};
    ASSERT_TRUE(wait_until([&] { return monitored(node_status(master1, "T47")) == expected; }))
        << node_status(master1, "T47").dump();

    f.links.clear();
    master1.stop(/*kill=*/true);
    ASSERT_TRUE(master2.start()) << master2.error().toStdString();
    const QString m2 = QStringLiteral("127.0.0.3:%1").arg(port);
    ASSERT_TRUE(wait_until([&] { return f.logged(QStringLiteral("✅ Reconnect erfolgreich → ") + m2); }, 20s))
        << f.log_text();
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 5s));
    // Logged just after the reconnection's own line, by the same thread.
    EXPECT_TRUE(wait_until([&] { return f.logged(QStringLiteral("📡 Auf Backup — prüfe Master1 alle 600s")); }));
    const std::vector<Station::Link> path = {Station::Link::Reconnecting, Station::Link::Connected};
    EXPECT_EQ(f.links, path);
    EXPECT_EQ(st.client().last_connect_params()->host, "127.0.0.3");
    ASSERT_TRUE(wait_until([&] { return monitored(node_status(master2, "T47")) == expected; }))
        << node_status(master2, "T47").dump();
    EXPECT_EQ(node_status(master2, "T47")["Location"], "Neuer Standort");
    EXPECT_EQ(st.roaming().monitor_tg_prio.at(91), 1);
    st.disconnect();
}

}  // namespace
}  // namespace orvenda::test
