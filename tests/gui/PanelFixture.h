#pragma once

// A small host window with the talk-group panel and the PTT control around a real reflector client that is
// logged in to a scripted reflector that only listens and is fed protocol frames directly, with injected wall
// and monotonic clocks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "../reflector/ReflectorHarness.h"
#include "base/Constants.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/PttControl.h"
#include "gui/TalkGroupPanel.h"
#include "gui/WindowContext.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "reflector/Protocol.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"

namespace orvenda::test {

inline QString col(const char* key) {
    return COLORS.value(QLatin1String(key));
}

class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.json"), QString(), network(), 50);
        settings->update([](Settings& s) {
            s.login.call = QStringLiteral("N0CALL-TRX");
            s.talk_groups.monitor = QStringLiteral("262,2621+,26298++");
            s.ptt.toggle = false;
            s.ptt.tot = TransmitTimeout{0};
        });
        StationConfig config;
        config.speech = false;
        config.chat_on_connect = false;
        config.save_on_shutdown = false;
        config.failover = reflector::FailoverConfig{};
        if (connected_client) {
            config.timings = Node::fast_timings();
        } else {
            // Fed frames directly: the roaming logic runs, nothing is sent.
            config.clock = [this] { return steady; };
        }
        station = std::make_unique<orvenda::Station>(settings.get(), &hub, config);
        client = &station->client();
        if (!connected_client) {
            log_in();
            client->set_monitor(262, {262, 2621, 26298}, {{262, 0}, {2621, 1}, {26298, 2}});
        }

        ctx.station = station.get();
        ctx.sig = &hub;
        ctx.settings = settings.get();
        ctx.wall_clock = [this] { return now; };
        ctx.mono_clock = [this] { return mono; };

        host = std::make_unique<QWidget>();
        auto* v = new QVBoxLayout(host.get());
        panel = new TalkGroupPanel(ctx, host.get());
        v->addWidget(panel->display_card);
        v->addWidget(panel->monitor_card);
        v->addWidget(panel->tg_entry_card);
        btn_ptt = new QPushButton(QStringLiteral("🎤  PTT"), host.get());
        v->addWidget(btn_ptt);
        ptt = new PttControl(ctx, *panel, btn_ptt, host.get());
        panel->btn_ptt = btn_ptt;

        QObject::connect(panel, &TalkGroupPanel::announced,
                         [this](const QString& text, bool interrupt) { spoken.emplace_back(text, interrupt); });
        // The station logs from its own thread: the lines are collected on this one, as the window gets them.
        QObject::connect(&hub, &Signals::log, &here,
                         [this](const QString& text, const QString& level) { logs.emplace_back(level, text); });
        panel->update_tg_buttons();
    }
    void TearDown() override {
        host.reset();
        station->shutdown();
        station.reset();
        peer.reset();
    }
    // The login of the station's settings, at the listening peer.
    void log_in() {
        if (!peer) peer = std::make_unique<ListeningPeer>();
        ASSERT_TRUE(client->connect(peer->params(station->connect_params())));
    }
    // Commands to the station run on its own thread; a test looks once they have.
    void settle() {
        station->wait_idle();
        QCoreApplication::processEvents();  // what the commands reported, queued from the station's thread
    }

    // The window state as the panel keeps it.
    const WindowState& state() const { return panel->state(); }
    // Our own transmission ended `ago` seconds back, as the PTT control records it in the state.
    void transmitted(double ago) {
        panel->set_transmitting(true, mono - ago);
        panel->set_transmitting(false, mono - ago);
    }

    void talker_start(std::uint32_t tg, const char* call) {
        client->handle_frame(reflector::Msg::TALKER_START, reflector::talker_payload(tg, call));
    }
    void talker_stop(std::uint32_t tg, const char* call) {
        client->handle_frame(reflector::Msg::TALKER_STOP, reflector::talker_payload(tg, call));
    }
    bool logged(const QString& level, const QString& text) const {
        for (const auto& [l, t] : logs)
            if (l == level && t == text) return true;
        return false;
    }
    bool said(const QString& text) const {
        for (const auto& [t, interrupt] : spoken)
            if (t == text) return true;
        return false;
    }
    static bool styled(const QWidget* w, const QString& fragment) { return w->styleSheet().contains(fragment); }
    // Keys as a hand-edited file may hold them, read through the settings mapping; the other settings stay.
    void set_file_values(const Json& values) {
        Json file = settings_to_file(settings->settings());
        for (auto it = values.begin(); it != values.end(); ++it) file[it.key()] = it.value();
        const Settings read = settings_from_record(file, network());
        settings->update([&](Settings& s) { s = read; });
    }
    static Buddy buddy(const char* call, const char* sound = "bling", bool enabled = true) {
        Buddy b;
        b.call = QString::fromLatin1(call);
        b.sound = QString::fromLatin1(sound);
        b.enabled = enabled;
        return b;
    }

    bool connected_client = false;  // set before SetUp: a client for a real server, with voice audio
    QTemporaryDir dir;
    QObject here;
    Signals hub;
    double steady = 1000.0;
    double now = 1'700'000'000.0;  // the wall clock: times shown
    double mono = 5000.0;          // the monotonic clock: durations and time-outs
    // Time passes: both clocks move on (setting the wall clock is `now` alone).
    void pass(double seconds) {
        now += seconds;
        mono += seconds;
    }
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<ListeningPeer> peer;
    std::unique_ptr<orvenda::Station> station;
    reflector::ReflectorClient* client = nullptr;
    WindowContext ctx;
    std::unique_ptr<QWidget> host;
    TalkGroupPanel* panel = nullptr;
    PttControl* ptt = nullptr;
    QPushButton* btn_ptt = nullptr;
    std::vector<std::pair<QString, bool>> spoken;
    std::vector<std::pair<QString, QString>> logs;
};

}  // namespace orvenda::test
