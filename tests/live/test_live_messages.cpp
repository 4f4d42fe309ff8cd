// The live-feed message rules, node lookup, distance and network names: no broker needed.
#include "base/Signals.h"
#include "live/LiveNetwork.h"
#include "live/MQTTHandler.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace orvenda;

namespace {

struct Recorded {
    std::vector<Json> talkers;
    std::vector<std::pair<QString, Json>> nodes;
    std::vector<std::pair<int, Json>> active;
};

// Messages go straight into handle_message. The connections below have no receiver object, so Qt
// runs them directly inside the emitting call, and the tests can check the records right after it
// without waiting.
class LiveMessages : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        QObject::connect(&hub, &Signals::mqtt_talker, [this](const Json& e) { rec.talkers.push_back(e); });
        QObject::connect(&hub, &Signals::mqtt_node,
                         [this](const QString& c, const Json& n) { rec.nodes.emplace_back(c, n); });
        QObject::connect(&hub, &Signals::mqtt_active_tg,
                         [this](int tg, const Json& c) { rec.active.emplace_back(tg, c); });
    }
    // Sums the three kinds, so an unchanged total shows that a message caused no notification at
    // all, not just none of the expected kind.
    std::size_t total() const { return rec.talkers.size() + rec.nodes.size() + rec.active.size(); }

    Signals hub;
    Recorded rec;
    // Declared last and so destroyed first, while the hub it was given still exists.
    MQTTHandler handler{&hub};
};

}  // namespace

TEST_F(LiveMessages, TalkerEventsNeedTalkAndCall) {
    handler.handle_message("/server/statethr/1", R"({"talk":"start","call":"N0CALL","tg":262,"extra":[1]})");
    ASSERT_EQ(rec.talkers.size(), 1u);
    // Compares the text, so unknown fields and the order of the keys have to survive as well.
    EXPECT_EQ(rec.talkers[0].dump(), R"({"talk":"start","call":"N0CALL","tg":262,"extra":[1]})");
    handler.handle_message("/server/statethr/1", R"({"talk":"start","tg":262})");
    // Both words occur, but as array elements; only an object with these two keys counts.
    handler.handle_message("/server/statethr/1", R"(["talk","call"])");
    EXPECT_EQ(rec.talkers.size(), 1u);
}

TEST_F(LiveMessages, NodeRecordsFollowTheCoordinateRules) {
    struct Case {
        const char* payload;
        bool kept;
        std::optional<double> lat;
        std::optional<double> lon;
    };
    // An empty string, zero and null mean that the coordinate is unknown, and the record is kept
    // without it. Numeric text may have spaces around it and an exponent: "-3e1" becomes -30.
    // Other values reject the whole record, even where the other coordinate is good, as with
    // "north" next to 1.
    const Case cases[] = {
        {R"({"location":"Town","lat":48.5,"lon":"11.25","locator":"JN58"})", true, 48.5, 11.25},
        {R"({"lat":"","lon":0})", true, std::nullopt, std::nullopt},
        {R"({"lat":null})", true, std::nullopt, std::nullopt},
        {R"({"lat":" 7.5 ","lon":"-3e1"})", true, 7.5, -30.0},
        {R"({"lat":"north","lon":1})", false, {}, {}},
        {R"({"lat":true})", false, {}, {}},
        {R"({"lat":"nan"})", false, {}, {}},
        {R"({"lat":[1]})", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // The rows share one callsign and thus one stored record, so acceptance is read from the
        // number of notifications, not from the size of the table.
        const std::size_t before = rec.nodes.size();
        handler.handle_message("/server/state/nodes/N0CALL-TRX", c.payload);
        ASSERT_EQ(rec.nodes.size(), before + (c.kept ? 1 : 0));
        if (!c.kept) continue;
        const auto record = handler.get_node_location("N0CALL-TRX");
        ASSERT_TRUE(record);
        EXPECT_EQ(record->lat, c.lat);
        EXPECT_EQ(record->lon, c.lon);
        EXPECT_EQ(rec.nodes.back().first, "N0CALL-TRX");
        // Listeners receive the normalised record, the same one a lookup returns, and not the raw
        // payload.
        EXPECT_EQ(rec.nodes.back().second, record->to_json());
    }
}

TEST_F(LiveMessages, MalformedNodeLeavesTheEarlierRecord) {
    handler.handle_message("/server/state/nodes/N0CALL", R"({"location":"Home","lat":48.1,"lon":11.7})");
    const auto before = handler.node_locations();
    // Covers text that is no JSON, bytes that are no UTF-8, JSON of the wrong type, a number
    // beyond the range of double and an empty payload. For a node, an empty payload changes
    // nothing, unlike for a talk group list.
    for (const char* bad : {R"({"lat":"north"})", "not json", "\xff\xfe", R"([1,2])", R"({"lat":1e999})", ""})
        handler.handle_message("/server/state/nodes/N0CALL", bad);
    EXPECT_EQ(handler.node_locations(), before);
    EXPECT_EQ(rec.nodes.size(), 1u);
}

TEST_F(LiveMessages, ActiveTalkGroupLists) {
    handler.handle_message("/server/state/activeTG/262", R"(["N0CALL","N1CALL"])");
    ASSERT_EQ(handler.active_tg_clients().count(262), 1u);
    EXPECT_EQ(handler.active_tg_clients().at(262), Json::parse(R"(["N0CALL","N1CALL"])"));

    struct Case {
        const char* payload;
    };
    // An empty payload and valid JSON that is no array count as an empty list. The entry is put
    // back at the start of each round, so each payload has something to remove; listeners are told
    // with an empty array.
    for (const char* removing : {"  []  ", "", "{}", "[]", "5"}) {
        handler.handle_message("/server/state/activeTG/262", R"(["N0CALL"])");
        handler.handle_message("/server/state/activeTG/262", removing);
        SCOPED_TRACE(removing);
        EXPECT_EQ(handler.active_tg_clients().count(262), 0u);
        ASSERT_FALSE(rec.active.empty());
        EXPECT_EQ(rec.active.back(), std::make_pair(262, Json::array()));
    }
    const std::size_t before = total();
    handler.handle_message("/server/state/activeTG/262", R"(["N0CALL"])");
    // The last part of the topic must be a non-negative number that fits an int; 99999999999 is
    // beyond 2147483647. These four and the broken list add nothing, so the total rises by one,
    // for the valid list.
    for (const char* topic : {"/server/state/activeTG/abc", "/server/state/activeTG/", "/server/state/activeTG/-1",
                              "/server/state/activeTG/99999999999"})
        handler.handle_message(topic, R"(["X"])");
    handler.handle_message("/server/state/activeTG/262", "[broken");
    EXPECT_EQ(total(), before + 1);
    EXPECT_EQ(handler.active_tg_clients().at(262), Json::parse(R"(["N0CALL"])"));
}

// The order of the lookup is the exact callsign, then the record stored under the bare base call,
// then the first record to arrive with the same base. N0CALL-WEB thus finds "trx" at first and
// "base" once N0CALL itself is known, although that arrived last. Inputs that leave no base call
// find nothing.
TEST_F(LiveMessages, NodeLookupByCallsignAndBase) {
    EXPECT_FALSE(handler.get_node_location(""));
    EXPECT_FALSE(handler.get_node_location("---"));
    handler.handle_message("/server/state/nodes/N0CALL-TRX", R"({"location":"trx"})");
    handler.handle_message("/server/state/nodes/N0CALL-L", R"({"location":"link"})");
    EXPECT_EQ(handler.get_node_location("N0CALL-WEB")->location, "trx");  // first arrival with the same base
    handler.handle_message("/server/state/nodes/N0CALL", R"({"location":"base"})");
    EXPECT_EQ(handler.get_node_location("N0CALL-WEB")->location, "base");
    EXPECT_EQ(handler.get_node_location("N0CALL-L")->location, "link");
    EXPECT_FALSE(handler.get_node_location("N9XYZ"));
    // A later record replaces the earlier one but keeps its place.
    handler.handle_message("/server/state/nodes/N0CALL-TRX", R"({"location":"trx2"})");
    EXPECT_EQ(handler.node_locations().front().first, "N0CALL-TRX");
    EXPECT_EQ(handler.node_locations().front().second.location, "trx2");
}

TEST_F(LiveMessages, FloodOfDistinctCallsignsIsBounded) {
    // Sends 500 more callsigns than the table may hold, so the limit has to take effect within the
    // loop.
    for (std::size_t i = 0; i < MQTTHandler::MAX_NODES + 500; ++i)
        handler.handle_message("/server/state/nodes/C" + std::to_string(i), R"({"location":"x"})");
    EXPECT_EQ(handler.node_locations().size(), MQTTHandler::MAX_NODES);
    // Known callsigns still update.
    handler.handle_message("/server/state/nodes/C0", R"({"location":"moved"})");
    EXPECT_EQ(handler.get_node_location("C0")->location, "moved");
    // Well-formed JSON, four characters longer than the limit because of the brackets and quotes,
    // so its size is the only reason to drop it.
    const std::string huge = "[\"" + std::string(MAX_LIVE_PAYLOAD, 'A') + "\"]";
    const std::size_t before = total();
    handler.handle_message("/server/state/activeTG/1", huge);
    EXPECT_EQ(total(), before);
}

TEST(LiveNetwork, ServerRecordsAndFallback) {
    const std::vector<LiveServer> table = {
        {"status.alpha.test", "Alpha", "status.alpha.test", 443, "websockets", true, ""},
        {"mqtt.plain.test", "Plain", "mqtt.plain.test", 1883, "tcp", false, ""},
    };
    const LiveServer listed = live_server_record("status.alpha.test", table);
    EXPECT_EQ(listed.name, "Alpha");
    // The row leaves the path empty, and the lookup fills in the default.
    EXPECT_EQ(listed.ws_path, "/mqtt");
    EXPECT_EQ(live_server_record("mqtt.plain.test", table).transport, "tcp");
    // An unlisted key serves as both name and host; the remaining fields come from fixed defaults.
    const LiveServer custom = live_server_record("my.broker.test", table);
    EXPECT_EQ(custom.name, "my.broker.test");
    EXPECT_EQ(custom.host, "my.broker.test");
    EXPECT_EQ(custom.port, 443);
    EXPECT_EQ(custom.transport, "websockets");
    EXPECT_TRUE(custom.tls);
    EXPECT_EQ(custom.ws_path, "/mqtt");
}

TEST(LiveNetwork, Haversine) {
    EXPECT_DOUBLE_EQ(haversine(48.1, 11.7, 48.1, 11.7), 0.0);
    // One degree of latitude is 6371 · π / 180 km.
    EXPECT_NEAR(haversine(0, 0, 1, 0), 111.19, 0.01);
    EXPECT_NEAR(haversine(52.52, 13.405, 48.1372, 11.5756), 504.4, 1.0);
    // Half the circumference, 6371 · π km, is the largest distance possible.
    EXPECT_NEAR(haversine(0, 0, 0, 180), 20015.1, 0.1);
    // For opposite points, rounding can push the argument of the inverse sine or root just outside
    // its domain, which would give NaN; the result has to stay a number.
    EXPECT_FALSE(std::isnan(haversine(0, 0, -0.0, 180.0000000001)));
}

TEST(LiveNetwork, CarrierDisplay) {
    test::app();
    const std::vector<std::pair<std::string, std::string>> table = {{"sdr.alpha.test", "Alpha"}};
    struct Case {
        const char* carrier;
        const char* expected;
    };
    // Matching ignores case and surrounding spaces and accepts a longer host name. The fourth row
    // shares only "alpha.test" with the table key and still matches. Without a match the first
    // label is dropped, so svx.other.test gives other.test; a name without a dot is returned as
    // written, capitals included.
    const Case cases[] = {
        {"SDR.Alpha.Test", "Alpha"},        {" sdr.alpha.test ", "Alpha"}, {"rx.sdr.alpha.test", "Alpha"},
        {"reflector.alpha.test.example", "Alpha"}, {"svx.other.test", "other.test"}, {"localhost", "localhost"},
        {"LocalHost", "LocalHost"},
    };
    for (const Case& c : cases) EXPECT_EQ(get_carrier_display(c.carrier, table), c.expected) << c.carrier;
    EXPECT_EQ(get_carrier_display("", table), "Unbekannt");
}
