// Talk-group chats, rooms and invitations, pictures and reactions: the window and a second chat client on a
// real mosquitto.
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "ChatWindowFixture.h"
#include "chat/ChatImage.h"
#include "gui/chat/ChatHtml.h"

using namespace orvenda;
using namespace std::chrono_literals;

// Checks talk-group chats, rooms, pictures and reactions by acting on one station and looking at
// the other. The window under test is one station, the client `other` the second, and messages go
// between them through the broker, so the tests wait for a text or a message to arrive before they
// check what follows from it. Malformed input is published to the broker by hand. Where nothing
// must happen, a test sends a later message as an end mark or waits a fixed time, then counts. The
// badge test calls the HTML function alone, without a window.
class ChatRoomsTest : public test::ChatWindowFixture {
protected:
    // Counts occurrences of the text, not lines: two hits within one line count as two.
    int lines(ChatView* view, const QString& text) const { return view->toPlainText().count(text); }
    // A view without a tab gives index -1 and so an empty title, which fails the comparison
    // instead of crashing.
    QString tab_title(ChatView* view) const { return window->tabs->tabText(window->tabs->indexOf(view)); }
    // The file name depends on the width alone, so two pictures of one width in the same test
    // would share a file; 120 × 90 becomes p120.png.
    QString picture(int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(QColor(20, 120, 220));
        const QString path = dir.filePath(QStringLiteral("p%1.png").arg(w));
        img.save(path);
        return path;
    }
};

TEST_F(ChatRoomsTest, TalkGroupChatWithInvitationsAndMembers) {
    show_window();
    // The list names two clients, but one's own call is left out, hence "1 Client" in the line
    // expected below.
    window->open_tg_chat(262, false, QStringList{OTHER, ME});
    ChatView* tg = window->tg_tab(262, false);
    ASSERT_TRUE(tg);
    EXPECT_EQ(window->current_view(), tg);
    EXPECT_EQ(window->input->placeholderText(), "TG 262 Chat...");
    ASSERT_TRUE(shows(tg, "Einladung an 1 Client auf TG 262 gesendet — 12:00:00"));
    const auto invite = other_message_with("type", "tg_invite");
    ASSERT_TRUE(invite);
    EXPECT_EQ((*invite)["tg"], 262);
    // A second opening sends nothing more.
    window->open_tg_chat(262, false, QStringList{OTHER});
    // That nothing arrives cannot be polled for; the wait gives a wrongly sent second invitation
    // time to reach the other client before the count.
    QTest::qWait(300);
    int invites = 0;
    for (const Json& m : other_messages()) invites += m["type"] == "tg_invite";
    EXPECT_EQ(invites, 1);

    // The other station joins: a line and the member count in the title; its leaving adds the other line.
    other.chat.join_tg_chat(262);
    ASSERT_TRUE(shows(tg, "✅ DL2XY-TRX ist beigetreten"));
    // One station has joined and the title says 2, because the window's own station counts as a
    // member too.
    EXPECT_TRUE(tab_title(tg).endsWith("(2)")) << tab_title(tg).toStdString();
    ASSERT_TRUE(other.chat.send_tg_chat(262, QStringLiteral("Hallo TG")));
    ASSERT_TRUE(shows(tg, "Hallo TG"));
    // Typed text goes to the current tab, which has been the talk-group chat since it was opened;
    // that is why the type must be tg_chat and not group.
    type_and_send(QStringLiteral("Antwort auf TG"));
    const auto answer = other_message_with("text", "Antwort auf TG");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["type"], "tg_chat");
    other.chat.leave_tg_chat(262);
    ASSERT_TRUE(shows(tg, "👋 DL2XY-TRX hat den Chat verlassen"));

    // Closed by the user, the chat stays closed: a message never joins it again (which would publish a
    // membership in the user's name).
    window->close_tab(window->tabs->indexOf(tg));
    EXPECT_FALSE(window->tg_tab(262, false));
    ASSERT_TRUE(other.chat.send_tg_chat(262, QStringLiteral("wieder da")));
    // An end mark: it is sent after the talk-group message, so once it is drawn, the earlier one
    // has had its chance to reopen the tab.
    ASSERT_TRUE(other.chat.send_group(QStringLiteral("danach")));
    ASSERT_TRUE(shows(window->group_view(), "danach"));
    EXPECT_FALSE(window->tg_tab(262, false));
    // The list must be empty altogether: the other station left earlier, and closing the tab must
    // have taken out one's own call as well.
    EXPECT_EQ(station->chat_tables().get_tg_member_list(262), QStringList());

    // Private chats send no invitations.
    struct Case {
        std::uint32_t tg;
        // No value means the caller has no client list at all; a list holding just one's own call
        // must end in the same line.
        std::optional<QStringList> clients;
        const char* line;
    } cases[] = {{7777, QStringList{OTHER}, "Privater TG-Chat (Blacklist) — keine Einladungen gesendet"},
                 {2621, std::nullopt, "Privater TG-Chat — keine anderen Clients auf dieser TG"},
                 {2622, QStringList{ME}, "Privater TG-Chat — keine anderen Clients auf dieser TG"}};
    // For 7777 a client to invite is given and the blacklist line still appears, so the blacklist
    // decides before the client list does.
    for (const Case& c : cases) {
        window->open_tg_chat(c.tg, false, c.clients);
        EXPECT_TRUE(shows(window->tg_tab(c.tg, false), c.line)) << c.tg;
    }
}

TEST_F(ChatRoomsTest, InvitationsThatAreDropped) {
    // Talk-group invitations without a usable talk group, or for a blacklisted one, draw nothing.
    const std::vector<Json> invites = {
        {{"type", "tg_invite"}, {"from", OTHER}, {"text", "x"}},
        {{"type", "tg_invite"}, {"from", OTHER}, {"tg", 0}, {"text", "x"}},
        {{"type", "tg_invite"}, {"from", OTHER}, {"tg", "262"}, {"text", "x"}},
        {{"type", "tg_invite"}, {"from", OTHER}, {"tg", 99999}, {"text", "x"}},
        {{"type", "room_invite"}, {"from", OTHER}, {"room_name", "ohne id"}, {"text", "x"}},
    };
    // Raw JSON, because these cases need fields that are missing or of the wrong type, such as the
    // talk group as the string "262".
    for (const Json& m : invites)
        ASSERT_TRUE(broker.publish("/server/mqtt/orvenda/chat/direct/DL1AB", QByteArray::fromStdString(m.dump())));
    // A room message for a room without a tab (and never joined).
    ASSERT_TRUE(
        broker.publish("/server/mqtt/orvenda/chat/room/r1_2222",
                       QByteArray::fromStdString(
                           Json{{"type", "room_chat"}, {"from", OTHER}, {"text", "x"}, {"msg_id", "1_9"}}.dump())));
    ASSERT_TRUE(broker.publish("/server/mqtt/orvenda/chat/group",
                               QByteArray::fromStdString(Json{{"from", OTHER}, {"text", "Ende"}}.dump())));
    ASSERT_TRUE(shows(window->group_view(), "Ende"));
    // The one entry is the end mark itself, so the five invitations and the room message before it
    // drew nothing.
    EXPECT_EQ(window->group_view()->entries(), 1);
    EXPECT_EQ(window->tabs->count(), 1);
    // The window is not shown in this test, so a drawn message counts as unread; a dropped
    // invitation must not raise the number either.
    EXPECT_EQ(window->unread_count(), 1) << "only the group message counts";
}

TEST_F(ChatRoomsTest, RoomInvitationJoinAndLeave) {
    show_window();
    const QString room = other.chat.create_room(QStringLiteral("Fieldday: Planung"));
    ASSERT_EQ(other.chat.send_room_invite(room, QStringLiteral("Fieldday: Planung"), {ME}), 1);
    ChatView* group = window->group_view();
    ASSERT_TRUE(shows(group, "📨 DL2XY-TRX lädt dich zu 🏠 Fieldday: Planung ein · 👥 DL2XY-TRX"));
    EXPECT_TRUE(group->toPlainText().contains("✅ Beitreten"));
    EXPECT_TRUE(logged("info", "📨 Room-Einladung von DL2XY-TRX: Fieldday: Planung"));

    // Following the banner's join link (the name keeps its colon).
    QString join;
    for (const QString& t : test::links_of(group).targets)
        if (t.startsWith("join:room:")) join = t;
    // The target is made of the prefix, the room id and the name. The name is everything after the
    // colon that follows the id, so a split at each colon would cut it to "Fieldday". An empty
    // `join` fails here too.
    ASSERT_EQ(join, "join:room:" + room + ":Fieldday: Planung");
    click_link(group, join);
    ChatView* v = window->room_tab(room, QString(), false);
    ASSERT_TRUE(v);
    EXPECT_EQ(window->current_view(), v);
    EXPECT_TRUE(shows(v, "✅ Du bist 'Fieldday: Planung' beigetreten"));
    // The line in the window's tab does not prove that the other station knows of the new member;
    // its own event does.
    ASSERT_TRUE(test::wait_until([&] {
        for (const Json& e : other.events.named("room_member_changed"))
            if (e["call"] == ME && e["joined"] == true) return true;
        return false;
    }));
    ASSERT_TRUE(other.chat.send_room_chat(room, QStringLiteral("Willkommen")));
    ASSERT_TRUE(shows(v, "Willkommen"));
    type_and_send(QStringLiteral("Danke"));
    ASSERT_TRUE(other_message_with("text", "Danke"));
    // The heartbeats of a member already seen stay silent; the leaving shows once.
    QTest::qWait(600);
    // One's own line reads "Du bist '…' beigetreten" and does not match this text, so only lines
    // about others count. None or one is right, depending on whether the other station was already
    // known as a member.
    EXPECT_LE(lines(v, "ist beigetreten"), 1);
    other.chat.leave_room(room);
    ASSERT_TRUE(shows(v, "👋 DL2XY-TRX hat den Chat verlassen"));
    QTest::qWait(400);
    EXPECT_EQ(lines(v, "hat den Chat verlassen"), 1);
    EXPECT_TRUE(tab_title(v).startsWith("🏠 Fieldday: Planung ("));
}

TEST_F(ChatRoomsTest, NewRoomDialogNeedsAName) {
    show_window();
    bool red = false;
    // Armed before the click, because the modal dialog runs its own event loop and the click
    // returns only when the dialog is closed. A failed ASSERT inside leaves just the lambda, not
    // the test.
    QTimer::singleShot(100, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        auto* name = dlg->findChild<QLineEdit*>("room_name");
        // Blanks alone count as no name, so the dialog must stay open and mark the field.
        name->setText("   ");
        dlg->findChild<QPushButton*>("create")->click();
        red = name->styleSheet().contains("2px solid");
        EXPECT_TRUE(dlg->isVisible());
        // Ends the dialog's event loop; until then the click on the new-room button does not
        // return.
        dlg->reject();
    });
    window->btn_new_room->click();
    EXPECT_TRUE(red);
    EXPECT_EQ(window->tabs->count(), 1);

    QTimer::singleShot(100, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        dlg->findChild<QLineEdit*>("room_name")->setText("Runde");
        auto* list = dlg->findChild<QListWidget*>();
        ASSERT_EQ(list->count(), 1);  // the other station; not oneself
        // The selected rows are the ones invited, hence "1 User" in the line checked below.
        list->item(0)->setSelected(true);
        dlg->findChild<QPushButton*>("create")->click();
    });
    window->btn_new_room->click();
    ASSERT_TRUE(test::wait_until([&] { return window->tabs->count() == 2; }));
    EXPECT_TRUE(shows(window->view_at(1), "🏠 Gruppenchat 'Runde' erstellt"));
    EXPECT_TRUE(shows(window->view_at(1), "📨 Einladung an 1 User gesendet"));
    EXPECT_TRUE(other_message_with("type", "room_invite"));
}

TEST_F(ChatRoomsTest, PicturesBothWaysAndPlaceholder) {
    show_window();
    window->send_image(picture(120, 90));
    const auto got = other_message_with("type", "group");
    ASSERT_TRUE(got);
    EXPECT_FALSE((*got)["image"].get<std::string>().empty());
    EXPECT_TRUE(decode_chat_picture((*got)["image"].get<std::string>()).error.isEmpty()) << "deciphered at the other";
    ASSERT_TRUE(test::wait_until([&] { return test::links_of(window->group_view()).images == 1; }));

    ASSERT_TRUE(other.chat.send_image_direct(ME, picture(300, 200)));
    // Looked up with false, so that the test does not create the tab itself: the arriving picture
    // has to open it.
    ASSERT_TRUE(test::wait_until([&] { return window->dm_tab(OTHER, false) != nullptr; }));
    ChatView* dm = window->dm_tab(OTHER, false);
    ASSERT_TRUE(test::wait_until([&] { return test::links_of(dm).images == 1; }));
    QString img;
    for (const QString& t : test::links_of(dm).targets)
        if (t.startsWith("img:")) img = t;
    ASSERT_FALSE(img.isEmpty());
    click_link(dm, img);
    auto* viewer = window->findChild<QDialog*>("picture_viewer");
    ASSERT_TRUE(viewer);
    viewer->close();

    // Data that is no picture: a placeholder and a warning, nothing decoded.
    ASSERT_TRUE(broker.publish(
        "/server/mqtt/orvenda/chat/group",
        QByteArray::fromStdString(Json{{"from", OTHER}, {"image", "bm8gcGljdHVyZQ=="}, {"msg_id", "1_7"}}.dump())));
    ASSERT_TRUE(shows(window->group_view(), "Bild nicht lesbar"));
    EXPECT_TRUE(logged("warn", "⚠️ Bild von DL2XY-TRX nicht lesbar"));
}

TEST_F(ChatRoomsTest, ReactionsSetReplacedAndRemoved) {
    show_window();
    type_and_send(QStringLiteral("Reagiert bitte"));
    const auto mine = other_message_with("text", "Reagiert bitte");
    ASSERT_TRUE(mine);
    const QString id = QString::fromStdString((*mine)["msg_id"].get<std::string>());
    ChatView* group = window->group_view();
    other.chat.send_reaction(id, QStringLiteral("👍"));
    ASSERT_TRUE(shows(group, "👍 1"));
    other.chat.send_reaction(id, QStringLiteral("🔥"));  // replaces the first
    ASSERT_TRUE(shows(group, "🔥 1"));
    // A station holds one reaction per message, so the new emoji takes the old one's place instead
    // of standing beside it.
    EXPECT_FALSE(group->toPlainText().contains("👍"));
    other.chat.send_reaction(id, QStringLiteral("🔥"), QStringLiteral("remove"));
    // At zero the badge disappears altogether; it does not stay as "🔥 0".
    ASSERT_TRUE(test::wait_until([&] { return !group->toPlainText().contains("🔥"); }));

    // Own reactions on the other's message: set, then the same again removes it.
    const auto theirs = other.chat.send_group(QStringLiteral("Bitte reagieren"));
    ASSERT_TRUE(theirs);
    const QString tid = QString::fromStdString((*theirs)["msg_id"].get<std::string>());
    ASSERT_TRUE(shows(group, "Bitte reagieren"));
    window->toggle_reaction(tid, QStringLiteral("❤️"));
    // Checked without waiting: one's own reaction is drawn at once, not after a round trip through
    // the broker.
    EXPECT_TRUE(group->toPlainText().contains("❤️ 1"));
    window->toggle_reaction(tid, QStringLiteral("❤️"));
    EXPECT_FALSE(group->toPlainText().contains("❤️ 1"));
    // Exactly two, one for each toggle: the three reactions the other client sent itself raise no
    // event there.
    ASSERT_TRUE(test::wait_until([&] { return other.events.count("chat_reaction") == 2; }));
    const auto r = other.events.named("chat_reaction");
    EXPECT_EQ(r[0]["emoji"], "❤️");
    // A removal arrives as an event with an empty emoji, so a receiver must take the empty text as
    // "none" and not as a reaction.
    EXPECT_EQ(r[1]["emoji"], "");
}

// The calls are in a sorted set, so the first five are the same on every run: of seven, A1 to E5
// are named and 7 - 5 gives "+2", while the badge itself shows the full 7.
TEST(ChatReactionBadges, CountAndFirstFiveCallsInTheTooltip) {
    std::map<QString, std::set<QString>> table{{QStringLiteral("👍"), {"A1", "B2", "C3", "D4", "E5", "F6", "G7"}}};
    const QString html = reaction_html(QStringLiteral("m1"), table, QStringLiteral("#000"));
    EXPECT_TRUE(html.contains("title=\"A1, B2, C3, D4, E5 +2\""));
    EXPECT_TRUE(html.contains(">7</span>"));
    EXPECT_TRUE(html.startsWith("<a href=\"rxn:m1\""));
}
