// The chat window and another station that is a real `orvenda-cli --chat-only` process on the same mosquitto,
// typed to through its standard input: direct messages and their read marks both ways, the group chat, and
// each station's presence as the other sees it.
#include <QTreeWidget>

#include "ChatWindowFixture.h"
#include "chat/CliProcess.h"

using namespace orvenda;

class ChatCliStationTest : public test::ChatWindowFixture {
protected:
    static constexpr const char* CLI = "DL3CLI";

    // The other station with settings of its own (the callsign from --call) and the network file of the broker.
    void start_cli() {
        cli.start({"--chat-only", "--call", CLI, "--settings", test::CliProcess::settings_file(dir, ""), "--network",
                   test::CliProcess::network_file(dir, broker.tcp)});
    }
    std::optional<Json> cli_event(const std::string& name, const char* key, const Json& value) {
        return cli.wait_for([&](const Json& l) {
            const Json& fields = name == "chat_message" || name == "chat_sent" ? l.value("message", Json()) : l;
            return l["event"] == name && fields.value(key, Json()) == value;
        });
    }
    bool window_lists_cli() const { return station->chat_tables().online_users().count(CLI) == 1; }

    test::CliProcess cli;
};

TEST_F(ChatCliStationTest, DirectMessagesReadMarksAndPresenceBothWays) {
    settings->update([](Settings& s) { s.chat.show_presence = true; });
    show_window();
    start_cli();
    // Typed before its chat is connected: sent once it is.
    cli.type(QStringLiteral("Hallo aus dem Terminal"));

    // Each station sees the other come online.
    ASSERT_TRUE(test::wait_until([&] { return window_lists_cli(); }, std::chrono::seconds(15)))
        << cli.process.readAllStandardError().toStdString();
    ASSERT_TRUE(shows(window->group_view(), "🟢 DL3CLI ist online"));
    window->refresh_user_list();
    EXPECT_FALSE(window->user_tree->findItems(CLI, Qt::MatchStartsWith | Qt::MatchRecursive).isEmpty());
    ASSERT_TRUE(cli_event("chat_presence", "call", ME));
    EXPECT_EQ((*cli_event("chat_presence", "call", ME))["visible"], true);
    ASSERT_TRUE(shows(window->group_view(), "Hallo aus dem Terminal"));

    // Typed into the window: arrives deciphered at the CLI; its /ack turns the bubble's ✓ into ✓✓.
    window->select_view(window->dm_tab(CLI));
    type_and_send(QStringLiteral("Hallo DL3CLI, <b>73</b> 📻"));
    const auto got = cli_event("chat_message", "text", "Hallo DL3CLI, <b>73</b> 📻");
    ASSERT_TRUE(got) << cli.raw.toStdString();
    EXPECT_EQ((*got)["message"]["type"], "direct");
    EXPECT_EQ((*got)["message"]["from"], ME);
    ChatView* dm = window->dm_tab(CLI, false);
    const QString id = QString::fromStdString((*got)["message"]["msg_id"].get<std::string>());
    // The bubble is added when the station's send returns, which may be after the CLI already printed it.
    ASSERT_TRUE(test::wait_until([&] { return dm->has_link("ack:" + id); }));
    cli.type(QStringLiteral("/ack %1 %2").arg(QLatin1String(ME), id));
    ASSERT_TRUE(cli_event("chat_ack_sent", "msg_id", id.toStdString()));
    ASSERT_TRUE(test::wait_until([&] { return dm->has_link("ackd:" + id); }));

    // A wrong line is refused on stderr and sends nothing; the next one goes out.
    cli.type(QStringLiteral("/dm %1").arg(QLatin1String(ME)));
    cli.type(QStringLiteral("/dm %1 Antwort vom Terminal <i>73</i>").arg(QLatin1String(ME)));
    const auto sent = cli_event("chat_sent", "text", "Antwort vom Terminal <i>73</i>");
    ASSERT_TRUE(sent) << cli.process.readAllStandardError().toStdString();
    EXPECT_EQ((*sent)["message"]["type"], "direct");
    ASSERT_TRUE(shows(dm, "Antwort vom Terminal <i>73</i>"));
    // The tab is in front: read at once, and the CLI is told.
    const auto ack = cli_event("chat_ack", "msg_id", (*sent)["message"]["msg_id"]);
    ASSERT_TRUE(ack);
    EXPECT_EQ((*ack)["call"], ME);
    EXPECT_EQ(dm->toPlainText().count("Antwort vom Terminal"), 1);

    // Into the talk-group chat and the room the window is in, once the broker has handed the window its own
    // membership back (its subscription is then in place).
    bool tg_joined = false;
    bool room_joined = false;
    QObject::connect(&hub, &Signals::tg_member_changed, &here,
                     [&](quint32 tg, const QString& c, bool j) { tg_joined |= tg == 262 && c == ME && j; });
    QObject::connect(&hub, &Signals::room_member_changed, &here,
                     [&](const QString&, const QString& c, bool j) { room_joined |= c == ME && j; });
    window->open_tg_chat(262);
    ASSERT_TRUE(test::wait_until([&] { return tg_joined; }));
    cli.type(QStringLiteral("/tg 262 Hallo TG 262"));
    ASSERT_TRUE(shows(window->tg_tab(262, false), "Hallo TG 262"));
    const QString room = station->chat().create_room(QStringLiteral("Runde"));
    ChatView* room_view = window->room_tab(room, QStringLiteral("Runde"));
    ASSERT_TRUE(test::wait_until([&] { return room_joined; }));
    cli.type(QStringLiteral("/room %1 Hallo Runde").arg(room));
    ASSERT_TRUE(shows(room_view, "Hallo Runde"));

    // The window's station goes off the chat: the CLI sees it leave.
    station->chat().stop();
    ASSERT_TRUE(cli.wait_for(
        [&](const Json& l) { return l["event"] == "chat_presence" && l["call"] == ME && l["visible"] == false; }));
    station->chat().start(QString::fromLatin1(ME));
    ASSERT_TRUE(test::wait_until([&] { return station->chat().connected(); }));

    // The CLI ends: the window sees it leave.
    ASSERT_TRUE(test::wait_until([&] { return window_lists_cli(); }));
    const auto gone_lines = [&] { return window->group_view()->toPlainText().count("🔴 DL3CLI ist offline"); };
    const int gone_before = gone_lines();
    cli.process.terminate();
    ASSERT_TRUE(cli.process.waitForFinished(10000));
    EXPECT_EQ(cli.process.exitCode(), 0);
    EXPECT_NE(cli.process.readAllStandardError().indexOf("usage: /dm CALL TEXT"), -1);
    ASSERT_TRUE(test::wait_until([&] { return !window_lists_cli(); }));
    ASSERT_TRUE(test::wait_until([&] { return gone_lines() == gone_before + 1; }));
}
