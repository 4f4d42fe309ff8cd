// The live panel's rules through the hub's handler, with the talk-group panel and PTT control around a fed
// reflector client and an injected clock: rings, names, reload, double-clicks, buddies, the talker display.
#include <QCheckBox>
#include <QDateTime>
#include <QPushButton>
#include <QTest>
#include <QTime>

#include "LiveFixture.h"
#include "live/Directories.h"

using namespace orvenda;
using namespace orvenda::test;

// Each stop carries the same time text, so the order of the rows can only come from the order of
// arrival.
TEST_F(LiveLogic, LastHeardKeepsTheNewestTwentyAndReloadLeavesIt) {
    for (int i = 0; i < 25; ++i) {
        pass(1);
        hub_talker("start", qPrintable(QStringLiteral("N%1").arg(i)), 262);
        // Station i talks for i seconds, which gives each row its own duration: N24 on top shows
        // 0:24. Of N0 to N24 the newest twenty remain, so the last row is N5.
        pass(i);
        hub_talker("stop", qPrintable(QStringLiteral("N%1").arg(i)), 262, "10:00:00");
    }
    ASSERT_EQ(live->lh_model->rowCount(), LastHeardModel::MAX_ROWS);
    EXPECT_EQ(text(live->lh_model, 0), "10:00:00  N24  TG 262");
    EXPECT_EQ(right_text(live->lh_model, 0), "[0:24]");
    EXPECT_EQ(text(live->lh_model, 19), "10:00:00  N5  TG 262");

    hub_talker("start", "N1LIVE", 262);
    hub_talker("start", "N2LIVE", 91);
    // The reload empties the live list, stops its timer and takes the count out of the header, but
    // leaves last heard alone.
    right->btn_clear_live->click();
    EXPECT_EQ(live->live_model->rowCount(), 0);
    EXPECT_FALSE(live->live_timer->isActive());
    EXPECT_EQ(live->lh_model->rowCount(), LastHeardModel::MAX_ROWS);
    EXPECT_EQ(right->lbl_live_server->text(), "Live Club Net");
    // A stop for an entry the reload removed is still heard, without a duration.
    hub_talker("stop", "N1LIVE", 262);
    EXPECT_EQ(right_text(live->lh_model, 0), "");
}

TEST_F(LiveLogic, TalkGroupNamesSwitchRewritesTheRowsAndIsStored) {
    // Names for two numeric talk groups. The row with "abc" has no number to look up and must stay
    // as it is when names are switched on.
    directories().merge_tgdb("'262' => 'Deutschland', '91' => 'Weltweit'");
    hub_talker("start", "N1ABC", 262);
    hub_talker("start", "N2ABC", "abc");
    hub_talker("stop", "N3ABC", 91, "08:00:00");
    EXPECT_EQ(text(live->live_model, 1), "🔊 N1ABC  →  TG 262");
    // The rows are already there, so the switch has to rewrite them in place, in both the live
    // list and last heard.
    right->chk_tg_names->setChecked(true);
    EXPECT_EQ(text(live->live_model, 1), "🔊 N1ABC  →  TG 262 · Deutschland");
    EXPECT_EQ(text(live->live_model, 0), "🔊 N2ABC  →  TG abc");
    EXPECT_EQ(text(live->lh_model, 0), "08:00:00  N3ABC  TG 91 · Weltweit");
    EXPECT_TRUE(settings->settings().talk_groups.show_names.get());
    // The change is not only in the settings in memory but also marked to be written.
    EXPECT_TRUE(settings->save_pending());
    // New rows follow the switch; off again removes the names.
    hub_talker("start", "N4ABC", 91);
    EXPECT_EQ(text(live->live_model, 0), "🔊 N4ABC  →  TG 91 · Weltweit");
    right->chk_tg_names->setChecked(false);
    EXPECT_EQ(text(live->lh_model, 0), "08:00:00  N3ABC  TG 91");
    EXPECT_FALSE(settings->settings().talk_groups.show_names.get());
}

TEST_F(LiveLogic, DoubleClicksSwitchTalkGroupAndShowTheStation) {
    hub_talker("start", "DL1LIVE", 2621);
    // The switch is checked after settle(), not straight after the double-click, as the client
    // needs its turn to handle it.
    double_click(right->live_list, 0);
    settle();
    EXPECT_EQ(client->roaming().current_tg, 2621u);
    EXPECT_EQ(panel->lbl_talker->text(), "DL1LIVE");
    EXPECT_TRUE(styled(panel->lbl_talker, col("green")));

    // Last heard: the live talker of that talk group, when there is one, shows before the switch.
    hub_talker("stop", "DL2GONE", 26298);
    // DL2GONE is the row that gets clicked, while DL3NOW is talking on the same talk group, so the
    // label must name DL3NOW.
    hub_talker("start", "DL3NOW", 26298);
    double_click(right->lh_list, 0);
    settle();
    EXPECT_EQ(client->roaming().current_tg, 26298u);
    EXPECT_EQ(panel->lbl_talker->text(), "DL3NOW");

    settings->update([](Settings& s) { s.buddies.list = {buddy("DL9BUD")}; });
    // Put in directly, without the feed. Its talk group differs from the 26298 selected just
    // before, so the check below shows a real switch.
    live->add_buddy_sighting("DL9BUD", 262, "Deutschland", "09:00:00");
    double_click(right->buddy_list, 0);
    settle();
    EXPECT_EQ(client->roaming().current_tg, 262u);
}

TEST_F(LiveLogic, BuddyTestMatchesSuffixesBothWays) {
    // The first entry has spaces and small letters and must still match N0CALL. The second has a
    // suffix itself, and that is ignored as well: N1ABC and N1ABC-TRX both match N1ABC-L.
    set_file_values({{"buddies", Json::array({{{"call", " n0call "}, {"sound", "cw_K"}, {"enabled", true}},
                                              {{"call", "N1ABC-L"}}})}});
    // The part before the suffix must be equal as a whole: N0CAL is too short and XN0CALL has a
    // letter in front, so neither matches.
    for (const auto& [call, buddy] : std::vector<std::pair<QString, bool>>{{"N0CALL", true},
                                                                           {"n0call-9", true},
                                                                           {"N1ABC-L", true},
                                                                           {"N1ABC", true},
                                                                           {"N1ABC-TRX", true},
                                                                           {"N0CAL", false},
                                                                           {"XN0CALL", false},
                                                                           {"", false}})
        EXPECT_EQ(live->is_buddy(call), buddy) << call.toStdString();
    // The lookup follows the same matching and returns the configured entry, so the call in it can
    // differ from the one asked for.
    EXPECT_EQ(live->buddy_config("n0call-2").sound, "cw_K");
    EXPECT_EQ(live->buddy_config("N1ABC-X").call, "N1ABC-L");
    // A call that is on no entry gets a default one under its own name, enabled and with the sound
    // "bling".
    const Buddy unknown = live->buddy_config("N7NONE");
    EXPECT_EQ(unknown.call, "N7NONE");
    EXPECT_EQ(unknown.sound, "bling");
    EXPECT_TRUE(unknown.enabled);

    settings->update([](Settings& s) { s.buddies.list.clear(); });
    EXPECT_FALSE(live->is_buddy("N0CALL"));
}

TEST_F(LiveLogic, ABuddyCountsFromTheMomentItIsAddedOrRemoved) {
    EXPECT_FALSE(live->is_buddy("DL7NEW"));
    // Adding goes through apply() with a complete changed copy, removing through update_settings()
    // with an edit in place. Both ways must reach is_buddy() at once.
    Settings next = settings->settings();
    next.buddies.list.push_back(buddy("DL7NEW"));
    station->apply(next);  // as the buddy dialog hands it over
    EXPECT_TRUE(live->is_buddy("DL7NEW-2"));
    station->update_settings([](Settings& s) { s.buddies.list.clear(); });
    EXPECT_FALSE(live->is_buddy("DL7NEW"));
}

TEST_F(LiveLogic, BuddySightingsCountOnceAlertOnceAMinuteAndLog) {
    settings->update([](Settings& s) {
        s.buddies.list = {buddy("N0BUD", "user_online")};
        s.chat.sound_volume = 40;
    });
    // Compares only the start of the line, so lines for N0BUD-L are counted too.
    const auto heard_lines = [&] {
        return std::count_if(logs.begin(), logs.end(),
                             [](const auto& l) { return l.second.startsWith("Buddy gehört: N0BUD"); });
    };

    // Heard through the reflector, then through the live feed within 5 s: one sighting.
    talker_start(262, "N0BUD");
    QCoreApplication::processEvents();
    pass(2);
    hub_talker("start", "N0BUD", 262, "10:00:02");
    ASSERT_EQ(live->buddy_model->rowCount(), 1);
    EXPECT_TRUE(text(live->buddy_model, 0).endsWith(QStringLiteral("  N0BUD  →  TG 262 (%1)").arg(get_tg_name(262))))
        << text(live->buddy_model, 0).toStdString();
    EXPECT_EQ(right_text(live->buddy_model, 0), "");
    EXPECT_EQ(live->buddy_model->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(col("accent_cyan")));
    ASSERT_EQ(sounds.size(), 1u);
    // The volume setting of 40 percent reaches the player as 0.4.
    EXPECT_EQ(sounds[0], std::make_pair(QStringLiteral("user_online"), 0.4));
    QCoreApplication::processEvents();
    EXPECT_EQ(heard_lines(), 1);

    // Again after 10 s on the same talk group: counted, no sound, no log line.
    pass(10);
    // Twelve seconds after the first sighting, so no longer merged with it: the row counts 2 and
    // takes over the new time.
    hub_talker("start", "N0BUD", 262, "10:00:12");
    ASSERT_EQ(live->buddy_model->rowCount(), 1);
    EXPECT_EQ(right_text(live->buddy_model, 0), "(2x)");
    EXPECT_TRUE(text(live->buddy_model, 0).startsWith("10:00:12  N0BUD"));
    EXPECT_EQ(sounds.size(), 1u);

    // Another talk group after 30 s: a new row on top, still silent; after a minute the sound returns.
    pass(18);
    // Thirty seconds after the alert. The suffix does not make it another buddy for the one-minute
    // limit, or a second sound would play here.
    hub_talker("start", "N0BUD-L", 91, "10:00:30");
    ASSERT_EQ(live->buddy_model->rowCount(), 2);
    EXPECT_EQ(text(live->buddy_model, 0), QStringLiteral("10:00:30  N0BUD-L  →  TG 91 (%1)").arg(get_tg_name(91)));
    EXPECT_EQ(sounds.size(), 1u);
    pass(31);
    // 2 + 10 + 18 + 31 = 61 seconds after the first alert, just past the minute.
    hub_talker("start", "N0BUD", 9, "10:01:01");
    EXPECT_EQ(sounds.size(), 2u);
    QCoreApplication::processEvents();
    // One line for each new row, on talk groups 262, 91 and 9. The repeat on 262 added none.
    EXPECT_EQ(heard_lines(), 3);
    // The older row moves back on top when seen again.
    pass(10);
    hub_talker("start", "N0BUD", 262, "10:01:11");
    EXPECT_TRUE(text(live->buddy_model, 0).startsWith("10:01:11  N0BUD  →  TG 262"));
    EXPECT_EQ(right_text(live->buddy_model, 0), "(3x)");

    // Cleared: rows and both tables; the next sighting alerts again.
    right->btn_buddy_clear->click();
    EXPECT_EQ(live->buddy_model->rowCount(), 0);
    // Only ten seconds after the last alert, so the sound shows that clearing also forgot when the
    // buddy last alerted.
    hub_talker("start", "N0BUD", 262);
    EXPECT_EQ(live->buddy_model->rowCount(), 1);
    EXPECT_EQ(sounds.size(), 3u);
}

TEST_F(LiveLogic, BuddyAlertFollowsTheBuddysSwitchSoundAndTheBell) {
    struct Case {
        const char* what;
        Json buddy;
        bool bell;
        std::vector<QString> played;
    };
    // played lists the expected sounds, empty for silence. An entry with only a call counts as
    // enabled and plays "bling".
    const std::vector<Case> cases = {
        {"enabled, own sound", {{"call", "N0BUD"}, {"sound", "cw_K"}, {"enabled", true}}, true, {"cw_K"}},
        {"disabled", {{"call", "N0BUD"}, {"sound", "bling"}, {"enabled", false}}, true, {}},
        {"sound off", {{"call", "N0BUD"}, {"sound", "off"}, {"enabled", true}}, true, {}},
        {"no sound given", {{"call", "N0BUD"}}, true, {"bling"}},
        {"bell switched off", {{"call", "N0BUD"}, {"sound", "bling"}, {"enabled", true}}, false, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.what);
        set_file_values({{"buddies", Json::array({tc.buddy})}});
        right->chk_buddy_beep->setChecked(tc.bell);
        settings->update([&](Settings& s) { s.buddies.beep = tc.bell; });
        // The clock stands still between the cases, so without clearing, the one-minute limit
        // would silence each case after the first that plays a sound.
        right->btn_buddy_clear->click();
        sounds.clear();
        hub_talker("start", "N0BUD-7", 262);
        // The sighting is listed in each case, even when no sound is played.
        EXPECT_EQ(live->buddy_model->rowCount(), 1);
        std::vector<QString> played;
        for (const auto& s : sounds) played.push_back(s.first);
        EXPECT_EQ(played, tc.played);
    }
}

TEST_F(LiveLogic, BuddyRingKeepsFifty) {
    settings->update([](Settings& s) { s.buddies.list = {buddy("N0BUD")}; });
    // Each talk group makes a row of its own, so 55 sightings overfill the list. The newest, on
    // 55, must be on top.
    for (int tg = 1; tg <= 55; ++tg) live->add_buddy_sighting("N0BUD", std::uint32_t(tg), "x", "10:00:00");
    ASSERT_EQ(live->buddy_model->rowCount(), BuddyModel::MAX_ROWS);
    EXPECT_EQ(live->buddy_model->index(0, 0).data(Qt::UserRole).toMap()["tg"].toUInt(), 55u);
}

TEST_F(LiveLogic, LiveFeedTakesOverTheTalkerDisplayOnOurTalkGroup) {
    client->switch_tg(262);
    QCoreApplication::processEvents();
    ASSERT_EQ(panel->lbl_talker->text(), "---");

    // Another talk group, the own echo right after a transmission, or our own transmission: no takeover.
    hub_talker("start", "DL1OTHER", 91);
    EXPECT_EQ(panel->lbl_talker->text(), "---");
    transmitted(1);
    hub_talker("start", "N0CALL-L", 262);
    EXPECT_EQ(panel->lbl_talker->text(), "---");
    panel->set_transmitting(true, mono);
    hub_talker("start", "DL2TX", 262);
    EXPECT_EQ(panel->lbl_talker->text(), "---");
    panel->set_transmitting(false, mono);
    // Takes N0CALL-L and DL2TX off the live list. They are still shown as talking on 262 and would
    // blur the check below that the last stop ends the reception.
    right->btn_clear_live->click();

    hub_talker("start", "DL1LIVE", 262);
    EXPECT_EQ(panel->lbl_talker->text(), "DL1LIVE");
    EXPECT_TRUE(styled(panel->lbl_talker, col("green")));
    EXPECT_TRUE(state().receiving_on_our_tg);
    // The label and the state change at once, while the client's roaming data is read only after
    // settle().
    settle();
    EXPECT_EQ(client->roaming().active_talker, "DL1LIVE");
    EXPECT_EQ(client->roaming().active_talker_tg, 262u);

    // A second station on the talk group keeps the reception when the first one stops.
    hub_talker("start", "DL2LIVE", 262);
    // The station that came first keeps the label; the second one only adds to those talking.
    EXPECT_EQ(panel->lbl_talker->text(), "DL1LIVE");
    hub_talker("stop", "DL1LIVE", 262);
    EXPECT_TRUE(state().receiving_on_our_tg);
    // A value that can be recognised: the stop of the last station must store exactly this time as
    // talker_stop_time.
    steady = 1234.0;
    hub_talker("stop", "DL2LIVE", 262);
    EXPECT_FALSE(state().receiving_on_our_tg);
    // The label keeps the station that stopped last, now in the dim colour, while the client's
    // active talker is emptied.
    EXPECT_EQ(panel->lbl_talker->text(), "DL2LIVE");
    EXPECT_TRUE(styled(panel->lbl_talker, col("text_dim")));
    settle();
    EXPECT_EQ(client->roaming().active_talker, "");
    EXPECT_EQ(client->roaming().active_talker_tg, 0u);
    EXPECT_EQ(client->roaming().talker_stop_time, 1234.0);
}

TEST_F(LiveLogic, TalkerLabelAfterTransmissionShowsTheNewestLastHeard) {
    client->switch_tg(262);
    QCoreApplication::processEvents();
    // With the login call empty and the station heard on 91, not on the selected 262, the name in
    // the label can only come from the newest last-heard row, whatever its talk group.
    settings->update([](Settings& s) { s.login.call.clear(); });
    hub_talker("start", "DL7LAST", 91);
    hub_talker("stop", "DL7LAST", 91);
    host->show();
    // Press and release are each followed by settle(), so the start of the transmission is handled
    // before its end.
    QTest::mousePress(btn_ptt, Qt::LeftButton);
    settle();
    QTest::mouseRelease(btn_ptt, Qt::LeftButton);
    settle();
    EXPECT_EQ(panel->lbl_talker->text(), "DL7LAST");
    EXPECT_TRUE(styled(panel->lbl_talker, col("text_dim")));
}

TEST_F(LiveLogic, LiveRowsShowTheirGreenUnderTheListsStyleSheet) {
    // High enough to leave empty space under the single row, where the second pixel is taken.
    host->resize(500, 700);
    host->show();
    hub_talker("start", "DL1LIVE", 262);
    QCoreApplication::processEvents();
    // The viewport is grabbed, not the whole list, because visualRect() gives its coordinates
    // relative to the viewport.
    const QImage shot = right->live_list->viewport()->grab().toImage();
    const QRect row = right->live_list->visualRect(live->live_model->index(0, 0));
    ASSERT_FALSE(row.isEmpty());
    // Left of the text, inside the row: the green at alpha 50 over the panel; below the rows: the panel alone.
    const QColor in_row = shot.pixelColor(row.left() + 2, row.center().y());
    const QColor empty = shot.pixelColor(row.left() + 2, row.bottom() + 20);
    EXPECT_NE(in_row, empty);
    // Over a grey panel, alpha 50 of 255 of the row's green (46, 204, 113) lifts green above red
    // by about 158 × 50 / 255 = 31, well over the 10 asked for.
    EXPECT_GT(in_row.green(), in_row.red() + 10) << in_row.name().toStdString() << " " << empty.name().toStdString();
}

TEST_F(LiveLogic, RunningAndHeardTimesCountTheTransmissionWhateverTheWallClockDoes) {
    // An hour forward and an hour back, as when the system time is set during a transmission.
    for (const double jump : {3600.0, -3600.0}) {
        SCOPED_TRACE(jump);
        const char* call = jump > 0 ? "N1FWD" : "N1BCK";
        hub_talker("start", call, 262);
        pass(20);
        // Moves the wall clock only. A duration taken from it would be 3620 seconds here, or
        // negative after the jump back, instead of 20.
        now += jump;
        live->update_running_times();
        EXPECT_EQ(right_text(live->live_model, 0), "⏱ 00:20");
        pass(5);
        hub_talker("stop", call, 262);
        ASSERT_GE(live->lh_model->rowCount(), 1);
        EXPECT_TRUE(text(live->lh_model, 0).contains(call));
        // 20 seconds before and 5 after the jump make 25.
        EXPECT_EQ(right_text(live->lh_model, 0), "[0:25]");
        // The time shown is the wall clock's, jump included.
        EXPECT_EQ(text(live->lh_model, 0).left(10), QDateTime::fromSecsSinceEpoch(qint64(now)).toString("HH:mm:ss  "));
    }
}
