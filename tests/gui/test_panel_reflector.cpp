// The panel and the PTT control against the real reflector server: selecting switches the talk group on the
// server, PTT transmits through the real client and voice audio (virtual microphone) to another station, and
// that station's transmission blocks PTT.
#include <QInputDialog>
#include <QTest>
#include <thread>

#include "PanelFixture.h"
#include "app/Probes.h"
#include "station/VoiceAudio.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

class PanelOnServer : public PanelFixture {
protected:
    static inline std::unique_ptr<RealReflector> server;
    static inline std::unique_ptr<VirtualAudio> audio;
    static void SetUpTestSuite() {
        audio = std::make_unique<VirtualAudio>();  // before the audio library starts: it reads PULSE_SERVER
        HAS_AUDIO = audio->ok();
        HAS_OPUS = true;  // linked in; the codec's own tests check it
        server = std::make_unique<RealReflector>();
        server->start();
    }
    static void TearDownTestSuite() {
        server.reset();
        audio.reset();
    }
    void SetUp() override {
        ORVENDA_REQUIRE_PEER(server->running(), server->error().toStdString());
        connected_client = true;
        PanelFixture::SetUp();
    }

    Json status() { return Json::parse(server->status_json().toStdString(), nullptr, false); }
    bool on_tg(const char* call, int tg) {
        return wait_until([&] {
            const Json s = status();
            return s.is_object() && s["nodes"].contains(call) && s["nodes"][call]["tg"] == tg;
        });
    }
    std::string dump_logs() const {
        std::string out;
        for (const auto& [level, text] : logs) out += "[" + level.toStdString() + "] " + text.toStdString() + "\n";
        return out;
    }
    bool connect_as(const char* call, const char* monitor) {
        settings->update([&](Settings& s) {
            s.login.call = QString::fromLatin1(call);
            s.talk_groups.monitor = QString::fromLatin1(monitor);
        });
        Node params_maker;
        const bool ok = client->connect(params_maker.params(*server, call, monitor));
        QApplication::processEvents();
        return ok;
    }
};

}  // namespace

TEST_F(PanelOnServer, SelectButtonsAndQsyReachTheServer) {
    ASSERT_TRUE(connect_as("T27", "262,2621+")) << dump_logs();
    ASSERT_TRUE(wait_until([&] { return panel->lbl_tg_info->text() == ::tr("main.standby"); }));
    ASSERT_EQ(panel->tg_buttons.size(), 2u);  // rebuilt on connect from the monitor setting

    panel->e_tg->setText("2620");
    QTest::mouseClick(panel->btn_select, Qt::LeftButton);
    EXPECT_TRUE(on_tg("T27", 2620));
    EXPECT_TRUE(wait_until([&] { return panel->lbl_tg->text() == "TG 2620"; }));

    QTest::mouseClick(panel->tg_buttons.at(2621), Qt::LeftButton);
    EXPECT_TRUE(on_tg("T27", 2621));
    EXPECT_TRUE(wait_until([&] { return styled(panel->tg_buttons.at(2621), "background: " + col("green")); }));

    // The QSY dialog's answer reaches the other stations on the talk group.
    Node other;
    ASSERT_TRUE(other.client().connect(other.params(*server, "T26", "2621")));
    other.client().switch_tg(2621);
    ASSERT_TRUE(on_tg("T26", 2621));
    panel->open_qsy_dialog();
    ASSERT_NE(panel->qsy_dialog, nullptr);
    panel->qsy_dialog->setTextValue(QStringLiteral("2624"));
    panel->qsy_dialog->accept();
    EXPECT_TRUE(other.wait_for(R"({"event":"qsy_request","tg":2624})"));
    other.client().disconnect();

    QTest::mouseClick(panel->btn_scan, Qt::LeftButton);
    EXPECT_TRUE(wait_until([&] { return panel->lbl_tg->text() == "Scan"; }));
}

TEST_F(PanelOnServer, PttTransmitsAndAnotherStationsTransmissionBlocksIt) {
    ORVENDA_REQUIRE_PEER(audio->ok(), audio->error().toStdString());
    ORVENDA_REQUIRE_PEER(HAS_OPUS, "Opus codec unavailable");
    Node listener;
    ASSERT_TRUE(listener.client().connect(listener.params(*server, "T29", "262")));
    listener.client().switch_tg(262);
    ASSERT_TRUE(connect_as("T28", "262"));
    station->voice().init_opus(24000);
    client->switch_tg(262);
    ASSERT_TRUE(on_tg("T28", 262));
    ASSERT_TRUE(on_tg("T29", 262));

    QTest::mousePress(btn_ptt, Qt::LeftButton);
    EXPECT_TRUE(state().ptt_active);
    EXPECT_TRUE(listener.wait_for(R"({"event":"talker_start","tg":262,"call":"T28","our_tg":true})")) << dump_logs();
    QTest::mouseRelease(btn_ptt, Qt::LeftButton);
    EXPECT_TRUE(listener.wait_for(R"({"event":"talker_stop","tg":262,"our_tg":true})")) << dump_logs();
    station->voice().tx.wait();
    EXPECT_GT(station->voice().tx.frames_sent(), 0);

    // Another station talks on our talk group: shown, and PTT is refused while it lasts.
    std::thread talker([&] { listener.talk(100); });
    const bool shown =
        wait_until([&] { return state().receiving_on_our_tg && panel->lbl_talker->text() == "T29"; }, 10s);
    if (shown) {
        QTest::mousePress(btn_ptt, Qt::LeftButton);
        EXPECT_FALSE(state().ptt_active);
        QTest::mouseRelease(btn_ptt, Qt::LeftButton);
        EXPECT_TRUE(logged("warn", ::tr("main.ptt_blocked")));
    }
    talker.join();
    EXPECT_TRUE(shown) << dump_logs();
    EXPECT_TRUE(wait_until([&] { return !state().receiving_on_our_tg; }, 10s)) << dump_logs();
    // The label follows the talker's stop, which comes through the hub's mailbox on a pass of its own.
    EXPECT_TRUE(wait_until([&] { return styled(panel->lbl_talker, col("text_dim")); }));
    listener.client().disconnect();
}
