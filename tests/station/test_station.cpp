// The station against a real reflector server: the connection's life, settings applied while connected,
// and the link state the window and the headless client follow.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "../reflector/ReflectorHarness.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"
#include "support/TestSupport.h"

namespace orvenda::test {
namespace {

using namespace std::chrono_literals;

// Gives a test a settings store and a signal hub pointed at the running server. make() then builds
// the station, so a test can still change settings between SetUp() and make() and have the first
// login use them.
class StationOnServer : public RealServerSuite {
protected:
    void SetUp() override {
        RealServerSuite::SetUp();
        // A skip or fatal failure in the base SetUp() only returns from that function, so it has
        // to be asked for here. Going on would use a server that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        settings = std::make_unique<SettingsStore>(dir.filePath("settings.json"), QString(), network(), 50);
        settings->update([this](Settings& s) {
            s.login.host = server->host();
            s.login.port = server->port();
            s.login.key = SHARED_KEY;
            s.talk_groups.monitor = QStringLiteral("262");
            s.talk_groups.idle = 0;
        });
        // Collected on the test's thread: the station logs from its own.
        QObject::connect(&hub, &Signals::log, &here, [this](const QString& text, const QString&) { logs << text; });
    }
    void TearDown() override {
        // The station may be null here: SetUp() can return early, and a test may end before
        // make(). It is shut down and destroyed while the store and the hub it was given are still
        // alive.
        if (station) station->shutdown();
        station.reset();
    }
    // Writes the call into the store first and then builds the station on that store, so a test
    // passes only its call and, if need be, its timings. Other settings stay as SetUp() or the
    // test left them. The fixture keeps ownership; the reference is good until TearDown().
    Station& make(const char* call, reflector::Timings timings = Node::fast_timings()) {
        settings->update([call](Settings& s) { s.login.call = QString::fromLatin1(call); });
        StationConfig config;
        config.timings = timings;
        config.failover = reflector::FailoverConfig{};
        config.speech = false;
        config.chat_on_connect = false;
        config.save_on_shutdown = false;
        config.reconnect_pause_ms = 50;
        station = std::make_unique<Station>(settings.get(), &hub, config);
        // Hooked up before the station is handed out, so `links` also catches the Connecting that
        // connect() brings.
        QObject::connect(station.get(), &Station::link_changed, [this](Station::Link l) { links.push_back(l); });
        return *station;
    }
    // Looks at the node list the server reports, not at the station's own idea of its state. The
    // two can change at different moments, so tests wait for each of them.
    bool node_listed(const char* call) { return status()["nodes"].contains(call); }
    Json node(const char* call) { return status()["nodes"][call]; }

    QTemporaryDir dir;
    // Context object for the log connection. It lives on the test's thread, so lines logged from
    // the station's thread are queued to it and are delivered when the event loop runs.
    QObject here;
    Signals hub;
    std::unique_ptr<SettingsStore> settings;
    // Declared after `settings` and `hub`, whose raw pointers it is given: members are destroyed
    // in reverse order, so the station would go first even without TearDown().
    std::unique_ptr<Station> station;
    // Link states in the order they were emitted since make(). Tests compare the whole vector, so
    // a repeated or extra state fails as surely as a missing one.
    std::vector<Station::Link> links;
    // Filled while wait_until() runs the event loop, so a line the station has just logged may not
    // be here yet. Wait for it rather than checking once.
    QStringList logs;
};

TEST_F(StationOnServer, ConnectPlaysAndDisconnectStopsWithTheLinkStatesInOrder) {
    Station& st = make("T16");
    // True means only that the login has started; its outcome shows later in link().
    ASSERT_TRUE(st.connect());
    EXPECT_FALSE(st.connect());  // a second login while one runs is refused
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s))
        << logs.join('\n').toStdString();
    // A wait of its own, since the server's status may list the node a little after the station
    // reports Connected.
    ASSERT_TRUE(wait_until([&] { return node_listed("T16"); }));
    EXPECT_EQ(node("T16")["monitoredTGs"], Json::parse("[262]"));
    st.disconnect();
    EXPECT_EQ(st.link(), Station::Link::Offline);  // at once: the button follows without waiting
    ASSERT_TRUE(wait_until([&] { return !st.connected() && !node_listed("T16"); }, 10s));
    // link() turns Offline before the work behind it is done. This lets the station's thread
    // finish, so that the playback check below sees the final state.
    st.wait_idle();
    EXPECT_FALSE(st.voice().playback.running());
    const std::vector<Station::Link> expected = {Station::Link::Connecting, Station::Link::Connected,
                                                 Station::Link::Offline};
    EXPECT_EQ(links, expected);
}

TEST_F(StationOnServer, ALoginThatFailsLeavesTheStationOffline) {
    // Set before make(), which changes only the call, so the very first login already carries the
    // wrong key.
    settings->update([](Settings& s) { s.login.key = QStringLiteral("not the key"); });
    Station& st = make("T17");
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Offline; }, 10s));
    // Offline alone does not tell why the login ended; the log line does. It gets its own wait
    // because it arrives through the event loop, possibly after the link state.
    EXPECT_TRUE(wait_until([&] { return logs.contains(QStringLiteral("❌ Auth fehlgeschlagen")); }))
        << logs.join('\n').toStdString();
    EXPECT_FALSE(st.connected());
}

// Applies three edits one after another to the same `edit` copy, so each step keeps what the
// earlier ones changed. That is why T19 is expected with the monitor list set while T18 was logged
// in.
TEST_F(StationOnServer, AChangedCallOrKeyReconnectsAChangedMonitorListDoesNot) {
    Station& st = make("T18");
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return node_listed("T18") && st.link() == Station::Link::Connected; }, 10s));
    // Kept for comparison after the edit: the link could drop and return between two polls, while
    // an unchanged id shows that the login is still the same.
    const std::uint16_t id = st.client().client_id();

    // Monitor list: reaches the running connection and the server, without a new login.
    Settings edit = settings->settings();
    // The plus sign gives a group priority: "91+" must end up as priority 1 for group 91, which is
    // checked below.
    edit.talk_groups.monitor = "262,91+";
    edit.talk_groups.idle = 120;  // acts from the next login only
    const auto actions = st.apply(edit);
    EXPECT_EQ(std::count(actions.begin(), actions.end(), SettingAction::Reconnect), 0);
    // Compares the server's list with {91, 262} after sorting, so the order in which the server
    // reports the groups does not matter. While the node or its list is missing, the result is an
    // empty list and thus false, and the wait goes on.
    const auto monitored = [&](const char* call) {
        std::vector<int> tgs;
        const Json n = node(call);
        if (n.contains("monitoredTGs"))
            for (const Json& tg : n["monitoredTGs"]) tgs.push_back(tg.get<int>());
        std::sort(tgs.begin(), tgs.end());
        return tgs == std::vector<int>{91, 262};
    };
    ASSERT_TRUE(wait_until([&] { return monitored("T18"); })) << node("T18").dump();
    EXPECT_EQ(st.client().client_id(), id);
    EXPECT_EQ(st.roaming().monitor_tg_prio.at(91), 1);
    EXPECT_EQ(st.link(), Station::Link::Connected);

    // Call: the station logs out and in again under the new one, with the new monitor list.
    edit.login.call = "T19";
    st.apply(edit);
    // Both halves are needed: T19 alone could be listed next to a T18 that never logged out.
    ASSERT_TRUE(wait_until([&] { return node_listed("T19") && !node_listed("T18"); }, 15s))
        << logs.join('\n').toStdString();
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s));
    EXPECT_TRUE(monitored("T19")) << node("T19").dump();

    // Key: a wrong one is tried (and refused) instead of staying on the old login.
    links.clear();
    edit.login.key = "not the key";
    st.apply(edit);
    // The log is not cleared in this test, so the line can only come from this step: the logins
    // before it succeeded.
    ASSERT_TRUE(wait_until([&] { return logs.contains(QStringLiteral("❌ Auth fehlgeschlagen")); }, 15s));
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Offline && !node_listed("T19"); }, 10s));
    EXPECT_FALSE(st.connected());
}

TEST_F(StationOnServer, CommandsReturnAtOnceAndRunInOrderOnTheStationsThread) {
    Station& st = make("T22");
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s));
    st.select_tg(262);
    st.set_hold(true);
    // select_tg() and set_hold() return before they have acted. Without this wait the roaming
    // state could be read too early.
    st.wait_idle();
    EXPECT_EQ(st.roaming().current_tg, 262u);
    EXPECT_TRUE(st.roaming().tg_hold);
    ASSERT_TRUE(wait_until([&] { return on_tg("T22", 262); }));
    st.go_scan();
    st.wait_idle();
    // Scanning undoes both earlier commands: the station is idle again and the hold is released
    // with it.
    EXPECT_TRUE(st.roaming().is_idle);
    EXPECT_FALSE(st.roaming().tg_hold);
}

TEST_F(StationOnServer, PttKeysOnceAndTheTransmitFlagHasOneOwner) {
    Station& st = make("T23");
    EXPECT_FALSE(st.ptt_on());  // not connected
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s));
    auto samples = std::make_shared<std::vector<std::int16_t>>(16000 / 5, 1000);  // 200 ms
    ASSERT_TRUE(st.ptt_on(samples, 262));
    ASSERT_TRUE(wait_until([&] { return st.tx_finished(); }, 5s));
    EXPECT_FALSE(st.transmitting());
    // The client has a transmit flag of its own, which must fall together with the station's.
    EXPECT_FALSE(st.client().transmitting.load());
    // A lost link ends a microphone transmission without a release, and the flag with it.
    ASSERT_TRUE(st.ptt_on());
    ASSERT_TRUE(wait_until([&] { return st.transmitting(); }, 5s));
    st.disconnect();
    ASSERT_TRUE(wait_until([&] { return !st.transmitting() && !st.connected(); }, 10s));
    EXPECT_FALSE(st.ptt_active());
}

TEST_F(StationOnServer, EachTransmissionEndsAtTheTimeOutItWasArmedWith) {
    reflector::Timings t = Node::fast_timings();
    t.second = 0.005;  // "1 Min" lasts 0.3 s
    // 60 shrunk seconds of 5 ms each give 300 ms, the time that one minute of the setting lasts
    // here.
    const auto limit = std::chrono::milliseconds(static_cast<int>(60 * t.second * 1000));
    Station& st = make("T25", t);
    int ended = 0;
    QObject::connect(&st, &Station::ptt_ended, [&] { ++ended; });
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s));
    // The held-key cases call ptt_on() without a group, so one is selected beforehand; the file
    // cases name 262 themselves.
    st.select_tg(262);
    // 65 s and 2 s of sound; a file goes out at the shrunk second's pace too.
    const auto long_file = std::make_shared<std::vector<std::int16_t>>(16000 * 65, 1000);
    const auto short_file = std::make_shared<std::vector<std::int16_t>>(16000 * 2, 1000);

    enum class Key { Held, ReleasedEarly, LongFile, ShortFile };
    struct Case {
        const char* what;
        int minutes;
        Key key;
        bool times_out;
    };
    // In this order: each case also shows that the one before left nothing armed.
    const Case cases[] = {
        {"off: a held key goes on", 0, Key::Held, false},
        {"off: a long file goes to its end", 0, Key::LongFile, false},
        {"a held key ends at the limit", 1, Key::Held, true},
        {"a release before the limit disarms it", 1, Key::ReleasedEarly, false},
        {"the next press is armed anew", 1, Key::Held, true},
        {"a long file ends at the limit", 1, Key::LongFile, true},
        {"a short file ends by itself", 1, Key::ShortFile, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings->update([&](Settings& s) { s.ptt.tot.minutes = c.minutes; });
        logs.clear();
        ended = 0;
        const bool file = c.key == Key::LongFile || c.key == Key::ShortFile;
        // Started before the press, so it can never show less than the time since the station
        // armed its limit. The lower bound checked below relies on that.
        QElapsedTimer since_press;
        since_press.start();
        ASSERT_TRUE(file ? st.ptt_on(c.key == Key::LongFile ? long_file : short_file, 262) : st.ptt_on());
        if (c.key == Key::ReleasedEarly) {
            // Used as a pause of 150 ms, half the limit, that keeps the event loop running; its
            // result does not matter.
            wait_until([&] { return since_press.elapsed() >= limit.count() / 2; });
            st.ptt_off();
        }
        if (c.times_out) {
            ASSERT_TRUE(wait_until([&] { return ended > 0; }, 5s)) << logs.join('\n').toStdString();
            // The end must fall between 300 and 450 ms after the press: not early, and not by some
            // later, unrelated stop.
            EXPECT_GE(since_press.elapsed(), limit.count());
            EXPECT_LT(since_press.elapsed(), limit.count() * 3 / 2);
            EXPECT_FALSE(st.ptt_active());
        } else {
            // Well past the limit, and for a file past its own end.
            wait_until([&] { return since_press.elapsed() >= limit.count() * 3 / 2 && (!file || st.tx_finished()); },
                       20s);
            // With no time-out due, only a key still held may be active; a released key or a
            // finished file may not.
            EXPECT_EQ(st.ptt_active(), c.key == Key::Held);
        }
        if (file) {
            ASSERT_TRUE(wait_until([&] { return st.tx_finished(); }, 20s));
            // A frame is 320 samples: 3250 frames for the long file and 100 for the short one. A
            // time-out must leave some unsent, a normal end none.
            const long frames = static_cast<long>((c.key == Key::LongFile ? long_file : short_file)->size() / 320);
            if (c.times_out)
                EXPECT_LT(st.voice().tx.frames_sent(), frames);
            else
                EXPECT_EQ(st.voice().tx.frames_sent(), frames);
        }
        // Releases the key that is still held in the "off" case. In the others the transmission is
        // already over, and this extra release must not raise `ended` again.
        st.ptt_off();
        wait_until([&] { return st.tx_finished(); });
        EXPECT_EQ(ended, c.times_out ? 1 : 0);
        // The exact list is compared, so a second warning fails too. The text names the minutes as
        // set, not the shrunk 300 ms.
        EXPECT_EQ(logs.filter(QStringLiteral("TOT!")),
                  c.times_out ? QStringList{QStringLiteral("⚠️ TOT! (1 Min)")} : QStringList{});
        EXPECT_EQ(st.tot_minutes(), 0);
    }
}

TEST_F(StationOnServer, AReconnectionThatGivesUpLeavesTheStationOfflineAndSaysSo) {
    // A server of this test's own, because it is stopped half way; the suite's server keeps
    // running.
    RealReflector own;
    ORVENDA_REQUIRE_PEER(own.start(), own.error().toStdString());
    settings->update([&own](Settings& s) {
        s.login.host = own.host();
        s.login.port = own.port();
    });
    reflector::Timings t = Node::fast_timings();
    // Few and short attempts, so that giving up falls within the 20 s wait below. The 2 comes back
    // in the log line checked at the end.
    t.reconnect_attempts = 2;
    t.reconnect_delays = {1};
    t.no_internet_delay = 1;
    Station& st = make("T24", t);
    bool gave_up = false;
    QObject::connect(&st, &Station::reconnect_gave_up, [&] { gave_up = true; });
    ASSERT_TRUE(st.connect());
    ASSERT_TRUE(wait_until([&] { return st.link() == Station::Link::Connected; }, 10s));
    own.stop(true);
    ASSERT_TRUE(wait_until([&] { return gave_up; }, 20s)) << logs.join('\n').toStdString();
    // Reconnecting appears once although two attempts are made: the state covers the whole series,
    // not each try.
    const std::vector<Station::Link> expected = {Station::Link::Connecting, Station::Link::Connected,
                                                 Station::Link::Reconnecting, Station::Link::Offline};
    EXPECT_EQ(links, expected);
    EXPECT_TRUE(logs.contains(QStringLiteral("❌ Auto-Reconnect aufgegeben nach 2 Versuchen")));
}

}  // namespace
}  // namespace orvenda::test
