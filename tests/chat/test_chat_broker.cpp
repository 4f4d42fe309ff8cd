// Two (or three) chat clients against a real mosquitto on loopback.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include "app/Probes.h"
#include "base/Constants.h"
#include "chat/ChatCipher.h"
#include "chat/ChatImage.h"
#include "chat/ChatTestSupport.h"
#include "live/LivePeers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// Topic prefix for messages the tests publish through the broker object, past the clients. It must
// match the prefix the clients subscribe to, or they would not see these messages.
const std::string ROOT = "/server/mqtt/orvenda/";

// The first notification of that name that matches, waiting for it while the event loop runs.
std::optional<Json> wait_event(const test::ChatPeer& peer, const std::string& name,
                               const std::function<bool(const Json&)>& match = {},
                               std::chrono::milliseconds deadline = 5s) {
    // Stays empty when the deadline passes without a match, so callers can assert on the result
    // directly.
    std::optional<Json> found;
    test::wait_until(
        [&] {
            // The whole history since the last clear() is searched on each pass, so an event that
            // came before the call also matches. A test that needs a new one must clear the events
            // or compare counts. An empty match accepts the first event of that name.
            for (const Json& e : peer.events.named(name))
                if (!match || match(e)) {
                    found = e;
                    return true;
                }
            return false;
        },
        deadline);
    return found;
}

bool presence_of(const Json& e, const std::string& call, bool visible) {
    return e["call"] == call && e["visible"] == visible;
}

// A missing key reads as null, so it fails the comparison unless null itself is asked for.
bool message_with(const Json& e, const std::string& key, const Json& value) {
    return e["message"].value(key, Json()) == value;
}

}  // namespace

// Gives each test its own broker and two connected clients: a as DL1AB and b as DL2XY-TRX. Both
// have taken their subscriptions by the time the test body runs, so a test can send at once.
class ChatBroker : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        // Set by hand so that these tests do not depend on run_probes() having been called in this
        // process.
        HAS_MQTT = true;
        // Checked before either client starts, because start() waits for a connection.
        ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
        ASSERT_TRUE(dir.isValid());
        start(a, "DL1AB");
        start(b, "DL2XY-TRX");
    }
    // Status and carrier are set before the chat starts, so that the first presence already
    // carries them. An ASSERT in here ends only this helper: the fixture skips the test body after
    // a failed SetUp, but a test that calls start() itself runs on.
    void start(test::ChatPeer& peer, const char* call, bool dev_mode = false, const char* status = "online") {
        peer.chat.set_chat_status_mode(QString::fromLatin1(status));
        peer.chat.set_carrier(QStringLiteral("reflector.test"));
        peer.chat.start(QString::fromLatin1(call), dev_mode, std::string(status) != "offline");
        ASSERT_TRUE(test::wait_until([&] { return peer.chat.connected(); })) << call;
        ASSERT_TRUE(wait_event(peer, "chat_status", [](const Json& e) { return e["status"] == "connected"; }));
        // "connected" comes before the subscriptions. The own presence is published after them, so once the
        // broker sends it back (next to the copy stored at once) it has taken them all: it handles one
        // client's packets in order. A message sent before that would not be delivered.
        if (dev_mode) return;
        // A dev_mode client has returned above, because it publishes no presence that could be
        // counted here.
        ASSERT_TRUE(test::wait_until([&] {
            std::size_t own = 0;
            for (const Json& e : peer.events.named("chat_presence")) own += e["call"] == call;
            return own >= 2;
        })) << call;
    }
    // The size is part of the file name, so pictures of different sizes do not overwrite each
    // other: 1600 by 1200 becomes p1600x1200.png.
    QString picture(int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(20, 120, 220));
        const QString path = dir.filePath(QStringLiteral("p%1x%2.png").arg(w).arg(h));
        img.save(path);
        return path;
    }

    // Must be declared before the two peers: their initialisers read its port, and members are
    // destroyed in reverse order, so the clients go away while the broker still exists.
    test::MqttPeer broker{false};
    QTemporaryDir dir;
    // The short heartbeat lets the room test see several renewals within its three seconds.
    test::ChatPeer a{"127.0.0.1", broker.tcp, 150ms};
    test::ChatPeer b{"127.0.0.1", broker.tcp, 150ms};
};

TEST_F(ChatBroker, PresenceVisibleBusyOfflineAndGone) {
    // start() waited only for each client's own presence, so that of the other one may still be on
    // its way.
    ASSERT_TRUE(wait_event(a, "chat_presence", [](const Json& e) { return presence_of(e, "DL2XY-TRX", true); }));
    ASSERT_TRUE(wait_event(b, "chat_presence", [](const Json& e) { return presence_of(e, "DL1AB", true); }));
    EXPECT_EQ(a.chat.online_users().count("DL2XY-TRX"), 1u);
    EXPECT_EQ(a.chat.online_users().count("DL1AB"), 1u) << "own entry";
    const Json seen = a.chat.all_clients()["DL2XY-TRX"];
    EXPECT_EQ(seen["carrier"], "reflector.test");
    EXPECT_EQ(seen["build"], BUILD_VERSION);
    EXPECT_EQ(seen["tg"], "idle");

    // Busy, on a talk group: still visible, with both in the presence.
    b.chat.set_chat_status_mode(QStringLiteral("busy"));
    // Called after the mode is set, so that one presence carries both values. The wait below looks
    // only at the status, and the talk group is then read without a wait of its own.
    b.chat.update_presence(262, false);
    ASSERT_TRUE(test::wait_until([&] { return a.presence("DL2XY-TRX", "chat") == "busy"; }));
    // The field is a number while on a talk group and the string "idle" otherwise.
    EXPECT_EQ(a.chat.online_users()["DL2XY-TRX"]["tg"], 262);
    // A blacklisted talk group is announced as idle.
    b.chat.update_presence(7777, false);
    ASSERT_TRUE(test::wait_until([&] { return a.chat.all_clients()["DL2XY-TRX"]["tg"] == "idle"; }));

    // Chat status offline: still a client on the broker, no longer visible in the chat.
    a.events.clear();
    // The events were cleared first, so the wait below can be met only by a presence that arrives
    // from here on.
    b.chat.set_chat_status_mode(QStringLiteral("offline"));
    b.chat.update_presence(262, false);
    ASSERT_TRUE(wait_event(a, "chat_presence", [](const Json& e) { return presence_of(e, "DL2XY-TRX", false); }));
    // The two tables differ here: online_users() holds the stations visible in the chat,
    // all_clients() also those that are connected but hidden. Only the stop further down removes
    // the station from both.
    EXPECT_EQ(a.chat.online_users().count("DL2XY-TRX"), 0u);
    EXPECT_EQ(a.chat.all_clients().count("DL2XY-TRX"), 1u);
    // The own entry leaves the visible table too (echoes of earlier presences may still be on their way).
    EXPECT_TRUE(test::wait_until([&] { return b.chat.online_users().count("DL2XY-TRX") == 0; }));

    // A proper stop publishes the offline presence.
    b.chat.stop();
    ASSERT_TRUE(test::wait_until([&] { return a.chat.all_clients().count("DL2XY-TRX") == 0; }));
    EXPECT_TRUE(b.chat.online_users().empty());
}

TEST_F(ChatBroker, MessagesOfEveryKindBothWaysTextAndPicture) {
    a.chat.join_tg_chat(262);
    b.chat.join_tg_chat(262);
    const QString room = a.chat.create_room(QStringLiteral("Runde"));
    b.chat.join_room(room, QStringLiteral("Runde"));
    // One wait in each direction, a seeing b in the room and b seeing a on the talk group, so that
    // the joins have passed through the broker before the first message is sent.
    ASSERT_TRUE(wait_event(a, "room_member_changed", [](const Json& e) { return e["call"] == "DL2XY-TRX"; }));
    ASSERT_TRUE(wait_event(b, "tg_member_changed", [](const Json& e) { return e["call"] == "DL1AB"; }));
    const QString pic = picture(1600, 1200);

    struct Side {
        test::ChatPeer& from;
        test::ChatPeer& to;
        QString to_call;
    };
    // The loop body runs twice with the roles swapped. Side holds references, so both passes work
    // on the fixture's own clients.
    const Side sides[] = {{a, b, QStringLiteral("DL2XY-TRX")}, {b, a, QStringLiteral("DL1AB")}};
    int n = 0;
    for (const Side& side : sides) {
        ChatMQTT& c = side.from.chat;
        // The counter makes the text differ between the two passes. The umlauts and the emoji
        // check that characters outside ASCII survive the whole way.
        const QString text = QStringLiteral("Grüße %1 📻").arg(++n);
        // Four texts and then four pictures, each to the group, one station, the talk group and
        // the room. The order matters, because the picture check below picks an entry by its
        // index.
        const std::optional<Json> sent[] = {
            c.send_group(text),
            c.send_direct(side.to_call, text),
            c.send_tg_chat(262, text),
            c.send_room_chat(room, text),
            c.send_image_group(pic),
            c.send_image_direct(side.to_call, pic),
            c.send_image_tg_chat(262, pic),
            c.send_image_room(room, pic),
        };
        for (const auto& local : sent) {
            ASSERT_TRUE(local);
            // Matched by id and not by arrival, so the eight messages may come in any order.
            const std::string id = (*local)["msg_id"];
            const auto got =
                wait_event(side.to, "chat_message", [&](const Json& e) { return message_with(e, "msg_id", id); });
            ASSERT_TRUE(got) << local->dump();
            // Received and deciphered exactly as the sender's own copy.
            EXPECT_EQ(got->at("message"), *local);
        }
        // Entry 5 is the picture sent directly to one station. It was drawn at 1600 by 1200 and
        // arrives at 800 by 600, half the size with the same proportions.
        const Json& image = *sent[5];
        EXPECT_EQ(decode_chat_picture(image["image"].get<std::string>()).image.size(), QSize(800, 600));
    }
    // Own messages come back from the broker and are dropped.
    test::wait_until([] { return false; }, 200ms);
    // Nothing signals that an echo was dropped, so the wait above has a condition that is never
    // true and simply runs the event loop for its full 200 ms.
    for (const Json& e : a.events.named("chat_message")) EXPECT_NE(e["message"]["from"], "DL1AB");
    for (const Json& e : b.events.named("chat_message")) EXPECT_NE(e["message"]["from"], "DL2XY-TRX");
    // Eight from the other side and no more: an echo of an own message or a second delivery would
    // raise the count.
    EXPECT_EQ(a.events.count("chat_message"), 8u);
    EXPECT_EQ(b.events.count("chat_message"), 8u);
}

TEST_F(ChatBroker, AcknowledgementsAndReactions) {
    const auto sent = a.chat.send_direct(QStringLiteral("DL2XY-TRX"), QStringLiteral("gelesen?"));
    ASSERT_TRUE(sent);
    const QString id = QString::fromStdString((*sent)["msg_id"]);
    // No match function is given, so the first chat message of any kind will do; b has received
    // only this one.
    ASSERT_TRUE(wait_event(b, "chat_message"));
    // The acknowledgement is addressed to the sender of the message. The event at a then names
    // DL2XY-TRX, the station that acknowledged.
    b.chat.send_ack(id, QStringLiteral("DL1AB"));
    const auto ack = wait_event(a, "chat_ack");
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["msg_id"], id.toStdString());
    EXPECT_EQ((*ack)["call"], "DL2XY-TRX");

    b.chat.send_reaction(id, QStringLiteral("👍"));
    ASSERT_TRUE(wait_event(a, "chat_reaction", [](const Json& e) { return e["emoji"] == "👍"; }));
    // Taking a reaction back arrives as the same kind of event with an empty emoji, not as an
    // event of its own.
    b.chat.send_reaction(id, QStringLiteral("👍"), QStringLiteral("remove"));
    ASSERT_TRUE(wait_event(a, "chat_reaction", [](const Json& e) { return e["emoji"] == ""; }));
    EXPECT_EQ(b.events.count("chat_reaction"), 0u) << "own reactions are not echoed";
}

TEST_F(ChatBroker, TalkGroupMembershipAndInvitation) {
    a.chat.join_tg_chat(262);
    b.chat.join_tg_chat(262);
    // The own station counts as a member, so two are expected although only one other station
    // joined.
    ASSERT_TRUE(test::wait_until([&] { return a.chat.get_tg_member_list(262).size() == 2; }));
    EXPECT_EQ(a.chat.get_tg_member_list(262), (QStringList{QStringLiteral("DL1AB"), QStringLiteral("DL2XY-TRX")}));
    b.chat.leave_tg_chat(262);
    ASSERT_TRUE(wait_event(a, "tg_member_changed",
                           [](const Json& e) { return e["call"] == "DL2XY-TRX" && e["joined"] == false; }));
    EXPECT_EQ(a.chat.get_tg_member_list(262), QStringList{QStringLiteral("DL1AB")});

    a.chat.set_tg_name_lookup([](std::int64_t) { return std::string("Bayern"); });
    // Two stations are named but the result is 1: the sender's own call is left out of the
    // invitations and the count. The name from the lookup ends up both in the text and in a field
    // of its own.
    EXPECT_EQ(a.chat.send_tg_invite(262, {QStringLiteral("DL1AB"), QStringLiteral("DL2XY-TRX")}), 1);
    const auto invite =
        wait_event(b, "chat_message", [](const Json& e) { return message_with(e, "type", "tg_invite"); });
    ASSERT_TRUE(invite);
    EXPECT_EQ((*invite)["message"]["text"], "📨 DL1AB hat TG 262 (Bayern) Chat geöffnet");
    EXPECT_EQ((*invite)["message"]["tg_name"], "Bayern");
}

TEST_F(ChatBroker, RoomsHeartbeatsStaleMembersAndLeaving) {
    const QString room = a.chat.create_room(QStringLiteral("Runde"));
    // A member whose retained "joined" nobody renewed for ten minutes.
    const QString old_time = QString::fromStdString(chat_time(QDateTime::currentDateTime().addSecs(-600)));
    // Published as retained, so the broker keeps it and hands it to b, which subscribes to the
    // room only later.
    ASSERT_TRUE(broker.publish(
        QString::fromStdString(ROOT + "chat/room_members/") + room + "/DL9OLD",
        QStringLiteral(R"({"call":"DL9OLD","status":"joined","room_name":"Runde","time":"%1"})").arg(old_time).toUtf8(),
        true));
    EXPECT_EQ(a.chat.send_room_invite(room, QStringLiteral("Runde"), {QStringLiteral("DL2XY-TRX")}), 1);
    const auto invite =
        wait_event(b, "chat_message", [](const Json& e) { return message_with(e, "type", "room_invite"); });
    ASSERT_TRUE(invite);
    EXPECT_EQ((*invite)["message"]["text"], "📨 DL1AB lädt dich zu 'Runde' ein");
    // Only the inviting station is listed; DL9OLD is left out although its "joined" is already on
    // the broker.
    EXPECT_EQ((*invite)["message"]["members"], Json::array({"DL1AB"}));

    b.chat.join_room(room);
    // The stale "joined" is reported as a member that is not there, and the checks below make sure
    // it does not enter the table.
    ASSERT_TRUE(wait_event(b, "room_member_changed",
                           [](const Json& e) { return e["call"] == "DL9OLD" && e["joined"] == false; }));
    // The retained entries arrive as separate messages, so having seen DL9OLD does not mean that
    // DL1AB is in yet.
    ASSERT_TRUE(test::wait_until([&] { return b.chat.room_members()[room.toStdString()].count("DL1AB") == 1; }));
    EXPECT_EQ(b.chat.room_members()[room.toStdString()].count("DL9OLD"), 0u);

    // Heartbeats: the retained membership is renewed every interval (150 ms here).
    const std::size_t before = b.events.count("room_member_changed");
    // Four more changes are due after about 600 ms even if only one member renews, well within the
    // three seconds.
    ASSERT_TRUE(test::wait_until([&] { return b.events.count("room_member_changed") >= before + 4; }, 3s));

    // Stopping leaves every room and says so.
    a.chat.stop();
    ASSERT_TRUE(wait_event(b, "room_member_changed",
                           [](const Json& e) { return e["call"] == "DL1AB" && e["joined"] == false; }));
    EXPECT_EQ(b.chat.room_members()[room.toStdString()], (std::set<std::string>{"DL2XY-TRX"}));
}

TEST_F(ChatBroker, VersionNoticeOnlyForAnotherVersion) {
    // The running version is published first, on purpose: once the notice for V9.0.0 has arrived,
    // this one has been handled too, so a count of one at the end proves that it raised nothing.
    ASSERT_TRUE(broker.publish(QString::fromStdString(ROOT + "version"),
                               QStringLiteral(R"({"version":"%1"})").arg(BUILD_VERSION).toUtf8()));
    ASSERT_TRUE(broker.publish(QString::fromStdString(ROOT + "version"),
                               QByteArray(R"({"version":"V9.0.0","info":"Bitte aktualisieren"})")));
    const auto notice = wait_event(a, "version_update");
    ASSERT_TRUE(notice);
    EXPECT_EQ((*notice)["version"], "V9.0.0");
    EXPECT_EQ((*notice)["info"], "Bitte aktualisieren");
    ASSERT_TRUE(wait_event(b, "version_update"));
    EXPECT_EQ(a.events.count("version_update"), 1u);
}

TEST_F(ChatBroker, DeveloperModePublishesNoPresenceButChats) {
    test::ChatPeer c{"127.0.0.1", broker.tcp};
    start(c, "DL7DEV", true);
    // A stealth client publishes no presence that would show its subscriptions standing: send until one arrives.
    ASSERT_TRUE(test::wait_until([&] {
        // Each try sends a new message and gives it 300 ms. One that arrives later still counts,
        // because the next try searches the whole history.
        return a.chat.send_group(QStringLiteral("an alle")) && wait_event(c, "chat_message", {}, 300ms).has_value();
    }));
    const auto back = c.chat.send_group(QStringLiteral("still und leise"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(wait_event(a, "chat_message", [&](const Json& e) { return e["message"]["from"] == "DL7DEV"; }));
    // The message above shows the sender's call, yet the station is not in the client table,
    // because only a presence puts it there.
    EXPECT_EQ(a.chat.all_clients().count("DL7DEV"), 0u);
    c.chat.stop();
    // Leaves time for an offline presence that the stop might have sent. The events of a were not
    // cleared in this test, so the loop below covers the start, the chat and the stop of this
    // client.
    test::wait_until([] { return false; }, 300ms);
    for (const Json& e : a.events.named("chat_presence")) EXPECT_NE(e["call"], "DL7DEV");
}
