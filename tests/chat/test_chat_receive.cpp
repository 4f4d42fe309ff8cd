/*
 * Drives a ChatMQTT without a broker and checks the events, tables and outgoing messages that
 * result. Incoming traffic goes through feed into on_link_message and comes out as events gathered
 * by HubEvents; outgoing traffic ends in a RecordingLink that stores what was published. The clock
 * reads a fixture member, so tests about age set the time themselves. Sending needs
 * on_link_connected first, and talk group and room messages are let through after the chat has
 * been joined. The presence table and the command line program are tested on their own, outside
 * the fixture.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "base/Constants.h"
#include "chat/ChatCipher.h"
#include "chat/ChatImage.h"
#include "chat/ChatTestSupport.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

// Keeps what the client hands to its connection, in order.
class RecordingLink : public ChatLink {
public:
    // The raw text is kept beside the parsed payload because parsing undoes the escapes that one
    // test looks for.
    struct Pub {
        std::string topic;
        Json payload;
        std::string raw;
        int qos;
        bool retain;
    };
    // Parsing at this point makes a payload that is not JSON throw in the publishing call itself.
    // The constant true means that a failed send is not simulated.
    bool publish(const std::string& topic, const std::string& payload, int qos, bool retain) override {
        std::lock_guard<std::mutex> lock(mutex);
        pubs.push_back({topic, Json::parse(payload), payload, qos, retain});
        return true;
    }
    bool subscribe(const std::string& filter, int) override {
        std::lock_guard<std::mutex> lock(mutex);
        subs.push_back(filter);
        return true;
    }
    // Returns copies, so a test can inspect them after the lock is released. The topic must match
    // in full, ROOT included.
    std::vector<Pub> on(const std::string& topic) {
        std::lock_guard<std::mutex> lock(mutex);
        std::vector<Pub> out;
        for (const Pub& p : pubs)
            if (p.topic == topic) out.push_back(p);
        return out;
    }
    // Guards both lists. It is not recursive, so on() must not be called while a test holds it.
    std::mutex mutex;
    std::vector<Pub> pubs;
    std::vector<std::string> subs;
};

const std::string ROOT = "/server/mqtt/orvenda/";

}  // namespace

class ChatReceive : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        chat.set_network_key(test::CHAT_KEY);
        // The lambda reads the member at each call, so assigning now in a test moves the client's
        // clock at once.
        chat.set_clock([this] { return now; });
        // DL1AB becomes the own callsign. The tests below rely on it for dropped echoes, the
        // direct topic and the membership that does not go stale.
        chat.attach_link(link, QStringLiteral("DL1AB"), false, true);
    }
    // dump() throws on broken UTF-8 and can produce nothing but JSON, so malformed payloads go to
    // on_link_message directly.
    void feed(const std::string& level, const Json& payload) { chat.on_link_message(ROOT + level, payload.dump()); }

    // Declared before events and chat because both take its address; members are destroyed in
    // reverse order, so the hub outlives them.
    Signals hub;
    test::HubEvents events{&hub};
    ChatMQTT chat{&hub};
    // Shared ownership lets the test look into the same link object that it handed to the client.
    std::shared_ptr<RecordingLink> link = std::make_shared<RecordingLink>();
    QDateTime now{QDate(2024, 6, 1), QTime(12, 0, 0)};
};

TEST_F(ChatReceive, PresenceFillsTheTablesByStatusAndChatMode) {
    struct Case {
        Json presence;
        bool in_all, visible;
    };
    // The status alone decides in_all, while visible also needs a chat value other than offline;
    // busy therefore stays visible.
    const Case cases[] = {
        {{{"call", "DL2XY"}, {"status", "online"}, {"chat", "online"}}, true, true},
        {{{"call", "DL2XY"}, {"status", "online"}, {"chat", "busy"}}, true, true},
        {{{"call", "DL2XY"}, {"status", "online"}, {"chat", "offline"}}, true, false},
        {{{"call", "DL2XY"}, {"status", "online"}}, true, true},  // missing chat counts as online
        {{{"call", "DL2XY"}, {"status", "offline"}}, false, false},
        {{{"call", "DL2XY"}, {"status", "online"}, {"chat", 7}}, true, true},  // wrong type: as if missing
    };
    // The cases share one callsign, so each presence replaces the previous one, and the offline
    // case has to remove an entry that the case before it left behind.
    for (const Case& c : cases) {
        events.clear();
        feed("chat/presence/DL2XY", c.presence);
        EXPECT_EQ(chat.all_clients().count("DL2XY"), c.in_all ? 1u : 0u) << c.presence;
        EXPECT_EQ(chat.online_users().count("DL2XY"), c.visible ? 1u : 0u) << c.presence;
        // One event is due even when the client goes offline, since listeners must learn about
        // that too.
        ASSERT_EQ(events.count("chat_presence"), 1u);
        EXPECT_EQ(events.named("chat_presence")[0]["visible"], c.visible);
    }
    // A presence without a callsign is dropped; a repeated one is reported again.
    events.clear();
    // The callsign in the topic does not make up for the missing one, unlike in the membership
    // messages further down.
    feed("chat/presence/X", {{"status", "online"}});
    EXPECT_EQ(events.count("chat_presence"), 0u);
    feed("chat/presence/DL2XY", cases[0].presence);
    feed("chat/presence/DL2XY", cases[0].presence);
    EXPECT_EQ(events.count("chat_presence"), 2u);
    // The table hands back the presence as it was received, since these fields are within the
    // bounds.
    EXPECT_EQ(chat.online_users()["DL2XY"], cases[0].presence);
}

TEST_F(ChatReceive, StaleRoomMembersCountAsLeft) {
    struct Case {
        QTime now;
        const char* stamp;
        const char* call;
        bool joined;
    };
    // The stamp has no date, so a negative difference wraps by one day: 00:00:20 minus 23:59:30 is
    // 20 - 86370 = -86350, plus 86400 gives 50 s. A stamp that lies ahead of the clock thus counts
    // as old: 00:30:00 minus 13:00:00 gives 41400 s.
    const Case cases[] = {
        {QTime(12, 0, 0), "11:57:55", "DL2XY", false},  // 125 s ago
        {QTime(12, 0, 0), "11:58:00", "DL2XY", true},   // 120 s: still fresh
        {QTime(0, 0, 20), "23:59:30", "DL2XY", true},   // 50 s, across midnight
        {QTime(0, 30, 0), "13:00:00", "DL2XY", false},  // 41400 s
        {QTime(12, 0, 0), "11:00:00", "DL1AB", true},   // own membership is never stale
        {QTime(12, 0, 0), "no time", "DL2XY", true},    // unreadable: no test
        {QTime(12, 0, 0), "", "DL2XY", true},
    };
    for (const Case& c : cases) {
        now = QDateTime(QDate(2024, 6, 2), c.now);
        events.clear();
        // Each payload says joined, so a false result can come from the age of the stamp alone.
        feed(std::string("chat/room_members/r1_1000/") + c.call,
             {{"call", c.call}, {"status", "joined"}, {"room_name", "Runde"}, {"time", c.stamp}});
        ASSERT_EQ(events.count("room_member_changed"), 1u) << c.stamp;
        EXPECT_EQ(events.named("room_member_changed")[0]["joined"], c.joined) << c.stamp;
        // The room is the same in all cases, so a stale stamp must also take out a member that an
        // earlier case put in.
        EXPECT_EQ(chat.room_members()["r1_1000"].count(c.call), c.joined ? 1u : 0u) << c.stamp;
    }
    // Callsign from the topic when the payload has none; too few levels: dropped.
    events.clear();
    // The second message does name a callsign, but its topic has no member level and that decides;
    // hence one event for the two.
    feed("chat/room_members/r2_1000/DL3ZZ", {{"status", "joined"}});
    feed("chat/room_members/r2_1000", {{"status", "joined"}, {"call", "DL4AA"}});
    EXPECT_EQ(chat.room_members()["r2_1000"], (std::set<std::string>{"DL3ZZ"}));
    EXPECT_EQ(events.count("room_member_changed"), 1u);
}

// Three messages count: two joins and one leave. The others are dropped because the group is not a
// number, is negative or is far beyond 32 bits, or because the member level is missing. DL3ZZ,
// known from its topic alone, is the one left in group 262.
TEST_F(ChatReceive, TalkGroupMembership) {
    feed("chat/tg_members/262/DL2XY", {{"call", "DL2XY"}, {"status", "joined"}, {"time", "12:00:00"}});
    feed("chat/tg_members/262/DL3ZZ", {{"status", "joined"}});
    feed("chat/tg_members/262/DL2XY", {{"call", "DL2XY"}, {"status", "left"}});
    feed("chat/tg_members/abc/DL4AA", {{"status", "joined"}});
    feed("chat/tg_members/-5/DL4AA", {{"status", "joined"}});
    feed("chat/tg_members/99999999999/DL4AA", {{"status", "joined"}});
    feed("chat/tg_members/262", {{"status", "joined"}, {"call", "DL4AA"}});
    EXPECT_EQ(chat.get_tg_member_list(262), QStringList{QStringLiteral("DL3ZZ")});
    // Asking for a group nobody has joined gives an empty list.
    EXPECT_EQ(chat.get_tg_member_list(263), QStringList());
    EXPECT_EQ(events.count("tg_member_changed"), 3u);
}

TEST_F(ChatReceive, VersionAcknowledgementAndReactions) {
    // Naming the running build or no version at all raises no event. The two other versions do,
    // and a missing info arrives as empty text.
    feed("version", {{"version", BUILD_VERSION}});
    feed("version", {{"info", "no version"}});
    feed("version", {{"version", "V1.0.0"}, {"info", "alt"}});
    feed("version", {{"version", "V9.9.9"}});
    const auto versions = events.named("version_update");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[0]["info"], "alt");
    EXPECT_EQ(versions[1]["info"], "");

    feed("chat/ack/DL1AB", {{"msg_id", "1_1000"}, {"from", "DL2XY"}, {"read_time", "12:00:05"}});
    // An acknowledgement with an empty message id points at nothing and is dropped.
    feed("chat/ack/DL1AB", {{"msg_id", ""}, {"from", "DL2XY"}});
    ASSERT_EQ(events.count("chat_ack"), 1u);
    EXPECT_EQ(events.named("chat_ack")[0]["read_time"], "12:00:05");

    feed("chat/reaction", {{"from", "DL2XY"}, {"msg_id", "1_1000"}, {"emoji", "👍"}});
    // A removal is reported as an empty emoji, although the payload still names the one taken
    // away. The message before it has no action and counts as setting.
    feed("chat/reaction", {{"from", "DL2XY"}, {"msg_id", "1_1000"}, {"emoji", "👍"}, {"action", "remove"}});
    feed("chat/reaction", {{"from", "DL1AB"}, {"msg_id", "1_1000"}, {"emoji", "👍"}});  // own: dropped
    const auto reactions = events.named("chat_reaction");
    ASSERT_EQ(reactions.size(), 2u);
    EXPECT_EQ(reactions[0]["emoji"], "👍");
    EXPECT_EQ(reactions[1]["emoji"], "");
}

TEST_F(ChatReceive, ChatMessagesAreDecipheredOwnOnesDropped) {
    chat.on_link_connected(0);
    // Without these two joins the talk group and room messages below would be dropped before their
    // text is looked at.
    chat.join_tg_chat(262);
    chat.join_room(QStringLiteral("r1_1000"));
    const std::string text = chat_encrypt("Grüße an alle", test::CHAT_KEY);
    feed("chat/group", {{"from", "DL2XY"}, {"text", text}, {"time", "12:00:00"}, {"msg_id", "1_1000"}});
    feed("chat/group", {{"from", "DL1AB"}, {"text", text}, {"type", "group"}});
    feed("chat/tg/262", {{"from", "DL2XY"}, {"text", "not enciphered"}, {"type", "tg_chat"}, {"tg", 262}});
    feed("chat/direct/DL1AB", {{"from", "DL2XY"}, {"text", 42}, {"type", "direct"}});
    // What a wrong key turns the text into is left open; the test asks just that the message still
    // arrives and its text is a string.
    feed("chat/room/r1_1000", {{"from", "DL2XY"}, {"text", chat_encrypt("x", "another key")}, {"type", "room_chat"}});
    const auto messages = events.named("chat_message");
    // Of the five messages the one sent by DL1AB is missing, so the indices below skip it.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0]["message"]["text"], "Grüße an alle");
    EXPECT_EQ(messages[0]["message"]["msg_id"], "1_1000");
    EXPECT_EQ(messages[1]["message"]["text"], "not enciphered");  // kept as received
    EXPECT_EQ(messages[2]["message"]["text"], 42);
    EXPECT_TRUE(messages[3]["message"]["text"].is_string());
}

TEST_F(ChatReceive, PicturesAboveTheBoundAreRefusedAndReported) {
    const auto jpeg_b64 = [](const QImage& img) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        img.save(&buffer, "JPEG");
        return base64_encode(bytes.toStdString());
    };
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    // Decoded back to bytes so that the frame header can be patched; the rest stays a valid JPEG.
    QByteArray huge_header = QByteArray::fromStdString(*base64_decode_strict(jpeg_b64(small)));
    // The high byte of the height sits at offset 5 and that of the width at 7. The low bytes keep
    // the small picture's 30 and 40, so the claim is 0xFF00 + 30 = 65310 high and 0xFF00 + 40 =
    // 65320 wide.
    const int sof = huge_header.indexOf(QByteArray("\xFF\xC0", 2));
    huge_header[sof + 5] = static_cast<char>(0xFF);  // height 65280
    huge_header[sof + 7] = static_cast<char>(0xFF);  // width 65320
    feed("chat/group", {{"from", "DL2XY"}, {"image", chat_encrypt(jpeg_b64(small), test::CHAT_KEY)}});
    feed("chat/group",
         {{"from", "DL2XY"}, {"image", chat_encrypt(base64_encode(huge_header.toStdString()), test::CHAT_KEY)}});
    const auto messages = events.named("chat_message");
    ASSERT_EQ(messages.size(), 1u);
    // The event carries the deciphered base64 text, not an image, so the receiver decodes it once
    // more.
    EXPECT_EQ(decode_chat_picture(messages[0]["message"]["image"].get<std::string>()).image.size(), QSize(40, 30));
    // The refused picture raises no message event, but it leaves one log line that gives the
    // reason.
    ASSERT_EQ(events.logs().size(), 1u);
    EXPECT_NE(events.logs()[0].find("Bild zu groß"), std::string::npos) << events.logs()[0];
}

TEST_F(ChatReceive, MalformedPayloadsAreDroppedNeverFatal) {
    // These cover empty input, text that is no JSON, JSON that is no object, a cut-off object, a
    // byte that is not UTF-8, and well-formed arrays nested 10000 deep.
    const std::string payloads[] = {
        "",
        "not json",
        "[1,2,3]",
        "42",
        "\"text\"",
        "null",
        "{\"from\": \"DL2XY\"",
        "{\"a\":\"\xff\"}",
        std::string(10000, '[') + std::string(10000, ']'),
    };
    const std::string topics[] = {"version",        "chat/reaction",       "chat/presence/X",
                                  "chat/ack/DL1AB", "chat/tg_members/1/X", "chat/room_members/r/X",
                                  "chat/group"};
    for (const std::string& topic : topics)
        for (const std::string& payload : payloads) chat.on_link_message(ROOT + topic, payload);
    // Fields of the wrong type are read as missing.
    const Json wrong = {{"call", 1}, {"from", {1, 2}}, {"status", true}, {"msg_id", 5}, {"version", {}}, {"time", 3}};
    for (const std::string& topic : topics) feed(topic, wrong);
    // Events are not cleared between the two loops, so these counts cover the malformed payloads
    // as well.
    EXPECT_EQ(events.count("chat_message"), 0u);  // a sender that is no callsign: dropped
    EXPECT_EQ(events.count("version_update") + events.count("chat_ack") + events.count("chat_reaction") +
                  events.count("chat_presence"),
              0u);
    EXPECT_EQ(events.count("tg_member_changed"), 1u);  // callsign from the topic level
    // One byte above the limit, which is the smallest size that has to be refused.
    chat.on_link_message(ROOT + "chat/group", std::string(ChatMQTT::MAX_PAYLOAD_BYTES + 1, ' '));
    EXPECT_EQ(events.count("chat_message"), 0u);
}

TEST_F(ChatReceive, SendingBuildsEncipheredPayloadsAndLocalCopies) {
    EXPECT_EQ(chat.send_group(QStringLiteral("hallo")), std::nullopt) << "not connected yet";
    // The room id is made locally, so it is returned even without a connection.
    EXPECT_TRUE(chat.create_room(QStringLiteral("Runde")).startsWith('r'));
    EXPECT_TRUE(link->pubs.empty()) << "create_room while disconnected publishes nothing";
    // Set before connecting, this state goes out with the connect; talk group 7777 is shown as
    // idle.
    chat.update_presence(7777, false);
    chat.on_link_connected(0);
    const auto presence = link->on(ROOT + "chat/presence/DL1AB");
    ASSERT_EQ(presence.size(), 1u);
    EXPECT_EQ(presence[0].payload["tg"], "idle");
    // Retained, so the broker can hand the presence to clients that subscribe later.
    EXPECT_TRUE(presence[0].retain);
    EXPECT_EQ(presence[0].qos, 0);

    const Json reply = reply_to_object("DL2XY", "Frage?", "9_1000", false);
    // Leading and trailing white space is cut off; the returned copy holds the plain text while
    // the wire carries the enciphered one.
    const auto local = chat.send_direct(QStringLiteral("DL2XY"), QStringLiteral("  Antwort 📻\n "), reply);
    ASSERT_TRUE(local);
    EXPECT_EQ((*local)["text"], "Antwort 📻");
    const auto sent = link->on(ROOT + "chat/direct/DL2XY");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].qos, 1);
    EXPECT_EQ(chat_decrypt(sent[0].payload["text"].get<std::string>(), test::CHAT_KEY), "Antwort 📻");
    EXPECT_EQ(sent[0].raw.find("\xF0"), std::string::npos) << "non-ASCII escaped on the wire";
    // With the text swapped in, the copies must be identical. Comparing dumps includes the key
    // order, which comparing values might not.
    Json expected = *local;
    expected["text"] = sent[0].payload["text"];
    EXPECT_EQ(sent[0].payload.dump(), expected.dump());
    // Nothing remains after trimming, so nothing is sent.
    EXPECT_EQ(chat.send_group(QStringLiteral(" \n\t ")), std::nullopt);

    chat.set_tg_name_lookup([](std::int64_t tg) { return "TG " + std::to_string(tg); });
    // The own callsign is skipped and the result counts the invitations sent: 0 for DL1AB alone, 2
    // when two others are listed.
    EXPECT_EQ(chat.send_tg_invite(262, {QStringLiteral("DL1AB")}), 0);
    EXPECT_EQ(chat.send_tg_invite(262, {QStringLiteral("DL1AB"), QStringLiteral("DL2XY"), QStringLiteral("DL3ZZ")}), 2);
    const auto invite = link->on(ROOT + "chat/direct/DL3ZZ");
    ASSERT_EQ(invite.size(), 1u);
    // The name in brackets comes from the lookup set above, and the invitation text is enciphered
    // like an ordinary message.
    EXPECT_EQ(chat_decrypt(invite[0].payload["text"].get<std::string>(), test::CHAT_KEY),
              "📨 DL1AB hat TG 262 (TG 262) Chat geöffnet");
}

TEST(PresenceTable, BoundedOldestOfflineFirstTheKeptEntryNever) {
    PresenceTable table(4);
    table.put("ME", Json(), true, true, "ME");
    table.put("A", Json(), false, false, "ME");
    table.put("B", Json(), true, true, "ME");
    table.put("C", Json(), false, false, "ME");
    table.put("D", Json(), true, false, "ME");  // online, chat offline
    EXPECT_EQ(table.size(), 4u);
    EXPECT_FALSE(table.visible_of("A")) << "the oldest offline entry goes first";
    // The table now holds ME, B, C and D. C is the offline entry, so it goes before B although B
    // is older.
    table.put("E", Json(), true, true, "ME");
    EXPECT_FALSE(table.visible_of("C"));
    table.put("F", Json(), true, true, "ME");  // no offline one left: the oldest online one, but never ME
    EXPECT_FALSE(table.visible_of("B"));
    EXPECT_EQ(table.visible_of("ME"), true);
    // A renewed entry is young again; the counts follow every change.
    table.put("D", Json(), true, true, "ME");
    // Renewing D left the order ME, E, F, D, with no offline entry among them. ME is kept, so E
    // goes; the newcomer G stays although it is offline itself. The table ends as ME, F, D and G,
    // three of them online and visible.
    table.put("G", Json(), false, false, "ME");
    EXPECT_FALSE(table.visible_of("E"));
    EXPECT_EQ(table.online_count(), 3u);
    EXPECT_EQ(table.visible_count(), 3u);
    EXPECT_EQ(table.visible().size(), 3u);
    EXPECT_EQ(table.online().size(), 3u);
}

TEST_F(ChatReceive, PresenceKeepsOnlyItsBoundedFieldsAndMustMatchItsTopic) {
    // This payload is over 3500 bytes long and must still be accepted, so MAX_PRESENCE_BYTES
    // cannot drop below that without changing the test.
    const Json fat = {{"call", "DL2XY"},
                      {"status", "online"},
                      {"chat", "busy"},
                      {"tg", 262},
                      {"build", std::string(500, 'b')},
                      {"carrier", std::string(1000, 'c')},
                      {"extra", std::string(2000, 'x')},
                      {"nested", {{"a", {1, 2, 3}}}}};
    feed("chat/presence/DL2XY", fat);
    const Json kept = chat.online_users()["DL2XY"];
    EXPECT_FALSE(kept.contains("extra"));
    EXPECT_FALSE(kept.contains("nested"));
    EXPECT_EQ(kept["tg"], 262);
    // Long values are shortened instead of refused: build to 32 characters and carrier to 253.
    EXPECT_EQ(kept["build"].get<std::string>().size(), 32u);
    EXPECT_EQ(kept["carrier"].get<std::string>().size(), 253u);

    events.clear();
    // The padding alone uses up the limit, so the braces and the other fields push the payload
    // over it.
    Json big = {{"call", "DL3ZZ"}, {"status", "online"}, {"pad", std::string(ChatMQTT::MAX_PRESENCE_BYTES, 'x')}};
    feed("chat/presence/DL3ZZ", big);
    // If this were believed, DL2XY would vanish from the table; the checks below make sure that it
    // is still there.
    feed("chat/presence/DL4AA", {{"call", "DL2XY"}, {"status", "offline"}});  // speaks for another client
    feed("chat/presence/#", {{"call", "#"}, {"status", "online"}});
    feed("chat/presence/dl5bb", {{"call", "dl5bb"}, {"status", "online"}});
    EXPECT_EQ(events.count("chat_presence"), 0u);
    EXPECT_EQ(chat.client_count(), 1u);
    EXPECT_EQ(chat.online_users().count("DL2XY"), 1u);
    // Just within the bound it counts.
    big["pad"] = std::string(ChatMQTT::MAX_PRESENCE_BYTES - 100, 'x');
    feed("chat/presence/DL3ZZ", big);
    EXPECT_EQ(chat.client_count(), 2u);
}

TEST_F(ChatReceive, OutsideCallsignsAndRoomIdsNeverBecomeTopicLevels) {
    chat.on_link_connected(0);
    chat.join_room(QStringLiteral("r1_1000"));
    // Connecting and joining may have published messages; clearing them lets the final count cover
    // the attempts below alone.
    link->pubs.clear();
    // Received: a sender, reader or member that is no callsign, a room id of another form.
    feed("chat/group", {{"from", "#"}, {"text", "x"}, {"msg_id", "1_1"}});
    feed("chat/group", {{"from", "DL2XY/+"}, {"text", "x"}, {"msg_id", "1_2"}});
    feed("chat/ack/DL1AB", {{"msg_id", "1_1"}, {"from", "+"}});
    feed("chat/reaction", {{"from", "#"}, {"msg_id", "1_1"}, {"emoji", "👍"}});
    feed("chat/tg_members/262/+", {{"status", "joined"}});
    // The payload names another callsign than the topic, so the membership is dropped although
    // both are well formed.
    feed("chat/tg_members/262/DL2XY", {{"call", "DL3ZZ"}, {"status", "joined"}});
    feed("chat/room_members/r1_1000/DL2XY", {{"call", "#"}, {"status", "joined"}});
    feed("chat/direct/DL1AB", {{"from", "DL2XY"}, {"type", "room_invite"}, {"room_id", "#"}, {"text", "x"}});
    // Counts cannot be negative, so a sum of zero means that none of these events occurred.
    EXPECT_EQ(events.count("chat_message") + events.count("chat_ack") + events.count("chat_reaction") +
                  events.count("tg_member_changed") + events.count("room_member_changed"),
              0u);
    // An invitation keeps only the members that are callsigns.
    feed("chat/direct/DL1AB", {{"from", "DL2XY"},
                               {"type", "room_invite"},
                               {"room_id", "r2_2000"},
                               {"members", {"DL2XY", "#", 5, "DL3ZZ"}},
                               {"text", "x"}});
    ASSERT_EQ(events.count("chat_message"), 1u);
    EXPECT_EQ(events.named("chat_message")[0]["message"]["members"], Json({"DL2XY", "DL3ZZ"}));

    // Sent: nothing reaches the link with such a level.
    chat.send_ack(QStringLiteral("1_1"), QStringLiteral("#"));
    EXPECT_EQ(chat.send_direct(QStringLiteral("#"), QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(chat.send_direct(QStringLiteral("DL2XY/+"), QStringLiteral("x")), std::nullopt);
    EXPECT_EQ(chat.send_room_chat(QStringLiteral("r1_1000/#"), QStringLiteral("x")), std::nullopt);
    chat.join_room(QStringLiteral("+"));
    chat.leave_room(QStringLiteral("#"));
    EXPECT_EQ(chat.send_room_invite(QStringLiteral("#"), QStringLiteral("x"), {QStringLiteral("DL2XY")}), 0);
    // The bad callsign is skipped without stopping the loop, so DL2XY still gets its invitation.
    // This is the one message that the final check finds.
    EXPECT_EQ(chat.send_tg_invite(262, {QStringLiteral("#"), QStringLiteral("DL2XY")}), 1);
    EXPECT_EQ(chat.send_room_invite(QStringLiteral("r1_1000"), QStringLiteral("x"), {QStringLiteral("+")}), 0);
    std::lock_guard<std::mutex> lock(link->mutex);
    // send_ack, join_room and leave_room return nothing that is tested here, so their refusal
    // shows in this count.
    ASSERT_EQ(link->pubs.size(), 1u);
    EXPECT_EQ(link->pubs[0].topic, ROOT + "chat/direct/DL2XY");
}

TEST_F(ChatReceive, TheTopicSaysWhatAMessageIsNotItsPayload) {
    chat.on_link_connected(0);
    chat.join_tg_chat(262);
    chat.join_room(QStringLiteral("r1_1000"));
    struct Case {
        const char* topic;
        Json payload;
        const char* type;  // nullptr: dropped
        Json tg, room_id;
    };
    // A null tg or room_id in a case means that the field is not compared.
    const Json none;
    // The topic overrides the type, the group number and the room id in the payload. Invitations
    // are the exception: the type tg_invite is kept on the direct topic and dropped on the group
    // topic.
    const Case cases[] = {
        {"chat/group", {{"type", "tg_chat"}, {"tg", 263}}, "group", none, none},
        {"chat/group", {{"type", "direct"}}, "group", none, none},
        {"chat/group", {{"type", "tg_invite"}, {"tg", 263}}, nullptr, none, none},
        {"chat/direct/DL1AB", {{"type", "tg_chat"}, {"tg", 263}}, "direct", none, none},
        {"chat/direct/DL1AB", {{"type", "tg_invite"}, {"tg", 263}}, "tg_invite", 263, none},
        {"chat/direct/DL9ZZ", {{"type", "direct"}}, nullptr, none, none},
        {"chat/tg/262", {{"type", "group"}, {"tg", 263}}, "tg_chat", 262, none},
        {"chat/tg/263", {{"type", "tg_chat"}, {"tg", 263}}, nullptr, none, none},  // never joined
        {"chat/tg/abc", {{"type", "tg_chat"}}, nullptr, none, none},
        {"chat/room/r1_1000", {{"type", "group"}, {"room_id", "r9_9999"}}, "room_chat", none, "r1_1000"},
        {"chat/room/r9_9999", {{"type", "room_chat"}}, nullptr, none, none},
        {"chat/elsewhere", {{"type", "group"}}, nullptr, none, none},
    };
    for (const Case& c : cases) {
        events.clear();
        Json m = c.payload;
        // Sender and text are added to each case, so a drop cannot be due to a missing field.
        m["from"] = "DL2XY";
        m["text"] = "x";
        feed(c.topic, m);
        SCOPED_TRACE(std::string(c.topic) + " " + c.payload.dump());
        if (!c.type) {
            EXPECT_EQ(events.count("chat_message"), 0u);
            continue;
        }
        ASSERT_EQ(events.count("chat_message"), 1u);
        const Json got = events.named("chat_message")[0]["message"];
        EXPECT_EQ(got["type"], c.type);
        if (!c.tg.is_null()) {
            EXPECT_EQ(got["tg"], c.tg);
        }
        if (!c.room_id.is_null()) {
            EXPECT_EQ(got["room_id"], c.room_id);
        }
    }
    // A chat left stays silent, although the broker keeps delivering it.
    chat.leave_tg_chat(262);
    events.clear();
    feed("chat/tg/262", {{"from", "DL2XY"}, {"text", "x"}});
    EXPECT_EQ(events.count("chat_message"), 0u);
}

// Runs the built program itself and reads its exit code: 2 for arguments it cannot accept, 1 for
// settings without a callsign.
TEST(ChatCliWithoutBroker, RefusesWhatItCannotDo) {
    test::app();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settings = dir.filePath(QStringLiteral("s.json"));
    test::write_file(settings, R"({"call": ""})");
    QByteArray out;
    // --chat follows a reflector connection, so it needs --connect.
    EXPECT_EQ(test::run_program(QStringLiteral(ORVENDA_CLI_PATH), {QStringLiteral("--chat")}, &out), 2)
        << out.toStdString();
    EXPECT_NE(out.indexOf("--connect"), -1) << out.toStdString();
    // No callsign, no chat.
    EXPECT_EQ(test::run_program(QStringLiteral(ORVENDA_CLI_PATH),
                                {QStringLiteral("--chat-only"), QStringLiteral("--settings"), settings}, &out),
              1)
        << out.toStdString();
    EXPECT_NE(out.indexOf("no callsign"), -1) << out.toStdString();
    // A recipient or room that would be a wildcard or another topic is refused before anything starts.
    const QStringList refused[] = {{QStringLiteral("--to"), QStringLiteral("#")},
                                   {QStringLiteral("--to"), QStringLiteral("DL2XY/+")},
                                   {QStringLiteral("--room"), QStringLiteral("r1_1000/#")},
                                   {QStringLiteral("--room"), QStringLiteral("Stammtisch")}};
    for (const QStringList& target : refused) {
        EXPECT_EQ(test::run_program(QStringLiteral(ORVENDA_CLI_PATH),
                                    QStringList{QStringLiteral("--chat-send"), QStringLiteral("hi")} + target, &out),
                  2)
            << target.join(' ').toStdString() << out.toStdString();
        // The output must name the option at fault, not merely end with the right code.
        EXPECT_NE(out.indexOf(target[0].toUtf8() + " needs"), -1) << out.toStdString();
    }
}
