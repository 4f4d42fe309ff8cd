// PTT control with the button, the keyboard (through an application-wide filter like the window's), MIDI
// notifications and the station's transmit time-out on injected clocks.
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <optional>

#include "PanelFixture.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;

namespace {

// What the main window does with every event of the application.
class Forwarder : public QObject {
public:
    // The control is only borrowed, so the filter must be uninstalled before the control goes
    // away.
    explicit Forwarder(PttControl* ptt) : ptt_(ptt) {}
    // Returning true makes Qt drop the event, which is how the PTT key is kept from the widget
    // that has the focus.
    bool eventFilter(QObject* watched, QEvent* event) override { return ptt_->handle_event(watched, event); }

private:
    PttControl* ptt_;
};

// Adds to the panel fixture what keyboard tests need: an active window, a second widget to focus
// and the application-wide filter. Two injected clocks matter here: mono is the window's, steady
// the station's. A test of the time-out has to move both.
class Ptt : public PanelFixture {
protected:
    void SetUp() override {
        PanelFixture::SetUp();
        // A focus target that is neither the PTT button nor a text field; the host window owns it.
        other = new QPushButton("other", host.get());
        host->layout()->addWidget(other);
        host->show();
        host->activateWindow();
        // Focus is only given inside the active window, and key() sends its events to the focus
        // widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
        forwarder = std::make_unique<Forwarder>(ptt);
        qApp->installEventFilter(forwarder.get());
    }
    void TearDown() override {
        // The filter calls into the PTT control for each event of the application, so it comes off
        // before the base fixture tears down.
        qApp->removeEventFilter(forwarder.get());
        PanelFixture::TearDown();
    }
    void press() {
        QTest::mousePress(btn_ptt, Qt::LeftButton);
        settle();
    }
    void release() {
        QTest::mouseRelease(btn_ptt, Qt::LeftButton);
        settle();
    }
    // Time passes for the window and for the station, whose clock keeps the time-out.
    void elapse(double seconds) {
        // pass() leaves steady alone, so a test that calls only pass() shows time running on the
        // button without bringing the station's time-out closer.
        pass(seconds);
        steady += seconds;
    }
    // Long enough for the station to have looked at its clock (it does every tenth of its second).
    static void station_looks() { QTest::qWait(250); }
    // Returns the lines instead of a yes or no, so that comparing with a list of one also catches
    // a time-out reported twice.
    QStringList tot_lines() const {
        QStringList lines;
        for (const auto& [level, text] : logs)
            if (level == QLatin1String("err") && text.startsWith(QStringLiteral("⚠️ TOT!"))) lines << text;
        return lines;
    }
    void focus(QWidget* w) {
        w->setFocus();
        ASSERT_TRUE(wait_until([&] { return QApplication::focusWidget() == w; }, std::chrono::seconds(2)));
    }
    // Delivers a key event as the window system would: to the focus widget, through the application filter.
    void key(QEvent::Type type, int k, bool repeat = false) {
        // With no focus widget the event goes to the host window, so it still passes the filter.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : host.get();
        // Space carries its character because text fields insert the event's text, not its key
        // code.
        QKeyEvent ev(type, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString(), repeat);
        // sendEvent runs the application's filters and the target before it returns, so the caller
        // can check the state on the next line.
        QApplication::sendEvent(target, &ev);
    }

    QPushButton* other = nullptr;
    std::unique_ptr<Forwarder> forwarder;
};

}  // namespace

TEST_F(Ptt, HoldModeTransmitsWhilePressed) {
    client->switch_tg(262);
    press();
    EXPECT_TRUE(state().ptt_active);
    EXPECT_EQ(btn_ptt->text(), "🔴 00:00");
    EXPECT_TRUE(styled(btn_ptt, "background: " + col("red")));
    EXPECT_EQ(panel->lbl_tg_info->text(), "TX");
    EXPECT_TRUE(styled(panel->lbl_tg_info, col("red")));
    EXPECT_EQ(panel->lbl_talker->text(), "N0CALL-TRX");
    EXPECT_TRUE(styled(panel->lbl_talker, col("red")));
    EXPECT_TRUE(ptt->tx_timer->isActive());
    EXPECT_EQ(ptt->tx_timer->interval(), PttControl::TX_TIMER_MS);

    // The seconds are cut, not rounded up: 3.4 shows as 00:03. Calling the update directly saves
    // waiting for the real timer.
    pass(3.4);
    ptt->update_tx_time();
    EXPECT_EQ(btn_ptt->text(), "🔴 00:03");

    release();
    EXPECT_FALSE(state().ptt_active);
    // The release is stamped from the injected window clock, which stands still here, so exact
    // equality holds.
    EXPECT_EQ(state().ptt_off_time, mono);
    EXPECT_FALSE(state().tx_start_time.has_value());
    EXPECT_FALSE(ptt->tx_timer->isActive());
    EXPECT_EQ(btn_ptt->text(), "🎤  PTT");
    EXPECT_TRUE(styled(btn_ptt, "background: " + col("bg_dark")));
    EXPECT_EQ(panel->lbl_tg_info->text(), ::tr("main.standby"));
    // The text stays our own callsign after the release; only the colour goes from red to dim.
    EXPECT_EQ(panel->lbl_talker->text(), "N0CALL-TRX");
    EXPECT_TRUE(styled(panel->lbl_talker, col("text_dim")));
    EXPECT_FALSE(client->transmitting);
}

// The order of choice is own callsign, then newest last heard, then "---". With both N0CALL and
// DL7LAST present, N0CALL wins.
TEST_F(Ptt, TalkerLabelAfterReleaseFallsBackToTheNewestLastHeard) {
    struct Case {
        const char* call;  // own callsign; empty leaves the talker label "---"
        QString newest;
        QString expected;
    };
    for (const Case& tc : {Case{"", "DL7LAST", "DL7LAST"}, Case{"", "---", "---"}, Case{"", "", "---"},
                           Case{"N0CALL", "DL7LAST", "N0CALL"}}) {
        settings->update([&](Settings& s) { s.login.call = QString::fromLatin1(tc.call); });
        // The callback gets its own copy of the text because it stays in the control after the
        // list of cases is gone.
        ptt->newest_last_heard = [n = tc.newest] { return n; };
        press();
        release();
        EXPECT_EQ(panel->lbl_talker->text(), tc.expected) << tc.call << " / " << tc.newest.toStdString();
    }
}

TEST_F(Ptt, ToggleModeByButtonAndMidi) {
    settings->update([](Settings& s) { s.ptt.toggle = true; });
    // In toggle mode one press and release leaves the transmitter on, and the second pair turns it
    // off; only the press counts.
    press();
    release();
    EXPECT_TRUE(state().ptt_active);
    press();
    release();
    EXPECT_FALSE(state().ptt_active);

    // MIDI follows the same setting as the button: while toggling, the false notification is
    // ignored.
    emit hub.midi_ptt(true);
    emit hub.midi_ptt(false);
    EXPECT_TRUE(state().ptt_active);
    emit hub.midi_ptt(true);
    EXPECT_FALSE(state().ptt_active);

    // Switched back while idle, so the same two notifications now start and end a transmission as
    // in hold mode.
    settings->update([](Settings& s) { s.ptt.toggle = false; });
    emit hub.midi_ptt(true);
    EXPECT_TRUE(state().ptt_active);
    emit hub.midi_ptt(false);
    EXPECT_FALSE(state().ptt_active);
}

TEST_F(Ptt, RefusedWhileReceivingOrDisconnected) {
    talker_start(262, "DL1ABC");
    // Taken after the other station started, so it holds the receiving look that the refused press
    // must leave in place.
    const QString look = btn_ptt->styleSheet();
    press();
    EXPECT_FALSE(state().ptt_active);
    EXPECT_TRUE(logged("warn", ::tr("main.ptt_blocked")));
    // The release of a refused press must not run the normal end of a transmission, which would
    // put our own callsign in place of DL1ABC.
    release();
    EXPECT_EQ(btn_ptt->styleSheet(), look);  // still showing the station we hear
    EXPECT_EQ(btn_ptt->text(), "🎤  PTT");
    EXPECT_EQ(panel->lbl_talker->text(), "DL1ABC");

    talker_stop(262, "DL1ABC");
    client->disconnect();
    settle();
    // Drops the lines from the refusal and the disconnect, so the empty log below shows that a
    // press without a connection is refused without a message.
    logs.clear();
    press();
    EXPECT_FALSE(state().ptt_active);
    EXPECT_TRUE(logs.empty());
}

TEST_F(Ptt, ConnectionLossEndsTheTransmission) {
    // Toggle mode keeps the transmission going with no button held, so only the lost connection
    // can end it.
    settings->update([](Settings& s) { s.ptt.toggle = true; });
    press();
    release();
    ASSERT_TRUE(state().ptt_active);
    emit hub.connected(false);
    EXPECT_FALSE(state().ptt_active);
    EXPECT_FALSE(ptt->tx_timer->isActive());
    EXPECT_EQ(btn_ptt->text(), "🎤  PTT");
    EXPECT_EQ(panel->lbl_tg_info->text(), ::tr("main.offline"));
}

TEST_F(Ptt, StaleTransmitFlagIsClearedFirst) {
    // Sets up a disagreement: the client claims to transmit while the window's PTT state is off.
    // The press has to clear the flag and then start normally, not refuse.
    client->transmitting = true;
    press();
    EXPECT_TRUE(logged("info", "🔧 PTT: Stale TX-State bereinigt"));
    EXPECT_TRUE(state().ptt_active);
    release();
    EXPECT_FALSE(client->transmitting);
}

TEST_F(Ptt, TransmitTimeout) {
    struct Step {
        double at;  // seconds after the press
        QString text;
        // The warning look covers the last ten seconds: from 50 with a limit of one minute, from
        // 110 with two.
        bool warning_look;
        bool active;
    };
    struct Case {
        // With 0 the count just goes on, and minutes do not turn into hours: 3600 seconds show as
        // 60:00.
        int minutes;  // 0: off
        std::vector<Step> steps;
    };
    // The button counts and warns on the window's clock; the end comes from the station.
    const std::vector<Case> cases = {
        {1,
         {{49.9, "🔴 00:49", false, true},
          {50.0, "⚠️ 00:50", true, true},
          {59.5, "⚠️ 00:59", true, true},
          {60.0, "🎤  PTT", false, false}}},
        {2, {{110.0, "⚠️ 01:50", true, true}, {120.2, "🎤  PTT", false, false}}},
        {0, {{3600.0, "🔴 60:00", false, true}}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.minutes);
        settings->update([&](Settings& s) { s.ptt.tot.minutes = tc.minutes; });
        logs.clear();
        // The clocks run on from case to case, so each step is placed from its own case's start;
        // in the two-minute case the second step is 120.2 after the press, not after the first
        // step.
        const double start = mono, start_steady = steady;
        press();
        for (const Step& s : tc.steps) {
            mono = start + s.at;
            steady = start_steady + s.at;
            ptt->update_tx_time();
            // The station checks its clock in real time, so an expected end is waited for. If the
            // last step expects transmission to go on, the station first gets time to look, since
            // an immediate check would pass before it could end anything.
            if (!s.active)
                EXPECT_TRUE(wait_until([&] { return !state().ptt_active; }, std::chrono::seconds(2))) << s.at;
            else if (&s == &tc.steps.back())
                station_looks();
            EXPECT_EQ(btn_ptt->text(), s.text) << s.at;
            EXPECT_EQ(styled(btn_ptt, "background: " + col("orange")), s.warning_look) << s.at;
            EXPECT_EQ(state().ptt_active, s.active) << s.at;
        }
        const bool timed_out = !tc.steps.back().active;
        // Exactly one line when the limit was reached, and none when the time-out is off.
        EXPECT_EQ(tot_lines(),
                  timed_out ? QStringList{QStringLiteral("⚠️ TOT! (%1 Min)").arg(tc.minutes)} : QStringList{});
        if (timed_out) {
            EXPECT_FALSE(ptt->tx_timer->isActive());
            // Both sides must agree: the station's own flag is off as well as the window's state.
            EXPECT_FALSE(station->ptt_active());
            EXPECT_EQ(panel->lbl_tg_info->text(), ::tr("main.standby"));
        }
        // After a time-out this is a late release with nothing left to end; with the time-out off
        // it ends the transmission so that nothing carries over.
        release();
    }
}

TEST_F(Ptt, TimerDrivesTheTimeoutByItself) {
    settings->update([](Settings& s) { s.ptt.tot.minutes = 1; });
    press();
    // 61 seconds is past the one-minute limit, and nothing here calls the button's update, so the
    // end has to come from the running program itself.
    elapse(61);
    ASSERT_TRUE(wait_until([&] { return !state().ptt_active; }, std::chrono::seconds(2)));
    EXPECT_EQ(tot_lines(), QStringList{"⚠️ TOT! (1 Min)"});
    EXPECT_EQ(btn_ptt->text(), "🎤  PTT");
}

TEST_F(Ptt, WallClockSetForwardOrBackNeitherEndsNorStretchesTheTimeouts) {
    settings->update([](Settings& s) { s.ptt.tot.minutes = 1; });
    for (const double jump : {3600.0, -3600.0}) {
        SCOPED_TRACE(jump);
        logs.clear();
        press();
        elapse(30);
        // Only the wall clock jumps; mono and steady keep their values, so the button must still
        // show 30 seconds.
        now += jump;  // the time service sets the clock mid-transmission
        ptt->update_tx_time();
        EXPECT_EQ(btn_ptt->text(), "🔴 00:30");
        EXPECT_TRUE(state().ptt_active);
        // Brings the total to 59.9, just short of the limit; the 0.1 further down completes the
        // minute.
        elapse(29.9);
        ptt->update_tx_time();
        station_looks();
        EXPECT_TRUE(state().ptt_active);
        elapse(0.1);
        ptt->update_tx_time();
        EXPECT_TRUE(wait_until([&] { return !state().ptt_active; }, std::chrono::seconds(2)));
        EXPECT_EQ(tot_lines(), QStringList{"⚠️ TOT! (1 Min)"});

        // Our own call coming back right after the release is still our echo, and not two seconds later.
        now -= jump;
        // One second after the release our call with another suffix still counts as an echo,
        // although the wall clock has just been moved by an hour.
        pass(1);
        EXPECT_TRUE(panel->is_own_echo(QStringLiteral("N0CALL-L")));
        // Added to the second already passed, this goes beyond the echo window.
        pass(TalkGroupPanel::OWN_ECHO_SECONDS);
        EXPECT_FALSE(panel->is_own_echo(QStringLiteral("N0CALL-L")));
    }
}

TEST_F(Ptt, KeyboardKeysAndTheirMatches) {
    struct Case {
        const char* ptt_key;
        // Without a code the key's name decides. A learned code replaces the name, so Space no
        // longer matches "Leertaste" once Insert is learned. "Keine" beats both: even a learned
        // Space does nothing.
        std::optional<int> code;
        int key;
        bool matches;
    };
    const std::vector<Case> cases = {
        {"Leertaste", std::nullopt, Qt::Key_Space, true},
        {"Leertaste", std::nullopt, Qt::Key_Return, false},
        {"Enter", std::nullopt, Qt::Key_Enter, true},
        {"Enter", std::nullopt, Qt::Key_Return, true},
        {"F9", std::nullopt, Qt::Key_F9, true},
        {"F12", std::nullopt, Qt::Key_F12, true},
        {"F1", std::nullopt, Qt::Key_F12, false},
        {"Pause", std::nullopt, Qt::Key_Pause, true},
        {"Shift", std::nullopt, Qt::Key_Shift, true},
        {"x", std::nullopt, Qt::Key_X, true},
        {"Leertaste", static_cast<int>(Qt::Key_Insert), Qt::Key_Insert, true},  // a learned code wins
        {"Leertaste", static_cast<int>(Qt::Key_Insert), Qt::Key_Space, false},
        {"Keine", std::nullopt, Qt::Key_Space, false},
        {"Keine", static_cast<int>(Qt::Key_Space), Qt::Key_Space, false},
    };
    // A plain button has the focus, because a text field would keep the keys for itself.
    focus(other);
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.ptt_key) + " " + std::to_string(tc.key));
        settings->update([&](Settings& s) {
            s.ptt.key = QString::fromLatin1(tc.ptt_key);
            s.ptt.key_code = tc.code;
        });
        key(QEvent::KeyPress, tc.key);
        EXPECT_EQ(state().ptt_active, tc.matches);
        // In hold mode this ends a matching transmission, so each case starts idle; after a key
        // that did not match it must change nothing.
        key(QEvent::KeyRelease, tc.key);
        EXPECT_FALSE(state().ptt_active);
    }
}

TEST_F(Ptt, KeyboardPttLeavesTextFieldsAndTheChatWindowAlone) {
    settings->update([](Settings& s) { s.ptt.key = QStringLiteral("Leertaste"); });
    auto* spin = new QSpinBox(host.get());
    host->layout()->addWidget(spin);
    for (QWidget* field : std::vector<QWidget*>{panel->e_tg, spin}) {
        focus(field);
        QTest::keyClick(field, Qt::Key_Space);
        settle();
        EXPECT_FALSE(state().ptt_active) << field->metaObject()->className();
    }
    // Empties the field after the space typed above, so the next check sees just the three new
    // characters.
    panel->e_tg->clear();
    focus(panel->e_tg);
    QTest::keyClicks(panel->e_tg, "2 6");
    EXPECT_EQ(panel->e_tg->text(), "2 6");

    // A stand-in chat window: while it is the active window, the key is its own; MIDI still transmits.
    QWidget chat;
    // A button and not a text field, so a refusal here can only come from the excluded window.
    auto* chat_button = new QPushButton("send", &chat);
    ptt->exclude_window(&chat);
    chat.show();
    chat.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&chat));
    focus(chat_button);
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_FALSE(state().ptt_active);
    key(QEvent::KeyRelease, Qt::Key_Space);
    emit hub.midi_ptt(true);
    EXPECT_TRUE(state().ptt_active);
    emit hub.midi_ptt(false);
    chat.hide();

    host->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.get()));
    focus(other);
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_TRUE(state().ptt_active);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(state().ptt_active);

    // Monitor navigation takes the keys first; without a connection keys are keys.
    panel->set_monitor_mode(true);
    // The right widget has the focus and the connection is up, so monitor mode alone holds the key
    // back.
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_FALSE(state().ptt_active);
    panel->set_monitor_mode(false);
    client->disconnect();
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_FALSE(state().ptt_active);
}

TEST_F(Ptt, AutoRepeatNeverTogglesAgain) {
    settings->update([](Settings& s) {
        s.ptt.key = QStringLiteral("Leertaste");
        s.ptt.toggle = true;
    });
    focus(other);
    int clicks = 0;
    // Space normally clicks a focused button, so this count shows whether a key event got past the
    // filter.
    QObject::connect(other, &QPushButton::clicked, [&] { ++clicks; });
    key(QEvent::KeyPress, Qt::Key_Space);
    for (int i = 0; i < 5; ++i) {
        // A held key arrives as pairs of release and press marked as repeats. Five pairs are an
        // odd number, so if each one toggled, the transmission would end up off.
        key(QEvent::KeyRelease, Qt::Key_Space, true);
        key(QEvent::KeyPress, Qt::Key_Space, true);
    }
    EXPECT_TRUE(state().ptt_active);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_TRUE(state().ptt_active);  // toggle: the release does nothing
    key(QEvent::KeyPress, Qt::Key_Space);
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(state().ptt_active);
    EXPECT_EQ(clicks, 0);  // the PTT key never reached the focused button
}

TEST_F(Ptt, FontScaleSizesTheButton) {
    // 18 points is the base, and 1.5 gives 27. At 0.6 plain scaling would give 10.8, but 12 is
    // expected, so small factors do not shrink the text in full proportion.
    for (const auto& [factor, pt] : std::vector<std::pair<double, int>>{{1.0, 18}, {0.6, 12}, {1.5, 27}}) {
        ptt->apply_font_scale(factor);
        EXPECT_EQ(btn_ptt->font().pointSize(), pt);
        EXPECT_TRUE(btn_ptt->font().bold());
    }
    press();  // the transmit look keeps the scaled font
    // Makes Qt apply the style sheet now, so font() reports what the transmit look really uses; 27
    // comes from the last factor in the loop.
    btn_ptt->ensurePolished();
    EXPECT_EQ(btn_ptt->font().pointSize(), 27);
    release();
}
