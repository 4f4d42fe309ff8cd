// The window's dialogs offscreen: how they open, what they hand to the station and what reaches the file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include "SetupFixture.h"
#include "gui/FieldSpeech.h"
#include "gui/MainWindow.h"
#include "gui/PttCard.h"
#include "gui/RightFrame.h"
#include "gui/setup/AudioSettingsDialog.h"
#include "gui/setup/BuddySetupDialog.h"
#include "gui/setup/MidiMappingDialog.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"
#include "station/Station.h"
#include "station/VoiceAudio.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;

namespace {

// Drives the main window's settings, audio, buddy and MIDI dialogs with synthetic keys and clicks,
// then compares the dialog with the JSON file on disk, the store in memory and the station's live
// audio values. A test starts with open(), which writes the given settings text and builds a
// window on it; the dialogs exist only after that, so setup() and the open_*_dialog() calls must
// follow. The network configuration is shared by the process, so the fixture swaps in a test one
// and puts the old one back once the window is gone. Edits travel from a dialog's widgets through
// the window to the station and the store, and on_disk() shows what was really written.
class WindowDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        saved_net_ = network();
        set_network(setup_test_network());
    }
    void TearDown() override {
        // The pointer may already be null: a test can close and reset its window itself, or fail
        // before open() made one. The window goes before the network is restored, so it spends its
        // whole life under the test configuration.
        if (window) window->close();
        window.reset();
        set_network(saved_net_);
    }
    // The file has to exist before the window is constructed, because the window is given the path
    // and takes its settings from there. The window must also be active, or shortcuts such as
    // Ctrl+B would not reach it.
    void open(const QByteArray& settings_json) {
        path = dir.filePath("settings.json");
        write_file(path, settings_json);
        window = std::make_unique<MainWindow>(path);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    Json on_disk() const { return Json::parse(read_file(path).toStdString()); }
    // Opens the setup dialog and replaces its prompts, so that no modal box waits for a person:
    // confirmations are answered yes, warnings are collected and links open nothing.
    SetupDialog& setup() {
        window->open_settings();
        // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and
        // cannot stand in a function that returns a reference.
        EXPECT_TRUE(window->setup_dialog);
        SetupDialog& d = *window->setup_dialog;
        SetupPrompts p;
        // The member is read when the prompt is called, not when it is installed, so a test can
        // set the answer after setup() but must do so before it clicks the button that asks.
        p.ask_text = [this](QWidget*, const QString&, const QString&, bool) { return std::optional(answer); };
        p.confirm = [](QWidget*, const QString&, const QString&) { return true; };
        p.warn = [this](QWidget*, const QString&, const QString& text) { warnings << text; };
        p.open_url = [](const QString&) {};
        d.set_prompts(p);
        return d;
    }
    // Goes through key events instead of setText(), so the field also emits textEdited as it does
    // for a person. With the old text selected, the first key replaces it.
    static void retype(QLineEdit* e, const QString& text) {
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<MainWindow> window;
    QString answer;
    QStringList warnings;

private:
    NetworkConfig saved_net_;
};

}  // namespace

TEST_F(WindowDialogs, ButtonsAndShortcutsOpenEachDialogOnce) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> open;
        std::function<QWidget*(MainWindow&)> dialog;
    };
    // Two of these openers lead to the setup dialog and two to the buddy dialog, so each case gets
    // a fresh window below; a dialog left from the case before would otherwise pass for a new one.
    const Case cases[] = {
        {"⚙", [](MainWindow& w) { w.btn_settings->click(); }, [](MainWindow& w) { return w.setup_dialog.data(); }},
        {"Ctrl+S", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier); },
         [](MainWindow& w) { return w.setup_dialog.data(); }},
        {"Ctrl+A", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier); },
         [](MainWindow& w) { return w.audio_dialog.data(); }},
        {"Ctrl+B", [](MainWindow& w) { QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier); },
         [](MainWindow& w) { return w.buddy_dialog.data(); }},
        {"buddy panel button", [](MainWindow& w) { w.right->btn_buddy_setup->click(); },
         [](MainWindow& w) { return w.buddy_dialog.data(); }},
    };
    for (const Case& c : cases) {
        open(R"({"host": "127.0.0.1"})");
        c.open(*window);
        QApplication::processEvents();
        QWidget* first = c.dialog(*window);
        ASSERT_NE(first, nullptr) << c.name;
        EXPECT_TRUE(first->isVisible()) << c.name;
        // The first dialog may have taken the activation. The window takes it back so that the
        // second key or click arrives under the same conditions as the first.
        window->activateWindow();
        QApplication::processEvents();
        c.open(*window);  // a second opening raises the same one
        QApplication::processEvents();
        EXPECT_EQ(c.dialog(*window), first) << c.name;
        // Released here rather than by the next open(), which would build the new window before
        // the assignment destroys the old one.
        window->close();
        window.reset();
    }
}

TEST_F(WindowDialogs, ConfirmedSetupReachesTheStationAndTheFile) {
    open(R"({"host": "127.0.0.1", "call": "", "unknown": 7})");
    SetupDialog& d = setup();
    retype(d.e_call, "DL1ABC");
    retype(d.e_key, "secret");
    retype(d.e_monitor, "262, abc, 91");
    d.chk_gate->setChecked(true);
    d.sl_gate->setValue(40);
    d.btn_save->click();  // names what it dropped
    // The first click does not save: "abc" is no talk group, so the dialog reports it and stays
    // open. The second click goes through with "262, 91".
    ASSERT_TRUE(window->setup_dialog);
    d.btn_save->click();
    // deleteLater() only queues the deletion, and Qt holds such events back from ordinary
    // processing at this level. Sending them explicitly destroys the dialog now, and the window's
    // pointer to it becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->setup_dialog);
    const Json saved = on_disk();
    EXPECT_EQ(saved["call"], "DL1ABC");
    EXPECT_EQ(saved["key"], "secret");
    EXPECT_EQ(saved["monitor"], "262, 91");
    EXPECT_EQ(saved["tx_gate_threshold"], 40);
    // A key the program does not know must survive a save.
    EXPECT_EQ(saved["unknown"], 7);
    EXPECT_EQ(saved["active_profile"], "");
    EXPECT_EQ(saved["profiles"]["Standard"]["call"], "DL1ABC");  // the active profile is what was confirmed
    EXPECT_EQ(window->lbl_call->text(), "DL1ABC");
    EXPECT_TRUE(window->voice()->tx.chain.tx_gate.enabled());
}

TEST_F(WindowDialogs, CancelChangesNothingOnDiskOrInTheStation) {
    open(R"({"host": "127.0.0.1", "call": "DL1ABC", "font_scale": 100})");
    // Saving once first puts the file into the form the store itself writes. The byte comparison
    // further down then reacts to the cancelled dialog and not to a first rewrite.
    window->settings()->save_immediate();
    const QByteArray before = read_file(path);
    const Json kept = window->settings()->file_object();  // with the keys only the file holds
    SetupDialog& d = setup();
    retype(d.e_call, "XX0XX");
    d.chk_gate->setChecked(true);
    d.sl_font->setValue(170);
    // Creating a profile belongs to the dialog's pending edits as well, so Escape has to discard
    // it together with the changed fields.
    answer = "Portable";
    d.btn_profile_new->click();
    QTest::keyClick(&d, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->setup_dialog);
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(window->settings()->file_object(), kept);
    EXPECT_FALSE(window->voice()->tx.chain.tx_gate.enabled());
    // The label is still at its placeholder although the file holds DL1ABC. In the confirming test
    // above, saving filled it, so a call sign here would mean that the cancelled setup had been
    // applied.
    EXPECT_EQ(window->lbl_call->text(), "---");
}

TEST_F(WindowDialogs, ProfilesSwitchedAndTheRightValuesOnDisk) {
    open(R"({"host": "127.0.0.1", "call": "DL1AAA", "monitor": "262", "chat_sound_group": "bling"})");
    // A new profile from edited fields; the one active before keeps its values.
    SetupDialog& d = setup();
    retype(d.e_call, "DL1AAA-P");
    answer = "Portable";
    // The new profile takes the fields as they stand, so Portable starts with DL1AAA-P while
    // Standard keeps DL1AAA. Portable is active from here on, and the 91 typed next belongs to it.
    d.btn_profile_new->click();
    retype(d.e_monitor, "91");
    // Back to the first: the one left gets the edits made since.
    d.profile_combo->setCurrentIndex(d.profile_combo->findData("Standard"));
    EXPECT_EQ(d.e_call->text(), "DL1AAA");
    d.btn_save->click();
    QApplication::processEvents();
    Json saved = on_disk();
    EXPECT_EQ(saved["call"], "DL1AAA");
    EXPECT_EQ(saved["monitor"], "262");
    EXPECT_EQ(saved["active_profile"], "Standard");
    EXPECT_EQ(saved["profiles"]["Portable"]["call"], "DL1AAA-P");
    EXPECT_EQ(saved["profiles"]["Portable"]["monitor"], "91");
    // A profile carries settings that no step here edited, such as the sound group, but leaves the
    // buddy list out.
    EXPECT_EQ(saved["profiles"]["Standard"]["chat_sound_group"], "bling");
    EXPECT_FALSE(saved["profiles"]["Standard"].contains("buddies"));

    // Next opening: the other profile becomes the running settings.
    SetupDialog& again = setup();
    EXPECT_EQ(again.profile_combo->currentText(), "Standard");
    // Choosing a profile only loads its values into the dialog. The top-level keys, which are the
    // running settings, follow when it is saved.
    again.profile_combo->setCurrentIndex(again.profile_combo->findData("Portable"));
    again.btn_save->click();
    QApplication::processEvents();
    saved = on_disk();
    EXPECT_EQ(saved["call"], "DL1AAA-P");
    EXPECT_EQ(saved["monitor"], "91");
    EXPECT_EQ(saved["active_profile"], "Portable");

    // Deleting it leaves the other one active and running.
    SetupDialog& third = setup();
    // The yes from setup()'s confirm prompt lets the deletion through. Standard is then the one
    // entry left, and saving copies its DL1AAA back to the top level.
    third.btn_profile_delete->click();
    EXPECT_EQ(third.profile_combo->count(), 1);
    third.btn_save->click();
    QApplication::processEvents();
    saved = on_disk();
    EXPECT_EQ(saved["active_profile"], "Standard");
    EXPECT_EQ(saved["call"], "DL1AAA");
    EXPECT_FALSE(saved["profiles"].contains("Portable"));
}

TEST_F(WindowDialogs, AFailedWriteIsShownAndTheOldFileStaysWhole) {
    open(R"({"host": "127.0.0.1", "call": "DL1ABC"})");
    const QByteArray before = read_file(path);
    SetupDialog& d = setup();
    retype(d.e_call, "DL2XYZ");
    // The file system refuses anything longer than the old file.
    struct rlimit old_limit {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error that the program can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    // Only the soft limit is lowered. The hard limit stays, so an unprivileged process may raise
    // the soft one again afterwards.
    small.rlim_cur = static_cast<rlim_t>(before.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    d.btn_save->click();
    QApplication::processEvents();
    // The limit holds for every file the process writes, so it is lifted before any check can
    // leave the test. The signal handler comes back second, when no write can trip the limit any
    // more.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    auto* box = window->findChild<QMessageBox*>("settings_save_failed_box");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains("nicht gespeichert werden")) << box->text().toStdString();
    EXPECT_EQ(read_file(path), before);
    EXPECT_EQ(window->settings()->settings().login.call, "DL2XYZ");  // kept in memory; the next save tries again
    box->close();
}

TEST_F(WindowDialogs, AudioDialogMovesTheWindowsControls) {
    open(R"({"host": "127.0.0.1", "tx_gain": 100, "rx_agc": true, "ptt_tone_enabled": false})");
    window->open_audio_dialog();
    AudioSettingsDialog& a = *window->audio_dialog;
    EXPECT_EQ(a.sl_tx->value(), 100);
    EXPECT_TRUE(a.chk_rx_agc->isChecked());
    a.sl_tx->setValue(150);
    EXPECT_EQ(window->ptt_card->sl_tx->value(), 150);
    // The slider counts in percent and the audio chain in factors: 150 becomes 1.5.
    EXPECT_DOUBLE_EQ(window->voice()->tx.chain.tx_gain, 1.5);
    EXPECT_EQ(a.lbl_tx->text(), "150%");
    // A slider move only schedules a save, whereas the tone checkbox below is on disk as soon as
    // its click returns.
    EXPECT_TRUE(window->settings()->save_pending());
    a.chk_rx_agc->click();
    EXPECT_FALSE(window->ptt_card->chk_rx_agc->isChecked());
    // The settings text does not mention the roger tone, so it starts switched on and one click
    // turns it off in both places.
    a.chk_roger->click();
    EXPECT_FALSE(window->ptt_card->chk_roger->isChecked());
    a.chk_ptt_tone->click();
    EXPECT_EQ(on_disk()["ptt_tone_enabled"], true);
    // Changes in the window while the dialog is open are not shown in it.
    window->ptt_card->sl_rx->setValue(30);
    EXPECT_EQ(a.sl_rx->value(), 100);
}

TEST_F(WindowDialogs, BuddyDialogEditsTheListThroughTheStation) {
    open(R"({"host": "127.0.0.1", "chat_sound_volume": 40,
             "buddies": [{"call": "N0CALL", "sound": "bling", "enabled": true}]})");
    window->open_buddy_dialog();
    BuddySetupDialog& b = *window->buddy_dialog;
    std::vector<std::pair<QString, double>> played;
    // Stands in for the sound output and records what would have been played and how loud.
    b.play = [&](const QString& sound, double volume) { played.emplace_back(sound, volume); };

    // Trimmed and in capitals this is N0CALL, which is already listed. The duplicate is not added,
    // yet the field is cleared as after a successful entry.
    retype(b.e_call, " n0call ");
    QTest::keyClick(b.e_call, Qt::Key_Return);
    EXPECT_TRUE(b.e_call->text().isEmpty());
    EXPECT_EQ(b.buddies().size(), 1u);

    b.cb_sound->setCurrentIndex(b.cb_sound->findData("cw_K"));
    retype(b.e_call, "dl1abc");
    b.btn_add->click();
    Json saved = on_disk();
    ASSERT_EQ(saved["buddies"].size(), 2u);
    EXPECT_EQ(saved["buddies"][1], (Json{{"call", "DL1ABC"}, {"sound", "cw_K"}, {"enabled", true}}));

    // The preview takes the sound still selected in the box and the stored volume, 40 percent, as
    // the factor 0.4.
    b.btn_preview->click();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0], std::make_pair(QStringLiteral("cw_K"), 0.4));

    // Unchecking a row's bell stores it without rebuilding the rows.
    auto* bell = b.rows->findChildren<QCheckBox*>().at(1);
    bell->click();
    EXPECT_EQ(b.rows->findChildren<QCheckBox*>().at(1), bell);
    EXPECT_EQ(on_disk()["buddies"][1]["enabled"], false);

    // The button is looked up anew for each call sign, because a removal changes the rows and a
    // pointer from before it may be dead. The accessible name, such as "N0CALL: Löschen", tells
    // the rows apart.
    for (const char* call : {"N0CALL", "DL1ABC"}) {
        QPushButton* remove = nullptr;
        for (auto* button : b.rows->findChildren<QPushButton*>())
            if (button->accessibleName() == QStringLiteral("%1: Löschen").arg(call)) remove = button;
        ASSERT_NE(remove, nullptr) << call;
        remove->click();
    }
    EXPECT_EQ(on_disk()["buddies"], Json::array());
    auto* empty = b.rows->findChild<QLabel*>("buddy_empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->text(), "Keine Buddies eingetragen");
}

TEST_F(WindowDialogs, EveryControlOfTheSmallDialogsHasAName) {
    open(R"({"host": "127.0.0.1", "buddies": [{"call": "N0CALL", "sound": "bling", "enabled": true}]})");
    window->open_audio_dialog();
    window->open_buddy_dialog();
    // Lives on the stack although the window is its parent. It is destroyed at the end of the
    // test, before TearDown() deletes the window, and so has left the parent's children by then.
    MidiMappingDialog midi(window.get(), QStringLiteral("Pedal"), 60, QStringLiteral("note"));
    midi.show();
    const std::pair<const char*, QWidget*> dialogs[] = {
        {"audio", window->audio_dialog.data()}, {"buddy", window->buddy_dialog.data()}, {"midi", &midi}};
    for (const auto& [name, dialog] : dialogs) {
        ASSERT_NE(dialog, nullptr) << name;
        int focusable = 0;
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(dialog)) continue;
            // The line edit inside a spin box is skipped because the spin box itself is checked;
            // scroll bars are not expected to have a name.
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || w->inherits("QScrollBar")) continue;
            ++focusable;
            // Asks for the name a screen reader would get, which Qt may also derive from a
            // button's text or a buddy label. A widget without an interface counts as unnamed.
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            EXPECT_TRUE(a && !a->text(QAccessible::Name).isEmpty())
                << name << ": " << w->metaObject()->className() << " " << w->property("text").toString().toStdString();
        }
        // Guards the loop itself: if the filters above let nothing through, the test would pass
        // without having checked a single control.
        EXPECT_GT(focusable, 3) << name;
    }
}

// A field that gets the focus says its label and value: what a blind operator hears while tabbing through the
// window's three dialogs. In English, so that the setup's German state words and the audio dialog's own differ.
TEST_F(WindowDialogs, FocusedFieldsSayTheirLabelAndValue) {
    // Has to come before open(), since the window and its dialogs take their texts while they are
    // built. The language is process-wide, so the last line returns to the German that other tests
    // compare against.
    Lang::init("en");
    open(R"({"call": "N0CALL-TRX", "key": "secret", "idle": 45, "tts_enabled": true, "tts_volume": 70,
             "tx_agc": false, "language": "en"})");
    QStringList heard;
    std::vector<bool> interrupts;
    const auto listen = [&](QWidget* dialog) {
        auto* speech = dialog->findChild<FieldSpeech*>();
        EXPECT_NE(speech, nullptr);
        if (speech)
            QObject::connect(speech, &FieldSpeech::said, [&](const QString& t, bool interrupt) {
                heard << t;
                interrupts.push_back(interrupt);
            });
    };
    // Moves the focus as the Tab key would and returns the newest text said, or an empty string if
    // nothing is recorded.
    const auto focus = [&heard](QWidget* w) {
        w->activateWindow();
        w->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        return heard.isEmpty() ? QString() : heard.takeLast();
    };
    const auto named = [](QWidget* w, const QString& value) { return w->accessibleName() + ": " + value; };

    SetupDialog& d = setup();
    // Connected before the wait for activation, so that the text said as the dialog opens is
    // recorded too; interrupts.front() below refers to it.
    listen(&d);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.e_sysop->clear();
    const std::pair<QWidget*, QString> setup_cases[] = {
        {d.e_call, named(d.e_call, "N0CALL-TRX")},
        {d.e_key, d.e_key->accessibleName()},                         // a secret is never read out
        {d.e_sysop, named(d.e_sysop, d.e_sysop->placeholderText())},  // empty: what the field asks for
        {d.sp_idle, named(d.sp_idle, "45")},
        {d.cb_language, named(d.cb_language, d.cb_language->currentText())},
        {d.chk_tts, named(d.chk_tts, "aktiviert")},  // German in every language
        {d.chk_gate, named(d.chk_gate, "deaktiviert")},
        {d.sl_tts_volume, named(d.sl_tts_volume, "70 Prozent")},
        {d.btn_save, d.btn_save->accessibleName()},  // a button has no value
    };
    for (const auto& [w, text] : setup_cases) EXPECT_EQ(focus(w), text) << w->objectName().toStdString();
    // What the opening says is not cut off by the field that gets the focus first; each later field cuts.
    ASSERT_GE(interrupts.size(), 2u);
    EXPECT_FALSE(interrupts.front());
    EXPECT_TRUE(interrupts.back());
    // The setup is closed first so that the audio dialog can become the active window.
    d.reject();

    window->open_audio_dialog();
    ASSERT_TRUE(window->audio_dialog);
    AudioSettingsDialog& a = *window->audio_dialog;
    listen(&a);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    EXPECT_EQ(focus(a.chk_tx_agc), named(a.chk_tx_agc, "disabled")) << "the audio dialog speaks the interface's words";
    a.close();

    window->open_buddy_dialog();
    ASSERT_TRUE(window->buddy_dialog);
    BuddySetupDialog& b = *window->buddy_dialog;
    listen(&b);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&b));
    QTest::keyClicks(b.e_call, "dl1abc");
    QTest::keyClick(b.e_call, Qt::Key_Return);  // a row built after the dialog opened speaks as well
    // The buddy list was empty, so the first checkbox found is the one in the row just added. It
    // did not exist when the dialog opened.
    auto* row_box = b.findChild<QCheckBox*>();
    ASSERT_NE(row_box, nullptr);
    EXPECT_EQ(focus(row_box), named(row_box, "aktiviert")) << "a new buddy alerts";
    b.close();
    Lang::init("de");
}
