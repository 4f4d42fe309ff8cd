// The window while its station reconnects after a lost link: the attempt and the wait are visible, and the connect
// button cancels the reconnection. Against the real reflector server, which is stopped under the connection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>

#include "../reflector/ReflectorHarness.h"
#include "base/Json.h"
#include "gui/MainWindow.h"
#include "gui/PttCard.h"
#include "gui/TalkGroupPanel.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"
#include "station/Station.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

TEST(WindowReconnect, ShowsTheAttemptAndTheWaitAndTheButtonCancels) {
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    write_file(path, QByteArray::fromStdString(Json{
                         {"call", "T61"},
                         {"key", SHARED_KEY.toStdString()},
                         {"host", server.host().toStdString()},
                         {"port", server.port()},
                         {"default_tg", 262},
                         {"monitor", "262"},
                         {"chat_status",
                          "offline"}}.dump()));
    MainWindow window(path);
    window.show();
    window.toggle_connection();
    ASSERT_TRUE(wait_until([&] { return window.station()->link() == Station::Link::Connected; }, 15s));
    EXPECT_EQ(window.btn_connect->text(), ::tr("main.disconnect"));

    // The server goes away: the window says that it reconnects, which attempt and in how many seconds.
    server.stop(true);
    const auto waiting = [&](int seconds) {
        return window.panel->lbl_tg_info->text() == ::tr("main.reconnect_wait", {{"attempt", 1}, {"seconds", seconds}});
    };
    int seen = 0;  // the seconds first seen; a busy machine may show the count late
    ASSERT_TRUE(wait_until(
        [&] {
            for (int seconds : {3, 2, 1})
                if (waiting(seconds)) seen = seconds;
            return seen > 0;
        },
        20s))
        << window.panel->lbl_tg_info->text().toStdString();
    EXPECT_EQ(window.station()->link(), Station::Link::Reconnecting);
    EXPECT_EQ(window.btn_connect->text(), ::tr("main.cancel_reconnect"));
    EXPECT_FALSE(window.ptt_card->btn_ptt->isEnabled());
    if (seen > 1) {
        EXPECT_TRUE(wait_until([&] { return waiting(seen - 1); }, 3s));  // the count goes down
    }

    // The button cancels: offline at once, and the reconnection ends without another attempt.
    window.btn_connect->click();
    EXPECT_EQ(window.station()->link(), Station::Link::Offline);
    EXPECT_EQ(window.btn_connect->text(), ::tr("main.connect"));
    EXPECT_EQ(window.panel->lbl_tg_info->text(), ::tr("main.offline"));
    EXPECT_TRUE(wait_until([&] { return !window.client()->reconnecting(); }, 10s));
    window.station()->wait_idle();
    QApplication::processEvents();
    EXPECT_EQ(window.station()->link(), Station::Link::Offline);
    EXPECT_EQ(window.panel->lbl_tg_info->text(), ::tr("main.offline"));
    window.close();
}
