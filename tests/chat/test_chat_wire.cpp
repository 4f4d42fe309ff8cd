/*
 * Fixes the exact text of chat payloads, topics and identifiers. A builder makes a JSON object,
 * wire_text turns it into a string, and the test compares that with a literal, so key order,
 * number types and escapes count as much as the values. Times and message ids are passed in as
 * arguments, which keeps the expected payloads constant. The last test covers the checks that
 * decide which callsigns and room ids may become a topic level.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "chat/ChatWire.h"

using namespace orvenda;

TEST(ChatWire, MessagesKeepTheirKeyOrderAndEscapeNonAscii) {
    const Json reply = reply_to_object("DL2XY", "Grüße 📻", "17_1000", false);
    struct Case {
        // The destination sets the type and the extra key: to follows from, while tg or room_id
        // stands between type and msg_id. The field argument names the key that holds the content,
        // text or image.
        ChatDestination dest;
        const char* field;
        Json reply;
        const char* expected;
    };
    const Case cases[] = {
        {ChatDestination::group(), "text", Json(),
         R"({"from":"DL1AB","text":"F","time":"12:00:01","type":"group","msg_id":"1_1000"})"},
        {ChatDestination::direct("DL2XY-TRX"), "text", Json(),
         R"({"from":"DL1AB","to":"DL2XY-TRX","text":"F","time":"12:00:01","type":"direct","msg_id":"1_1000"})"},
        {ChatDestination::tg_chat(26298), "text", Json(),
         R"({"from":"DL1AB","text":"F","time":"12:00:01","type":"tg_chat","tg":26298,"msg_id":"1_1000"})"},
        {ChatDestination::room("r17_1234"), "image", Json(),
         R"({"from":"DL1AB","image":"F","time":"12:00:01","type":"room_chat","room_id":"r17_1234","msg_id":"1_1000"})"},
        {ChatDestination::group(), "text", reply,
         R"({"from":"DL1AB","text":"F","time":"12:00:01","type":"group","msg_id":"1_1000","reply_to":)"
         R"({"from":"DL2XY","text":"Gr\u00fc\u00dfe \ud83d\udcfb","msg_id":"17_1000","is_image":false}})"},
        // A picture never carries a reply.
        {ChatDestination::group(), "image", reply,
         R"({"from":"DL1AB","image":"F","time":"12:00:01","type":"group","msg_id":"1_1000"})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wire_text(chat_message(c.dest, "DL1AB", c.field, "F", "12:00:01", "1_1000", c.reply)), c.expected);
}

TEST(ChatWire, DestinationsPickTheirTopics) {
    EXPECT_EQ(ChatDestination::group().topic(), "/server/mqtt/orvenda/chat/group");
    EXPECT_EQ(ChatDestination::direct("DL2XY-TRX").topic(), "/server/mqtt/orvenda/chat/direct/DL2XY-TRX");
    EXPECT_EQ(ChatDestination::tg_chat(262).topic(), "/server/mqtt/orvenda/chat/tg/262");
    EXPECT_EQ(ChatDestination::room("r1_1000").topic(), "/server/mqtt/orvenda/chat/room/r1_1000");
    EXPECT_EQ(tg_members_topic(262, "DL1AB"), "/server/mqtt/orvenda/chat/tg_members/262/DL1AB");
    EXPECT_EQ(room_members_topic("r1_1000", "DL1AB"), "/server/mqtt/orvenda/chat/room_members/r1_1000/DL1AB");
    // The topic builder does not check the level, so it also serves for the wildcard filter of a
    // subscription.
    EXPECT_EQ(chat_topic(ChatTopics::TOPIC_PRESENCE, "+"), "/server/mqtt/orvenda/chat/presence/+");
}

TEST(ChatWire, ControlPayloads) {
    struct Case {
        Json payload;
        const char* expected;
    };
    // The tg field changes its type: a number for a usable group, the text "idle" for group 7777
    // or when the second argument of presence_tg is true. An offline presence has neither chat nor
    // tg, and leaving a room omits the room name although it was passed in.
    const Case cases[] = {
        {presence_online("DL1AB", "08:15:00", "busy", presence_tg(262, false), "V1.65.18", "refl.example"),
         R"({"call":"DL1AB","status":"online","time":"08:15:00","chat":"busy","tg":262,"build":"V1.65.18",)"
         R"("carrier":"refl.example"})"},
        {presence_online("DL1AB", "08:15:00", "online", presence_tg(7777, false), "V1", ""),
         R"({"call":"DL1AB","status":"online","time":"08:15:00","chat":"online","tg":"idle","build":"V1","carrier":""})"},
        {presence_online("DL1AB", "08:15:00", "online", presence_tg(262, true), "V1", ""),
         R"({"call":"DL1AB","status":"online","time":"08:15:00","chat":"online","tg":"idle","build":"V1","carrier":""})"},
        {presence_offline("DL1AB", "08:15:00", "V1", "c"),
         R"({"call":"DL1AB","status":"offline","time":"08:15:00","build":"V1","carrier":"c"})"},
        {ack_payload("1_1000", "DL2XY", "09:00:00"), R"({"msg_id":"1_1000","from":"DL2XY","read_time":"09:00:00"})"},
        {reaction_payload("DL2XY", "1_1000", "👍", "set", "09:00:00"),
         R"({"from":"DL2XY","msg_id":"1_1000","emoji":"\ud83d\udc4d","action":"set","time":"09:00:00"})"},
        {tg_membership("DL1AB", true, "10:00:00"), R"({"call":"DL1AB","status":"joined","time":"10:00:00"})"},
        {tg_membership("DL1AB", false, "10:00:00"), R"({"call":"DL1AB","status":"left","time":"10:00:00"})"},
        {room_membership("DL1AB", true, "Café", "10:00:00"),
         R"({"call":"DL1AB","status":"joined","room_name":"Caf\u00e9","time":"10:00:00"})"},
        {room_membership("DL1AB", false, "Café", "10:00:00"), R"({"call":"DL1AB","status":"left","time":"10:00:00"})"},
        {tg_invite("DL1AB", "10:00:00", 262, "TG 262", "E"),
         R"({"from":"DL1AB","time":"10:00:00","type":"tg_invite","tg":262,"tg_name":"TG 262","text":"E"})"},
        {room_invite("DL1AB", "10:00:00", "r1_1000", "Runde", {"DL1AB", "DL2XY"}, "E"),
         R"({"from":"DL1AB","time":"10:00:00","type":"room_invite","room_id":"r1_1000","room_name":"Runde",)"
         R"("members":["DL1AB","DL2XY"],"text":"E"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(wire_text(c.payload), c.expected);
    // The invitation sentences are built apart from the payload, which takes its text as a
    // finished argument, shown as "E" above.
    EXPECT_EQ(tg_invite_text("DL1AB", 262, "Bayern"), "📨 DL1AB hat TG 262 (Bayern) Chat geöffnet");
    EXPECT_EQ(room_invite_text("DL1AB", "Runde"), "📨 DL1AB lädt dich zu 'Runde' ein");
}

TEST(ChatWire, ReplyQuotesAtMostEightyCharactersAndNothingOfAPicture) {
    std::string long_text;
    // This is 100 characters but 200 bytes, so a cut that counted bytes would keep 40 of them or
    // could split one.
    for (int i = 0; i < 100; ++i) long_text += "ä";
    const Json r = reply_to_object("DL2XY", long_text, "", false);
    EXPECT_EQ(QString::fromStdString(r["text"].get<std::string>()).size(), 80);
    // Each emoji is four bytes in UTF-8 and two units in UTF-16; counting whole characters keeps
    // two of them intact.
    EXPECT_EQ(first_chars("📻📻📻", 2), "📻📻");
    // The text passed for a picture is discarded, and is_image tells the reader what was quoted.
    const Json picture = reply_to_object("DL2XY", "ignored", "5_1000", true);
    EXPECT_EQ(wire_text(picture), R"({"from":"DL2XY","text":"","msg_id":"5_1000","is_image":true})");
}

TEST(ChatWire, IdentifiersAndTimes) {
    // Message ids start with milliseconds, room ids with r and seconds. The suffix runs from 1000
    // to 9999, so it has four digits without padding.
    const QRegularExpression msg_id(QStringLiteral("^1718000000123_[1-9][0-9]{3}$"));
    const QRegularExpression room_id(QStringLiteral("^r1718000000_[1-9][0-9]{3}$"));
    std::set<std::string> suffixes;
    for (int i = 0; i < 500; ++i) {
        const std::string m = gen_msg_id_at(1718000000123);
        EXPECT_TRUE(msg_id.match(QString::fromStdString(m)).hasMatch()) << m;
        EXPECT_TRUE(room_id.match(QString::fromStdString(gen_room_id_at(1718000000))).hasMatch());
        suffixes.insert(m);
    }
    // With 500 draws from 9000 suffixes about 486 different ones are expected. The bound of 300
    // leaves room for chance and still catches a suffix that hardly varies.
    EXPECT_GT(suffixes.size(), 300u);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]{13}_[0-9]{4}$"))
                    .match(QString::fromStdString(gen_msg_id()))
                    .hasMatch());
    // The fallback name is the first eight characters of the id.
    EXPECT_EQ(room_fallback_name("r1718000000_4821"), "r1718000");
    EXPECT_EQ(chat_time(QDateTime(QDate(2024, 1, 2), QTime(7, 5, 9))), "07:05:09");
    EXPECT_EQ(chat_time(QDateTime(QDate(2024, 1, 2), QTime(23, 59, 59))), "23:59:59");
}

TEST(ChatWire, LenientTextReader) {
    const Json m = {{"a", "x"}, {"b", 5}, {"c", nullptr}};
    // A value that is not text gives the fallback, not a conversion: 5 does not become "5". Null
    // and a missing key are treated the same way, and a container that is no object does not
    // throw.
    EXPECT_EQ(json_text(m, "a"), "x");
    EXPECT_EQ(json_text(m, "b", "fb"), "fb");
    EXPECT_EQ(json_text(m, "c"), "");
    EXPECT_EQ(json_text(m, "missing", "online"), "online");
    EXPECT_EQ(json_text(Json::array({1}), "a", "z"), "z");
}

TEST(ChatWire, BrokenUtf8InAValueIsReplacedNotThrown) {
    // A plain dump() would throw on the byte 0xFF, which is not valid in UTF-8; wire_text puts the
    // replacement character in its place so that the message can still be sent.
    Json m = {{"text", std::string("ok\xff")}};
    EXPECT_EQ(wire_text(m), R"({"text":"ok\ufffd"})");
}

TEST(ChatWire, TopicLevelsOnlyOfTheFormsTheTopicsUse) {
    struct Case {
        const char* level;
        bool call, room;
    };
    // A callsign passes with ten capitals or digits and fails with eleven. One suffix after a
    // hyphen is allowed; three characters pass, five or none do not. A room id needs a small r,
    // digits, an underscore and four digits, so r1718000000_482 fails for one missing digit.
    const Case cases[] = {
        {"DL1AB", true, false},        {"N0CALL-1", true, false},
        {"DL2XY-TRX", true, false},    {"1234567890", true, false},
        {"ABCDEFGHIJK", false, false}, {"DL1AB-ABCDE", false, false},
        {"DL1AB-", false, false},      {"-TRX", false, false},
        {"DL1AB-TRX-2", false, false}, {"dl1ab", false, false},
        {"#", false, false},           {"+", false, false},
        {"DL1AB/x", false, false},     {"", false, false},
        {"DL 1AB", false, false},      {"r1718000000_4821", false, true},
        {"r1_1000", false, true},      {"r1718000000_482", false, false},
        {"r_1000", false, false},      {"r1718000000_4821/x", false, false},
        {"R1_1000", false, false},     {"r1_1000_2000", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valid_chat_call(c.level), c.call) << c.level;
        EXPECT_EQ(valid_room_id(c.level), c.room) << c.level;
    }
    // Generator and check must agree, otherwise a newly created room would be refused by its own
    // client.
    EXPECT_TRUE(valid_room_id(gen_room_id()));
    EXPECT_FALSE(ChatDestination::direct("#").valid());
    EXPECT_FALSE(ChatDestination::room("r1_1000/+").valid());
    EXPECT_TRUE(ChatDestination::tg_chat(262).valid());
}
