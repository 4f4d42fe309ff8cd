// A hostile publisher on the real broker (tests/peers/mqtt/flood.py) against one chat client: presence floods
// and a retained message whose sender is a wildcard.
#include <gtest/gtest.h>

#include "app/Probes.h"
#include "chat/ChatTestSupport.h"
#include "live/LivePeers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

class ChatFlood : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        HAS_MQTT = true;
        ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
        peer = std::make_unique<test::ChatPeer>("127.0.0.1", broker.tcp);
        peer->chat.start(QStringLiteral("DL1AB"));
        ASSERT_TRUE(test::wait_until([&] { return peer->chat.connected(); }));
    }
    void TearDown() override {
        if (peer) peer->chat.stop();
    }
    void flood(const QStringList& args) {
        QByteArray out;
        ASSERT_EQ(test::run_program(QStringLiteral("python3"),
                                    QStringList{QStringLiteral(ORVENDA_SOURCE_DIR "/tests/peers/mqtt/flood.py"),
                                                QStringLiteral("--port"), QString::number(broker.tcp)} +
                                        args,
                                    &out, 60s),
                  0)
            << out.toStdString();
    }
    // A last presence: once it is in, everything published before it was taken.
    bool settled(const QString& marker) {
        flood({QStringLiteral("--topic"), QStringLiteral("/server/mqtt/orvenda/chat/presence/") + marker,
               QStringLiteral("--payload"), QStringLiteral(R"({"call": "%1", "status": "online"})").arg(marker)});
        return test::wait_until([&] { return peer->chat.all_clients().count(marker.toStdString()) == 1; }, 30s);
    }
    test::MqttPeer broker{false};
    std::unique_ptr<test::ChatPeer> peer;
};

}  // namespace

TEST_F(ChatFlood, PresencesStayBoundedInNumberAndSize) {
    // Over the entry bound by a tenth, plus presences over the size bound and presences for another callsign.
    const int count = static_cast<int>(PresenceTable::MAX_ENTRIES) + 1000;
    flood({"--topic", "/server/mqtt/orvenda/chat/presence/F{n}", "--count", QString::number(count), "--payload",
           R"({"call": "F{n}", "status": "online", "build": "V1", "junk": "{pad}"})", "--pad", "2000"});
    flood({"--topic", "/server/mqtt/orvenda/chat/presence/BIG{n}", "--count", "20", "--payload",
           R"({"call": "BIG{n}", "status": "online", "junk": "{pad}"})", "--pad", "100000"});
    flood({"--topic", "/server/mqtt/orvenda/chat/presence/X{n}", "--count", "20", "--payload",
           R"({"call": "DL1AB", "status": "offline"})"});
    ASSERT_TRUE(settled(QStringLiteral("ZZEND")));
    const auto clients = peer->chat.all_clients();
    EXPECT_EQ(clients.size(), PresenceTable::MAX_ENTRIES);
    EXPECT_EQ(clients.count("DL1AB"), 1u) << "the own entry stays, and nobody else may take it offline";
    EXPECT_EQ(clients.count("F0"), 0u) << "the oldest went first";
    EXPECT_EQ(clients.count("F" + std::to_string(count - 1)), 1u);
    EXPECT_EQ(clients.count("BIG0"), 0u);
    EXPECT_FALSE(clients.at("F" + std::to_string(count - 1)).contains("junk"));
    EXPECT_EQ(peer->chat.online_user_count(), PresenceTable::MAX_ENTRIES);
}

TEST_F(ChatFlood, AWildcardSenderNeverCostsTheConnection) {
    // Retained, so it comes again with every connection; a read mark to its sender would be a publish to
    // ".../ack/#", which the broker answers by dropping the connection.
    ASSERT_TRUE(broker.publish(QStringLiteral("/server/mqtt/orvenda/chat/group"),
                               R"({"from": "#", "text": "x", "msg_id": "1_1000", "type": "group"})", true));
    peer->chat.send_ack(QStringLiteral("1_1000"), QStringLiteral("#"));
    peer->chat.send_ack(QStringLiteral("1_1000"), QStringLiteral("DL2XY/+"));
    ASSERT_TRUE(broker.publish(QStringLiteral("/server/mqtt/orvenda/chat/group"),
                               R"({"from": "DL2XY", "text": "danach", "msg_id": "1_1001"})"));
    ASSERT_TRUE(test::wait_until([&] { return peer->events.count("chat_message") == 1; }));
    EXPECT_EQ(peer->events.named("chat_message")[0]["message"]["from"], "DL2XY");
    EXPECT_EQ(peer->events.count("chat_status"), 1u) << "connected once, never dropped";
    EXPECT_TRUE(peer->chat.connected());
}
