// The chat controls of the main window: the 💬 button and Ctrl+Shift+C, the status button, counts, event line,
// unread badge and version notice, with the station's chat client and a second client on a real mosquitto.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/Probes.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "chat/ChatMQTT.h"
#include "chat/ChatTestSupport.h"
#include "gui/ChatControls.h"
#include "gui/ChatFooter.h"
#include "gui/MainWindow.h"
#include "gui/PttControl.h"
#include "gui/chat/ChatWindow.h"
#include "live/LivePeers.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "support/TestSupport.h"

using namespace orvenda;

class ChatFooterTest : public ::testing::Test {
protected:
    void SetUp() override {
        HAS_MQTT = true;
        ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
        path = dir.filePath("settings.json");
        test::write_file(path, R"({"call": "DL1AB", "chat_status": "online"})");
        window = std::make_unique<MainWindow>(path);
        QObject::connect(window->hub(), &Signals::log, &here,
                         [this](const QString& text, const QString& level) { logs << level + " " + text; });
        footer = window->chat_footer;
        window->show();
        ChatMQTT& chat = window->station()->chat();
        chat.set_broker("127.0.0.1", broker.tcp);
        chat.set_network_key(test::CHAT_KEY);
        chat.start("DL1AB");
        other.chat.start("DL2XY");
        ASSERT_TRUE(test::wait_until([&] { return chat.connected() && other.chat.connected(); }));
        ASSERT_TRUE(test::wait_until([&] { return footer->lbl_chat_online->text() == "Chat: 2"; }));
    }
    void TearDown() override {
        window.reset();
        other.chat.stop();
    }
    void ctrl_shift_c() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        QTest::keyClick(window.get(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::processEvents();
    }
    bool logged(const QString& line) const { return logs.contains(line); }

    test::MqttPeer broker{false};
    QTemporaryDir dir;
    QString path;
    QObject here;
    std::unique_ptr<MainWindow> window;
    ChatFooter* footer = nullptr;
    test::ChatPeer other{"127.0.0.1", broker.tcp};
    QStringList logs;
};

TEST_F(ChatFooterTest, CountsPresenceLineAndStatusCycle) {
    EXPECT_EQ(footer->lbl_clients_count->text(), "Clients: 2");
    EXPECT_TRUE(footer->lbl_chat_dot->styleSheet().contains(color("green")));
    EXPECT_EQ(footer->btn_chat_status->text(), "🟢 Chat: Online");

    // Online → busy: saved, and the other station sees it at once.
    footer->btn_chat_status->click();
    EXPECT_EQ(footer->btn_chat_status->text(), "🟡 Chat: Beschäftigt");
    EXPECT_EQ(window->settings()->settings().chat.status, ChatStatus::Busy);
    ASSERT_TRUE(test::wait_until([&] { return other.presence("DL1AB", "chat") == "busy"; }));

    // Busy → offline hides an open chat window; the button and Ctrl+Shift+C then only warn.
    window->btn_chat->click();
    ASSERT_TRUE(window->chat->chat_window()->isVisible());
    footer->btn_chat_status->click();
    EXPECT_EQ(footer->btn_chat_status->text(), "🔴 Chat: Offline");
    EXPECT_FALSE(window->chat->chat_window()->isVisible());
    ctrl_shift_c();
    EXPECT_FALSE(window->chat->chat_window()->isVisible());
    EXPECT_TRUE(logged("warn Chat ist offline – klicke im Footer auf Chat-Status"));
    ASSERT_TRUE(test::wait_until([&] { return other.chat.online_users().count("DL1AB") == 0; }));
    footer->btn_chat_status->click();
    EXPECT_EQ(window->settings()->settings().chat.status, ChatStatus::Online);
    ctrl_shift_c();
    EXPECT_TRUE(window->chat->chat_window()->isVisible());
    EXPECT_EQ(window->chat->chat_window()->windowTitle(), "Orvenda Chat");
    ctrl_shift_c();
    EXPECT_FALSE(window->chat->chat_window()->isVisible());

    // Presence line: once per change, not for repeats.
    other.chat.stop();
    ASSERT_TRUE(test::wait_until([&] { return footer->lbl_chat_info->text() == "DL2XY offline"; }));
    EXPECT_EQ(footer->lbl_chat_online->text(), "Chat: 1");
}

namespace {

// Counts the style changes of one widget: each one gives it a new palette, and the style draws and caches its
// panel anew for every palette.
struct StyleChanges : QObject {
    explicit StyleChanges(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        count += e->type() == QEvent::StyleChange;
        return false;
    }
    int count = 0;
};

}  // namespace

TEST_F(ChatFooterTest, UnreadBadgeUntilTheButtonOpensTheWindow) {
    // The other station's presence line comes first (green, and green it stays once cleared): its notice may still
    // be queued when the counts the fixture waits for are already shown.
    ASSERT_TRUE(test::wait_until([&] { return footer->lbl_chat_info->styleSheet().contains(color("green")); }));
    const QSize square = window->btn_chat->size();
    StyleChanges button_styles(window->btn_chat);
    StyleChanges line_styles(footer->lbl_chat_info);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(other.chat.send_group(QStringLiteral("Nachricht %1").arg(i)));
    ASSERT_TRUE(test::wait_until([&] { return footer->lbl_chat_badge->text() == "3"; }));
    EXPECT_TRUE(footer->lbl_chat_badge->isVisible());
    EXPECT_EQ(window->btn_chat->text(), "💬 3");
    EXPECT_TRUE(window->btn_chat->styleSheet().contains(color("red")));
    // The count fits beside the 💬 inside the unread look's padding and border.
    const QFontMetrics fm = window->btn_chat->fontMetrics();
    EXPECT_GE(window->btn_chat->width() - 14, fm.horizontalAdvance(window->btn_chat->text()));
    EXPECT_EQ(window->btn_chat->height(), square.height());
    EXPECT_EQ(footer->lbl_chat_info->text(), "DL2XY: Nachricht 2");
    // Restyled once for the first unread message, not for every one.
    EXPECT_EQ(button_styles.count, 1);
    EXPECT_LE(line_styles.count, 1);
    ASSERT_TRUE(other.chat.send_direct("DL1AB", QString(50, 'x')));
    ASSERT_TRUE(test::wait_until([&] { return footer->lbl_chat_info->text().startsWith("✉ DL2XY: "); }));
    EXPECT_TRUE(footer->lbl_chat_info->text().endsWith(QString(40, 'x') + "..."));

    window->btn_chat->click();
    EXPECT_TRUE(window->chat->chat_window()->isVisible());
    EXPECT_FALSE(footer->lbl_chat_badge->isVisible());
    EXPECT_EQ(window->btn_chat->text(), "💬");
    EXPECT_EQ(window->btn_chat->size(), square) << "back to its size without a count";
    EXPECT_EQ(window->chat->chat_window()->unread_count(), 0);
    // While the chat window is in front, the PTT key types there.
    window->chat->chat_window()->activateWindow();
    QApplication::setActiveWindow(window->chat->chat_window());
    ASSERT_TRUE(test::wait_until([&] { return window->chat->chat_window()->isActiveWindow(); }));
    EXPECT_TRUE(window->ptt->key_exclusions.back()(window->chat->chat_window()->input));
}

TEST_F(ChatFooterTest, VersionNoticeBlinks) {
    emit window->hub()->version_update("9.9.9", "");
    ASSERT_TRUE(test::wait_until([&] { return footer->lbl_version_update->isVisible(); }));
    EXPECT_EQ(footer->lbl_version_update->text(), "🆕 Update: 9.9.9");
    EXPECT_TRUE(footer->version_blink_timer->isActive());
    EXPECT_TRUE(footer->lbl_version_update->styleSheet().contains(color("green")));
    EXPECT_TRUE(logged("info Neue Version verfügbar: 9.9.9 "));
    QTest::qWait(ChatControls::VERSION_BLINK_MS + 100);
    EXPECT_TRUE(footer->lbl_version_update->styleSheet().contains(color("bg_dark")));
    emit window->hub()->version_update("<b>10</b>", "mit <i>Info</i>");
    ASSERT_TRUE(test::wait_until([&] { return footer->lbl_version_update->text().contains("10"); }));
    EXPECT_EQ(footer->lbl_version_update->text(), "🆕 Update: <b>10</b> — mit <i>Info</i>");
    EXPECT_EQ(footer->lbl_version_update->textFormat(), Qt::PlainText);
}
