// The station's chat and live feed when their broker (a real mosquitto) is killed and restarted during a chat burst.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <map>
#include <set>

#include "FaultFixture.h"
#include "app/Probes.h"
#include "chat/ChatMQTT.h"
#include "chat/ChatTestSupport.h"
#include "live/LivePeers.h"
#include "live/MQTTHandler.h"

namespace orvenda::test {
namespace {

using namespace std::chrono_literals;

// The same talk group goes to the station's join, the peer's join and the peer's sends, so a "tg"
// probe can only come through that chat.
constexpr std::int64_t TG = 262;

// What the window would show of the chat and the live feed.
struct Shown {
    // Passing ctx as the context object ends the connections with it and runs each lambda in the
    // thread that made this object. A signal emitted from another thread is queued until that
    // thread handles its events, so the lists need no lock.
    explicit Shown(Signals& hub) {
        QObject::connect(&hub, &Signals::chat_message, &ctx,
                         [this](const Json& m) { texts.push_back(m.value("text", std::string())); });
        QObject::connect(&hub, &Signals::chat_status, &ctx, [this](const QString& s) { chat_status << s; });
        QObject::connect(&hub, &Signals::chat_presence, &ctx, [this](const QString& call, bool) { presences << call; });
        QObject::connect(&hub, &Signals::mqtt_status, &ctx, [this](const QString& s) { live_status << s; });
        QObject::connect(&hub, &Signals::mqtt_node, &ctx, [this](const QString& call, const Json&) { nodes << call; });
        QObject::connect(&hub, &Signals::mqtt_talker, &ctx,
                         [this](const Json& e) { talkers << QString::fromStdString(e.value("call", std::string())); });
    }
    // Whole texts are compared, so "burst 1" is not counted when "burst 10" is shown.
    int times(const std::string& text) const { return static_cast<int>(std::count(texts.begin(), texts.end(), text)); }

    QObject ctx;
    std::vector<std::string> texts;
    QStringList chat_status, presences, live_status, nodes, talkers;
};

TEST(BrokerFault, KilledAndRestartedDuringAChatBurstResubscribesAndShowsRetainedMessagesOnce) {
    app();
    ORVENDA_REQUIRE_PEER(fault_audio_ok(), fault_audio_error());
    MqttPeer broker(false);
    ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    // The network configuration and HAS_MQTT outlive this test, so both are saved before either is
    // changed.
    const NetworkConfig saved = network();
    const bool had_mqtt = HAS_MQTT;
    HAS_MQTT = true;
    NetworkConfig net = saved;
    net.chat_broker_port = broker.tcp;
    net.live_servers = {{"fault", "Fault Net", "127.0.0.1", broker.tcp, "tcp", false, "/mqtt"}};
    set_network(net);
    // The destructor puts both values back on every way out, including the early return of a
    // failed ASSERT. Being declared before the station fixture, it is destroyed after it, so the
    // station never sees the old values return while it is running.
    struct Restore {
        NetworkConfig net;
        bool mqtt;
        ~Restore() {
            set_network(net);
            HAS_MQTT = mqtt;
        }
    } restore{saved, had_mqtt};

    FaultStation f;
    f.settings->update([](Settings& s) {
        s.chat.broker_host = QStringLiteral("127.0.0.1");
        s.chat.network_key = QString::fromStdString(CHAT_KEY);
        s.chat.status = ChatStatus::Online;
        // This must match the first field of the live_servers entry set above, which leads the
        // live feed to the same broker as the chat.
        s.display.live_server = QStringLiteral("fault");
    });
    Station& st = f.make("T45", server.host(), server.port(), Node::fast_timings(), {}, /*chat=*/true);
    // Listening has to begin before connect() and start_live(): the test later waits for exactly
    // two "connected" statuses, and the first of them belongs to this start.
    Shown shown(f.hub);
    ASSERT_TRUE(st.connect());
    st.start_live();
    ASSERT_TRUE(wait_until([&] { return shown.chat_status.contains("connected"); }, 10s)) << f.log_text();
    ASSERT_TRUE(wait_until([&] { return shown.live_status.contains("connected"); }, 10s));

    ChatPeer other("127.0.0.1", broker.tcp);
    other.chat.start(QStringLiteral("DL2XY"));
    ASSERT_TRUE(wait_until([&] { return other.chat.connected(); }));
    const QString room = other.chat.create_room(QStringLiteral("Fault room"));
    st.chat_join_tg(TG);
    st.chat_join_room(room, QStringLiteral("Fault room"));
    other.chat.join_tg_chat(TG);
    // A subscription stands only once the broker has taken it, some time after the join: each destination gets
    // numbered probes until one of them shows. Every probe sent is checked for being shown at most once at the end.
    std::set<std::string> probes;
    // Returns the names of the destinations no probe has reached, each after a space, such as " tg
    // room", or an empty string when all four were reached. The tag keeps the probes sent before
    // the fault apart from those sent after it.
    const auto reach_everywhere = [&](const std::string& tag) {
        const std::vector<std::string> where = {"group", "direct", "tg", "room"};
        const auto send = [&](const std::string& name, const QString& t) {
            if (name == "group") return other.chat.send_group(t);
            if (name == "direct") return other.chat.send_direct("T45", t);
            if (name == "tg") return other.chat.send_tg_chat(TG, t);
            return other.chat.send_room_chat(room, t);
        };
        std::map<std::string, int> sent_to;
        std::set<std::string> reached;
        QElapsedTimer clock;
        clock.start();
        while (reached.size() < where.size() && clock.elapsed() < 20000) {
            // Any earlier probe that has shown proves the destination. If "before tg #0" went out
            // ahead of the subscription and was lost, "before tg #1" still counts on a later pass.
            // On the first pass sent_to[name] starts at 0, so there is nothing to look up yet.
            for (const std::string& name : where) {
                for (int i = 0; i < sent_to[name] && !reached.count(name); ++i)
                    if (shown.times(tag + " " + name + " #" + std::to_string(i)) > 0) reached.insert(name);
                if (reached.count(name)) continue;
                const std::string text = tag + " " + name + " #" + std::to_string(sent_to[name]);
                // The number goes up only when the send is accepted. A refused probe is not
                // recorded, and its number is used again on the next pass.
                if (send(name, QString::fromStdString(text))) {
                    probes.insert(text);
                    ++sent_to[name];
                }
            }
            wait_until([] { return false; }, 250ms);
        }
        std::string missing;
        for (const std::string& name : where)
            if (!reached.count(name)) missing += " " + name;
        return missing;
    };
    ASSERT_EQ(reach_everywhere("before"), "") << "not reached before the fault";

    // The burst: 40 group messages 20 ms apart; the broker dies after the 20th.
    std::set<std::string> sent;
    QElapsedTimer down;
    for (int i = 0; i < 40; ++i) {
        const std::string text = "burst " + std::to_string(i);
        // Only accepted messages are recorded, since sends may be refused once the broker is gone.
        // The checks at the end cover this set.
        if (other.chat.send_group(QString::fromStdString(text))) sent.insert(text);
        wait_until([] { return false; }, 20ms);
        // Index 19 is the 20th message, and its 20 ms pause has already passed. The remaining 20
        // are attempted with the broker dead.
        if (i == 19) {
            ASSERT_TRUE(broker.stop(/*kill=*/true));
            down.start();
        }
    }
    // Both links must be seen to drop before the broker returns, because the recovery is
    // recognised by a second "connected" from each.
    ASSERT_TRUE(wait_until([&] { return !st.chat().connected() && !st.live().connected(); }, 10s));
    // Up again after the library's first retry (1 s) has failed: the next is a second or more away.
    wait_until([&] { return down.elapsed() >= 1500; }, 3s);
    ASSERT_TRUE(broker.start()) << broker.error().toStdString();
    // Retained while the station is away: shown once when it is back, however many subscriptions see it.
    ASSERT_TRUE(broker.publish("/server/state/nodes/N9AWAY", R"({"location":"Away"})", true));
    ASSERT_TRUE(broker.publish(
        QString::fromStdString(chat_topic(ChatTopics::TOPIC_PRESENCE, "DL9AWAY")),
        QByteArray::fromStdString(wire_text(presence_online("DL9AWAY", "12:00:00", "online", "idle", "1.0", "x"))),
        true));
    // Sampled after both publishes: a station that was already back could have received them as
    // ordinary live messages, and the test would then say nothing about retained ones.
    const bool away_at_publish = !st.chat().connected() && !st.live().connected();
    const qint64 published_ms = down.elapsed();

    ASSERT_TRUE(wait_until([&] { return shown.chat_status.count("connected") == 2; }, 20s)) << f.log_text();
    ASSERT_TRUE(wait_until([&] { return shown.live_status.count("connected") == 2; }, 20s));
    const qint64 back_ms = down.elapsed();
    // The peer lost the same broker, and it must be back before it can send the "after" probes.
    ASSERT_TRUE(wait_until([&] { return other.chat.connected(); }, 20s));
    EXPECT_TRUE(wait_until([&] { return shown.nodes.count("N9AWAY") == 1 && shown.presences.count("DL9AWAY") == 1; }));
    EXPECT_TRUE(away_at_publish) << "published " << published_ms << " ms after the kill, back after " << back_ms;

    // Every destination works again, the joined talk-group chat and room included.
    EXPECT_EQ(reach_everywhere("after"), "") << "not reached after the restart";
    // The probes exercise only the chat, so this talker event shows that the live feed's
    // subscription works again too.
    ASSERT_TRUE(broker.publish("/server/statethr/1", R"({"talk":"start","call":"N9BACK","tg":"262"})"));
    EXPECT_TRUE(wait_until([&] { return shown.talkers.contains("N9BACK"); }));

    // Nothing shown twice: not the burst, not the retained messages.
    wait_until([] { return false; }, 300ms);
    int burst_shown = 0;
    for (const std::string& text : sent) {
        // Zero is allowed, as a message sent around the kill may be lost. Only a repeat is an
        // error.
        EXPECT_LE(shown.times(text), 1) << text;
        burst_shown += shown.times(text);
    }
    for (const std::string& text : probes) EXPECT_LE(shown.times(text), 1) << text;
    // Twenty messages were attempted before the kill, so this leaves room for up to five of them
    // to be missing.
    EXPECT_GE(burst_shown, 15) << "the burst before the kill arrives";
    // The earlier wait ended as soon as each count was 1. Checking again after the probes and the
    // pause catches a repeat that came later.
    EXPECT_EQ(shown.nodes.count("N9AWAY"), 1);
    EXPECT_EQ(shown.presences.count("DL9AWAY"), 1);
    std::printf(
        "[ measured ] burst sent %zu of 40, shown %d; retained published %lld ms after the kill, chat and "
        "live feed back after %lld ms\n",
        sent.size(), burst_shown, static_cast<long long>(published_ms), static_cast<long long>(back_ms));
    other.chat.stop();
    st.disconnect();
}

}  // namespace
}  // namespace orvenda::test
