// Roaming decisions with an injected clock: what is followed, what is ignored, what times out.
// Logged in to a scripted reflector that only listens, the client is handed its frames directly; the real
// reflector tests cover the wire side.
#include "ReflectorHarness.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace orvenda;
using namespace orvenda::reflector;
using orvenda::test::ListeningPeer;
using orvenda::test::Node;

namespace {

struct Roaming : ::testing::Test {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(1000.0);
    ListeningPeer peer;
    Node st{Node::fast_timings(), {}, [n = now] { return n->load(); }};
    ReflectorClient& c = st.client();
    int resets_at_login = 0;

    ConnectParams login() const {
        ConnectParams p = peer.params();
        p.call = "n0own";  // the own callsign, in another case than the reflector sends it
        return p;
    }
    void SetUp() override {
        ASSERT_TRUE(c.connect(login()));
        c.set_monitor(9, {9, 262, 2621}, {{9, 0}, {262, 0}, {2621, 2}});
        resets_at_login = st.sink()->resets();
    }
    void start(std::uint32_t tg, const char* call) { c.handle_frame(Msg::TALKER_START, talker_payload(tg, call)); }
    void stop(std::uint32_t tg, const char* call) { c.handle_frame(Msg::TALKER_STOP, talker_payload(tg, call)); }
    void audio() {
        const QByteArray d = encode_datagram(Msg::UDP_AUDIO, 1, 1, "x");
        c.handle_datagram(reinterpret_cast<const std::uint8_t*>(d.constData()), d.size());
    }
    void advance(double s) { *now = *now + s; }
};

}  // namespace

TEST_F(Roaming, ScanFollowsMonitoredOnlyAndFirstWins) {
    start(4000, "N1UNMON");
    EXPECT_TRUE(c.roaming().is_idle);
    start(262, "N1AAA");
    auto r = c.roaming();
    EXPECT_FALSE(r.is_idle);
    EXPECT_EQ(r.current_tg, 262u);
    EXPECT_EQ(r.active_talker, "N1AAA");
    EXPECT_EQ(st.sink()->resets(), resets_at_login + 1);
    EXPECT_TRUE(st.wait_for(R"({"event":"talker_start","tg":262,"call":"N1AAA","our_tg":true})"));
    EXPECT_EQ(st.count("Talker Start: N1AAA auf TG#262"), 1);
}

// A start on 2621 (priority 2) while 262 (priority 0) is selected raises an alert but does not
// move the client; the move is left to switch_tg(). The other way round, 0 against 2, the start
// causes neither an alert nor a talker line.
TEST_F(Roaming, PriorityAlertOnlyForHigherPriority) {
    c.switch_tg(262);
    start(2621, "N1PRIO");
    EXPECT_EQ(c.roaming().current_tg, 262u);
    EXPECT_TRUE(st.wait_for(R"({"event":"prio_tg_alert","tg":2621,"call":"N1PRIO","priority":2})"));
    EXPECT_EQ(st.count("⚡ Prio-TG 2621 aktiv (Prio 2) — warte auf Bestätigung"), 1);
    c.switch_tg(2621);
    start(262, "N1LOW");
    EXPECT_EQ(c.roaming().current_tg, 2621u);
    EXPECT_EQ(st.count("prio_tg_alert"), 1);
    EXPECT_EQ(st.count("Talker Start: N1LOW"), 0);
}

// A stop that does not name the active talker counts only once audio has dried up. Audio arrives
// at 1000.0; the stops at 1000.2 (no name) and 1000.4 (another station) are ignored, and the one
// at 1000.6 is accepted.
TEST_F(Roaming, StopNamingAnotherStationWhileAudioFlows) {
    start(262, "N1AAA");
    audio();
    advance(0.2);
    stop(262, "");
    EXPECT_EQ(c.roaming().active_talker, "N1AAA");
    EXPECT_TRUE(st.wait_for("Talker Stop: [leer] ignoriert - Audio aktiv"));
    advance(0.2);
    stop(262, "N1BBB");
    EXPECT_EQ(c.roaming().active_talker, "N1AAA");
    EXPECT_TRUE(st.wait_for("Talker Stop: N1BBB [ignoriert - N1AAA aktiv, Audio läuft]"));
    advance(0.2);  // 0.6 s after the last audio
    stop(262, "N1BBB");
    EXPECT_TRUE(c.roaming().active_talker.isEmpty());
    EXPECT_TRUE(st.wait_for("Talker Stop: N1BBB [akzeptiert - kein Audio mehr]"));
    // The line carries the name from the stop message, not N1AAA who was talking. The single
    // packet is the one audio() call.
    EXPECT_TRUE(st.wait_for("Talker Stop: N1BBB auf TG#262 (1 pkts, 0% lost)"));
    EXPECT_TRUE(st.wait_for(R"({"event":"talker_stop","tg":262,"our_tg":true})"));
}

TEST_F(Roaming, RogerBeepAfterOthersOnly) {
    c.set_roger(true, "r");
    start(262, "N1AAA");
    stop(262, "N1AAA");
    EXPECT_EQ(st.beeps(), 1);
    EXPECT_EQ(st.last_beep(), "R");
    // Own transmission (case does not matter): no beep. The own callsign comes from the login.
    c.switch_tg(262);
    start(262, "N0OWN");
    stop(262, "N0OWN");
    EXPECT_EQ(st.beeps(), 1);
    // Not while transmitting, and not when switched off.
    start(262, "N1AAA");
    c.transmitting = true;
    stop(262, "N1AAA");
    c.transmitting = false;
    c.set_roger(false, "K");
    start(262, "N1AAA");
    stop(262, "N1AAA");
    EXPECT_EQ(st.beeps(), 1);
}

// Only idle_checks() ends a talker whose audio stopped; moving the clock alone does nothing. With
// audio at 1000.0, the check at 1001.9 keeps the talker and the one at 1002.1 ends it.
TEST_F(Roaming, AudioTimeoutEndsTalkerWithoutBeep) {
    start(262, "N1AAA");
    audio();
    advance(1.9);
    c.idle_checks();
    EXPECT_EQ(c.roaming().active_talker, "N1AAA");
    advance(0.2);
    c.idle_checks();
    EXPECT_TRUE(c.roaming().active_talker.isEmpty());
    EXPECT_TRUE(st.wait_for("⚠️ Audio-Timeout: N1AAA (kein Audio seit 2s)"));
    EXPECT_EQ(st.beeps(), 0);
    EXPECT_GT(c.roaming().last_activity, 0);
}

TEST_F(Roaming, UnannouncedAudioAndShortTalkerStart) {
    c.switch_tg(262);
    audio();
    // Audio on the selected group without a talker start gets this placeholder as its talker.
    EXPECT_EQ(c.roaming().active_talker, "---");
    EXPECT_TRUE(st.wait_for("RX: Aktive Übertragung auf TG 262"));
    ASSERT_EQ(st.sink()->packets().size(), 1u);
    EXPECT_EQ(st.sink()->packets()[0].tg, 262u);
    // A talker start without callsign keeps the known one; a 5-byte start is an unknown message.
    start(262, "");
    EXPECT_EQ(c.roaming().active_talker, "---");
    // The first four bytes are group 262 (0x106); the fifth is left over, and the whole message is
    // reported with its length and bytes.
    c.handle_frame(Msg::TALKER_START, QByteArray::fromHex("0000010600"));
    EXPECT_TRUE(st.wait_for("⚠️ TCP Msg Typ=104 Len=5 Data=0000010600"));
    // A stop of exactly 4 bytes is handled, with an empty callsign; right after it, audio is no new talker.
    advance(1.0);
    // The last audio is 1.0 s old here, so a stop without a name is accepted, unlike the one 0.2 s
    // after audio in the test above.
    c.handle_frame(Msg::TALKER_STOP, QByteArray::fromHex("00000106"));
    EXPECT_TRUE(st.wait_for("Talker Stop:  auf TG#262"));
    advance(0.1);
    audio();
    EXPECT_TRUE(c.roaming().active_talker.isEmpty());
    // While transmitting nothing reaches the audio side.
    c.transmitting = true;
    audio();
    c.transmitting = false;
    // The two packets are the first audio() and the one 0.1 s after the stop, which was still
    // passed on although it named no talker. The third came during transmission and was dropped.
    EXPECT_EQ(st.sink()->packets().size(), 2u);
}

TEST_F(Roaming, KnownAndUnknownMessages) {
    // Two bytes are too few for the four-byte group of a REQUEST_QSY, yet that message too must
    // not be reported as unknown.
    for (std::uint16_t type : {Msg::HEARTBEAT, Msg::PROTO_VER_DOWNGRADE, Msg::NODE_JOINED, Msg::NODE_LEFT, Msg::AUTH_OK,
                               Msg::SERVER_INFO, Msg::REQUEST_QSY})
        c.handle_frame(type, QByteArray::fromHex("0002"));
    c.handle_frame(Msg::AUTH_RESPONSE, QByteArray(25, '\x01'));
    // Text is preceded by its length in two bytes: 0x15 is 21, the length of "TCP heartbeat
    // timeout".
    c.handle_frame(Msg::ERROR, QByteArray::fromHex("0015") + "TCP heartbeat timeout");
    c.handle_frame(Msg::REQUEST_QSY, QByteArray::fromHex("00000fa0"));
    EXPECT_TRUE(st.wait_for("📡 QSY Empfangen → TG 4000"));
    EXPECT_EQ(c.roaming().last_qsy_tg, 4000u);
    const QStringList lines = st.lines();
    EXPECT_EQ(lines.filter("TCP Msg Typ").size(), 1) << lines.join('\n').toStdString();
    // The length shown is the real one, 25, but the dump stops after 20 bytes.
    EXPECT_TRUE(lines.contains("[warn] ⚠️ TCP Msg Typ=11 Len=25 Data=" + QString("01").repeated(20)));
    EXPECT_TRUE(lines.contains("[err] ❌ Reflector: TCP heartbeat timeout"));
}

TEST_F(Roaming, ManualChangesNeedLogin) {
    c.disconnect();
    c.switch_tg(262);
    c.request_qsy(5);
    EXPECT_TRUE(c.roaming().is_idle);
    EXPECT_TRUE(st.wait_for("[warn] QSY: Nicht verbunden"));
    advance(1.0);  // beyond the guard against a quick reconnect
    ASSERT_TRUE(c.connect(login()));
    c.switch_tg(0);
    EXPECT_TRUE(c.roaming().is_idle);
    c.request_qsy(5);  // scan mode: the reflector would ignore it
    EXPECT_TRUE(st.wait_for("QSY: Erst eine Talkgruppe wählen"));
    EXPECT_EQ(st.count("QSY Request"), 0);
    c.switch_tg(262);
    c.set_hold(true);
    EXPECT_TRUE(c.roaming().tg_hold);
    EXPECT_EQ(c.roaming().last_activity, 0);
    c.switch_tg(263);
    EXPECT_FALSE(c.roaming().tg_hold);
}
