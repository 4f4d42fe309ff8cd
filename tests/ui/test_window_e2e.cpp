// The main window on a real X server (a private Xvfb) against the real reflector server, with the virtual audio
// devices as its microphone and speaker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <memory>

#include "../reflector/ReflectorHarness.h"
#include "VirtualDisplay.h"
#include "app/Constants.h"
#include "app/Json.h"
#include "app/Probes.h"
#include "audio/VoiceAudio.h"
#include "audio/Wav.h"
#include "reflector/ReflectorClient.h"
#include "support/Peers.h"
#include "support/TestSupport.h"
#include "ui/LogPanel.h"
#include "ui/MainWindow.h"
#include "ui/PttCard.h"
#include "ui/RightFrame.h"
#include "ui/TalkGroupPanel.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

VirtualDisplay* g_display = nullptr;
VirtualAudio* g_audio = nullptr;

constexpr int TG = 262;

// One window, shown and active on the virtual display, with settings that reach a fresh reflector server.
// Stations on other nodes (CliNode) join the same server.
class WindowE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ORVENDA_REQUIRE_PEER(g_display && g_display->ok(), "Xvfb (tools/install-deps.sh)");
        ORVENDA_REQUIRE_PEER(g_audio && g_audio->ok(),
                             (g_audio ? g_audio->error() : QStringLiteral("no audio")).toStdString());
        server = std::make_unique<RealReflector>();
        ORVENDA_REQUIRE_PEER(server->start(), server->error().toStdString());
        path = dir.filePath("settings.json");
        Json settings = {{"call", "T01"},
                         {"key", SHARED_KEY.toStdString()},
                         {"host", server->host().toStdString()},
                         {"port", server->port()},
                         {"default_tg", TG},
                         {"monitor", std::to_string(TG)},
                         {"chat_status", "offline"}};
        write_file(path, QByteArray::fromStdString(settings.dump()));
        window = std::make_unique<MainWindow>(path);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
        if (server) server->stop();
    }

    void press_ctrl_k() { QTest::keyClick(window.get(), Qt::Key_K, Qt::ControlModifier); }

    // A steady 440 Hz tone of `ms` milliseconds, 16 kHz mono.
    QString tone_wav(int ms) {
        const QString wav = dir.filePath(QStringLiteral("tone%1.wav").arg(ms));
        std::vector<std::int16_t> s(std::size_t(ms) * 16);
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::int16_t(10000 * std::sin(2 * M_PI * 440 * i / 16000.0));
        WavWriter w;
        QString err;
        if (w.open(wav, SAMPLE_RATE, err)) {
            w.write(s.data(), s.size());
            w.finish();
        }
        return wav;
    }
    // Settings for the other nodes: no gain control, so what arrives is what was sent.
    QString quiet_settings() {
        const QString other = dir.filePath("node.json");
        write_file(other, R"({"tx_agc": false, "rx_agc": false, "roger_enabled": false})");
        return other;
    }

    bool wait_connected(bool up, std::chrono::milliseconds deadline = 15s) {
        return wait_until(
            [&] {
                return window->btn_connect->text() == (up ? "Trennen" : "Verbinden") &&
                       window->client()->is_connected() == up;
            },
            deadline);
    }

    QString log_text() const {
        QStringList lines;
        for (int i = 0; i < window->right->log->log_list->count(); ++i)
            lines << window->right->log->log_list->item(i)->text();
        return lines.join('\n');
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<RealReflector> server;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(WindowE2E, CtrlKConnectsAndDisconnects) {
    EXPECT_FALSE(window->ptt_card->btn_ptt->isEnabled());
    press_ctrl_k();
    ASSERT_TRUE(wait_connected(true)) << log_text().toStdString();
    EXPECT_TRUE(window->lbl_conn_dot->styleSheet().contains("#00ff88"));
    EXPECT_EQ(window->lbl_call->text(), "T01");
    EXPECT_TRUE(window->ptt_card->btn_ptt->isEnabled());
    ASSERT_TRUE(wait_until([&] { return log_text().contains("Audio RX gestartet"); }, 5s));
    // The client logs "Verbunden" just after its notification: the two can reach the window in either order.
    EXPECT_TRUE(wait_until([&] { return log_text().contains("Verbunden"); }, 5s)) << log_text().toStdString();
    EXPECT_TRUE(window->voice()->playback.running());

    press_ctrl_k();
    ASSERT_TRUE(wait_connected(false)) << log_text().toStdString();
    EXPECT_TRUE(window->lbl_conn_dot->styleSheet().contains("#e74c3c"));
    EXPECT_EQ(window->lbl_call->text(), "---");
    EXPECT_FALSE(window->ptt_card->btn_ptt->isEnabled());
    EXPECT_FALSE(window->voice()->playback.running());
}

TEST_F(WindowE2E, AnotherStationOnTheMonitoredTalkGroupShowsInGreen) {
    press_ctrl_k();
    ASSERT_TRUE(wait_connected(true)) << log_text().toStdString();
    const QString wav = tone_wav(3000);
    CliNode sender(*server, "T02", TG, quiet_settings(), {"--tx-wav", wav, "--tx-tg", QString::number(TG)});
    ASSERT_TRUE(wait_until([&] { return window->panel->lbl_talker->text() == "T02"; }, 15s))
        << sender.output().toStdString() << log_text().toStdString();
    EXPECT_TRUE(window->panel->lbl_talker->styleSheet().contains(COLORS.value("green")))
        << window->panel->lbl_talker->styleSheet().toStdString();
    EXPECT_TRUE(window->context().state->receiving_on_our_tg);
    ASSERT_TRUE(wait_until([&] { return !window->context().state->receiving_on_our_tg; }, 15s));
    EXPECT_FALSE(window->panel->lbl_talker->styleSheet().contains(COLORS.value("green")));
}

TEST_F(WindowE2E, PttSendsTheMicrophoneToAnotherStation) {
    const QString record_dir = dir.filePath("rec");
    CliNode receiver(*server, "T03", TG, quiet_settings(), {"--record", record_dir});
    ASSERT_TRUE(receiver.wait_for("Auth OK")) << receiver.output().toStdString();
    press_ctrl_k();
    ASSERT_TRUE(wait_connected(true)) << log_text().toStdString();

    // PTT in its default toggle mode: one click starts the transmission, the next ends it.
    QPushButton* ptt = window->ptt_card->btn_ptt;
    QTest::mouseClick(ptt, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return window->context().state->ptt_active; }, 5s)) << log_text().toStdString();
    ASSERT_TRUE(receiver.wait_for("Talker Start: T01")) << receiver.output().toStdString();
    QByteArray out;
    ASSERT_EQ(run_program("paplay", {"--device=mic_feed", tone_wav(1500)}, &out), 0) << out.toStdString();
    QTest::mouseClick(ptt, Qt::LeftButton);
    ASSERT_TRUE(receiver.wait_for("Talker Stop: T01")) << receiver.output().toStdString() << log_text().toStdString();

    // The recording is written once the datagrams trailing the stop have had their chance.
    QStringList files;
    ASSERT_TRUE(wait_until([&] {
        files = QDir(record_dir).entryList({QStringLiteral("*_T01_TG262.wav")}, QDir::Files);
        return !files.isEmpty();
    })) << receiver.output().toStdString();
    std::vector<std::int16_t> rec;
    QString err;
    ASSERT_TRUE(read_voice_wav(QDir(record_dir).filePath(files.front()), rec, err)) << err.toStdString();
    // The tone went through the microphone: well over a second of it is loud in the recording.
    std::size_t loud = 0;
    for (std::size_t b = 0; b + 320 <= rec.size(); b += 320) {
        double sum = 0;
        for (std::size_t i = b; i < b + 320; ++i) sum += double(rec[i]) * rec[i];
        loud += std::sqrt(sum / 320) > 1000;
    }
    EXPECT_GE(loud * 20, 1200u) << "loud blocks: " << loud << " of " << rec.size() / 320;
}

TEST_F(WindowE2E, ClosingWhileConnectedSavesAndDisconnects) {
    press_ctrl_k();
    ASSERT_TRUE(wait_connected(true)) << log_text().toStdString();
    window->ptt_card->sl_rx->setValue(123);
    window->close();
    EXPECT_FALSE(window->client()->is_connected());
    EXPECT_EQ(Json::parse(read_file(path).toStdString())["rx_gain"], 123);
}

int main(int argc, char** argv) {
    // Listing the tests (at build time) needs no peers.
    bool listing = false;
    for (int i = 1; i < argc; ++i) listing = listing || QByteArray(argv[i]).startsWith("--gtest_list_tests");
    // The display must exist before the application connects to it.
    VirtualDisplay display;
    if (!listing && display.start()) {
        qputenv("DISPLAY", display.display().toUtf8());
        qputenv("QT_QPA_PLATFORM", "xcb");
        g_display = &display;
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");  // the tests report the missing peer
    }
    int rc;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        if (listing) return RUN_ALL_TESTS();
        // Before anything opens an audio device.
        VirtualAudio audio;
        HAS_AUDIO = audio.ok();
        HAS_OPUS = true;  // the program's start-up probes say so; the window itself does not probe
        g_audio = &audio;
        rc = RUN_ALL_TESTS();
        g_audio = nullptr;
    }
    g_display = nullptr;
    display.stop();
    return rc;
}
