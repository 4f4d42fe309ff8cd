// The window's keyboard for blind operators, offscreen: the keys a person presses and what the window says.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "../reflector/ReflectorHarness.h"
#include "base/Json.h"
#include "base/NetworkConfig.h"
#include "base/Signals.h"
#include "gui/KeyboardNav.h"
#include "gui/LivePanel.h"
#include "gui/LogPanel.h"
#include "gui/MainWindow.h"
#include "gui/RightFrame.h"
#include "gui/ScreenReader.h"
#include "gui/TalkGroupPanel.h"
#include "i18n/Lang.h"
#include "reflector/ReflectorClient.h"
#include "settings/SettingsStore.h"
#include "speech/TTS.h"
#include "station/Station.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;
using namespace std::chrono_literals;

namespace {

// Letters follow the spelling alphabet and digits are German words, so 0 becomes Null. Feeding
// N0CALL-TRX is expected to give this same text: the suffix is not spoken.
const QString N0CALL = QStringLiteral("November Null Charlie Alpha Lima Lima");
const QString DL1ABC = QStringLiteral("Delta Lima Eins Alpha Bravo Charlie");

// One window, active, with monitored talk groups 262, 2621 (priority) and 91; what it says is collected.
class Keys : public ::testing::Test {
protected:
    // The talk-group names and the settings file are in place before the window is built from
    // them, and the delays are cut before a test presses its first key. The wait for an active
    // window matters because QApplication::focusWidget() has nothing to report for an inactive
    // one.
    void SetUp() override {
        saved_net_ = network();
        NetworkConfig net;
        // Only 262 gets a name here, so tests hear "TG 262, Deutschland" but a bare "TG 2621" or
        // "TG 91" unless a row brings its own name.
        net.tg_names = {{262, "Deutschland"}};
        set_network(net);
        path = dir.filePath("settings.json");
        write_file(path, QByteArray::fromStdString(settings_json.dump()));
        window = std::make_unique<MainWindow>(path);
        window->keys->monitor_announce_ms = 30;
        window->keys->list_read_ms = 1;
        // Tests press keys right after feeding rows and expect the full count, with no wait in
        // between.
        window->live->feed_batch_ms = 0;
        // What the keys say and what the talk-group panel says go to the same speech engine.
        QObject::connect(window->keys, &KeyboardNav::announced,
                         [this](const QString& text, bool interrupt) { said.emplace_back(text, interrupt); });
        // Both sources append to one list in the order they speak, so last() is the newest
        // announcement whichever of the two made it.
        QObject::connect(window->panel, &TalkGroupPanel::announced,
                         [this](const QString& text, bool interrupt) { said.emplace_back(text, interrupt); });
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    // The window is destroyed while the peer it may be connected to still exists. The network
    // table is shared by the whole process, so it is put back for the tests that run afterwards.
    void TearDown() override {
        if (window) window->close();
        window.reset();
        peer.reset();
        set_network(saved_net_);
    }

    // Logged in to a scripted reflector that only listens: the roaming state follows talk-group switches.
    void log_in() {
        // This connects the client directly instead of using the window's connect button, so the
        // monitor list and the buttons have to be set up by hand. The map holds the priorities
        // that "262,2621+,91" stands for in the settings: the plus gives 2621 a 1, the others have
        // 0.
        peer = std::make_unique<ListeningPeer>();
        ASSERT_TRUE(window->client()->connect(peer->params(window->station()->connect_params())));
        window->client()->set_monitor(262, {262, 2621, 91}, {{262, 0}, {2621, 1}, {91, 0}});
        window->panel->update_tg_buttons();
    }
    // A key press can return before the station has finished the switch it asked for, so the state
    // is read only after the station is idle.
    std::uint32_t current_tg() {
        window->station()->wait_idle();
        return window->station()->roaming().current_tg;
    }
    // Emits the hub's signal directly, so no broker is involved. The group is Json rather than a
    // number because one test passes a text, "Echolink", in its place.
    void feed(const char* talk, const char* call, const Json& tg, const char* time) {
        emit window->hub()->mqtt_talker(Json{{"talk", talk}, {"call", call}, {"tg", tg}, {"time", time}});
    }
    void key(QWidget* to, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(to, k, m); }
    // The empty string covers the time before anything was said, when the vector has no back() to
    // read.
    QString last() const { return said.empty() ? QString() : said.back().first; }
    // Waits for a timer-driven announcement.
    bool wait_said(const QString& text) {
        // Timers fire only while events are processed, hence the call in each round. The text must
        // still be the newest when it is checked: one that is followed at once by another
        // announcement can be missed.
        return wait_until([&] {
            QApplication::processEvents();
            return last() == text;
        });
    }
    // Only the end of a row is compared, so whatever the log puts in front of the message does not
    // matter.
    bool logged(const QString& line) const {
        for (int i = 0; i < window->right->log->log_list->count(); ++i)
            if (window->right->log->log_list->item(i)->text().endsWith(line)) return true;
        return false;
    }

    // The volume starts 5 below the maximum so that the first step up of 10 runs into the limit.
    // The profile starts with nothing but a call, so a speech or tone value found in it later was
    // stored while the window ran.
    Json settings_json = {{"call", "N0CALL-TRX"},
                          {"monitor", "262,2621+,91"},
                          {"tts_volume", 95},
                          {"active_profile", "Club"},
                          {"profiles", {{"Club", {{"call", "N0CALL-TRX"}}}}}};
    NetworkConfig saved_net_;
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<ListeningPeer> peer;
    std::unique_ptr<MainWindow> window;
    // Each entry is the text and whether it interrupts what is being said.
    std::vector<std::pair<QString, bool>> said;
};

}  // namespace

TEST_F(Keys, FunctionKeysFocusAListAndSayHowManyEntriesItHas) {
    feed("start", "DL1ABC", 262, "09:01:43");
    feed("start", "N0CALL", 91, "09:02:00");
    // A stop lands in the last-heard list and a start in the live list. With the counts 2, 1 and
    // 0, a key that reached the wrong list would be noticed.
    feed("stop", "DB0XYZ", 2621, "09:00:00");
    RightFrame* r = window->right;
    const struct {
        Qt::Key key;
        QListView* list;
        const char* spoken;
    } cases[] = {
        {Qt::Key_F5, r->live_list, "Live, 2 Einträge"},
        {Qt::Key_F6, r->lh_list, "LastHeard, 1 Einträge"},
        {Qt::Key_F7, r->buddy_list, "Buddy, 0 Einträge"},
    };
    for (const auto& c : cases) {
        key(window.get(), c.key);
        EXPECT_EQ(QApplication::focusWidget(), c.list) << c.spoken;
        // The flag is true: the answer to a function key cuts off earlier speech.
        EXPECT_EQ(said.back(), std::pair(QString(c.spoken), true));
        // The first entry becomes current, so the arrows start at the top.
        EXPECT_EQ(c.list->currentIndex().row(), c.list->model()->rowCount() > 0 ? 0 : -1) << c.spoken;
    }
}

TEST_F(Keys, ArrowsReadTheEntryTheListMovesToOnce) {
    // As the program runs: the window filters every key of the application and of the three lists.
    qApp->installEventFilter(window.get());
    feed("start", "N0CALL-TRX", 91, "09:02:00");
    // New rows go on top, so DL1ABC is row 0 and N0CALL-TRX row 1. F5 makes row 0 current, Down
    // then reads row 1 and Up comes back to row 0.
    feed("start", "DL1ABC", 262, "09:01:43");
    key(window.get(), Qt::Key_F5);
    said.clear();
    key(window->right->live_list, Qt::Key_Down);
    ASSERT_TRUE(wait_said(N0CALL + ", TG 91"));
    key(window->right->live_list, Qt::Key_Up);
    ASSERT_TRUE(wait_said(DL1ABC + ", TG 262, Deutschland"));
    // Much longer than the 1 ms reading delay, so a second reading of the same key press would
    // have arrived before the count is checked.
    QTest::qWait(30);
    EXPECT_EQ(said.size(), 2u) << "a key seen by two filters is read once";
    qApp->removeEventFilter(window.get());

    // Last heard and buddies read time, talk-group name and count from the row's record.
    feed("stop", "DL1ABC", 262, "09:01:43");
    window->live->add_buddy_sighting("DB0XYZ", 2621, "Bayern", "14:30:05");
    // The same call on the same group is merged and its count added up, which is heard below as "3
    // mal". This row is also the newer one, so it sits above DB0XYZ and is where F7 starts.
    for (int i = 0; i < 3; ++i)  // heard three times: one row, counted
        window->live->buddy_model->add(BuddyRow{"N0CALL", 262, "Deutschland", "14:00:10", 1});
    key(window.get(), Qt::Key_F6);
    key(window->right->lh_list, Qt::Key_Down);  // one row: stays on it and reads it
    // Times are spoken without leading zeros or seconds: 09:01:43 becomes "9 Uhr 1".
    ASSERT_TRUE(wait_said("9 Uhr 1, " + DL1ABC + ", TG 262"));
    key(window.get(), Qt::Key_F7);
    key(window->right->buddy_list, Qt::Key_Down);
    ASSERT_TRUE(wait_said("14 Uhr 30, Delta Bravo Null X-Ray Yankee Zulu, TG 2621, Bayern"));
    key(window->right->buddy_list, Qt::Key_Up);
    // A full hour drops the minutes as well: 14:00:10 is just "14 Uhr".
    ASSERT_TRUE(wait_said("14 Uhr, " + N0CALL + ", TG 262, Deutschland, 3 mal"));
}

TEST_F(Keys, EnterOnAnEntrySwitchesToItsTalkGroup) {
    log_in();
    feed("start", "DL1ABC", 2621, "09:01:43");
    key(window.get(), Qt::Key_F5);
    key(window->right->live_list, Qt::Key_Return);
    EXPECT_EQ(current_tg(), 2621u);
    // 2621 has no name, so the number is repeated where the name would stand. The buddy row below
    // carries both a name and a call, and both are spoken.
    EXPECT_EQ(last(), "TG 2621 aktiviert, TG 2621");

    window->live->add_buddy_sighting("N0CALL", 91, "Lokal", "10:00:00");
    key(window.get(), Qt::Key_F7);
    // Key_Enter is the key on the number pad and Key_Return the one on the main block; both have
    // to switch.
    key(window->right->buddy_list, Qt::Key_Enter);
    EXPECT_EQ(current_tg(), 91u);
    EXPECT_EQ(last(), "TG 91 aktiviert, Lokal, " + N0CALL);

    // An entry without a talk-group number: nothing switches, nothing is said, and the key is still taken.
    window->right->btn_clear_live->click();
    feed("start", "DB0XYZ", "Echolink", "09:05:00");
    key(window.get(), Qt::Key_F5);
    said.clear();
    // The event is handed to the handler directly because its return value, which says whether the
    // key was consumed, is not visible through keyClick.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(window->keys->handle_event(window->right->live_list, &enter));
    EXPECT_EQ(current_tg(), 91u);
    EXPECT_TRUE(said.empty());
}

TEST_F(Keys, CtrlMBrowsesTheMonitorTalkGroupsAndEnterSelects) {
    key(window.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(last(), "Keine Monitor TGs") << "offline the monitor buttons are not built yet";
    EXPECT_FALSE(window->panel->state().monitor_mode);

    log_in();
    auto& buttons = window->panel->tg_buttons;
    // The border in the style sheet is the only mark of the browsed button that is checked. at()
    // throws if the group has no button, so a missing button fails the test too.
    const auto highlighted = [&](std::uint32_t tg) { return buttons.at(tg)->styleSheet().contains("2px solid"); };
    key(window.get(), Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(last(), "Monitor TGs, 3 Kanäle. Pfeiltasten zum Wechseln, Enter zum Aktivieren.");
    EXPECT_TRUE(window->panel->state().monitor_mode);
    ASSERT_TRUE(wait_said("TG 262, Deutschland")) << "the first talk group follows the introduction";
    EXPECT_TRUE(highlighted(262));

    const struct {
        Qt::Key key;
        const char* spoken;
        std::uint32_t tg;
    } steps[] = {
        {Qt::Key_Left, "TG 91", 91},                 // wraps to the last
        {Qt::Key_Down, "TG 262, Deutschland", 262},  // and back to the first
        {Qt::Key_Right, "TG 2621", 2621},
        {Qt::Key_Up, "TG 262, Deutschland", 262},
        {Qt::Key_Up, "TG 91", 91},
    };
    // Browsing runs over 262, 2621, 91 as a ring, with Left and Up going back and Right and Down
    // going forward. Each step also checks that exactly one button is highlighted, so the previous
    // mark has to be gone.
    for (const auto& s : steps) {
        key(window.get(), s.key);
        EXPECT_EQ(last(), s.spoken);
        for (const auto& [tg, b] : buttons) EXPECT_EQ(highlighted(tg), tg == s.tg) << s.spoken << " " << tg;
    }
    key(window.get(), Qt::Key_Return);
    EXPECT_EQ(current_tg(), 91u);
    EXPECT_EQ(last(), "TG 91 aktiviert, TG 91");
    // The reflector's answer follows: it must not cut the confirmation off with a bare "TG 91".
    const std::size_t confirmed = said.size();
    // The scripted peer only listens, so the reflector's answer is emitted by hand.
    emit window->hub()->tg_changed(91, false, QString());
    EXPECT_EQ(said.size(), confirmed);
    EXPECT_FALSE(window->panel->state().monitor_mode);
    QApplication::processEvents();
    for (const auto& [tg, b] : buttons) EXPECT_FALSE(highlighted(tg)) << tg;
}

TEST_F(Keys, MonitorBrowsingEndsWithEscapeAndAnEarlyArrowIsNotTalkedOver) {
    log_in();
    // Long enough for the arrow key below to come before the delayed announcement, and shorter
    // than the 250 ms wait that follows, so a timer left running would have spoken by then.
    window->keys->monitor_announce_ms = 150;
    key(window.get(), Qt::Key_M, Qt::ControlModifier);
    key(window.get(), Qt::Key_Left);  // before the first talk group was announced
    EXPECT_EQ(last(), "TG 91");
    QTest::qWait(250);
    EXPECT_EQ(last(), "TG 91") << "the delayed announcement must not override the choice";

    key(window.get(), Qt::Key_Escape);
    EXPECT_EQ(last(), "Monitor verlassen");
    EXPECT_FALSE(window->panel->state().monitor_mode);
    const std::size_t n = said.size();
    key(window.get(), Qt::Key_Escape);
    key(window.get(), Qt::Key_Left);
    EXPECT_EQ(said.size(), n) << "outside monitor browsing these keys say nothing";
    // Logging in selects no group, so 0 means that none was chosen at any point in this test.
    EXPECT_EQ(current_tg(), 0u) << "Escape selects nothing";
}

TEST_F(Keys, CtrlIAndCtrlWSayWhatIsOnTheAir) {
    key(window.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(last(), "Keine TG aktiv");
    key(window.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(last(), "Niemand spricht");

    log_in();
    emit window->hub()->tg_changed(262, false, QString());
    // With an empty text the comparison below would pass on a bare "TG 262, " and prove nothing.
    ASSERT_FALSE(window->panel->whole_info().isEmpty());
    key(window.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(last(), "TG 262, " + window->panel->whole_info());
    window->panel->show_talker("DL1ABC-TRX");
    key(window.get(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(last(), DL1ABC);
}

TEST_F(Keys, SwitchesStoreInTheRecordAndTheActiveProfileWithoutASave) {
    // Compared byte for byte at the end, after every switch has been used.
    const QByteArray on_disk = read_file(path);
    // This can be null, so each check of the engine is conditional; the settings are checked
    // either way.
    TTS* tts = window->station()->tts();
    const auto now = [&] { return window->settings()->settings(); };
    // The profile keeps its values in the file's form.
    const auto club = [&](const char* key) {
        // The copy needs a name: now() returns by value, and looping straight over a member of
        // that temporary would leave the loop with a destroyed list.
        const Settings s = now();
        for (const Profile& p : s.profiles.list.get())
            if (p.name == "Club") return p.values.value(key, Json());
        // A null value is unequal to every expected one, so a missing profile or key fails the
        // comparison.
        return Json();
    };

    key(window.get(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(last(), "Sprachausgabe ein");
    EXPECT_TRUE(logged("Sprachausgabe ein"));
    EXPECT_TRUE(now().display.speech.get());
    EXPECT_EQ(club("tts_enabled"), true);
    key(window.get(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(last(), "Sprachausgabe aus");
    EXPECT_FALSE(now().display.speech.get());
    if (tts) {
        EXPECT_FALSE(tts->enabled()) << "the confirmation must not leave speech on";
    }

    key(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(window->station()->ptt_tone());
    EXPECT_TRUE(logged("PTT-Ton ein"));
    EXPECT_EQ(club("ptt_tone_enabled"), true);
    key(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(window->station()->ptt_tone());
    EXPECT_TRUE(logged("PTT-Ton aus"));

    const struct {
        Qt::Key key;
        int volume;
    } steps[] = {{Qt::Key_Up, 100}, {Qt::Key_Up, 100}, {Qt::Key_Down, 90}};
    // Steps are 10 and stop at 100: 95 goes to 100, the second Up stays there but is still
    // announced, and Down gives 90.
    for (const auto& s : steps) {
        key(window.get(), s.key, Qt::ControlModifier);
        EXPECT_EQ(last(), QStringLiteral("Lautstärke %1 Prozent").arg(s.volume));
        EXPECT_EQ(now().display.speech_volume.get(), s.volume);
        EXPECT_EQ(club("tts_volume"), s.volume);
        if (tts) {
            EXPECT_EQ(tts->volume(), s.volume);
        }
    }
    EXPECT_EQ(read_file(path), on_disk) << "the keys request no save";
}

// The window's other shortcuts reach what they name, in the order an operator uses them.
TEST_F(Keys, TheOtherWindowShortcutsReachTheirControls) {
    log_in();
    std::vector<QString> panel_said;
    // The shared list mixes the words of the keys and the panel; this one shows that the answer to
    // Shift+F8 comes from the panel.
    QObject::connect(window->panel, &TalkGroupPanel::announced,
                     [&panel_said](const QString& text, bool) { panel_said.push_back(text); });
    window->station()->select_tg(262);
    ASSERT_EQ(current_tg(), 262u);

    window->panel->e_tg->setText("91");
    key(window.get(), Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->panel->e_tg);
    EXPECT_EQ(window->panel->e_tg->selectedText(), "91") << "Ctrl+T selects what is typed, to be overwritten";
    window->setFocus();

    key(window.get(), Qt::Key_H, Qt::ControlModifier);
    window->station()->wait_idle();
    EXPECT_TRUE(window->station()->roaming().tg_hold) << "Ctrl+H";
    key(window.get(), Qt::Key_G, Qt::ControlModifier);
    window->station()->wait_idle();
    EXPECT_FALSE(window->station()->roaming().tg_hold) << "Ctrl+G: scan releases the hold";

    key(window.get(), Qt::Key_F8, Qt::ShiftModifier);
    ASSERT_FALSE(panel_said.empty());
    EXPECT_EQ(panel_said.back(), "Kein vorheriges QSY") << "Shift+F8";
    key(window.get(), Qt::Key_F8);
    // The dialog pointer may still be null when the key returns, so it is tested before the
    // visibility.
    ASSERT_TRUE(wait_until([&] { return window->panel->qsy_dialog && window->panel->qsy_dialog->isVisible(); }))
        << "F8";
    // Leaves the dialog without a choice, so it is no longer open when the window is closed.
    window->panel->qsy_dialog->reject();
}

// With a screen reader running, the window's announcements are the reader's: what happens elsewhere is shown as
// one notification per burst, what reads the focused control is left to the reader, and the program's own speech
// says nothing, switched on or not.
TEST_F(Keys, ARunningScreenReaderGetsTheAnnouncementsAndOwnSpeechStepsBack) {
    ScreenReader* reader = window->reader();
    TTS* tts = window->station()->tts();
    if (tts) tts->set_enabled(true);
    const auto wait_heard = [reader](const QString& text) {
        return wait_until([&] {
            QApplication::processEvents();
            return !reader->history().isEmpty() && reader->history().back() == text;
        });
    };

    // Announced while no reader runs, so it has to be dropped rather than kept for later; the
    // history size of 1 below confirms it.
    reader->announce(QStringLiteral("not running"));
    reader->set_running(true);
    // A burst is one notification, each text once, in order: every notification cuts off what the reader says.
    reader->announce(QStringLiteral("TG 262, Deutschland"));
    reader->announce(QStringLiteral("DL1ABC"));
    reader->announce(QStringLiteral("TG 262, Deutschland"));
    // Three announcements become one text: the repeated group is left out and the rest is joined
    // in order with a full stop and a space.
    ASSERT_TRUE(wait_heard(QStringLiteral("TG 262, Deutschland. DL1ABC")));
    EXPECT_EQ(reader->history().size(), 1) << "nothing was queued before a reader ran";
    QWidget* notice = reader->notification();
    EXPECT_TRUE(notice->isVisible());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(notice);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Notification);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("TG 262, Deutschland. DL1ABC"));
    // A notification that could take the focus would pull the operator away from the control being
    // used.
    EXPECT_FALSE(a->state().focusable);

    // A reading command goes to the reader; focusing a list is read by the reader itself, not told again.
    key(window.get(), Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(wait_heard(::tr("a11y.no_talker")));
    key(window.get(), Qt::Key_F5);
    EXPECT_TRUE(window->right->live_list->hasFocus());
    // A new row while the operator is in the live list is told: the list sends the reader no row events.
    feed("start", "DL1ABC", 262, "09:01:43");
    ASSERT_TRUE(wait_until([&] {
        QApplication::processEvents();
        // Only a part is compared, because the row may share its notification with other texts.
        return reader->history().back().contains(QStringLiteral("DL1ABC, TG 262"));
    })) << reader->history().join(" | ").toStdString();
    for (const QString& text : reader->history())
        EXPECT_FALSE(text.contains(QStringLiteral("Live,"))) << text.toStdString();
    if (tts) {
        // Speech was switched on above, so silence here comes from the running reader and not from
        // the setting.
        EXPECT_TRUE(tts->pending().isEmpty());
        EXPECT_FALSE(tts->speaking());
        EXPECT_EQ(tts->spoken(), 0);
    }

    // The reader stops: the program's own speech takes over again.
    reader->set_running(false);
    key(window.get(), Qt::Key_W, Qt::ControlModifier);
    if (tts) {
        // Speech runs on its own time and may fail on a machine without sound. Any one of the four
        // signs shows that the text reached the engine again.
        EXPECT_TRUE(tts->speaking() || !tts->pending().isEmpty() || tts->spoken() > 0 || tts->failures() > 0);
    }
}
