// The window fed by orvenda-cli --feed-from-reflector: a real reflector, a real broker, a station that talks. What
// the feed publishes about the station reaches the window's live client and shows beside the talker.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <vector>

#include "../live/LivePeers.h"
#include "../reflector/ReflectorHarness.h"
#include "FeedTalk.h"
#include "app/Probes.h"
#include "base/Constants.h"
#include "base/Json.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/MainWindow.h"
#include "gui/TalkGroupPanel.h"
#include "live/MQTTHandler.h"
#include "reflector/ReflectorClient.h"
#include "station/Station.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

TEST(WindowFeed, ATalkingNodeFromTheFeedShowsWithItsPlaceAndDistance) {
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    MqttPeer broker(false);
    ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
    QTemporaryDir dir;

    NetworkConfig net;
    net.live_servers.push_back({"club", "Club Net", "127.0.0.1", broker.tcp, "tcp", false, ""});
    set_network(net);
    run_mqtt_probe();  // the window starts its live client only where MQTT works
    QProcess feed;
    ASSERT_TRUE(start_feed(feed, server, broker.tcp));

    const QString path = dir.filePath("settings.json");
    write_file(path, QByteArray::fromStdString(Json{
                         {"call", "T01"},
                         {"key", SHARED_KEY.toStdString()},
                         {"host", server.host().toStdString()},
                         {"port", server.port()},
                         {"default_tg", 262},
                         {"monitor", "262"},
                         {"lat", "52.52"},
                         {"lon", "13.40"},
                         {"mqtt_live_server", "club"},
                         {"chat_status",
                          "offline"}}.dump()));
    MainWindow window(path);
    window.show();
    std::vector<Json> talkers;
    QObject::connect(window.hub(), &Signals::mqtt_talker, [&](const Json& e) { talkers.push_back(e); });
    window.toggle_connection();
    ASSERT_TRUE(wait_until([&] { return window.client()->is_connected(); }, 15s));

    // The node logs in first and talks a moment later, as a station does; the feed has its place by then.
    Node station;
    auto p = station.params(server, "T37", "262");
    p.location = QStringLiteral("Frankfurt am Main");
    p.lat = "50.11";
    p.lon = "8.68";
    std::string why;
    ASSERT_TRUE(talk_once_the_feed_knows(window, station, p, 262, feed, why)) << why;

    EXPECT_TRUE(wait_until([&] { return window.panel->lbl_location->text().contains("Frankfurt am Main"); }, 15s))
        << window.panel->lbl_location->text().toStdString();
    // 52.52 N 13.40 E to 50.11 N 8.68 E.
    EXPECT_TRUE(wait_until([&] { return window.panel->lbl_distance->text().contains("423 km"); }, 5s))
        << window.panel->lbl_distance->text().toStdString();
    EXPECT_TRUE(wait_until(
        [&] {
            for (const Json& e : talkers)
                if (e.value("call", "") == "T37" && e.value("talk", "") == "stop") return true;
            return false;
        },
        10s));
    window.close();
    feed.terminate();
    feed.waitForFinished(10000);
}
