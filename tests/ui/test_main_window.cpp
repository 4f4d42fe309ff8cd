/*
 * Drives the main window without a display and checks what a user would see, hear or find saved.
 * Most tests open a window on a JSON file in a temporary folder, then emit a notification on its
 * hub or operate a widget. They let the event loop run where the effect needs it, and read back
 * label texts, style sheets, the audio chain's values and the settings record. Closing the window
 * writes that record to the file, which some tests parse again. One test instead starts the built
 * program as a child process and ends it with a signal.
 */
#include <gtest/gtest.h>

#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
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

#include "app/Json.h"
#include "app/NetworkConfig.h"
#include "app/Signals.h"
#include "audio/VoiceAudio.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"
#include "support/TestSupport.h"
#include "ui/EQDialog.h"
#include "ui/LogPanel.h"
#include "ui/MainWindow.h"
#include "ui/PttCard.h"
#include "ui/RightFrame.h"

using namespace orvenda;

TEST(MainWindow, TitledOrvendaAndSavesOnClose) {
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.json");
    // Holds one known and one unknown key: the unknown one must survive loading and saving, and
    // settings absent here, such as midi_type, must be in the saved file.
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
    // A home folder of its own keeps the child away from the real user's settings and gives the
    // file checked at the end a known place.
    env.insert("HOME", home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    gui.setProcessEnvironment(env);
    gui.setProcessChannelMode(QProcess::SeparateChannels);
    gui.start(QStringLiteral(ORVENDA_GUI_PATH), QStringList());
    ASSERT_TRUE(gui.waitForStarted());
    // Output arrives in pieces that may cut a message in two, so it is gathered here and searched
    // as a whole.
    QByteArray out;
    // Either message will do: both show that startup has got as far as the settings. The signal is
    // sent only after that.
    ASSERT_TRUE(test::wait_until(
        [&] {
            gui.waitForReadyRead(50);
            out += gui.readAllStandardOutput();
            return out.contains("Settings geladen") || out.contains("Keine Settings-Datei");
        },
        std::chrono::seconds(20)))
        << out.toStdString();
    EXPECT_TRUE(out.contains("Orvenda V1.65.18"));
    ::kill(static_cast<pid_t>(gui.processId()), SIGTERM);
    ASSERT_TRUE(gui.waitForFinished(10000));
    // A process killed by an unhandled SIGTERM would be reported as CrashExit. NormalExit with
    // code 0 shows that the program turned the signal into an orderly quit.
    EXPECT_EQ(gui.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(gui.exitCode(), 0);
    // Picks up what was written between the last poll and the exit; the message about saving
    // belongs to that part.
    out += gui.readAllStandardOutput();
    EXPECT_TRUE(out.contains("Settings saved"));
    EXPECT_TRUE(QFileInfo::exists(QDir(home.path()).filePath(".orvenda_settings.json")));
}

namespace {

// One window on a settings file of its own, built from the given JSON text.
class Window : public ::testing::Test {
protected:
    // Writes the file first, as the window loads it while being built. Before a second call in one
    // test, close and reset the old window: the assignment builds the new one before it destroys
    // the old, and both would share one path.
    void open(const QByteArray& settings_json) {
        path = dir.filePath("settings.json");
        test::write_file(path, settings_json);
        window = std::make_unique<MainWindow>(path);
    }
    void TearDown() override {
        // Null when the test never opened a window or has already reset its last one, as the tests
        // that loop over cases do.
        if (window) window->close();
        window.reset();
    }
    // Reads the texts from the list widget itself, so a line counts only once it is really shown.
    QStringList log_lines() const {
        QStringList out;
        for (int i = 0; i < window->right->log->log_list->count(); ++i)
            out << window->right->log->log_list->item(i)->text();
        return out;
    }
    // Declared before `window`, so the folder still exists when the window is destroyed.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(Window, ConnectedNotificationDrivesTheConnectionWidgets) {
    open(R"({"call": "T01", "key": "k", "host": "127.0.0.1", "port": 1})");
    EXPECT_EQ(window->btn_connect->text(), "Verbinden");
    EXPECT_FALSE(window->ptt_card->btn_ptt->isEnabled());

    // Emitted by hand, so no reflector is needed: the test covers only how the widgets react to
    // the notification.
    emit window->hub()->connected(true);
    QApplication::processEvents();
    EXPECT_EQ(window->btn_connect->text(), "Trennen");
    EXPECT_EQ(window->btn_connect->accessibleName(), "Trennen");
    EXPECT_TRUE(window->btn_connect->styleSheet().contains("#e74c3c"));   // red
    EXPECT_TRUE(window->lbl_conn_dot->styleSheet().contains("#00ff88"));  // green
    EXPECT_TRUE(window->ptt_card->btn_ptt->isEnabled());
    EXPECT_EQ(window->lbl_call->text(), "T01");
    // Exactly one line: a notification handled twice would log the start of audio twice.
    EXPECT_TRUE(log_lines().filter("Audio RX gestartet").size() == 1) << log_lines().join("\n").toStdString();

    emit window->hub()->connected(false);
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
    // 50 of 100 is 20·log10(0.5) = -6.02, shown as -6 dB, and 100 is 0 dB. Level 0 has no
    // logarithm and gets dashes.
    const std::pair<int, const char*> levels[] = {{50, "-6 dB"}, {0, "-- dB"}, {100, "0 dB"}};
    for (const auto& [level, text] : levels) {
        emit window->hub()->vu_rx(level);
        emit window->hub()->vu_tx(level);
        QApplication::processEvents();
        EXPECT_EQ(window->lbl_rx_db->text().toStdString(), text);
        EXPECT_EQ(window->ptt_card->lbl_tx_db->text().toStdString(), text);
    }
    emit window->hub()->log("✅ Verbunden", "ok");
    // A message of nothing but spaces must leave no entry, so the two messages sent give one line.
    emit window->hub()->log("  ", "err");
    QApplication::processEvents();
    ASSERT_EQ(log_lines().size(), 1);
    // The leading emoji is replaced by a plain check mark. Only the end is compared, as the line
    // may start with other text.
    EXPECT_TRUE(log_lines()[0].endsWith(" ✓ Verbunden"));
}

TEST_F(Window, ConnectWithoutCallOrKeyLogsOneWarning) {
    struct Case {
        const char* settings;
        const char* missing;
    };
    // A call made of a single space counts as missing, and when both are missing one message names
    // both.
    const Case cases[] = {
        {R"({"call": "", "key": "k"})", "Rufzeichen fehlt"},
        {R"({"call": "T01", "key": ""})", "Key fehlt"},
        {R"({"call": " ", "key": ""})", "Rufzeichen und Key fehlen"},
    };
    for (const Case& c : cases) {
        open(c.settings);
        window->toggle_connection();
        QApplication::processEvents();
        EXPECT_EQ(log_lines().size(), 1) << c.settings;
        EXPECT_TRUE(log_lines().join("").contains(c.missing)) << log_lines().join("\n").toStdString();
        EXPECT_FALSE(window->connecting());
        // Neither a pending nor a running connection may be left: the check has to come before any
        // login is started.
        EXPECT_FALSE(window->client()->running);
        window->close();
        // Destroyed before the next open(), which uses the same settings path again.
        window.reset();
    }
}

TEST_F(Window, CallsignWithoutTheHomeSuffixIsRefused) {
    // The network configuration is shared by the whole process, so a copy is kept and put back at
    // the end of the test.
    const NetworkConfig saved = network();
    NetworkConfig home = saved;
    home.home_domains = {"talvora.example"};
    set_network(home);
    // The host differs from the home domain in case and has a label in front, yet must still count
    // as belonging to it.
    open(R"({"call": "n0call-7", "key": "k", "host": "Reflector.Talvora.example", "port": 1})");
    window->toggle_connection();
    QApplication::processEvents();
    // Found by object name among the window's children. toggle_connection() has returned with the
    // box still open, so the test can inspect it and close it.
    auto* box = window->findChild<QMessageBox*>("call_invalid_box");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Rufzeichen ungültig");
    // The suggestion is built from the call entered: n0call-7 becomes upper case, and its -7 gives
    // way to the home suffix.
    EXPECT_TRUE(box->text().contains("N0CALL-TRX"));
    EXPECT_FALSE(window->connecting());
    EXPECT_FALSE(window->client()->running);
    box->close();
    set_network(saved);
}

TEST_F(Window, AudioControlsActAtOnceAndStore) {
    open(R"({"tx_gain": 100, "rx_gain": 100, "rx_agc": true, "roger_char": "K"})");
    PttCard& card = *window->ptt_card;
    VoiceAudio& voice = *window->voice();
    card.sl_tx->setValue(150);
    // The slider counts in percent and the audio chain takes a factor, so 150 becomes 1.5. The
    // settings record keeps the 150.
    EXPECT_DOUBLE_EQ(voice.tx.chain.tx_gain, 1.5);
    EXPECT_EQ(window->settings()->record()["tx_gain"], 150);
    // The change is in the record at once, while writing it to the file is still pending.
    EXPECT_TRUE(window->settings()->save_pending());
    card.sl_rx->setValue(40);
    EXPECT_DOUBLE_EQ(voice.rx.rx_gain, 0.4);
    card.chk_rx_agc->setChecked(false);
    EXPECT_FALSE(voice.rx.rx_agc_enabled);
    EXPECT_EQ(window->settings()->record()["rx_agc"], false);
    card.e_roger->setText(" ");
    EXPECT_EQ(window->settings()->record()["roger_char"], "K");  // empty field: "K" at once
    // Typed text is stored in upper case: "ar" becomes "AR".
    card.e_roger->setText("ar");
    EXPECT_EQ(window->settings()->record()["roger_char"], "AR");
    // Flipped from whatever it shows, since the JSON above does not set it and the test should not
    // depend on the default.
    card.chk_roger->setChecked(!card.chk_roger->isChecked());
    EXPECT_EQ(window->settings()->record()["roger_enabled"], card.chk_roger->isChecked());
}

TEST_F(Window, EqualiserStoredAtStartDialogAndButtonColour) {
    // An empty object for the receive side stands for an equaliser that is switched off.
    open(R"({"tx_eq": {"enabled": true, "gains": [1, 2, 3, 4, 5]}, "rx_eq": {}})");
    VoiceAudio& voice = *window->voice();
    EXPECT_TRUE(voice.tx.chain.tx_eq.enabled());
    EXPECT_EQ(voice.tx.chain.tx_eq.get_gains(), (std::array<double, 5>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(voice.rx.rx_eq.enabled());
    // The button's colour may come only after the window is built, so the event loop runs until it
    // is there.
    ASSERT_TRUE(test::wait_until([&] {
        QApplication::processEvents();
        return window->ptt_card->btn_tx_eq->styleSheet().contains("#00ff88");
    }));
    EXPECT_FALSE(window->ptt_card->btn_rx_eq->styleSheet().contains("background: #00ff88"));

    window->ptt_card->btn_rx_eq->click();
    // Read after the click. The pointer is compared again further down to show that a second click
    // reuses this dialog.
    EQDialog* dialog = window->ptt_card->rx_eq_dialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "🎚️ RX Equalizer");
    dialog->chk_enable->setChecked(true);
    dialog->apply_preset(2);
    // The preset reaches the audio chain at once, with the dialog still open; the settings record
    // is checked after it closes.
    EXPECT_EQ(voice.rx.rx_eq.get_gains(), (std::array<double, 5>{-6, -3, 0, 2, 1}));
    dialog->close();
    QApplication::processEvents();
    EXPECT_EQ(window->settings()->record()["rx_eq"], Json::parse(R"({"enabled": true, "gains": [-6, -3, 0, 2, 1]})"));
    EXPECT_TRUE(window->ptt_card->btn_rx_eq->styleSheet().contains("background: #00ff88"));
    window->ptt_card->btn_rx_eq->click();  // the same dialog again, with its state
    EXPECT_EQ(window->ptt_card->rx_eq_dialog, dialog);
    EXPECT_EQ(dialog->sliders[0]->value(), -6);
}

TEST_F(Window, FontScaleSizesTheHeader) {
    // At 150 the sizes are 16 × 1.5 = 24 and 10 × 1.5 = 15. At 60 they would be 9.6 and 6 but come
    // out as 10 and 8, so the button has a lower bound. 250 gives the plain 16 and 10, as for 100:
    // the value is not cut to a maximum.
    const std::tuple<int, int, int> cases[] = {{60, 10, 8}, {250, 16, 10}, {150, 24, 15}};
    for (const auto& [scale, call_pt, connect_pt] : cases) {
        open(QStringLiteral(R"({"font_scale": %1})").arg(scale).toUtf8());
        window->_apply_font_scale();
        EXPECT_EQ(window->lbl_call->font().pointSize(), call_pt) << scale;
        EXPECT_TRUE(window->lbl_call->font().bold());
        EXPECT_EQ(window->btn_connect->font().pointSize(), connect_pt) << scale;
        window->close();
        window.reset();
    }
    // The application font is shared by every window in the process, so it is reset for the tests
    // that follow.
    QApplication::setFont(QFont());
}

TEST_F(Window, SplitterMovesAndCloseSaveEverything) {
    open(R"({"call": "T01"})");
    window->show();
    QApplication::processEvents();
    // Emits the splitter's signal directly instead of dragging. What gets stored is one size for
    // each pane, two here and four for the right-hand splitter, not the position passed.
    emit window->h_splitter->splitterMoved(300, 1);
    EXPECT_EQ(window->settings()->record()["h_splitter_sizes"].size(), 2u);
    EXPECT_TRUE(window->settings()->save_pending());
    emit window->right->right_splitter->splitterMoved(100, 1);
    EXPECT_EQ(window->settings()->record()["splitter_sizes"].size(), 4u);
    window->ptt_card->sl_tx->setValue(77);
    window->close();  // saves at once, without waiting for the debounce
    const Json saved = Json::parse(test::read_file(path).toStdString());
    EXPECT_EQ(saved["tx_gain"], 77);
    EXPECT_EQ(saved["call"], "T01");
    EXPECT_EQ(saved["window_w"], window->width());
    EXPECT_EQ(saved["h_splitter_sizes"].size(), 2u);
}

TEST_F(Window, EveryControlHasAnAccessibleName) {
    open("{}");
    // Collects every offender before the check, so one failing run names them all with class and
    // object name.
    QStringList unnamed;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (qobject_cast<QScrollBar*>(w)) continue;  // the lists' own, announced with the list
        // The base classes cover push buttons and check boxes as well as sliders. Scroll bars are
        // abstract sliders too, hence the exception above.
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QListWidget*>(w);
        if (control && w->accessibleName().trimmed().isEmpty())
            unnamed << QStringLiteral("%1 '%2'").arg(w->metaObject()->className(), w->objectName());
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
}

int main(int argc, char** argv) {
    // Must be set before QApplication is built, as that is when the platform plugin is chosen. The
    // application in turn must exist before a test creates its first widget, which is why there is
    // a main() here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
