// The reflector status document to live-feed publications: what is read, what is refused, what changes publish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live/LiveMessage.h"
#include "live/ReflectorFeed.h"

using namespace orvenda;

namespace {

// The check is non-fatal: a refused text fails the test with the parser's reason and still returns
// p.nodes, so the caller carries on with that snapshot.
StatusSnapshot parse_ok(const std::string& text) {
    const StatusParse p = parse_reflector_status(text);
    EXPECT_TRUE(p.ok()) << p.error;
    return p.nodes;
}

// A call without a record passes a null Json, which is swapped for the record of a node whose site
// is unknown. Its keys stand in the order of EMPTY_RECORD because the tests compare dumped text,
// where a different key order would count as a difference.
StatusNode node(std::uint32_t tg, bool talking, Json record = {}) {
    if (record.is_null()) record = Json{{"location", ""}, {"lat", nullptr}, {"lon", nullptr}, {"locator", ""}};
    return StatusNode{tg, talking, record};
}

// "topic payload" per publication, with an R for retained ones: short enough to compare whole sequences.
std::vector<std::string> lines(const std::vector<FeedMessage>& messages) {
    // A cleared topic has an empty payload and therefore ends in the separating space, as in "R
    // /server/state/nodes/A ". Expected strings need that trailing space.
    std::vector<std::string> out;
    for (const FeedMessage& m : messages) out.push_back((m.retain ? "R " : "") + m.topic + " " + m.payload);
    return out;
}

// Unknown coordinates are null and unknown texts are empty strings. A zero in place of null would
// put the node at a real position.
const std::string EMPTY_RECORD = R"({"location":"","lat":null,"lon":null,"locator":""})";

}  // namespace

TEST(ReflectorStatus, ReadsNodesTheirTalkGroupsTalkersAndSites) {
    // The nodes cover two layouts: DL1ABC has flat fields with coordinates as text, OE1XYZ has
    // nodeLocation plus a qth list with numeric positions. G0ABC has unusable coordinates and no
    // isTalker. Fields such as sw and monitoredTGs must leave no trace in the record.
    const StatusSnapshot s = parse_ok(R"({"nodes":{
        "DL1ABC":{"tg":262,"isTalker":true,"monitoredTGs":[262,91],"Location":"Münster","LAT":"51.96",
                  "LONG":"7.62","Locator":"JO32QA","sw":"Orvenda"},
        "OE1XYZ":{"tg":0,"isTalker":true,"nodeLocation":"Wien",
                  "qth":[{"name":"home","pos":{"lat":48.2,"long":16.37},"loc":"JN88EF"}]},
        "G0ABC":{"tg":91,"LAT":"0","LONG":"north"}}})");
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s.at("DL1ABC").tg, 262u);
    EXPECT_TRUE(s.at("DL1ABC").talking);
    // The texts "51.96" and "7.62" come out as JSON numbers, under the same four keys that the qth
    // layout yields for OE1XYZ.
    EXPECT_EQ(s.at("DL1ABC").record.dump(), R"({"location":"Münster","lat":51.96,"lon":7.62,"locator":"JO32QA"})");
    // Talking without a talk group is no transmission anyone can hear.
    EXPECT_FALSE(s.at("OE1XYZ").talking);
    EXPECT_EQ(s.at("OE1XYZ").record.dump(), R"({"location":"Wien","lat":48.2,"lon":16.37,"locator":"JN88EF"})");
    // Zero and unreadable coordinates are unknown, and an absent isTalker is silence.
    EXPECT_EQ(s.at("G0ABC").record.dump(), EMPTY_RECORD);
    EXPECT_FALSE(s.at("G0ABC").talking);
    // A reflector with no nodes is a valid state: the parse succeeds with an empty snapshot,
    // unlike the refusals below, which are empty but carry an error.
    EXPECT_TRUE(parse_ok(R"({"nodes":{}})").empty());
}

TEST(ReflectorStatus, RefusesAWholeDocumentWithAnyNodeItCannotRead) {
    // Each row must fail for its own reason. 4294967296 is 2^32, one more than a 32-bit talk group
    // can hold. The "huge" text is valid JSON whose padding alone has MAX_STATUS_DOCUMENT
    // characters, so its size is the ground for refusal. The 200 nested brackets are balanced, yet
    // must be reported as "not JSON" and not as a missing "nodes".
    const struct {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"empty", "", "not JSON"},
        {"cut off", R"({"nodes":{"DL1ABC":{"tg":262)", "not JSON"},
        {"array", "[]", "no \"nodes\""},
        {"nodes not an object", R"({"nodes":[]})", "no \"nodes\""},
        {"node not an object", R"({"nodes":{"DL1ABC":{"tg":262},"DL2ABC":7}})", "node DL2ABC: not an object"},
        {"no talk group", R"({"nodes":{"DL1ABC":{}}})", "no talk group"},
        {"negative talk group", R"({"nodes":{"DL1ABC":{"tg":-1}}})", "no talk group"},
        {"fractional talk group", R"({"nodes":{"DL1ABC":{"tg":2.5}}})", "no talk group"},
        {"talk group beyond 32 bits", R"({"nodes":{"DL1ABC":{"tg":4294967296}}})", "no talk group"},
        {"talk group as text", R"({"nodes":{"DL1ABC":{"tg":"262"}}})", "no talk group"},
        {"isTalker as text", R"({"nodes":{"DL1ABC":{"tg":262,"isTalker":"yes"}}})", "isTalker"},
        {"topic separator in a callsign", R"({"nodes":{"DL1/ABC":{"tg":262}}})", "not a callsign"},
        {"wildcard in a callsign", R"({"nodes":{"DL1#":{"tg":262}}})", "not a callsign"},
        {"blank callsign", R"({"nodes":{"":{"tg":262}}})", "not a callsign"},
        {"long callsign", R"({"nodes":{")" + std::string(33, 'A') + R"(":{"tg":262}}})", "not a callsign"},
        {"huge", R"({"nodes":{},"pad":")" + std::string(MAX_STATUS_DOCUMENT, 'x') + "\"}", "too large"},
        {"too deep", std::string(200, '[') + std::string(200, ']'), "not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StatusParse p = parse_reflector_status(c.text);
        EXPECT_FALSE(p.ok());
        // The reason is searched as a fragment, so the parser may add context such as the callsign
        // around it.
        EXPECT_NE(p.error.find(c.reason), std::string::npos) << p.error;
        // One bad node discards the good ones too: DL1ABC is readable in the "node not an object"
        // row and must still not be returned. A partial snapshot would make the omitted nodes look
        // as if they had left.
        EXPECT_TRUE(p.nodes.empty());
    }
}

TEST(ReflectorFeedChanges, PublishWhatAListenerNeedsInOrder) {
    const Json site = {{"location", "Münster"}, {"lat", 51.96}, {"lon", 7.62}, {"locator", "JO32QA"}};
    // The rows fix one order: stops, node records, talk group lists, starts. Filled lists precede
    // emptied ones, as in the switch from 262 to 91. Records and lists are retained so that a late
    // subscriber gets the current state, while talk events are not. Talk group 0 gets no list: B
    // on 0 publishes its record and nothing else.
    const struct {
        const char* name;
        StatusSnapshot before;
        StatusSnapshot after;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing changed", {{"A", node(262, true)}}, {{"A", node(262, true)}}, {}},
        {"first look: node, list, start",
         {},
         {{"A", node(262, true, site)}, {"B", node(0, false)}},
         {R"(R /server/state/nodes/A {"location":"Münster","lat":51.96,"lon":7.62,"locator":"JO32QA"})",
          "R /server/state/nodes/B " + EMPTY_RECORD, R"(R /server/state/activeTG/262 ["A"])",
          R"(/server/statethr/1 {"talk":"start","call":"A","tg":262,"time":"12:00:00"})"}},
        {"talker stops",
         {{"A", node(262, true)}},
         {{"A", node(262, false)}},
         {R"(/server/statethr/1 {"talk":"stop","call":"A","tg":262,"time":"12:00:00"})"}},
        {"second node joins a talk group",
         {{"A", node(262, false)}, {"B", node(0, false)}},
         {{"A", node(262, false)}, {"B", node(262, false)}},
         {R"(R /server/state/activeTG/262 ["A","B"])"}},
        {"talk group switch while talking: old stop, lists, new start",
         {{"A", node(262, true)}},
         {{"A", node(91, true)}},
         {R"(/server/statethr/1 {"talk":"stop","call":"A","tg":262,"time":"12:00:00"})",
          "R /server/state/activeTG/91 [\"A\"]", "R /server/state/activeTG/262 ",
          R"(/server/statethr/1 {"talk":"start","call":"A","tg":91,"time":"12:00:00"})"}},
        {"talker vanishes: stop, record and list cleared",
         {{"A", node(262, true)}},
         {},
         {R"(/server/statethr/1 {"talk":"stop","call":"A","tg":262,"time":"12:00:00"})", "R /server/state/nodes/A ",
          "R /server/state/activeTG/262 "}},
        {"new site only",
         {{"A", node(0, false)}},
         {{"A", node(0, false, site)}},
         {R"(R /server/state/nodes/A {"location":"Münster","lat":51.96,"lon":7.62,"locator":"JO32QA"})"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The time is passed in, which keeps the payloads fixed. Comparing the whole sequence also
        // catches a surplus publication or a changed order.
        EXPECT_EQ(lines(feed_changes(c.before, c.after, "12:00:00")), c.expected);
    }
}

TEST(ReflectorFeedChanges, EveryPublicationIsWhatTheLiveClientReads) {
    // Between the two snapshots DL1ABC moves from 262 to 91 while talking and gains a site, DL2ABC
    // leaves 9 and disappears, and DL3ABC appears silently on 91.
    const StatusSnapshot before = parse_ok(R"({"nodes":{"DL1ABC":{"tg":262,"isTalker":true},"DL2ABC":{"tg":9}}})");
    const StatusSnapshot after =
        parse_ok(R"({"nodes":{"DL1ABC":{"tg":91,"isTalker":true,"LAT":"51.5","LONG":"7.5"},"DL3ABC":{"tg":91}}})");
    int talkers = 0, nodes = 0, lists = 0;
    for (const FeedMessage& m : feed_changes(before, after, "08:15:00")) {
        SCOPED_TRACE(m.topic + " " + m.payload);
        const LiveMessage lm = parse_live_message(m.topic, m.payload);
        // rfind with start position 0 can match only at the beginning, so this tests for a topic
        // prefix.
        if (m.topic.rfind("/server/state/nodes/", 0) == 0) {
            // A cleared record is an empty retained payload, which the client ignores.
            EXPECT_EQ(lm.kind, m.payload.empty() ? LiveMessage::NONE : LiveMessage::NODE);
            // Adds 1 for a readable record and 0 for a cleared one, so the removal of DL2ABC does
            // not enter the count.
            nodes += lm.kind == LiveMessage::NODE;
        } else if (m.topic.rfind("/server/state/activeTG/", 0) == 0) {
            // An emptied list still has to be read as a list, unlike a cleared record: its empty
            // payload tells the client that the talk group has no nodes left.
            ASSERT_EQ(lm.kind, LiveMessage::ACTIVE_TG);
            ++lists;
        } else {
            ASSERT_EQ(lm.kind, LiveMessage::TALKER);
            // The time given to feed_changes has to survive the way through the payload and the
            // client's parser unchanged.
            EXPECT_EQ(lm.talker["time"], "08:15:00");
            ++talkers;
        }
    }
    EXPECT_EQ(talkers, 2);  // DL1ABC stops on 262 and starts on 91
    EXPECT_EQ(nodes, 2);    // DL1ABC's new site, DL3ABC
    EXPECT_EQ(lists, 3);    // 9 and 262 emptied, 91 filled
}
