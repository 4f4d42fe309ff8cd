// The main window on a real X server (a private Xvfb) against the real reflector server, with the virtual audio
// devices as its microphone and speaker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "../live/LivePeers.h"
#include "../reflector/ReflectorHarness.h"
#include "FeedTalk.h"
#include "SpeechLog.h"
#include "VirtualDisplay.h"
#include "app/Probes.h"
#include "audio/Wav.h"
#include "base/Constants.h"
#include "base/Json.h"
#include "base/NetworkConfig.h"
#include "gui/LivePanel.h"
#include "gui/LogPanel.h"
#include "gui/MainWindow.h"
#include "gui/PttCard.h"
#include "gui/RightFrame.h"
#include "gui/RightTextDelegate.h"
#include "gui/TGListenersWindow.h"
#include "gui/TalkGroupPanel.h"
#include "gui/setup/SetupDialog.h"
#include "live/MQTTHandler.h"
#include "reflector/ReflectorClient.h"
#include "speech/TTS.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"
#include "support/Peers.h"
#include "support/TestSupport.h"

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

    // A real mouse click through the X server (xdotool), at a point of a widget.
    static void click(QWidget* w, QPoint at, int repeat = 1) {
        const QPoint g = w->mapToGlobal(at);
        QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(g.x()), QString::number(g.y()), "click",
                                      "--repeat", QString::number(repeat), "1"});
    }
    // Screenshots for a person to look at: beside the build when ORVENDA_SHOTS names no directory.
    static QString shot_path(const QString& name) {
        QString d = qEnvironmentVariable("ORVENDA_SHOTS");
        if (d.isEmpty()) d = QDir::tempPath();
        QDir().mkpath(d);
        return QDir(d).filePath(name);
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
    EXPECT_TRUE(window->panel->state().receiving_on_our_tg);
    ASSERT_TRUE(wait_until([&] { return !window->panel->state().receiving_on_our_tg; }, 15s));
    EXPECT_FALSE(window->panel->lbl_talker->styleSheet().contains(COLORS.value("green")));
}

TEST_F(WindowE2E, PttSendsTheMicrophoneToAnotherStation) {
    const QString record_dir = dir.filePath("rec");
    CliNode receiver(*server, "T03", TG, quiet_settings(), {"--record", record_dir});
    // Until the server has its talk-group choice, the receiver would get the talker's start and stop but no audio.
    ASSERT_TRUE(wait_until([&] { return node_status(*server, "T03")["tg"] == TG; }, 10s))
        << receiver.output().toStdString();
    press_ctrl_k();
    ASSERT_TRUE(wait_connected(true)) << log_text().toStdString();

    // PTT in its default toggle mode: one click starts the transmission, the next ends it.
    QPushButton* ptt = window->ptt_card->btn_ptt;
    QTest::mouseClick(ptt, Qt::LeftButton);
    ASSERT_TRUE(wait_until([&] { return window->panel->state().ptt_active; }, 5s)) << log_text().toStdString();
    ASSERT_TRUE(receiver.wait_for("Talker Start: T01")) << receiver.output().toStdString();
    QByteArray out;
    ASSERT_EQ(run_program("paplay", {"--device=mic_feed", tone_wav(1500)}, &out), 0) << out.toStdString();
    // paplay returns when the sound server has played the tone; its tail is still in the capture's buffers.
    QTest::qWait(250);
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
    // The tone went through the microphone: over a second of its 1.5 s is loud in the recording.
    std::size_t loud = 0;
    for (std::size_t b = 0; b + 320 <= rec.size(); b += 320) {
        double sum = 0;
        for (std::size_t i = b; i < b + 320; ++i) sum += double(rec[i]) * rec[i];
        loud += std::sqrt(sum / 320) > 1000;
    }
    EXPECT_GE(loud * 20, 1000u) << "loud blocks: " << loud << " of " << rec.size() / 320;
}

TEST_F(WindowE2E, ClosingWhileConnectedSavesAndDisconnects) {
    press_ctrl_k();
    ASSERT_TRUE(wait_connected(true)) << log_text().toStdString();
    window->ptt_card->sl_rx->setValue(123);
    window->close();
    EXPECT_FALSE(window->client()->is_connected());
    EXPECT_EQ(Json::parse(read_file(path).toStdString())["rx_gain"], 123);
}

// The live feed published from the real reflector's status (orvenda-cli --feed-from-reflector) into a real
// broker: a node talking through the reflector shows as talker, in Live while it talks and then in LastHeard
// with its duration; a real click on the talk-group line opens its listeners.
TEST_F(WindowE2E, AStationTalkingThroughTheReflectorShowsInLiveThenLastHeard) {
    MqttPeer broker(false);
    ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
    NetworkConfig net = network();
    net.live_servers = {{"club", "Club Net", "127.0.0.1", broker.tcp, "tcp", false, ""}};
    set_network(net);
    run_mqtt_probe();
    QProcess feed;
    ASSERT_TRUE(start_feed(feed, *server, broker.tcp));
    // A window of its own that reads this live server.
    window->close();
    window.reset();
    Json settings = Json::parse(read_file(path).toStdString());
    settings["mqtt_live_server"] = "club";
    settings["buddies"] = Json::array({{{"call", "T02"}, {"sound", "off"}, {"enabled", true}}});
    write_file(path, QByteArray::fromStdString(settings.dump()));
    window = std::make_unique<MainWindow>(path);
    window->resize(1280, 860);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(wait_until([&] { return window->station()->live().connected(); }, 15s));
    press_ctrl_k();
    ASSERT_TRUE(wait_connected(true)) << log_text().toStdString();

    const QString wav = tone_wav(4000);
    CliNode sender(*server, "T02", TG, quiet_settings(), {"--tx-wav", wav, "--tx-tg", QString::number(TG)});
    ASSERT_TRUE(wait_until([&] { return window->panel->lbl_talker->text() == "T02"; }, 15s))
        << sender.output().toStdString() << log_text().toStdString();
    QAbstractItemModel* live = window->right->live_list->model();
    ASSERT_TRUE(wait_until(
        [&] {
            return live->rowCount() > 0 &&
                   live->index(0, 0).data().toString() == QStringLiteral("🔊 T02  →  TG %1").arg(TG);
        },
        15s))
        << QString::fromUtf8(feed.readAll()).toStdString();
    EXPECT_TRUE(wait_until([&] { return window->live->buddy_model->rowCount() == 1; }, 5s));
    QTest::qWait(1200);  // the running time has ticked at least once
    EXPECT_NE(live->index(0, 0).data(RightTextDelegate::ROLE_RIGHT_TEXT).toString(), "⏱ 00:00");
    window->grab().save(shot_path("live_talking.png"));

    // A real click on the talk-group line lists the listeners of our talk group.
    ASSERT_TRUE(wait_until([&] { return !window->station()->active_tg_clients(TG).empty(); }, 15s));
    click(window->panel->lbl_tg_info, window->panel->lbl_tg_info->rect().center());
    ASSERT_TRUE(wait_until([&] { return window->listeners->tg_listeners_window != nullptr; }, 5s));
    TGListenersWindow* lw = window->listeners->tg_listeners_window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(lw));
    EXPECT_TRUE(wait_until([&] { return lw->callsigns().contains("T02") && lw->callsigns().contains("T01"); }, 10s))
        << lw->callsigns().join(',').toStdString();
    QTest::qWait(200);
    lw->grab().save(shot_path("listeners.png"));

    QAbstractItemModel* lh = window->right->lh_list->model();
    ASSERT_TRUE(wait_until([&] { return lh->rowCount() > 0; }, 20s)) << sender.output().toStdString();
    EXPECT_TRUE(lh->index(0, 0).data().toString().endsWith(QStringLiteral("  T02  TG %1").arg(TG)))
        << lh->index(0, 0).data().toString().toStdString();
    const QString duration = lh->index(0, 0).data(RightTextDelegate::ROLE_RIGHT_TEXT).toString();
    EXPECT_TRUE(QRegularExpression("^\\[0:0[2-6]\\]$").match(duration).hasMatch()) << duration.toStdString();
    EXPECT_EQ(live->rowCount(), 0);
    QTest::qWait(300);
    window->grab().save(shot_path("last_heard.png"));
    lw->close();
    feed.terminate();
    feed.waitForFinished(10000);
}

namespace {

// Real input through the X server (XTEST), as a person at the keyboard and mouse gives it.
bool xdo(const QStringList& args) {
    QByteArray out;
    const int rc = run_program(QStringLiteral("xdotool"), args, &out, std::chrono::seconds(10));
    if (rc != 0) ADD_FAILURE() << "xdotool " << args.join(' ').toStdString() << ": " << out.toStdString();
    return rc == 0;
}

// Clicks into a field and replaces its text by typing.
void type_into(QWidget* field, const QString& text) {
    const QPoint at = field->mapToGlobal(field->rect().center());
    xdo({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
    xdo({"click", "1"});
    ASSERT_TRUE(wait_until([&] { return field->hasFocus(); }, 5s)) << field->accessibleName().toStdString();
    xdo({"key", "ctrl+a"});
    xdo({"type", "--delay", "5", text});
}

}  // namespace

// A first start: no settings file; connecting asks for the login, and the operator types it into the setup
// dialog. Without a text editor the station ends up connected.
TEST(FirstRunE2E, NoSettingsConnectSetupTypeLoginConnected) {
    ORVENDA_REQUIRE_PEER(g_display && g_display->ok(), "Xvfb (tools/install-deps.sh)");
    QByteArray probe;
    ORVENDA_REQUIRE_PEER(run_program("xdotool", {"version"}, &probe) == 0, "xdotool (tools/install-deps.sh)");
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    ASSERT_FALSE(QFileInfo::exists(path));
    MainWindow window(path);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    xdo({"key", "--clearmodifiers", "ctrl+k"});
    ASSERT_TRUE(wait_until([&] { return window.setup_dialog && window.setup_dialog->isActiveWindow(); }, 10s));
    SetupDialog* setup = window.setup_dialog;
    type_into(setup->e_host, server.host());
    type_into(setup->sp_port, QString::number(server.port()));
    type_into(setup->e_call, QStringLiteral("T04"));
    type_into(setup->e_key, SHARED_KEY);
    xdo({"key", "Return"});

    const auto log_text = [&] {
        QStringList lines;
        for (int i = 0; i < window.right->log->log_list->count(); ++i)
            lines << window.right->log->log_list->item(i)->text();
        return lines.join('\n');
    };
    ASSERT_TRUE(wait_until([&] { return log_text().contains("Verbunden") && window.client()->is_connected(); }, 20s))
        << log_text().toStdString();
    EXPECT_FALSE(window.setup_dialog && window.setup_dialog->isVisible());
    EXPECT_EQ(window.lbl_call->text(), "T04");
    const Json saved = Json::parse(read_file(path).toStdString());
    EXPECT_EQ(saved["call"], "T04");
    EXPECT_EQ(saved["host"], server.host().toStdString());
    EXPECT_EQ(saved["port"], server.port());
    EXPECT_EQ(saved["profiles"]["Standard"]["call"], "T04");
    window.close();
}

// A blind operator's session with the keyboard only, real keys through the X server: connect, F5 to the live list,
// the arrows through its two rows, Ctrl+M through the monitored talk groups, Enter to select one; a node that then
// talks there through the real reflector is announced. The speech log is what the operator heard.
TEST(KeyboardE2E, ABlindOperatorsSessionWithTheKeyboardOnly) {
    ORVENDA_REQUIRE_PEER(g_display && g_display->ok(), "Xvfb (tools/install-deps.sh)");
    ORVENDA_REQUIRE_PEER(g_audio && g_audio->ok(), "private PulseAudio (tools/install-deps.sh)");
    QByteArray probe;
    ORVENDA_REQUIRE_PEER(run_program("xdotool", {"version"}, &probe) == 0, "xdotool (tools/install-deps.sh)");
    SpeechLog speech;
    ORVENDA_REQUIRE_PEER(speech.ok(), "espeak not installed");
    RealReflector server;
    ORVENDA_REQUIRE_PEER(server.start(), server.error().toStdString());
    MqttPeer broker(false);
    ORVENDA_REQUIRE_PEER(broker.up(), broker.error().toStdString());
    const NetworkConfig saved_net = network();
    NetworkConfig net;
    net.live_servers.push_back({"club", "Club Net", "127.0.0.1", broker.tcp, "tcp", false, ""});
    set_network(net);
    run_mqtt_probe();
    QProcess feed;
    ASSERT_TRUE(start_feed(feed, server, broker.tcp));

    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    write_file(path, QByteArray::fromStdString(Json{
                         {"call", "T01"},
                         {"key", SHARED_KEY.toStdString()},
                         {"host", server.host().toStdString()},
                         {"port", server.port()},
                         {"default_tg", 262},
                         {"monitor", "262,2621,91"},
                         {"tts_enabled", true},
                         {"mqtt_live_server", "club"},
                         {"chat_status",
                          "offline"}}.dump()));
    MainWindow window(path);
    qApp->installEventFilter(&window);  // as the program does: every key of the application passes the window
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    TTS* tts = window.station()->tts();
    ASSERT_TRUE(tts && tts->available());
    // A key, then what it says is spoken to its end (a list entry is read a moment after its arrow).
    const auto press = [&](const char* key) {
        xdo({"key", "--clearmodifiers", key});
        QTest::qWait(150);
        EXPECT_TRUE(tts->wait_until_idle(20s)) << key;
    };
    const auto heard = [&](const QString& text) { return speech.texts().contains(text); };

    press("ctrl+k");
    ASSERT_TRUE(wait_until([&] { return window.client()->is_connected(); }, 15s));
    ASSERT_TRUE(wait_until([&] { return heard("Verbunden mit " + server.host()); }, 10s));

    // Two stations talk at the same time on two talk groups: two rows in the live list.
    Node a, b;
    ASSERT_TRUE(a.client().connect(a.params(server, "T37", "2621")));
    ASSERT_TRUE(b.client().connect(b.params(server, "T38", "91")));
    a.client().switch_tg(2621);
    b.client().switch_tg(91);
    std::thread talk_a([&a] { a.talk(500); });
    std::thread talk_b([&b] { b.talk(500); });
    const bool two_rows = wait_until([&] { return window.live->live_count() == 2; }, 15s);
    EXPECT_TRUE(two_rows) << QString::fromUtf8(feed.readAll()).toStdString();
    EXPECT_TRUE(tts->wait_until_idle(20s));
    if (two_rows) {
        press("F5");
        EXPECT_TRUE(heard("Live, 2 Einträge"));
        EXPECT_TRUE(window.right->live_list->hasFocus());
        press("Down");
        press("Up");
        EXPECT_EQ(window.right->live_list->currentIndex().row(), 0);
        const QString t37 = "Tango Drei Sieben, TG 2621", t38 = "Tango Drei Acht, TG 91";
        EXPECT_TRUE(heard(t37) && heard(t38)) << speech.texts().join(" | ").toStdString();
    }
    talk_a.join();
    talk_b.join();

    press("ctrl+m");
    EXPECT_TRUE(heard("Monitor TGs, 3 Kanäle. Pfeiltasten zum Wechseln, Enter zum Aktivieren."));
    EXPECT_TRUE(wait_until([&] { return heard("TG 262"); }, 5s)) << "the first talk group follows the introduction";
    EXPECT_TRUE(tts->wait_until_idle(20s));
    press("Right");
    press("Right");
    EXPECT_TRUE(heard("TG 2621") && heard("TG 91"));
    press("Return");
    EXPECT_TRUE(heard("TG 91 aktiviert, TG 91"));
    EXPECT_TRUE(wait_until([&] { return window.station()->roaming().current_tg == 91; }, 5s));

    // Someone talks on the talk group just chosen: the operator hears who.
    std::thread talk_again([&b] { b.talk(100); });
    EXPECT_TRUE(wait_until(
        [&] {
            const QStringList t = speech.texts();
            return t.lastIndexOf("Tango Drei Acht") > t.indexOf("TG 91 aktiviert, TG 91");
        },
        15s));
    talk_again.join();
    EXPECT_TRUE(tts->wait_until_idle(20s));
    std::printf("the keyboard-only walk heard:\n  %s\n", speech.texts().join("\n  ").toUtf8().constData());

    qApp->removeEventFilter(&window);
    window.close();
    feed.kill();
    feed.waitForFinished(3000);
    set_network(saved_net);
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
        // As the program draws: raster only, so no window loads the GL driver.
        QApplication::setAttribute(Qt::AA_ForceRasterWidgets);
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
