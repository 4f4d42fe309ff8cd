// The chat window on a real X server (a private Xvfb), driven by real key presses and clicks (xdotool), against
// a real mosquitto and a second chat client.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "VirtualDisplay.h"
#include "app/Probes.h"
#include "base/Constants.h"
#include "chat/ChatMQTT.h"
#include "chat/ChatTestSupport.h"
#include "gui/ChatControls.h"
#include "gui/MainWindow.h"
#include "gui/chat/ChatWindow.h"
#include "live/LivePeers.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace std::chrono_literals;

namespace {

// Set by main() before the tests run. It stays null when tests are only listed or Xvfb did not
// start, and SetUp checks for that.
test::VirtualDisplay* g_display = nullptr;

// The event goes to the X server and from there to the focused window or the one under the
// pointer. True does not mean that the application has handled it yet, so callers wait for the
// effect afterwards.
bool xdotool(const QStringList& args) {
    return test::run_program(QStringLiteral("xdotool"), args, nullptr, 10s) == 0;
}

// Screenshots for the record, when ORVENDA_SHOTS names a folder (never in CI).
void shot(QWidget* w, const char* name) {
    const QString folder = qEnvironmentVariable("ORVENDA_SHOTS");
    if (folder.isEmpty() || !w) return;
    QDir().mkpath(folder);
    // grab() renders the widget itself, so other windows lying over it do not show in the picture.
    w->grab().save(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".png")));
}

}  // namespace

class ChatE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ORVENDA_REQUIRE_PEER(g_display && g_display->ok(), "Xvfb (tools/install-deps.sh)");
        ORVENDA_REQUIRE_PEER(test::run_program("xdotool", {"version"}, nullptr, 10s) == 0, "xdotool");
        HAS_MQTT = true;
        ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
        path = dir.filePath("settings.json");
        // Written before the MainWindow is built on this path, so the window starts with this
        // callsign and chat status.
        test::write_file(path, R"({"call": "DL1AB", "chat_status": "online", "chat_show_presence": true})");
        window = std::make_unique<MainWindow>(path);
        qApp->installEventFilter(window.get());  // as the start-up does: keyboard PTT sees every key
        // Broker, key and carrier are set before start(), and the second client gets the same
        // carrier name, so that both meet on the private broker.
        ChatMQTT& chat = window->station()->chat();
        chat.set_broker("127.0.0.1", broker.tcp);
        chat.set_network_key(test::CHAT_KEY);
        chat.set_carrier(QStringLiteral("reflector.test"));
        chat.start("DL1AB");
        other.chat.set_carrier(QStringLiteral("reflector.test"));
        other.chat.start("DL2XY-TRX");
        ASSERT_TRUE(test::wait_until([&] { return chat.connected() && other.chat.connected(); }));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Key presses from xdotool go to the window that has the focus. Without the wait for
        // activation the first shortcut could be lost.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        // The window is null here if SetUp stopped before creating it, since TearDown runs even
        // then.
        if (window) qApp->removeEventFilter(window.get());
        window.reset();
        other.chat.stop();
    }
    // Waits until the second client has recorded a message with exactly this text and returns its
    // message object, the latest if several match. The result is empty when the wait runs out.
    std::optional<Json> other_got(const std::string& text) {
        std::optional<Json> found;
        test::wait_until([&] {
            for (const Json& e : other.events.named("chat_message"))
                if (e["message"].value("text", "") == text) found = e["message"];
            return found.has_value();
        });
        return found;
    }

    // Must stay declared before the second client, whose initializer reads the broker's port.
    // Destruction runs in reverse, so that client also goes before its broker.
    test::MqttPeer broker{false};
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<MainWindow> window;
    test::ChatPeer other{"127.0.0.1", broker.tcp};
};

// Follows one message each way. The msg_id that the second client receives also identifies the
// bubble in the sender's window, whose link changes from "ack:" to "ackd:" plus that id once the
// reading is acknowledged.
TEST_F(ChatE2E, TypedDirectMessageArrivesAndTheAnswerIsMarkedRead) {
    // Ctrl+Shift+C on the main window opens the chat window.
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+shift+c"}));
    // The pointer is tested first because there may be no chat window until the shortcut has been
    // handled.
    ASSERT_TRUE(
        test::wait_until([&] { return window->chat->chat_window() && window->chat->chat_window()->isVisible(); }));
    ChatWindow* chat = window->chat->chat_window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    ASSERT_TRUE(QTest::qWaitForWindowActive(chat));

    // A click on the other station in the user list opens its direct-message tab.
    QTreeWidgetItem* row = nullptr;
    // Searches anew on each poll, as the row appears only after the other station's presence has
    // arrived. The prefix match allows for text after the callsign, and the recursive flag reaches
    // rows below a parent item.
    ASSERT_TRUE(test::wait_until([&] {
        const auto rows = chat->user_tree->findItems("DL2XY-TRX", Qt::MatchStartsWith | Qt::MatchRecursive);
        row = rows.isEmpty() ? nullptr : rows.first();
        return row != nullptr;
    }));
    // visualItemRect() is relative to the viewport while xdotool wants screen coordinates, so the
    // mapping starts from the viewport and not from the tree, whose origin can differ by the frame
    // and header.
    const QPoint at = chat->user_tree->viewport()->mapToGlobal(chat->user_tree->visualItemRect(row).center());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"}));
    ASSERT_TRUE(test::wait_until([&] { return chat->dm_tab("DL2XY-TRX", false) != nullptr; }));
    // Typing before the input line has the focus would send the first letters elsewhere.
    ASSERT_TRUE(test::wait_until([&] { return chat->input->hasFocus(); }));

    // Typed with real key presses; the space (the PTT key) types instead of keying.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Hallo aus dem Chat 73"}));
    ASSERT_TRUE(test::wait_until([&] { return chat->input->text() == "Hallo aus dem Chat 73"; }));
    // The text holds four spaces, and each passed the application-wide filter from SetUp, which
    // sees a key before the input line does. Equal text and an idle PTT together show that none
    // was taken for keying.
    EXPECT_FALSE(window->station()->ptt_active());
    ASSERT_TRUE(xdotool({"key", "Return"}));
    const auto got = other_got("Hallo aus dem Chat 73");
    ASSERT_TRUE(got);
    EXPECT_EQ((*got)["type"], "direct");

    // The answer appears in the direct tab; the other's read acknowledgement turns ✓ into ✓✓.
    ChatView* dm = chat->dm_tab("DL2XY-TRX", false);
    const QString id = QString::fromStdString((*got)["msg_id"].get<std::string>());
    // The second client may have the message before its bubble is in the window, so the unread
    // link is awaited before any acknowledgement is sent.
    ASSERT_TRUE(test::wait_until([&] { return dm->has_link("ack:" + id); }));
    ASSERT_TRUE(other.chat.send_direct("DL1AB", QStringLiteral("Danke, 73 zurück!")));
    ASSERT_TRUE(test::wait_until([&] { return dm->toPlainText().contains("Danke, 73 zurück!"); }));
    ASSERT_TRUE(test::wait_until([&] { return other.events.count("chat_ack") == 1; })) << "read at once: in front";
    other.chat.send_ack(id, "DL1AB");
    ASSERT_TRUE(test::wait_until([&] { return dm->has_link("ackd:" + id); }));

    // For the record: a group conversation with a picture, a reply, a reaction and an invitation banner.
    if (qEnvironmentVariable("ORVENDA_SHOTS").isEmpty()) return;
    QImage img(240, 160, QImage::Format_RGB32);
    img.fill(QColor(30, 140, 90));
    img.save(dir.filePath("bild.png"));
    shot(chat, "chat_direct");
    chat->select_view(chat->group_view());
    chat->input->setText("Guten Abend in die Runde! Log unter https://example.org/log?tg=262&day=1");
    // Emitted directly, so this part needs neither keyboard focus nor xdotool.
    emit chat->input->returnPressed();
    const auto own = other_got("Guten Abend in die Runde! Log unter https://example.org/log?tg=262&day=1");
    ASSERT_TRUE(own);
    // The reply, the reaction and the acknowledgement below all refer to this id, so the message
    // has to arrive at the second client first.
    const QString own_id = QString::fromStdString((*own)["msg_id"].get<std::string>());
    other.chat.send_group("Abend! Schönes Wetter heute.",
                          reply_to_object("DL1AB", "Guten Abend in die Runde!", own_id.toStdString(), false));
    other.chat.send_image_group(dir.filePath("bild.png"));
    other.chat.send_reaction(own_id, QStringLiteral("👍"));
    other.chat.send_ack(own_id, "DL1AB");
    const QString room = other.chat.create_room("Fieldday");
    other.chat.send_room_invite(room, "Fieldday", {"DL1AB"});
    chat->open_tg_chat(262, true);
    chat->select_view(chat->group_view());
    // The invitation is the last thing the second client sends, so its text is what the picture
    // waits for. The fixed pauses after it leave time for layout and drawing.
    ASSERT_TRUE(test::wait_until([&] { return chat->group_view()->toPlainText().contains("Beitreten"); }));
    QTest::qWait(500);
    chat->resize(820, 620);
    QTest::qWait(300);
    shot(chat, "chat_window");
    chat->btn_emoji->click();
    QTest::qWait(300);
    shot(chat->emoji_popup, "emoji_picker");
    shot(window.get(), "main_window_footer");
}

int main(int argc, char** argv) {
    bool listing = false;
    // Runs before InitGoogleTest, which removes the flags it knows from argv. Listing the tests
    // needs no X server, so none is started for it.
    for (int i = 1; i < argc; ++i) listing = listing || QByteArray(argv[i]).startsWith("--gtest_list_tests");
    test::VirtualDisplay display;
    // The environment has to be ready before the QApplication is constructed, because Qt chooses
    // its platform and connects to the display there. Without a server the program still runs, on
    // the offscreen platform.
    if (!listing && display.start()) {
        qputenv("DISPLAY", display.display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        g_display = &display;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    int rc;
    {
        // As the program draws: raster only, so no window loads the GL driver.
        QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
        // Lives in an inner block so that it closes its X connection before display.stop() ends
        // the server; a Qt program that loses its display is terminated, and the test result would
        // be lost.
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    g_display = nullptr;
    display.stop();
    return rc;
}
