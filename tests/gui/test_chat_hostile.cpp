// Floods another client can send the chat window through the real broker (tests/peers/mqtt/flood.py): messages
// that claim to be talk-group chats, direct messages from many senders, big pictures.
#include <QBuffer>
#include <QImage>
#include <QTabWidget>

#include "ChatWindowFixture.h"
#include "chat/ChatCipher.h"
#include "chat/ChatImage.h"

using namespace orvenda;
using namespace std::chrono_literals;

class ChatHostileTest : public test::ChatWindowFixture {
protected:
    // COUNT messages through the broker, "{n}" numbered (see flood.py).
    void flood(const std::string& topic, const std::string& payload, int count) {
        QByteArray out;
        ASSERT_EQ(test::run_program(
                      QStringLiteral("python3"),
                      {QStringLiteral(ORVENDA_SOURCE_DIR "/tests/peers/mqtt/flood.py"), QStringLiteral("--port"),
                       QString::number(broker.tcp), QStringLiteral("--topic"),
                       QString::fromStdString("/server/mqtt/orvenda/chat/" + topic), QStringLiteral("--payload"),
                       QString::fromStdString(payload), QStringLiteral("--count"), QString::number(count)},
                      &out),
                  0)
            << out.toStdString();
    }
    int tabs_of(ChatView::Kind kind) const {
        int n = 0;
        for (int i = 0; i < window->tabs->count(); ++i) n += window->view_at(i)->kind == kind;
        return n;
    }
};

TEST_F(ChatHostileTest, PayloadTypesOpenNoTabAndJoinNoChat) {
    show_window();
    // "tg_chat" on the group topic is a group message; talk-group topics never joined bring nothing.
    flood("group", R"({"from": "DL2XY", "type": "tg_chat", "tg": {n}, "text": "tg {n}", "msg_id": "1_{n}"})", 50);
    flood("tg/{n}", R"({"from": "DL2XY", "type": "tg_chat", "tg": {n}, "text": "nope {n}", "msg_id": "2_{n}"})", 50);
    flood("group", R"({"from": "DL2XY", "text": "done", "msg_id": "3_{n}"})", 1);
    ASSERT_TRUE(shows(window->group_view(), "done"));
    EXPECT_TRUE(window->group_view()->toPlainText().contains("tg 49"));
    EXPECT_FALSE(window->group_view()->toPlainText().contains("nope"));
    EXPECT_EQ(window->tabs->count(), 1);
    for (std::uint32_t tg = 0; tg < 50; ++tg) EXPECT_TRUE(station->chat_tables().get_tg_member_list(tg).isEmpty());
}

TEST_F(ChatHostileTest, DirectMessagesFromManySendersOpenAtMostThirtyTabs) {
    show_window();
    const int senders = ChatWindow::MAX_PEER_DM_TABS + 10;
    flood("direct/DL1AB", R"({"from": "P{n}", "type": "direct", "text": "dm {n}", "msg_id": "1_{n}"})", senders);
    ASSERT_TRUE(shows(window->group_view(), QStringLiteral("DM von P%1").arg(senders - 1)));
    EXPECT_EQ(tabs_of(ChatView::Kind::Direct), ChatWindow::MAX_PEER_DM_TABS);
    EXPECT_EQ(window->group_view()->toPlainText().count("DM von P"), 10);
    EXPECT_EQ(window->unread_count(), 0) << "shown and active";
    // The operator opens a waiting sender: its message is drawn there; tabs the operator opens are not bounded.
    ChatView* waiting = window->dm_tab(QStringLiteral("P35"));
    EXPECT_TRUE(waiting->toPlainText().contains("dm 35"));
    EXPECT_EQ(window->held_dm_count(), 9);
    flood("direct/DL1AB", R"({"from": "P0", "type": "direct", "text": "noch einer", "msg_id": "2_{n}"})", 1);
    EXPECT_TRUE(shows(window->dm_tab(QStringLiteral("P0"), false), "noch einer"))
        << "a sender with a tab of its own is not held";
}

TEST_F(ChatHostileTest, PicturesAreDecodedOffTheWindowThreadAtTheSizeShown) {
    show_window();
    // 4096 × 4096, the largest picture taken, yet a small JPEG.
    QImage big(4096, 4096, QImage::Format_RGB32);
    big.fill(QColor(30, 90, 160));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(big.save(&buffer, "JPEG", 60));
    const std::string base64 = base64_encode(jpeg.toStdString());
    ChatView* group = window->group_view();
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        window->route_message({{"from", "DL2XY"},
                               {"type", "group"},
                               {"image", base64},
                               {"time", "12:00:00"},
                               {"msg_id", "1_" + std::to_string(i)}});
        ids << window->pictures().newest();
        // Drawn at once, its thumbnail not yet: that comes from the decoder pool through the event loop.
        EXPECT_FALSE(
            group->document()->resource(QTextDocument::ImageResource, QUrl("chatimg:" + ids.back())).isValid());
    }
    for (const QString& id : ids) {
        const QUrl url("chatimg:" + id);
        ASSERT_TRUE(
            test::wait_until([&] { return group->document()->resource(QTextDocument::ImageResource, url).isValid(); }));
        EXPECT_EQ(group->document()->resource(QTextDocument::ImageResource, url).value<QImage>().size(),
                  QSize(ChatWindow::THUMBNAIL_PX, ChatWindow::THUMBNAIL_PX));
    }
    EXPECT_EQ(decode_chat_picture(base64, QSize(800, 600)).image.size(), QSize(600, 600));
}
