// The main window on a real X server (a private Xvfb) against the real reflector server, with the virtual audio
// devices as its microphone and speaker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "../reflector/ReflectorHarness.h"
#include "VirtualDisplay.h"
#include "app/Json.h"
#include "app/Probes.h"
#include "audio/VoiceAudio.h"
#include "reflector/ReflectorClient.h"
#include "support/Peers.h"
#include "support/TestSupport.h"
#include "ui/LogPanel.h"
#include "ui/MainWindow.h"
#include "ui/PttCard.h"
#include "ui/RightFrame.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

VirtualDisplay* g_display = nullptr;
VirtualAudio* g_audio = nullptr;

constexpr int TG = 262;

// orvenda-cli as another node on the same server: connected, on the talk group; extra arguments make it transmit
// a file (--tx-wav) or record what it hears (--record-dir).
class CliNode {
public:
    CliNode(const RealReflector& server, const QString& call, const QString& settings, const QStringList& extra) {
        proc_.setProcessChannelMode(QProcess::MergedChannels);
        proc_.start(
            QStringLiteral(ORVENDA_CLI_PATH),
            QStringList{"--connect", "--host", server.host(), "--port", QString::number(server.port()), "--call", call,
                        "--key", SHARED_KEY, "--default-tg", QString::number(TG), "--monitor", QString::number(TG),
                        "--select-tg", QString::number(TG), "--settings", settings, "--duration", "60"} +
                extra);
        proc_.waitForStarted(5000);
    }
    ~CliNode() {
        if (proc_.state() == QProcess::NotRunning) return;
        proc_.terminate();
        if (!proc_.waitForFinished(5000)) proc_.kill();
        proc_.waitForFinished(2000);
    }
    QString output() {
        out_ += QString::fromUtf8(proc_.readAll());
        return out_;
    }
    bool wait_for(const QString& fragment, std::chrono::milliseconds deadline = 10s) {
        return wait_until([&] { return output().contains(fragment); }, deadline);
    }

private:
    QProcess proc_;
    QString out_;
};

// One window, shown and active on the virtual display, with settings that reach a fresh reflector server.
// Stations on other nodes (orvenda-cli, see tests/audio/test_end_to_end.cpp) join the same server.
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
    EXPECT_TRUE(log_text().contains("Verbunden")) << log_text().toStdString();
    EXPECT_TRUE(window->voice()->playback.running());

    press_ctrl_k();
    ASSERT_TRUE(wait_connected(false)) << log_text().toStdString();
    EXPECT_TRUE(window->lbl_conn_dot->styleSheet().contains("#e74c3c"));
    EXPECT_EQ(window->lbl_call->text(), "---");
    EXPECT_FALSE(window->ptt_card->btn_ptt->isEnabled());
    EXPECT_FALSE(window->voice()->playback.running());
}

// A station heard through the window: a CliNode with --tx-wav on TG joins while the window is connected; the
// talker label shows its callsign in green. The window's PTT sends the virtual microphone to a CliNode with
// --record-dir. Both come with the talk-group panel and the PTT control.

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
        g_audio = &audio;
        rc = RUN_ALL_TESTS();
        g_audio = nullptr;
    }
    g_display = nullptr;
    display.stop();
    return rc;
}
