/*
 * Sets up both chat clients for a test, lets the test act on the window as an operator would, and
 * records the effects at either end. SetUp builds settings, station and window in that order,
 * since each takes pointers to the earlier ones, then starts the clients and ends only when each
 * lists the other as online. The window's sound, clock and link hooks are replaced, so a test
 * reads sounds and opened links from lists and sees a fixed time.
 */
#pragma once

// The chat window around a real station whose chat client talks to a real mosquitto, with a second chat client
// (another program instance) on the same broker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <memory>
#include <vector>

#include "app/Probes.h"
#include "base/Constants.h"
#include "base/Signals.h"
#include "chat/ChatMQTT.h"
#include "chat/ChatTestSupport.h"
#include "gui/chat/ChatView.h"
#include "gui/chat/ChatWindow.h"
#include "live/LivePeers.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "support/TestSupport.h"

namespace orvenda::test {

// Every link target and whether any picture is drawn, from the view's document.
struct ViewLinks {
    // Each address appears once, in the order of its first use in the document.
    QStringList targets;
    int images = 0;
};
inline ViewLinks links_of(const ChatView* view) {
    ViewLinks out;
    for (QTextBlock b = view->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.isValid()) continue;
            if (f.charFormat().isImageFormat()) ++out.images;
            // A link whose text changes format midway is split into several fragments with the
            // same address, hence the check for one already listed.
            if (f.charFormat().isAnchor() && !out.targets.contains(f.charFormat().anchorHref()))
                out.targets << f.charFormat().anchorHref();
        }
    return out;
}

class ChatWindowFixture : public ::testing::Test {
protected:
    static constexpr const char* ME = "DL1AB";
    static constexpr const char* OTHER = "DL2XY-TRX";

    void SetUp() override {
        HAS_MQTT = true;
        // Placed before anything is built, because the chat clients below need the broker's port.
        ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.json"), QString(), network(), 50);
        settings->update([](Settings& s) { s.login.call = QString::fromLatin1(ME); });
        StationConfig config;
        config.speech = false;
        config.chat_on_connect = false;
        config.save_on_shutdown = false;
        config.failover = reflector::FailoverConfig{};
        station = std::make_unique<Station>(settings.get(), &hub, config);
        ChatMQTT& chat = station->chat();
        chat.set_broker("127.0.0.1", broker.tcp);
        chat.set_network_key(CHAT_KEY);
        chat.set_room_heartbeat_interval(std::chrono::milliseconds(150));
        // With `here` as context, a log emitted on another thread is queued to the test's thread,
        // so the list is only changed there.
        QObject::connect(&hub, &Signals::log, &here,
                         [this](const QString& text, const QString& level) { logs.emplace_back(level, text); });
        window = std::make_unique<ChatWindow>(station.get(), settings.get());
        // Connected after the window is built, so changes signalled earlier are not counted in
        // `saves`.
        QObject::connect(settings.get(), &SettingsStore::changed, &here, [this] { ++saves; });
        window->play_sound = [this](const QString& s, double) { sounds << s; };
        window->time_text = [] { return QStringLiteral("12:00:00"); };
        window->open_url = [this](const QString& url) { opened << url; };

        // Broker, key and carrier are all set before start(), and the second client gets the same
        // carrier.
        chat.set_carrier(QStringLiteral("reflector.test"));
        chat.start(QString::fromLatin1(ME));
        other.chat.set_carrier(QStringLiteral("reflector.test"));
        other.chat.start(QString::fromLatin1(OTHER));
        ASSERT_TRUE(wait_until([&] { return chat.connected() && other.chat.connected(); }));
        ASSERT_TRUE(
            wait_until([&] { return chat.online_users().count(OTHER) && other.chat.online_users().count(ME); }));
        QApplication::processEvents();
    }
    // The window goes first because it holds plain pointers to the station and the settings.
    // GoogleTest also calls this after a SetUp that stopped early, when the station may still be
    // null.
    void TearDown() override {
        window.reset();
        if (station) station->shutdown();
        other.chat.stop();
    }

    // Shown and active, as when the operator looks at it.
    void show_window() {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(wait_until([&] { return window->isActiveWindow(); }));
    }
    // As a click on a link in the view: the view hands the target to the window.
    static void click_link(ChatView* view, const QString& target) { emit view->anchorClicked(QUrl(target)); }
    // Emits the signal directly, so the input needs neither keyboard focus nor a shown window.
    void type_and_send(const QString& text) {
        window->input->setText(text);
        emit window->input->returnPressed();
    }
    std::vector<Json> other_messages() const {
        std::vector<Json> out;
        for (const Json& e : other.events.named("chat_message")) out.push_back(e["message"]);
        return out;
    }
    // Waits for the first received message whose `key` equals `value`, and returns an empty
    // optional if none comes in time. A message lacking the key counts as null, so searching for a
    // null value matches it.
    std::optional<Json> other_message_with(const std::string& key, const Json& value) {
        std::optional<Json> found;
        wait_until([&] {
            for (const Json& m : other_messages())
                if (m.value(key, Json()) == value) {
                    found = m;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Looks once without waiting, so a line still on its way is missed. The level must match
    // exactly, the text only in part.
    bool logged(const QString& level, const QString& fragment) const {
        for (const auto& [l, t] : logs)
            if (l == level && t.contains(fragment)) return true;
        return false;
    }
    // Waits until the view's text holds `text`.
    bool shows(ChatView* view, const QString& text) {
        return wait_until([&] { return view && view->toPlainText().contains(text); });
    }

    // Must stay declared above `other`, whose initializer reads the broker's port, as members are
    // initialized in declaration order.
    MqttPeer broker{false};
    QTemporaryDir dir;
    QObject here;
    Signals hub;
    std::unique_ptr<SettingsStore> settings;
    std::unique_ptr<Station> station;
    std::unique_ptr<ChatWindow> window;
    ChatPeer other{"127.0.0.1", broker.tcp, std::chrono::milliseconds(150)};
    int saves = 0;
    QStringList sounds;
    QStringList opened;
    // Stored as level, then text, the reverse of the order in which the hub's log signal passes
    // them.
    std::vector<std::pair<QString, QString>> logs;
};

}  // namespace orvenda::test
