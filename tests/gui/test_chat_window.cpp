// The chat window against a real mosquitto, with a second chat client as the other station.
#include <QElapsedTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

#include "ChatWindowFixture.h"
#include "gui/chat/ChatHtml.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

const std::string ROOT = "/server/mqtt/orvenda/chat/";

}  // namespace

class ChatWindowTest : public test::ChatWindowFixture {};

TEST_F(ChatWindowTest, DirectMessagesBothWaysWithReadMarks) {
    show_window();
    // Typed into the window: arrives deciphered at the other client; the own bubble shows ✓.
    window->select_view(window->dm_tab(OTHER));
    type_and_send(QStringLiteral("  Hallo 73 aus dem Chat  "));
    const auto got = other_message_with("text", "Hallo 73 aus dem Chat");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["type"], "direct");
    EXPECT_EQ((*got)["from"], ME);
    EXPECT_TRUE(window->input->text().isEmpty());
    ChatView* dm = window->dm_tab(OTHER, false);
    ASSERT_TRUE(shows(dm, "Hallo 73 aus dem Chat"));
    const QString id = QString::fromStdString((*got)["msg_id"].get<std::string>());
    EXPECT_TRUE(dm->has_link("ack:" + id));
    EXPECT_TRUE(dm->toPlainText().contains("✓"));

    // The other station reads it: ✓✓, once; a second acknowledgement changes nothing.
    other.chat.send_ack(id, ME);
    ASSERT_TRUE(test::wait_until([&] { return dm->has_link("ackd:" + id); }));
    EXPECT_FALSE(dm->has_link("ack:" + id));
    EXPECT_TRUE(dm->toPlainText().contains("✓✓"));
    other.chat.send_ack(id, ME);
    QTest::qWait(200);
    EXPECT_TRUE(dm->has_link("ackd:" + id));

    // One from the other client while the window is hidden: drawn in the direct tab, counted, acknowledged only
    // once the tab is seen.
    window->hide();
    other.events.clear();
    const auto sent = other.chat.send_direct(ME, QStringLiteral("Antwort\nzweite Zeile"));
    ASSERT_TRUE(sent);
    ASSERT_TRUE(shows(dm, "zweite Zeile"));
    EXPECT_TRUE(dm->toPlainText().contains("Antwort\nzweite Zeile")) << "line breaks kept";
    EXPECT_EQ(window->unread_count(), 1);
    EXPECT_TRUE(logged("info", "✉ DM von DL2XY-TRX: Antwort"));
    QTest::qWait(300);
    EXPECT_EQ(other.events.count("chat_ack"), 0u) << "not read yet";
    window->select_view(window->group_view());
    show_window();
    EXPECT_EQ(window->unread_count(), 0);
    window->select_view(dm);
    ASSERT_TRUE(test::wait_until([&] { return other.events.count("chat_ack") == 1; }));
    EXPECT_EQ(other.events.named("chat_ack")[0]["msg_id"], (*sent)["msg_id"]);

    // In the current tab of the active window: acknowledged at once.
    other.chat.send_direct(ME, QStringLiteral("noch eine"));
    ASSERT_TRUE(test::wait_until([&] { return other.events.count("chat_ack") == 2; }));
}

TEST_F(ChatWindowTest, GroupMessageCountsEveryReader) {
    show_window();
    type_and_send(QStringLiteral("CQ Gruppe"));
    const auto got = other_message_with("text", "CQ Gruppe");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["type"], "group");
    const QString id = QString::fromStdString((*got)["msg_id"].get<std::string>());
    ChatView* group = window->group_view();
    ASSERT_TRUE(test::wait_until([&] { return group->has_link("grpack:" + id); }));
    EXPECT_TRUE(group->toPlainText().contains("⊙ 0"));
    // Every acknowledgement counts, also repeated ones from the same reader.
    for (int i = 0; i < 3; ++i) other.chat.send_ack(id, ME);
    ASSERT_TRUE(test::wait_until([&] { return group->toPlainText().contains("⊙ 3"); }));
}

TEST_F(ChatWindowTest, HostileTextIsShownLiterallyAndLoadsNothing) {
    show_window();
    const QString hostile =
        QStringLiteral("<b>x</b> <img src=http://127.0.0.1:1/x> <a href='file:///etc/passwd'>y</a>");
    // Text a client cannot decipher is shown as received, so every field can be published as it stands.
    struct Case {
        const char* what;
        Json message;
        const char* topic;
    };
    const std::string h = hostile.toStdString();
    const std::vector<Case> cases = {
        {"message text",
         {{"type", "group"}, {"from", OTHER}, {"text", h}, {"time", "12:00:00"}, {"msg_id", "1_1"}},
         "group"},
        {"callsign",
         {{"type", "group"}, {"from", h}, {"text", "hallo"}, {"time", "12:00:01"}, {"msg_id", "1_2"}},
         "group"},
        {"reply quote",
         {{"type", "group"},
          {"from", OTHER},
          {"text", "antwort"},
          {"time", h},
          {"msg_id", "1_3"},
          {"reply_to", {{"from", h}, {"text", h}, {"msg_id", "0_1"}, {"is_image", false}}}},
         "group"},
        {"direct message",
         {{"type", "direct"}, {"from", "DL9EV"}, {"to", ME}, {"text", h}, {"time", "1"}, {"msg_id", "1_4"}},
         "direct/DL1AB"},
        {"room invitation",
         {{"type", "room_invite"},
          {"from", "DL9EV"},
          {"room_id", "r1_1111"},
          {"room_name", h},
          {"members", Json::array({h, "DL2XY"})},
          {"text", "x"}},
         "direct/DL1AB"},
        {"talk-group invitation",
         {{"type", "tg_invite"}, {"from", "DL9EV"}, {"tg", 262}, {"tg_name", h}, {"text", "x"}},
         "direct/DL1AB"},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(broker.publish(QString::fromStdString(ROOT + c.topic), QByteArray::fromStdString(c.message.dump())))
            << c.what;
    ChatView* group = window->group_view();
    // The message whose sender is no callsign never gets here: the chat client drops it.
    ASSERT_TRUE(test::wait_until([&] { return group->entries() >= 4 && window->dm_tab("DL9EV", false); }));
    // A reaction with markup for the first message.
    other.chat.send_reaction(QStringLiteral("1_1"), hostile);
    ASSERT_TRUE(test::wait_until([&] { return group->toPlainText().contains("<b>x</b> <img"); }));
    QTest::qWait(300);

    EXPECT_EQ(group->entries(), 4);
    for (ChatView* view : {group, window->dm_tab("DL9EV", false)}) {
        SCOPED_TRACE(view->kind == ChatView::Kind::Group ? "group" : "direct");
        EXPECT_TRUE(
            view->toPlainText().contains("<b>x</b> <img src=http://127.0.0.1:1/x> <a href='file:///etc/passwd'>y</a>"));
        const test::ViewLinks links = test::links_of(view);
        EXPECT_EQ(links.images, 0) << "nothing loaded as a picture";
        // Outside values may ride in our own targets (a sender's name after "dm:"), never as a target of their own.
        static const QStringList ours = {
            "rmsg:", "rxn:", "ack:", "ackd:", "grpack:", "dm:", "img:", "join:", "ignore:"};
        for (const QString& t : links.targets) {
            const bool own = std::any_of(ours.begin(), ours.end(), [&](const QString& p) { return t.startsWith(p); });
            EXPECT_TRUE(own || t == "http://127.0.0.1:1/x") << t.toStdString();
        }
    }
    EXPECT_TRUE(opened.isEmpty()) << "nothing opens without a click";
    // The only web link made from the text is the http address, and it opens on a click.
    EXPECT_TRUE(test::links_of(group).targets.contains("http://127.0.0.1:1/x"));
    click_link(group, QStringLiteral("http://127.0.0.1:1/x"));
    click_link(group, QStringLiteral("file:///etc/passwd"));
    EXPECT_EQ(opened, QStringList{"http://127.0.0.1:1/x"});
    // Tab titles and the user list are plain text.
    EXPECT_FALSE(group->toPlainText().contains("hallo")) << "the message from a sender that is no callsign";
}

TEST_F(ChatWindowTest, LinksShortenedButOpenedWhole) {
    const QString url = QStringLiteral("https://example.org/") + QString(60, 'a');  // 80 characters
    const QString html = linkify_urls(chat_text_html(QStringLiteral("siehe ") + url + QStringLiteral("&x=1 ok")));
    EXPECT_TRUE(html.contains("href=\"" + url + "&amp;x=1\""));
    EXPECT_TRUE(html.contains(">" + url.left(57) + "...</a>"));
    EXPECT_FALSE(linkify_urls(QStringLiteral("ftp://x javascript:alert(1) file:///etc")).contains("<a"));
    EXPECT_TRUE(linkify_urls(QStringLiteral("HTTP://A.B")).contains("href=\"HTTP://A.B\""));
}

TEST_F(ChatWindowTest, HugeMessagesBurstsAndNamesStayBounded) {
    show_window();
    ChatView* group = window->group_view();
    // A 1 MB message through the broker: drawn cut to the bound.
    ASSERT_TRUE(other.chat.send_group(QString(1024 * 1024, QLatin1Char('m'))));
    ASSERT_TRUE(test::wait_until([&] { return group->entries() == 1; }, 10s));
    EXPECT_LT(group->toPlainText().size(), CHAT_TEXT_MAX_CHARS + 200);

    // A room invitation with a 5,000-character name: banner and tab title stay short.
    const QString long_name(5000, QLatin1Char('R'));
    const QString room = other.chat.create_room(long_name);
    ASSERT_EQ(other.chat.send_room_invite(room, long_name, {ME}), 1);
    ASSERT_TRUE(test::wait_until([&] { return group->entries() == 2; }));
    click_link(group, "join:room:" + room + ":" + long_name);
    ChatView* room_view = window->room_tab(room, QString(), false);
    ASSERT_TRUE(room_view);
    EXPECT_LT(window->tabs->tabText(window->tabs->indexOf(room_view)).size(), 80);
    EXPECT_LT(group->toPlainText().size(), CHAT_TEXT_MAX_CHARS + 400);

    // 10,000 messages in a burst (1,000 in a sanitizer build, still three views full): the window keeps turning and
    // the view keeps its bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int BURST = 1000;
    constexpr auto BURST_BOUND = 180s;  // the unoptimised, checked build draws far slower
#else
    constexpr int BURST = 10000;
    constexpr auto BURST_BOUND = 60s;
#endif
    for (int i = 0; i < BURST; ++i)
        emit station->hub()->chat_message(Json{{"type", "group"},
                                               {"from", OTHER},
                                               {"text", "burst " + std::to_string(i)},
                                               {"time", "12:00:00"},
                                               {"msg_id", "b_" + std::to_string(i)}});
    QElapsedTimer longest_turn;
    qint64 worst = 0;
    int turns = 0;
    ASSERT_TRUE(test::wait_until(
        [&] {
            ++turns;
            longest_turn.start();
            QApplication::processEvents();
            worst = std::max(worst, longest_turn.elapsed());
            return group->toPlainText().contains(QStringLiteral("burst %1").arg(BURST - 1));
        },
        BURST_BOUND));
    EXPECT_LE(group->entries(), ChatView::MAX_VIEW_ENTRIES);
    EXPECT_GT(group->entries(), ChatView::MAX_VIEW_ENTRIES - ChatView::TRIM_CHUNK);
    EXPECT_FALSE(group->toPlainText().contains(QStringLiteral("burst %1").arg(BURST - 1 - ChatView::MAX_VIEW_ENTRIES)));
    EXPECT_LE(static_cast<int>(window->messages().size()), 2 * ChatView::MAX_VIEW_ENTRIES);
    // Each round of the wait runs the events twice (here and in the wait itself), so a slice a run gives half as
    // many rounds as slices; slower slices (a view rebuilt at a trim) come close to that.
    EXPECT_GT(turns, BURST / ChatWindow::INBOX_SLICE / 4) << "drawn in slices, not in one go";
    RecordProperty("longest_turn_ms", static_cast<int>(worst));
}
