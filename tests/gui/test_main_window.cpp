#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <csignal>
#include <thread>

#include "AccessibleTree.h"
#include "LoginInProgress.h"
#include "base/Json.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/EQDialog.h"
#include "gui/FontScale.h"
#include "gui/LivePanel.h"
#include "gui/LogPanel.h"
#include "gui/MainWindow.h"
#include "gui/PttCard.h"
#include "gui/RightFrame.h"
#include "gui/TalkGroupPanel.h"
#include "gui/VUMeterWidget.h"
#include "gui/setup/SetupDialog.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"
#include "support/TestSupport.h"

using namespace orvenda;

TEST(MainWindow, TitledOrvendaAndSavesOnClose) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    test::write_file(path, R"({"call": "N0CALL", "unknown": 1})");
    {
        MainWindow window(path);
        EXPECT_EQ(window.windowTitle(), "Orvenda");
        window.show();
        QApplication::processEvents();
        window.close();
        window.close();  // a second close must not write again or crash
    }
    const Json saved = Json::parse(test::read_file(path).toStdString());
    EXPECT_EQ(saved["call"], "N0CALL");
    EXPECT_EQ(saved["unknown"], 1);
    EXPECT_TRUE(saved.contains("midi_type"));
}

TEST(MainWindow, ProgramStartsAndEndsCleanlyOnTerminate) {
    QTemporaryDir home;
    QProcess gui;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    gui.setProcessEnvironment(env);
    gui.setProcessChannelMode(QProcess::SeparateChannels);
    gui.start(QStringLiteral(ORVENDA_GUI_PATH), QStringList());
    ASSERT_TRUE(gui.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(test::wait_until(
        [&] {
            gui.waitForReadyRead(50);
            out += gui.readAllStandardOutput();
            return out.contains("Settings geladen") || out.contains("Keine Settings-Datei");
        },
        std::chrono::seconds(20)))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Orvenda V" ORVENDA_VERSION));
    ::kill(static_cast<pid_t>(gui.processId()), SIGTERM);
    // A bound, not a goal: under the leak checker the exit's report alone takes 15 s on a busy machine.
    ASSERT_TRUE(gui.waitForFinished(60000));
    EXPECT_EQ(gui.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gui.exitCode(), 0);
    out += gui.readAllStandardOutput();
    EXPECT_TRUE(out.contains("Settings saved"));
    EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath(".orvenda_settings.json")));
}

namespace {

// One window on a settings file of its own, built from the given JSON text.
class Window : public ::testing::Test {
protected:
    void open(const QByteArray& settings_json) {
        path = dir.filePath("settings.json");
        test::write_file(path, settings_json);
        window = std::make_unique<MainWindow>(path);
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
    }
    QStringList log_lines() const {
        QStringList out;
        for (int i = 0; i < window->right->log->log_list->count(); ++i)
            out << window->right->log->log_list->item(i)->text();
        return out;
    }
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(Window, ConnectedNotificationDrivesTheConnectionWidgets) {
    test::LoginInProgress reflector;
    open(QStringLiteral(R"({"call": "T01", "key": "k", "host": "127.0.0.1", "port": %1})")
             .arg(reflector.port())
             .toUtf8());
    EXPECT_EQ(window->btn_connect->text(), "Verbinden");
    EXPECT_FALSE(window->ptt_card->btn_ptt->isEnabled());

    test::LoginInProgress::connect(*window);
    EXPECT_EQ(window->btn_connect->text(), "Trennen");
    EXPECT_EQ(window->btn_connect->accessibleName(), "Trennen");
    EXPECT_TRUE(window->btn_connect->styleSheet().contains("#e74c3c"));   // red
    EXPECT_TRUE(window->lbl_conn_dot->styleSheet().contains("#00ff88"));  // green
    EXPECT_TRUE(window->ptt_card->btn_ptt->isEnabled());
    EXPECT_EQ(window->lbl_call->text(), "T01");
    EXPECT_TRUE(log_lines().filter("Audio RX gestartet").size() == 1) << log_lines().join("\n").toStdString();

    // The operator disconnects; the client reports the end of the connection.
    window->station()->disconnect();
    emit window->hub()->connected(false);
    QApplication::processEvents();
    window->station()->wait_idle();  // the steps run on the station's thread
    QApplication::processEvents();
    EXPECT_EQ(window->btn_connect->text(), "Verbinden");
    EXPECT_TRUE(window->btn_connect->styleSheet().contains("#00ff88"));
    EXPECT_TRUE(window->lbl_conn_dot->styleSheet().contains("#e74c3c"));
    EXPECT_FALSE(window->ptt_card->btn_ptt->isEnabled());
    EXPECT_EQ(window->lbl_call->text(), "---");
    EXPECT_FALSE(window->voice()->playback.running());
}

TEST_F(Window, MeterAndLogNotifications) {
    open("{}");
    const std::pair<int, const char*> levels[] = {{50, "-6 dB"}, {0, "-- dB"}, {100, "0 dB"}};
    for (const auto& [level, text] : levels) {
        emit window->hub()->vu_rx(level);
        emit window->hub()->vu_tx(level);
        // The dB texts follow within their rate limit.
        EXPECT_TRUE(test::wait_until([&] {
            return window->lbl_rx_db->text() == text && window->ptt_card->lbl_tx_db->text() == text;
        })) << text
            << " " << window->lbl_rx_db->text().toStdString();
    }
    emit window->hub()->log("✅ Verbunden", "ok");
    emit window->hub()->log("  ", "err");
    QApplication::processEvents();
    ASSERT_EQ(log_lines().size(), 1);
    EXPECT_TRUE(log_lines()[0].endsWith(" ✓ Verbunden"));
}

// Levels come from the audio threads far faster than the meter moves: the meter reads the newest one at its own
// pace, and none is lost, neither the last of a burst nor the first after the meter came to rest.
TEST_F(Window, MetersEndOnTheNewestLevelOfABurstFromAnotherThread) {
    open("{}");
    for (const int last : {70, 0, 25}) {
        std::thread audio([&] {
            for (int i = 0; i < 500; ++i) emit window->hub()->vu_rx((i * 37) % 101);
            emit window->hub()->vu_rx(last);
        });
        audio.join();
        EXPECT_TRUE(test::wait_until([&] { return window->vu_rx->level() == last; })) << last;
        EXPECT_TRUE(test::wait_until([&] { return window->lbl_rx_db->text() == window->vu_rx->db_text(); })) << last;
        // At rest again (the peak has fallen), so the next burst must wake it.
        EXPECT_TRUE(test::wait_until([&] { return !window->vu_rx->animating(); })) << last;
    }
    EXPECT_EQ(window->lbl_rx_db->text(), "-12 dB");
}

TEST_F(Window, ConnectWithoutCallOrKeyOpensSetupAndStopsWhenStillMissing) {
    struct Case {
        const char* settings;
        const char* missing;
    };
    const Case cases[] = {
        {R"({"call": "", "key": "k", "host": "127.0.0.1"})", "Rufzeichen fehlt"},
        {R"({"call": "T01", "key": "", "host": "127.0.0.1"})", "Key fehlt"},
        {R"({"call": " ", "key": "", "host": "127.0.0.1"})", "Rufzeichen und Key fehlen"},
    };
    for (const Case& c : cases) {
        open(c.settings);
        // Cancelled: nothing more happens.
        window->toggle_connection();
        QApplication::processEvents();
        ASSERT_TRUE(window->setup_dialog) << c.settings;
        window->setup_dialog->reject();
        QApplication::processEvents();
        EXPECT_TRUE(log_lines().isEmpty()) << log_lines().join("\n").toStdString();
        // Confirmed with the login still missing: one line says what is missing, and no connection starts.
        window->toggle_connection();
        QApplication::processEvents();
        ASSERT_TRUE(window->setup_dialog);
        window->setup_dialog->accept();
        QApplication::processEvents();
        EXPECT_EQ(log_lines().size(), 1) << c.settings;
        EXPECT_TRUE(log_lines().join("").contains(c.missing)) << log_lines().join("\n").toStdString();
        EXPECT_FALSE(window->connecting());
        EXPECT_EQ(window->client()->state(), reflector::LinkState::Offline);
        window->close();
        window.reset();
    }
}

TEST_F(Window, CallsignWithoutTheHomeSuffixIsRefused) {
    const NetworkConfig saved = network();
    NetworkConfig home = saved;
    home.home_domains = {"talvora.example"};
    set_network(home);
    open(R"({"call": "n0call-7", "key": "k", "host": "Reflector.Talvora.example", "port": 1})");
    window->toggle_connection();
    QApplication::processEvents();
    auto* box = window->findChild<QMessageBox*>("call_invalid_box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Rufzeichen ungültig");
    EXPECT_TRUE(box->text().contains("N0CALL-TRX"));
    EXPECT_FALSE(window->connecting());
    EXPECT_EQ(window->client()->state(), reflector::LinkState::Offline);
    // The setup dialog follows the box, so the callsign is corrected where it is set.
    box->close();
    QApplication::processEvents();
    EXPECT_TRUE(window->setup_dialog);
    set_network(saved);
}

TEST_F(Window, AudioControlsActAtOnceAndStore) {
    open(R"({"tx_gain": 100, "rx_gain": 100, "rx_agc": true, "roger_char": "K"})");
    PttCard& card = *window->ptt_card;
    VoiceAudio& voice = *window->voice();
    card.sl_tx->setValue(150);
    EXPECT_DOUBLE_EQ(voice.tx.chain.tx_gain, 1.5);
    EXPECT_EQ(window->settings()->settings().audio.tx_gain, 150);
    EXPECT_TRUE(window->settings()->save_pending());
    card.sl_rx->setValue(40);
    EXPECT_DOUBLE_EQ(voice.rx.rx_gain, 0.4);
    card.chk_rx_agc->setChecked(false);
    EXPECT_FALSE(voice.rx.rx_agc_enabled);
    EXPECT_FALSE(window->settings()->settings().audio.rx_agc);
    card.e_roger->setText(" ");
    EXPECT_EQ(window->settings()->settings().audio.roger_char, "K");  // empty field: "K" at once
    card.e_roger->setText("ar");
    EXPECT_EQ(window->settings()->settings().audio.roger_char, "AR");
    card.chk_roger->setChecked(!card.chk_roger->isChecked());
    EXPECT_EQ(window->settings()->settings().audio.roger_enabled, card.chk_roger->isChecked());
}

TEST_F(Window, EqualiserStoredAtStartDialogAndButtonColour) {
    open(R"({"tx_eq": {"enabled": true, "gains": [1, 2, 3, 4, 5]}, "rx_eq": {}})");
    VoiceAudio& voice = *window->voice();
    EXPECT_TRUE(voice.tx.chain.tx_eq.enabled());
    EXPECT_EQ(voice.tx.chain.tx_eq.get_gains(), (std::array<double, 5>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(voice.rx.rx_eq.enabled());
    ASSERT_TRUE(test::wait_until([&] {
        QApplication::processEvents();
        return window->ptt_card->btn_tx_eq->styleSheet().contains("#00ff88");
    }));
    EXPECT_FALSE(window->ptt_card->btn_rx_eq->styleSheet().contains("background: #00ff88"));

    window->ptt_card->btn_rx_eq->click();
    EQDialog* dialog = window->ptt_card->rx_eq_dialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "🎚️ RX Equalizer");
    dialog->chk_enable->setChecked(true);
    dialog->apply_preset(2);
    EXPECT_EQ(voice.rx.rx_eq.get_gains(), (std::array<double, 5>{-6, -3, 0, 2, 1}));
    dialog->close();
    QApplication::processEvents();
    const EqSettings rx_eq = window->settings()->settings().audio.rx_eq.get();
    EXPECT_TRUE(rx_eq.enabled);
    EXPECT_EQ(rx_eq.gains, (std::array<int, 5>{-6, -3, 0, 2, 1}));
    EXPECT_TRUE(window->ptt_card->btn_rx_eq->styleSheet().contains("background: #00ff88"));
    window->ptt_card->btn_rx_eq->click();  // the same dialog again, with its state
    EXPECT_EQ(window->ptt_card->rx_eq_dialog, dialog);
    EXPECT_EQ(dialog->sliders[0]->value(), -6);
}

TEST_F(Window, FontScaleSizesTheHeader) {
    const std::tuple<int, int, int> cases[] = {{60, 10, 8}, {250, 16, 10}, {150, 24, 15}};
    for (const auto& [scale, call_pt, connect_pt] : cases) {
        open(QStringLiteral(R"({"font_scale": %1})").arg(scale).toUtf8());
        window->apply_font_scale();
        EXPECT_EQ(window->lbl_call->font().pointSize(), call_pt) << scale;
        EXPECT_TRUE(window->lbl_call->font().bold());
        EXPECT_EQ(window->btn_connect->font().pointSize(), connect_pt) << scale;
        window->close();
        window.reset();
    }
    QApplication::setFont(QFont());
}

TEST_F(Window, SplitterMovesAndCloseSaveEverything) {
    open(R"({"call": "T01"})");
    window->show();
    QApplication::processEvents();
    emit window->h_splitter->splitterMoved(300, 1);
    EXPECT_EQ(window->settings()->settings().layout.h_splitter_sizes.get().size(), 2u);
    EXPECT_TRUE(window->settings()->save_pending());
    emit window->right->right_splitter->splitterMoved(100, 1);
    EXPECT_EQ(window->settings()->settings().layout.splitter_sizes.get().size(), 4u);
    window->ptt_card->sl_tx->setValue(77);
    window->close();  // saves at once, without waiting for the debounce
    const Json saved = Json::parse(test::read_file(path).toStdString());
    EXPECT_EQ(saved["tx_gain"], 77);
    EXPECT_EQ(saved["call"], "T01");
    EXPECT_EQ(saved["window_w"], window->width());
    EXPECT_EQ(saved["h_splitter_sizes"].size(), 2u);
}

using test::Accessible;
using test::pseudo_language;
using test::walk;

// The window as a screen reader sees it (QAccessible, what AT-SPI serves), built in German, English and a marked
// pseudo language: every focusable control and list row has a name, every name we give comes from the language
// tables, sliders and meters offer their value, and Tab follows what the eye sees.
TEST_F(Window, TheAccessibilityTreeIsNamedFromTheLanguageTables) {
    const auto build = [this](const QString& lang, const QStringList& folders) {
        window.reset();
        Lang::init(lang, folders);
        open(R"({"call": "N0CALL-TRX", "monitor": "262,2621+"})");
        window->live->feed_batch_ms = 0;
        emit window->hub()->mqtt_talker(Json{{"talk", "start"}, {"call", "DL1ABC"}, {"tg", 262}, {"time", "09:01:43"}});
        window->panel->update_tg_buttons();
        window->show();
        QApplication::processEvents();
        std::vector<Accessible> tree;
        walk(QAccessible::queryAccessibleInterface(window.get()), "0", tree);
        return tree;
    };
    QTemporaryDir lang_dir;
    const QString zz = pseudo_language(lang_dir.path());
    Lang::discover_external_languages({lang_dir.path()});
    const std::vector<Accessible> en = build("en", {});
    const std::vector<Accessible> pseudo = build(zz, {lang_dir.path()});
    const std::vector<Accessible> de = build("de", {});
    Lang::reset();
    ASSERT_EQ(de.size(), pseudo.size()) << "the tree has the same shape in every language";
    ASSERT_EQ(de.size(), en.size());

    QStringList unnamed, fixed, valueless;
    int rows = 0;
    for (std::size_t i = 0; i < de.size(); ++i) {
        const Accessible& a = de[i];
        if (a.role == QAccessible::ScrollBar || (a.widget && qobject_cast<QScrollBar*>(a.widget->parentWidget())))
            continue;  // the lists' own, announced with the list
        const bool row = a.role == QAccessible::ListItem || a.role == QAccessible::Cell;
        rows += row;
        if ((a.focusable || row) && (a.name.isEmpty() || en[i].name.isEmpty())) unnamed << a.what;
        // A name we set that reads the same in the marked language did not come from the tables (the product
        // name is a name, and a row shows the network's data).
        if (a.named_by_us && a.name == pseudo[i].name && a.name != QLatin1String(PRODUCT_NAME))
            fixed << a.what + ": " + a.name;
        if (a.widget && (qobject_cast<QAbstractSlider*>(a.widget) || qobject_cast<VUMeterWidget*>(a.widget)) &&
            !a.has_value)
            valueless << a.what;
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "without a name: " << unnamed.join(", ").toStdString();
    EXPECT_TRUE(fixed.isEmpty()) << "not from the language tables: " << fixed.join(", ").toStdString();
    EXPECT_TRUE(valueless.isEmpty()) << "no value: " << valueless.join(", ").toStdString();
    EXPECT_GE(rows, 1) << "the live row is in the tree";

    // Tab: the header, the talk-group entry and PTT down the left column, then the lists on the right.
    std::vector<QWidget*> chain;
    QWidget* w = window.get();
    for (int i = 0; i < 300; ++i) {
        w = w->nextInFocusChain();
        if (w == window.get()) break;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled()) chain.push_back(w);
    }
    // Everything a pointer reaches, the monitor buttons and the footer's chat status included, and nothing else.
    std::vector<QWidget*> expected;
    for (QWidget* c : window->tab_order())
        if (c->isVisible() && c->isEnabled()) expected.push_back(c);
    EXPECT_EQ(chain, expected);
    EXPECT_FALSE(window->focusPolicy() & Qt::TabFocus) << "the window frame is no Tab stop";
    EXPECT_GE(expected.size(), 25u);
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST_F(Window, ConfirmedSettingsReachTheStationAndTheWindowAtOnce) {
    open(R"({"call": "T01", "key": "k", "host": "127.0.0.1", "port": 1, "tx_gate_threshold": 20})");
    Settings edit = window->settings()->settings();
    edit.login.call = "";
    edit.display.font_scale = 150;
    edit.audio.tx_gate_enabled = true;
    edit.audio.tx_gate_threshold = 50;
    edit.talk_groups.idle = 300;
    window->apply_settings(edit);
    EXPECT_EQ(window->lbl_call->text(), "---");  // an empty callsign shows as dashes
    EXPECT_EQ(window->lbl_call->font().pointSize(), font_sizes(150).call_pt);
    EXPECT_TRUE(window->voice()->tx.chain.tx_gate.enabled());
    EXPECT_DOUBLE_EQ(window->voice()->tx.chain.tx_gate.threshold(), 0.05);
    // Saved at once, not after the debounce: a crash right after the dialog loses nothing.
    EXPECT_FALSE(window->settings()->save_pending());
    const Json saved = Json::parse(test::read_file(path).toStdString());
    EXPECT_EQ(saved["idle"], 300);
    EXPECT_EQ(saved["font_scale"], 150);
}
