// The MQTT client wrapper and the live feed against a real mosquitto on loopback.
#include "LivePeers.h"
#include "app/Probes.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "live/LiveTiming.h"
#include "live/MQTTHandler.h"
#include "net/MqttClient.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// Notifications as the user-interface thread receives them.
struct Events {
    // Each connection names ctx as its receiver, so a signal raised on another thread is queued to
    // the thread that built this object. The containers are then touched by that one thread and
    // need no lock, but a queued entry shows up only once that thread processes its events.
    explicit Events(Signals& hub) {
        QObject::connect(&hub, &Signals::mqtt_status, &ctx, [this](const QString& s) { status << s; });
        QObject::connect(&hub, &Signals::mqtt_talker, &ctx, [this](const Json& e) { talkers.push_back(e); });
        QObject::connect(&hub, &Signals::mqtt_node, &ctx,
                         [this](const QString& c, const Json& n) { nodes.emplace_back(c, n); });
        QObject::connect(&hub, &Signals::mqtt_active_tg, &ctx,
                         [this](int tg, const Json& c) { active.emplace_back(tg, c); });
    }
    // Counts over the whole history, not since the last call: to wait for a reconnection, ask for
    // "connected" with a count of 2, because the first entry stays in the list.
    bool wait_status(const QString& s, int count = 1, std::chrono::milliseconds limit = 10s) {
        return test::wait_until([&] { return this->status.count(s) >= count; }, limit);
    }
    QObject ctx;
    QStringList status;
    std::vector<Json> talkers;
    std::vector<std::pair<QString, Json>> nodes;
    std::vector<std::pair<int, Json>> active;
};

LiveServer row(const std::string& key, const std::string& host, int port, const std::string& transport, bool tls) {
    return {key, "Name of " + key, host, port, transport, tls, "/mqtt"};
}

// The peer is a member, so it is constructed before SetUp reads its ports. The timing and the
// server table are global, so SetUp writes both anew for each test; two tests below append rows of
// their own to the table.
class Broker : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        // Comes before the table is filled, since the rows copy the port numbers of the running
        // peer.
        ORVENDA_REQUIRE_PEER(peer.up(), peer.error().toStdString());
        HAS_MQTT = true;
        // The retry tests sleep for a few hundred milliseconds and rely on this short delay: 300
        // ms leaves room for about six more attempts, enough to expose an unwanted one.
        live_timing().retry_delay = 50ms;
        NetworkConfig c;
        c.live_servers = {row("tcp", "127.0.0.1", peer.tcp, "tcp", false),
                          row("ws", "127.0.0.1", peer.ws, "websockets", false),
                          row("wss", "localhost", peer.wss, "websockets", true),
                          row("closed", "127.0.0.1", test::free_tcp_port(), "tcp", false)};
        c.ca_file = test::MqttPeer::ca_file().toStdString();
        set_network(c);
    }
    void TearDown() override { live_timing() = LiveTiming{}; }

    // Options for the plain TCP listener; a test that needs another port or transport overrides
    // the fields afterwards. The id must differ between clients connected at the same time,
    // because an MQTT broker closes the older connection when a second one arrives with the same
    // id.
    MqttOptions options(const std::string& id) const {
        MqttOptions o;
        o.host = "127.0.0.1";
        o.port = peer.tcp;
        o.client_id = id;
        o.connect_timeout = 5s;
        return o;
    }

    test::MqttPeer peer;
};

}  // namespace

TEST_F(Broker, ClientPublishesRetainedAndLiveMessages) {
    MqttClient publisher(options("pub"));
    ASSERT_TRUE(publisher.connect().ok());
    // Published before the subscriber exists, so the broker can deliver it only as a retained
    // message.
    ASSERT_TRUE(publisher.publish("t/retained", "kept", 1, true));

    // The mutex and the list are declared before the subscriber and so outlive it, which matters
    // because its handler refers to both and may run on another thread.
    std::mutex m;
    std::vector<std::tuple<std::string, std::string, bool>> got;
    MqttClient subscriber(options("sub"));
    subscriber.set_message_handler([&](const std::string& t, const std::string& p, bool retained) {
        std::lock_guard<std::mutex> lock(m);
        got.emplace_back(t, p, retained);
    });
    ASSERT_TRUE(subscriber.connect().ok());
    // The live message is not retained and would be lost if it were published before the
    // subscription stood, hence the wait for success here.
    ASSERT_TRUE(subscriber.subscribe("t/#", 1, 5s));
    ASSERT_TRUE(publisher.publish("t/live", "now", 0, false));
    ASSERT_TRUE(test::wait_until([&] { std::lock_guard<std::mutex> l(m); return got.size() >= 2; }));
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(got[0], std::make_tuple(std::string("t/retained"), std::string("kept"), true));
    EXPECT_EQ(got[1], std::make_tuple(std::string("t/live"), std::string("now"), false));
}

// Four threads share one client and send 1000 messages each, so 4000 must arrive. Refusals are
// counted apart from arrivals: a publish that returns false points to the sending side, while a
// short count with no refusals means that accepted messages went missing.
TEST_F(Broker, ConcurrentPublishersLoseNothing) {
    std::atomic<int> received{0};
    MqttClient subscriber(options("sub"));
    subscriber.set_message_handler([&](const std::string&, const std::string&, bool) { ++received; });
    ASSERT_TRUE(subscriber.connect().ok());
    ASSERT_TRUE(subscriber.subscribe("burst/#", 1, 5s));
    MqttClient publisher(options("pub"));
    ASSERT_TRUE(publisher.connect().ok());
    constexpr int THREADS = 4, EACH = 1000;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < EACH; ++i)
                if (!publisher.publish("burst/" + std::to_string(t), std::to_string(i), 1)) ++refused;
        });
    // The counter is final only after the join; arrivals may still lag behind, so they get a wait
    // of their own.
    for (auto& th : threads) th.join();
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(test::wait_until([&] { return received == THREADS * EACH; }, 20s)) << received;
}

TEST_F(Broker, WebSocketAndTlsVerification) {
    struct Case {
        const char* name;
        std::string host;
        int port;
        bool tls;
        std::string ca;
        bool ok;
    };
    const std::string ca = test::MqttPeer::ca_file().toStdString();
    const Case cases[] = {
        {"plain websocket", "127.0.0.1", peer.ws, false, "", true},
        {"tls with the right CA", "localhost", peer.wss, true, ca, true},
        {"tls with an unrelated CA", "localhost", peer.wss, true, test::MqttPeer::other_ca_file().toStdString(), false},
        {"tls, host name mismatch", "127.0.0.1", peer.wss, true, ca, false},
        {"tls, system store only", "localhost", peer.wss, true, "", false},
        {"missing CA file", "localhost", peer.wss, true, "/nonexistent/ca.crt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MqttOptions o = options("ws");
        o.host = c.host;
        o.port = c.port;
        o.transport = "websockets";
        o.tls = c.tls;
        o.ca_file = c.ca;
        // Under the address sanitizer's full stack walk at every allocation a handshake takes ~6 s here; every
        // refusal in this table comes from the handshake itself, long before this.
        o.connect_timeout = 30s;
        // Built inside the loop, so the previous client is gone before the id "ws" is used again.
        MqttClient client(o);
        const MqttResult r = client.connect();
        EXPECT_EQ(r.ok(), c.ok) << r.error;
        if (!r.ok()) {
            EXPECT_FALSE(r.error.empty());
        }
    }
}

// Node and talk group records are retained and sent before the feed starts, so they arrive as a
// result of subscribing. The talker event is sent live, after "connected".
TEST_F(Broker, LiveFeedReceivesAllThreeTopics) {
    ASSERT_TRUE(peer.publish("/server/state/nodes/N0CALL-TRX", R"({"location":"Home","lat":"48.1","lon":11.7})", true));
    ASSERT_TRUE(peer.publish("/server/state/activeTG/262", R"(["N0CALL","N1CALL"])", true));
    Signals hub;
    Events ev(hub);
    MQTTHandler handler(&hub);
    EXPECT_EQ(handler.server_key(), "tcp");  // the first row is the default
    handler.start();
    ASSERT_TRUE(ev.wait_status("connected"));
    EXPECT_TRUE(handler.connected());
    ASSERT_TRUE(test::wait_until([&] { return ev.nodes.size() == 1 && ev.active.size() == 1; }));
    EXPECT_EQ(ev.nodes[0].first, "N0CALL-TRX");
    // Two rules in one lookup: the call without a suffix finds the record of N0CALL-TRX, and the
    // latitude sent as the string "48.1" is stored as a number.
    EXPECT_EQ(handler.get_node_location("N0CALL")->lat, 48.1);
    EXPECT_EQ(handler.active_tg_clients().at(262).size(), 2u);

    ASSERT_TRUE(peer.publish("/server/statethr/1", R"({"talk":"start","call":"N0CALL","tg":"262","time":"12:00:00"})"));
    ASSERT_TRUE(test::wait_until([&] { return ev.talkers.size() == 1; }));
    // Talker events are passed on as received, so the talk group stays a string here.
    EXPECT_EQ(ev.talkers[0]["tg"], "262");

    // Malformed messages are dropped and the stored state stays as it was.
    const auto nodes_before = handler.node_locations();
    // A copy, which keeps its one entry after the handler's own map has been emptied below.
    const auto active_before = handler.active_tg_clients();
    for (const auto& [topic, payload] : std::vector<std::pair<QString, QByteArray>>{
             {"/server/state/nodes/N0CALL-TRX", R"({"lat":"north"})"},
             {"/server/state/nodes/N0CALL-TRX", "no json"},
             {"/server/state/activeTG/262", "[oops"},
             {"/server/state/activeTG/abc", "[]"},
             {"/server/statethr/1", R"({"talk":"stop"})"}})
        ASSERT_TRUE(peer.publish(topic, payload));
    ASSERT_TRUE(peer.publish("/server/state/activeTG/262", "  []  "));  // a valid one, to know the rest arrived
    // The first list made one entry, so the valid empty list makes the second. Had one of the bad
    // talk group messages been accepted, the entry checked next or the counts at the end would
    // differ.
    ASSERT_TRUE(test::wait_until([&] { return ev.active.size() == 2; }));
    EXPECT_EQ(ev.active[1], std::make_pair(262, Json::array()));
    EXPECT_EQ(handler.node_locations(), nodes_before);
    EXPECT_EQ(active_before.size(), 1u);
    // An empty client list removes the talk group instead of storing an empty entry.
    EXPECT_TRUE(handler.active_tg_clients().empty());
    EXPECT_EQ(ev.talkers.size(), 1u);
    EXPECT_EQ(ev.nodes.size(), 1u);

    handler.stop();
    EXPECT_TRUE(ev.wait_status("disconnected"));
    EXPECT_FALSE(handler.connected());
}

TEST(ClientId, RandomSuffixOf64Bits) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = random_client_id("orvenda-chat-N0CALL-");
        ASSERT_EQ(id.rfind("orvenda-chat-N0CALL-", 0), 0u) << id;
        // The prefix is 20 characters long. The 16 hexadecimal digits after it carry 4 bits each,
        // which gives the 64 bits.
        const std::string suffix = id.substr(20);
        EXPECT_EQ(suffix.size(), 16u) << id;
        EXPECT_EQ(suffix.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
}

// With an id made of the Unix second, two feeds started together had the broker drop one for the other, over and
// over, each reconnection re-delivering every retained record.
TEST_F(Broker, TwoLiveFeedsStartedTogetherKeepTheirConnections) {
    ASSERT_TRUE(peer.publish("/server/state/nodes/N0CALL", R"({"location":"Home","lat":"48.1","lon":11.7})", true));
    // One hub per feed, so that a status or a record can be attributed to the feed that raised it.
    Signals hub_a, hub_b;
    Events a(hub_a), b(hub_b);
    MQTTHandler first(&hub_a), second(&hub_b);
    first.start();
    second.start();
    ASSERT_TRUE(a.wait_status("connected") && b.wait_status("connected"));
    ASSERT_TRUE(peer.publish("/server/statethr/1", R"({"talk":"stop","call":"N0CALL"})"));
    ASSERT_TRUE(test::wait_until([&] { return a.talkers.size() == 1 && b.talkers.size() == 1; }));
    for (const Events* e : {&a, &b}) {
        // Compares the whole history: a dropped connection would leave further entries even if the
        // feed had recovered by now.
        EXPECT_EQ(e->status, QStringList{"connected"});
        EXPECT_EQ(e->nodes.size(), 1u);  // the retained record once, not again with every reconnection
    }
}

TEST_F(Broker, LiveFeedOverWebSocketTls) {
    Signals hub;
    Events ev(hub);
    MQTTHandler handler(&hub);
    // Chosen before start, so the first connection already goes to this row. Its host is
    // "localhost" because the certificate check fails for the numeric address.
    handler.set_server("wss");
    handler.start();
    ASSERT_TRUE(ev.wait_status("connected"));
    ASSERT_TRUE(peer.publish("/server/statethr/1", R"({"talk":"stop","call":"N0CALL"})"));
    EXPECT_TRUE(test::wait_until([&] { return ev.talkers.size() == 1; }));
}

TEST_F(Broker, ThreeFailedAttemptsGiveOneError) {
    Signals hub;
    Events ev(hub);
    MQTTHandler handler(&hub);
    handler.set_server("closed");
    handler.start();
    ASSERT_TRUE(ev.wait_status("error"));
    // Leaves time for a fourth attempt or a second error to happen; processEvents then delivers
    // what was queued during the sleep, without which the count below could miss it.
    QThread::msleep(300);
    test::app().processEvents();
    EXPECT_EQ(ev.status.count("error"), 1);
    EXPECT_EQ(handler.attempts_made(), 3);
    EXPECT_TRUE(handler.running());  // stays set: a later start does nothing
    handler.start();
    QThread::msleep(100);
    EXPECT_EQ(handler.attempts_made(), 3);

    // The same key again while disconnected restarts the connection.
    handler.set_server("closed");
    ASSERT_TRUE(ev.wait_status("error", 2));
    // The counter runs on over a restart: three attempts from the first round plus three from the
    // second.
    EXPECT_EQ(handler.attempts_made(), 6);
}

// Each round sends one talker event and one node record, 20000 messages in all. Notifications are
// not merged, so both lists must reach 10000, while the stored table holds one record per
// callsign: i % 500 yields 500 calls, each updated 20 times.
TEST_F(Broker, FloodOfLiveMessagesKeepsUp) {
    Signals hub;
    Events ev(hub);
    MQTTHandler handler(&hub);
    handler.start();
    ASSERT_TRUE(ev.wait_status("connected"));
    MqttClient publisher(options("flood"));
    ASSERT_TRUE(publisher.connect().ok());
    constexpr int COUNT = 10000;
    for (int i = 0; i < COUNT; ++i) {
        const std::string call = "N" + std::to_string(i % 500);
        ASSERT_TRUE(publisher.publish("/server/statethr/1", R"({"talk":"start","call":")" + call + R"(","tg":1})", 1));
        ASSERT_TRUE(publisher.publish("/server/state/nodes/" + call, R"({"location":"x"})", 1));
    }
    EXPECT_TRUE(test::wait_until([&] { return ev.talkers.size() == COUNT && ev.nodes.size() == COUNT; }, 60s))
        << ev.talkers.size() << " talkers, " << ev.nodes.size() << " nodes";
    EXPECT_EQ(handler.node_locations().size(), 500u);
}

TEST_F(Broker, RefusedConnectionReportsErrorOnce) {
    test::MqttPeer strict(false, 0, false);
    ORVENDA_REQUIRE_PEER(strict.up(), strict.error().toStdString());
    MqttOptions o = options("refused");
    o.port = strict.tcp;
    MqttClient client(o);
    // Checked on the bare client first, so that a wrong classification shows up here and not only
    // as a retry count in the feed below.
    const MqttResult r = client.connect();
    EXPECT_EQ(r.kind, MqttResult::REFUSED) << r.error;
    EXPECT_EQ(r.rc, 5);

    // Takes a copy of the current configuration, so the fixture's rows and CA file survive when it
    // is set again.
    NetworkConfig c = network();
    c.live_servers.push_back(row("strict", "127.0.0.1", strict.tcp, "tcp", false));
    set_network(c);
    Signals hub;
    Events ev(hub);
    MQTTHandler handler(&hub);
    handler.set_server("strict");
    handler.start();
    ASSERT_TRUE(ev.wait_status("error"));
    QThread::msleep(300);
    test::app().processEvents();
    EXPECT_EQ(ev.status.count("error"), 1);
    EXPECT_EQ(handler.attempts_made(), 1);  // a refusal is an answer, not a failed attempt
    EXPECT_FALSE(handler.connected());
}

TEST_F(Broker, SetServerSwitchesBrokers) {
    test::MqttPeer other(false);
    ORVENDA_REQUIRE_PEER(other.up(), other.error().toStdString());
    NetworkConfig c = network();
    c.live_servers.push_back(row("other", "127.0.0.1", other.tcp, "tcp", false));
    set_network(c);

    Signals hub;
    Events ev(hub);
    MQTTHandler handler(&hub);
    handler.start();
    ASSERT_TRUE(ev.wait_status("connected"));
    // Not retained, so it arrives only if "connected" is reported after the subscriptions are in
    // place.
    ASSERT_TRUE(peer.publish("/server/state/nodes/N0CALL", R"({"location":"A"})"));
    ASSERT_TRUE(test::wait_until([&] { return ev.nodes.size() == 1; }));

    handler.set_server("tcp");  // already connected to it: nothing happens
    handler.set_server("other");
    // The old broker's nodes are gone as soon as set_server returns, before the new connection is
    // up.
    EXPECT_TRUE(handler.node_locations().empty());
    ASSERT_TRUE(ev.wait_status("connected", 2));
    EXPECT_GE(ev.status.count("disconnected"), 1);
    ASSERT_TRUE(other.publish("/server/state/nodes/N1CALL", R"({"location":"B"})"));
    // Would appear as a third node if the feed were still subscribed to the old broker; the sleep
    // below gives it time to arrive.
    ASSERT_TRUE(peer.publish("/server/state/nodes/N2CALL", R"({"location":"old broker"})"));
    ASSERT_TRUE(test::wait_until([&] { return ev.nodes.size() == 2; }));
    QThread::msleep(200);
    test::app().processEvents();
    ASSERT_EQ(ev.nodes.size(), 2u);
    EXPECT_EQ(ev.nodes[1].first, "N1CALL");
}

TEST_F(Broker, SubscriptionsRenewedAfterBrokerRestart) {
    Signals hub;
    Events ev(hub);
    MQTTHandler handler(&hub);
    handler.start();
    ASSERT_TRUE(ev.wait_status("connected"));
    // The server table keeps the port read in SetUp, so the restarted broker has to come back on
    // the same port for the feed to find it.
    ASSERT_TRUE(peer.stop());
    ASSERT_TRUE(ev.wait_status("disconnected"));
    ASSERT_TRUE(peer.start());
    ASSERT_TRUE(ev.wait_status("connected", 2, 20s));
    // A message that is not retained reaches only current subscribers, so its arrival proves that
    // the topics were subscribed again after the reconnection.
    ASSERT_TRUE(peer.publish("/server/statethr/1", R"({"talk":"start","call":"N0CALL","tg":9})"));
    EXPECT_TRUE(test::wait_until([&] { return ev.talkers.size() == 1; }));
}

TEST_F(Broker, CustomServerKeyUsesWebSocketTlsOn443) {
    QTcpServer probe;
    // Listening fails when the port is taken and also when the process may not bind low ports. The
    // probe must be closed again before the broker can take the port.
    const bool free443 = probe.listen(QHostAddress::LocalHost, 443);
    probe.close();
    ORVENDA_REQUIRE_PEER(free443, "port 443 on 127.0.0.1 is not free for the fallback-record broker");
    test::MqttPeer tls443(true, 443);
    ORVENDA_REQUIRE_PEER(tls443.up(), tls443.error().toStdString());

    Signals hub;
    Events ev(hub);
    MQTTHandler handler(&hub);
    // An unlisted key becomes the host name itself, with port 443, websockets and TLS. The CA file
    // still comes from the fixture's configuration.
    handler.set_server("localhost");  // not in the table
    handler.start();
    ASSERT_TRUE(ev.wait_status("connected"));
    ASSERT_TRUE(tls443.publish("/server/statethr/1", R"({"talk":"start","call":"N0CALL"})"));
    EXPECT_TRUE(test::wait_until([&] { return ev.talkers.size() == 1; }));
}
