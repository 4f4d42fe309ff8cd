#pragma once

// The talk-group panel and PTT control of PanelFixture, plus the right-hand frame with the live panel, fed by
// the station's own live client from a real mosquitto on loopback.
#include <QListView>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>

#include "../live/LivePeers.h"
#include "PanelFixture.h"
#include "app/Probes.h"
#include "gui/LivePanel.h"
#include "gui/RightFrame.h"
#include "gui/RightTextDelegate.h"
#include "live/MQTTHandler.h"
#include "net/MqttClient.h"
#include "support/TestSupport.h"

namespace orvenda::test {

class LiveFixture : public PanelFixture {
protected:
    void SetUp() override {
        NetworkConfig net;
        if (broker_wanted) {
            broker = std::make_unique<MqttPeer>(false);
            ORVENDA_REQUIRE_PEER(broker->up(), broker->error().toStdString());
            net.live_servers.push_back({"club", "Club Net", "127.0.0.1", broker->tcp, "tcp", false, ""});
        } else {
            net.live_servers.push_back({"club", "Club Net", "127.0.0.1", 1, "tcp", false, ""});
        }
        set_network(net);
        PanelFixture::SetUp();
        settings->update([](Settings& s) { s.display.live_server = QStringLiteral("club"); });
        right = new RightFrame(settings.get(), host.get());
        host->layout()->addWidget(right);
        live = new LivePanel(ctx, right, panel, host.get());
        live->attach(panel, ptt);
        live->feed_batch_ms = 0;  // each event at once; the batching has its own test
        live->play_sound = [this](const QString& sound, double volume) { sounds.emplace_back(sound, volume); };
        if (!broker_wanted) return;
        run_mqtt_probe();
        QObject::connect(&hub, &Signals::mqtt_active_tg, &here, [this](quint32 tg, const Json& clients) {
            if (tg == SYNC_TG && clients.size() == 1 && clients[0].is_number()) synced = clients[0].get<int>();
        });
        station->start_live();
        MqttOptions o;
        o.host = "127.0.0.1";
        o.port = broker->tcp;
        o.client_id = "feed-publisher";
        publisher = std::make_unique<MqttClient>(o);
        ASSERT_TRUE(publisher->connect().ok());
        // Subscribed once a message of ours comes back.
        ASSERT_TRUE(wait_until(
            [&] {
                sync_publish();
                return synced > 0;
            },
            std::chrono::seconds(10)));
        sync();
    }
    void TearDown() override {
        publisher.reset();
        PanelFixture::TearDown();
    }

    static constexpr quint32 SYNC_TG = 999999;
    void sync_publish() {
        publisher->publish("/server/state/activeTG/" + std::to_string(SYNC_TG), "[" + std::to_string(++sent) + "]");
    }
    // Publishes on the talker topic and returns once the feed has handed it (or its drop) to the window.
    void feed(const std::string& payload) {
        ASSERT_TRUE(publisher->publish("/server/statethr/1", payload));
        sync();
    }
    // Messages on one connection arrive in order: once the marker is back, everything before it is in.
    void sync() {
        sync_publish();
        ASSERT_TRUE(wait_until([&] { return synced == sent; }));
    }
    static std::string talker(const char* talk, const std::string& call, const std::string& tg_json,
                              const char* time = "12:00:00") {
        return R"({"talk":")" + std::string(talk) + R"(","call":")" + call + R"(","tg":)" + tg_json + R"(,"time":")" +
               time + R"("})";
    }
    // On the hub, as the live feed hands it over (for the logic that needs no broker).
    void hub_talker(const char* talk, const char* call, Json tg, const char* time = "") {
        Json e = {{"talk", talk}, {"call", call}, {"tg", tg}};
        if (*time) e["time"] = time;
        emit hub.mqtt_talker(e);
    }
    // The operator double-clicks a row of one of the lists.
    void double_click(QListView* list, int row) {
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
        const QModelIndex index = list->model()->index(row, 0);
        list->scrollTo(index);
        QCoreApplication::processEvents();  // the list lays its rows out
        const QRect rect = list->visualRect(index);
        ASSERT_TRUE(list->viewport()->rect().contains(rect.center())) << "row " << row << " not on screen";
        // As the window system delivers it: a click, then the second press as the double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    static QString text(const QAbstractItemModel* m, int row) { return m->index(row, 0).data().toString(); }
    static QString right_text(const QAbstractItemModel* m, int row) {
        return m->index(row, 0).data(RightTextDelegate::ROLE_RIGHT_TEXT).toString();
    }

    bool broker_wanted = true;
    std::unique_ptr<MqttPeer> broker;
    std::unique_ptr<MqttClient> publisher;
    int sent = 0;    // markers published
    int synced = 0;  // the newest marker back
    RightFrame* right = nullptr;
    LivePanel* live = nullptr;
    std::vector<std::pair<QString, double>> sounds;
};

// The same without a broker: the panel's logic fed through the hub's handler.
class LiveLogic : public LiveFixture {
protected:
    void SetUp() override {
        broker_wanted = false;
        LiveFixture::SetUp();
    }
};

}  // namespace orvenda::test
