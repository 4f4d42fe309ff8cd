// The talk-group panel driven by a real reflector client fed protocol frames: labels, styles, buttons,
// dialogs and what it announces.
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QUrlQuery>

#include "PanelFixture.h"
#include "live/MQTTHandler.h"
#include "speech/TTS.h"
#include "support/TestSupport.h"

using namespace orvenda;
using namespace orvenda::test;

namespace {

using Panel = PanelFixture;

}  // namespace

TEST_F(Panel, MonitorButtonsFollowTheMonitorText) {
    struct Case {
        const char* monitor;
        std::vector<QString> labels;
        std::vector<QString> colours;  // text colour of the inactive style
    };
    const std::vector<Case> cases = {
        {"262,2621+,26298++", {"262", "2621+", "26298++"}, {col("text"), col("accent_cyan"), col("orange")}},
        {"not a list", {"9"}, {col("text")}},
        {"", {"9"}, {col("text")}},
        {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6", "7"}, {}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.monitor);
        settings->update([&](Settings& s) { s.talk_groups.monitor = QString::fromLatin1(tc.monitor); });
        client->set_monitor(9, {}, {});
        panel->update_tg_buttons();
        ASSERT_EQ(panel->tg_buttons.size(), tc.labels.size());
        ASSERT_EQ(panel->tg_grid->count(), static_cast<int>(tc.labels.size()));
        for (std::size_t i = 0; i < tc.labels.size(); ++i) {
            QPushButton* b = qobject_cast<QPushButton*>(panel->tg_grid->itemAt(static_cast<int>(i))->widget());
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), tc.labels[i]);
            EXPECT_EQ(b->focusPolicy(), Qt::TabFocus);  // reached by Tab, not taken by a click
            EXPECT_GE(b->minimumWidth(), 50);
            EXPECT_FALSE(b->accessibleName().isEmpty());
            if (i < tc.colours.size()) {
                EXPECT_TRUE(styled(b, "color: " + tc.colours[i])) << b->styleSheet().toStdString();
            }
        }
    }
    // Six per row: the seventh opens the second row.
    int row = -1, column = -1, span = 0;
    panel->tg_grid->getItemPosition(6, &row, &column, &span, &span);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 0);
    // A click switches the client to that talk group, and the change marks the button active.
    QTest::mouseClick(panel->tg_buttons.at(5), Qt::LeftButton);
    settle();
    EXPECT_EQ(client->roaming().current_tg, 5u);
    EXPECT_TRUE(styled(panel->tg_buttons.at(5), "background: " + col("green")));
    EXPECT_FALSE(styled(panel->tg_buttons.at(4), "background: " + col("green")));
}

TEST_F(Panel, TalkerFontShrinksWithLength) {
    const std::vector<std::pair<QString, int>> cases = {
        {"DL1ABC", 48}, {"DL1ABCD", 42}, {"DL1ABC-TRX", 36}, {"DL1ABCDE-TRX", 30}, {"DL1ABCDEF-TRXX", 24}, {"", 48}};
    for (const auto& [call, px] : cases) {
        panel->show_talker(call, col("green"));
        EXPECT_EQ(panel->lbl_talker->text(), call.isEmpty() ? QString("---") : call);
        EXPECT_TRUE(styled(panel->lbl_talker, QStringLiteral("font-size: %1px").arg(px)))
            << call.toStdString() << " " << panel->lbl_talker->styleSheet().toStdString();
    }
    // Font scale 60 %: the talker is never smaller than half its size, the monitor buttons never below 7 pt.
    panel->apply_font_scale(0.6);
    panel->show_talker("DL1ABC", col("green"));
    EXPECT_TRUE(styled(panel->lbl_talker, "font-size: 28px"));
    EXPECT_TRUE(styled(panel->lbl_tg_info, "font-size: 12pt"));
    EXPECT_TRUE(styled(panel->tg_buttons.begin()->second, "font-size: 7pt"));
    EXPECT_TRUE(styled(panel->lbl_location, "font-size: 10px"));
}

TEST_F(Panel, TalkerOnOurTalkGroupIsShownAnnouncedAndDimmedAtItsEnd) {
    talker_start(262, "DL1ABC");
    EXPECT_EQ(panel->lbl_talker->text(), "DL1ABC");
    EXPECT_TRUE(styled(panel->lbl_talker, col("green")));
    EXPECT_TRUE(state().receiving_on_our_tg);
    // The client reports the talker start, then the talk-group change that carries it.
    EXPECT_TRUE(styled(btn_ptt, "color: #333333"));
    emit hub.talker_start(262, "DL1ABC", true);
    EXPECT_TRUE(styled(btn_ptt, "color: #1a1a2a"));
    // Without a directory name the talk group is named once; with one, the name follows the arrow.
    EXPECT_EQ(panel->lbl_tg_info->text(), "TG 262");
    directories().merge_tgdb("'2621' => 'Regional Nord'");
    emit hub.talker_start(2621, "DL1ABC", true);
    EXPECT_EQ(panel->lbl_tg_info->text(), "TG 2621  →  Regional Nord");
    emit hub.talker_start(262, "DL1ABC", true);
    EXPECT_EQ(panel->lbl_tg->text(), "TG 262");
    EXPECT_TRUE(said(TTS::callsign_to_nato("DL1ABC")));
    // Screen readers get the content with the label's meaning.
    EXPECT_TRUE(panel->lbl_talker->accessibleName().endsWith(": DL1ABC"));
    EXPECT_TRUE(panel->lbl_tg->accessibleName().endsWith(": TG 262"));
    EXPECT_EQ(panel->lbl_location->text(), ::tr("main.location_unknown"));

    talker_stop(262, "DL1ABC");
    EXPECT_FALSE(state().receiving_on_our_tg);
    EXPECT_EQ(panel->lbl_talker->text(), "DL1ABC");
    EXPECT_TRUE(styled(panel->lbl_talker, col("text_dim")));
    EXPECT_TRUE(styled(btn_ptt, "background: " + col("bg_dark")));
    EXPECT_TRUE(said(TTS::callsign_to_nato("DL1ABC") + " " + ::tr("a11y.talker_end")));
}

TEST_F(Panel, OwnEchoAndOwnCallAreNotTreatedAsAnotherStation) {
    transmitted(1.5);
    talker_start(262, "N0CALL-ABC");
    EXPECT_FALSE(state().receiving_on_our_tg);
    EXPECT_EQ(panel->lbl_talker->text(), "---");
    talker_stop(262, "N0CALL-ABC");

    // Later than 2 s the same callsign is shown, but never spoken: it is our own base callsign.
    transmitted(2.5);
    spoken.clear();
    talker_start(262, "N0CALL-XYZ");
    EXPECT_EQ(panel->lbl_talker->text(), "N0CALL-XYZ");
    EXPECT_TRUE(state().receiving_on_our_tg);
    for (const auto& [text, interrupt] : spoken)
        EXPECT_FALSE(text.contains(TTS::callsign_to_nato("N0CALL"))) << text.toStdString();
}

TEST_F(Panel, AnonymousTalkerIsTakenFromTheLiveList) {
    transmitted(0.5);
    panel->live_talkers = [] {
        return std::vector<std::pair<QString, std::uint32_t>>{
            {"N0CALL", 262}, {"---", 262}, {"", 262}, {"DL9OTHER", 2621}, {"DL2LIVE", 262}};
    };
    EXPECT_EQ(panel->live_talker_for_tg(0), "");
    EXPECT_EQ(panel->live_talker_for_tg(2621), "DL9OTHER");
    EXPECT_EQ(panel->live_talker_for_tg(4000), "");
    talker_start(262, "");
    EXPECT_EQ(panel->lbl_talker->text(), "DL2LIVE");
    settle();
    EXPECT_EQ(client->roaming().active_talker, "DL2LIVE");
    EXPECT_TRUE(state().receiving_on_our_tg);
}

TEST_F(Panel, TalkGroupChangesSetBadgeInfoAndAnnounceOnce) {
    client->switch_tg(262);
    EXPECT_EQ(panel->lbl_tg->text(), "TG 262");
    EXPECT_TRUE(styled(panel->lbl_tg, "background: " + col("green")));
    EXPECT_TRUE(styled(panel->lbl_tg_info, col("green")));
    EXPECT_FALSE(state().receiving_on_our_tg);
    const QString name = get_tg_name(262);
    const QString expected = name == "TG 262" ? ::tr("a11y.tg_changed", {{"tg", 262}})
                                              : ::tr("a11y.tg_changed_name", {{"tg", 262}, {"name", name}});
    EXPECT_TRUE(said(expected));
    const std::size_t announcements = spoken.size();
    emit hub.tg_changed(262, false, QString());
    EXPECT_EQ(spoken.size(), announcements);  // same talk group: not again

    // A change while the client knows the talker: receiving, with the talk-group look of the PTT button.
    talker_start(2621, "DL3PRIO");  // higher priority: an alert, no switch
    client->switch_tg(26298);
    client->set_active_talker("DL4NEW", 26298);
    emit hub.tg_changed(26298, false, "DL4NEW");
    EXPECT_TRUE(state().receiving_on_our_tg);
    EXPECT_EQ(panel->lbl_talker->text(), "DL4NEW");
    EXPECT_TRUE(styled(btn_ptt, "color: #333333"));
    // An anonymous talker ("---") is replaced from the live list, also in the client.
    panel->live_talkers = [] { return std::vector<std::pair<QString, std::uint32_t>>{{"DL5LIVE", 26298}}; };
    client->set_active_talker("---", 26298);
    emit hub.tg_changed(26298, false, "---");
    EXPECT_EQ(panel->lbl_talker->text(), "DL5LIVE");
    settle();
    EXPECT_EQ(client->roaming().active_talker, "DL5LIVE");
    // Nobody known: not receiving.
    panel->live_talkers = nullptr;
    client->set_active_talker("", 0);
    emit hub.tg_changed(26298, false, "");
    EXPECT_FALSE(state().receiving_on_our_tg);
    EXPECT_TRUE(styled(btn_ptt, "background: " + col("bg_dark")));

    emit hub.tg_changed(0, true, QString());  // what the client reports when it returns to scan mode
    EXPECT_EQ(panel->lbl_tg->text(), "Scan");
    EXPECT_TRUE(styled(panel->lbl_tg, "background: " + col("orange")));
    EXPECT_EQ(panel->lbl_tg_info->text(), ::tr("main.standby"));
    EXPECT_EQ(panel->lbl_talker->text(), "---");
    EXPECT_FALSE(state().receiving_on_our_tg);
    EXPECT_TRUE(styled(btn_ptt, "background: " + col("bg_dark")));
    if (panel->prio_box) panel->prio_box->close();
}

TEST_F(Panel, ScanHoldAndSelect) {
    // Hold means nothing in scan mode.
    QTest::mouseClick(panel->btn_hold, Qt::LeftButton);
    settle();
    EXPECT_FALSE(client->roaming().tg_hold);
    EXPECT_TRUE(logs.empty());

    client->switch_tg(262);
    QTest::mouseClick(panel->btn_hold, Qt::LeftButton);
    settle();
    EXPECT_TRUE(client->roaming().tg_hold);
    EXPECT_EQ(panel->btn_hold->text(), ::tr("main.hold_held"));
    EXPECT_TRUE(styled(panel->btn_hold, "background: " + col("accent_cyan")));
    EXPECT_TRUE(logged("info", "🔒 " + ::tr("main.tg_hold_on", {{"tg", 262}})));
    QTest::mouseClick(panel->btn_hold, Qt::LeftButton);
    settle();
    EXPECT_FALSE(client->roaming().tg_hold);
    EXPECT_EQ(panel->btn_hold->text(), ::tr("main.hold_released"));
    EXPECT_TRUE(logged("info", "🔓 " + ::tr("main.tg_hold_off")));

    // Scan needs a live connection (the real-server test clicks it); here it restyles the released hold button.
    QTest::mouseClick(panel->btn_scan, Qt::LeftButton);
    settle();
    EXPECT_EQ(panel->btn_hold->text(), ::tr("main.hold_released"));

    struct Case {
        const char* entry;
        std::uint32_t tg;  // 0: ignored
    };
    for (const Case& tc : {Case{"2620", 2620}, Case{" 91 ", 91}, Case{"abc", 0}, Case{"-5", 0}, Case{"1.5", 0},
                           Case{"99999999999", 0}, Case{"", 0}}) {
        SCOPED_TRACE(tc.entry);
        client->switch_tg(1);
        panel->e_tg->setText(tc.entry);
        QTest::keyClick(panel->e_tg, Qt::Key_Return);
        settle();
        EXPECT_EQ(client->roaming().current_tg, tc.tg ? tc.tg : 1u);
        EXPECT_EQ(panel->e_tg->text(), tc.tg ? QString() : QString(tc.entry));
    }
}

TEST_F(Panel, QsyDialogAsksAndRequests) {
    client->disconnect();
    panel->open_qsy_dialog();
    EXPECT_TRUE(said(::tr("qsy.not_connected")));
    EXPECT_TRUE(logged("warn", "⚠️ " + ::tr("qsy.not_connected")));  // offline, the key says why it does nothing
    EXPECT_EQ(panel->qsy_dialog, nullptr);

    steady += 20;  // beyond the guard against a quick reconnect
    log_in();
    panel->open_qsy_dialog();  // in scan mode there is no current talk group to name
    ASSERT_NE(panel->qsy_dialog, nullptr);
    EXPECT_TRUE(panel->qsy_dialog->labelText().contains(::tr("qsy.current_tg", {{"current_tg", "Scan"}})));
    panel->qsy_dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop would

    client->switch_tg(262);
    // The whole talk-group field: beyond an int spin box, up to the wire's unsigned 32 bits.
    for (const char* target : {"2620", "0", "26298765", "4294967295"}) {
        panel->open_qsy_dialog();
        QPointer<QInputDialog> dlg = panel->qsy_dialog;
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), ::tr("qsy.button"));
        EXPECT_TRUE(dlg->labelText().contains(::tr("qsy.current_tg", {{"current_tg", 262}})));
        panel->open_qsy_dialog();  // a second F8 keeps the one dialog
        EXPECT_EQ(panel->qsy_dialog, dlg);
        auto* edit = dlg->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, target);
        EXPECT_EQ(dlg->textValue(), target);
        dlg->accept();
        const QString tg = target;
        EXPECT_TRUE(said(tg != "0" ? ::tr("qsy.to_tg", {{"tg", tg}}) : ::tr("qsy.random"))) << target;
    }
    // Letters are not taken, and a number beyond the field is refused with a reason.
    panel->open_qsy_dialog();
    auto* edit = panel->qsy_dialog->findChild<QLineEdit*>();
    edit->clear();
    QTest::keyClicks(edit, "12ab");
    EXPECT_EQ(edit->text(), "12");
    edit->setText("4294967296");
    spoken.clear();
    panel->qsy_dialog->accept();
    EXPECT_TRUE(logged("warn", "⚠️ " + ::tr("qsy.invalid_tg", {{"text", "4294967296"}})));
    EXPECT_TRUE(spoken.empty());
    // Cancel sends nothing and says nothing.
    panel->open_qsy_dialog();
    panel->qsy_dialog->reject();
    EXPECT_TRUE(spoken.empty());
}

TEST_F(Panel, ScanAndHoldOfflineSayWhyNothingHappens) {
    client->disconnect();
    for (auto [button, key] :
         {std::pair{panel->btn_scan, "scan.not_connected"}, {panel->btn_hold, "hold.not_connected"}}) {
        spoken.clear();
        button->click();
        EXPECT_TRUE(said(::tr(key))) << key;
        EXPECT_TRUE(logged("warn", "⚠️ " + ::tr(key))) << key;
    }
}

TEST_F(Panel, QsyReceivedAndFollowingTheLastOne) {
    panel->follow_last_qsy();
    settle();
    EXPECT_TRUE(said(::tr("qsy.no_last")));

    emit hub.qsy_request(0);
    EXPECT_TRUE(logs.empty());

    client->switch_tg(262);
    client->handle_frame(reflector::Msg::REQUEST_QSY, reflector::request_qsy_payload(2620));
    settle();
    EXPECT_EQ(client->roaming().current_tg, 2620u);
    EXPECT_TRUE(logged("ok", QStringLiteral("📡 QSY → TG 2620 (%1)").arg(get_tg_name(2620))));
    EXPECT_TRUE(said(::tr("qsy.received", {{"tg", 2620}})) ||
                said(::tr("qsy.received", {{"tg", 2620}}) + ", " + get_tg_name(2620)));

    client->switch_tg(262);
    spoken.clear();
    panel->follow_last_qsy();
    settle();
    EXPECT_EQ(client->roaming().current_tg, 2620u);
    EXPECT_TRUE(said(::tr("qsy.follow_to", {{"tg", 2620}}) + ", " + get_tg_name(2620)));
    EXPECT_TRUE(logged("ok", "📡 Follow QSY → TG 2620"));
    panel->follow_last_qsy();  // already there
    EXPECT_TRUE(said(::tr("qsy.no_last")));
}

TEST_F(Panel, PriorityAlertSwitchesOrRemindsLater) {
    panel->prio_remind_ms = 20;
    client->switch_tg(262);
    emit hub.prio_tg_alert(2621, "DL1ABC", 2);
    EXPECT_TRUE(said("Prioritäts TG 2621 aktiv, " + TTS::callsign_to_nato("DL1ABC")));
    QPointer<QMessageBox> box = panel->prio_box;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), ::tr("prio.alert_title"));
    EXPECT_TRUE(box->text().contains("++"));
    EXPECT_EQ(box->textFormat(), Qt::PlainText);  // it names the talk group as the directory has it
    ASSERT_EQ(box->buttons().size(), 2);
    EXPECT_EQ(box->defaultButton()->text(), ::tr("prio.yes", {{"tg", 2621}}));

    // "Later": logged, and the reminder raises the alert again while we are elsewhere.
    box->escapeButton()->click();
    settle();
    EXPECT_TRUE(logged("info", ::tr("prio.dismissed", {{"tg", 2621}}) + " — Erinnerung in 5 Min"));
    EXPECT_EQ(panel->prio_reminder().tg, 2621);
    ASSERT_TRUE(wait_until([&] { return panel->prio_box && panel->prio_box != box; }));
    EXPECT_TRUE(said("Prioritäts TG 2621 aktiv, "));
    EXPECT_TRUE(panel->prio_box->text().contains("++"));

    // "Switch": the client moves there; a reminder then finds nothing to do.
    box = panel->prio_box;
    box->defaultButton()->click();
    settle();
    EXPECT_EQ(client->roaming().current_tg, 2621u);
    EXPECT_TRUE(logged("ok", "⚡ " + ::tr("prio.switched", {{"tg", 2621}})));
    EXPECT_TRUE(said(::tr("prio.switched", {{"tg", 2621}})));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(panel->prio_box, nullptr);  // the answered box is gone
    panel->prio_timer->start(0);          // the reminder comes due
    ASSERT_TRUE(wait_until([&] {
        QCoreApplication::processEvents();
        return !panel->prio_timer->isActive();
    }));
    EXPECT_EQ(panel->prio_box, nullptr);
}

TEST_F(Panel, PriorityAlertIsOneBoxPerTalkGroupToldAnewInPlace) {
    client->switch_tg(262);
    const auto open_boxes = [&] {
        int n = 0;
        for (QMessageBox* b : host->findChildren<QMessageBox*>()) n += b->isVisible();
        return n;
    };
    // An honest QSO on the priority group: every over is a new start. Thirty of them, one box.
    for (int i = 0; i < 30; ++i) talker_start(26298, "DL1ABC");
    ASSERT_EQ(open_boxes(), 1);
    QPointer<QMessageBox> box = panel->prio_boxes.at(26298);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);  // the window stays usable while it asks
    EXPECT_EQ(std::count_if(spoken.begin(), spoken.end(),
                            [](const auto& s) { return s.first.startsWith("Prioritäts TG 26298"); }),
              1);
    // Another station on it: the same box, and it is said.
    talker_start(26298, "DL2XYZ");
    EXPECT_EQ(panel->prio_boxes.at(26298), box);
    EXPECT_TRUE(said("Prioritäts TG 26298 aktiv, " + TTS::callsign_to_nato("DL2XYZ")));
    // Another priority group has a box of its own.
    talker_start(2621, "DL3PRIO");
    EXPECT_EQ(open_boxes(), 2);
    EXPECT_TRUE(panel->prio_boxes.at(2621)->text().contains("(Priorität +)"));

    // Answered, the box is gone; the next start asks again in a new one, which "Later" keeps for the reminder.
    box->escapeButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(box, nullptr);
    EXPECT_EQ(panel->prio_boxes.count(26298), 0u);
    talker_start(26298, "DL1ABC");
    ASSERT_NE(panel->prio_boxes.at(26298), nullptr);
    panel->prio_boxes.at(26298)->escapeButton()->click();
    EXPECT_EQ(panel->prio_reminder().tg, 26298u);
    EXPECT_EQ(panel->prio_reminder().prio, 2);
    panel->prio_boxes.at(2621)->close();
}

TEST_F(Panel, ConnectionLossResetsTheDisplay) {
    talker_start(262, "DL1ABC");
    emit hub.connected(false);
    EXPECT_EQ(panel->lbl_tg_info->text(), ::tr("main.offline"));
    EXPECT_TRUE(styled(panel->lbl_tg_info, col("red")));
    EXPECT_EQ(panel->lbl_tg->text(), "---");
    EXPECT_EQ(panel->lbl_talker->text(), "---");
    EXPECT_EQ(panel->lbl_location->text(), "---");
    EXPECT_FALSE(state().receiving_on_our_tg);

    settings->update([](Settings& s) { s.talk_groups.monitor = QStringLiteral("91,262+"); });
    emit hub.connected(true);
    EXPECT_EQ(panel->lbl_tg_info->text(), ::tr("main.standby"));
    EXPECT_TRUE(styled(panel->lbl_tg_info, col("orange")));
    EXPECT_EQ(panel->tg_buttons.size(), 2u);
    EXPECT_EQ(panel->tg_buttons.at(262)->text(), "262+");
}

TEST_F(Panel, LocationAndDistanceFromTheLiveFeed) {
    MQTTHandler& mqtt = station->live();
    auto* located = new TalkGroupPanel(ctx, host.get());
    mqtt.handle_message("/server/state/nodes/DL1ABC", R"({"location":"Münster","lat":51.96,"lon":7.62})");
    mqtt.handle_message("/server/state/nodes/DL2NEAR", R"({"location":"Nebenan","lat":51.9601,"lon":7.6201})");
    mqtt.handle_message("/server/state/nodes/DL3NOPOS", R"({"location":"Irgendwo"})");
    ASSERT_TRUE(mqtt.get_node_location("DL1ABC").has_value()) << "node payload not understood";

    struct Case {
        const char* call;
        Json lat, lon;
        QString location, distance;
    };
    const std::vector<Case> cases = {
        {"DL1ABC", "52.52", "13.40", "📍 Münster", "398 km"},
        {"DL1ABC", 52.52, 13.40, "📍 Münster", "398 km"},
        {"DL2NEAR", "51.96", "7.62", "📍 Nebenan", "< 1 km"},
        {"DL1ABC", "", "13.40", "📍 Münster", "---"},
        {"DL1ABC", "nördlich", "13.40", "📍 Münster", "---"},
        {"DL3NOPOS", "52.52", "13.40", "📍 Irgendwo", "---"},
        {"DL9NONE", "52.52", "13.40", ::tr("main.location_unknown"), "---"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.call);
        set_file_values({{"lat", tc.lat}, {"lon", tc.lon}});  // a hand-edited file may hold numbers
        located->show_location(tc.call);
        EXPECT_EQ(located->lbl_location->text(), tc.location);
        EXPECT_EQ(located->lbl_distance->text(), tc.distance);
        EXPECT_TRUE(styled(located->lbl_distance, tc.distance == "---" ? col("text_dim") : col("orange")));
    }
}

TEST_F(Panel, TalkerClickOpensTheDashboardWithTheCallAsQuery) {
    std::vector<QUrl> opened;
    panel->open_url = [&](const QUrl& url) { opened.push_back(url); };
    const NetworkConfig saved = network();

    QTest::mouseClick(panel->lbl_talker, Qt::LeftButton);  // "---": nothing
    EXPECT_TRUE(opened.empty());

    NetworkConfig cfg = saved;
    cfg.dashboard_url = "https://dash.example.invalid/node";
    set_network(cfg);
    panel->show_talker("DL1ABC&x=1", col("green"));
    QTest::mouseClick(panel->lbl_talker, Qt::LeftButton);
    settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].host(), "dash.example.invalid");
    EXPECT_EQ(QUrlQuery(opened[0]).queryItemValue("call", QUrl::FullyDecoded), "DL1ABC&x=1");
    EXPECT_FALSE(QUrlQuery(opened[0]).hasQueryItem("x"));
    EXPECT_TRUE(logged("info", "Dashboard: DL1ABC&x=1"));

    cfg.dashboard_url = "";
    set_network(cfg);
    QTest::mouseClick(panel->lbl_talker, Qt::LeftButton);
    settle();
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_FALSE(logs.back().first != "warn");
    set_network(saved);

    bool requested = false;
    QObject::connect(panel, &TalkGroupPanel::listeners_requested, [&] { requested = true; });
    QTest::mouseClick(panel->lbl_tg_info, Qt::LeftButton);
    settle();
    EXPECT_TRUE(requested);
}

TEST_F(Panel, EveryControlHasAnAccessibleName) {
    const std::vector<QWidget*> controls = {panel->lbl_tg_info,  panel->lbl_talker,   panel->lbl_talker_name,
                                            panel->lbl_location, panel->lbl_distance, panel->lbl_tg,
                                            panel->e_tg,         panel->btn_select,   panel->btn_scan,
                                            panel->btn_hold,     panel->btn_qsy,      btn_ptt};
    for (QWidget* w : controls) {
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
        EXPECT_FALSE(w->accessibleDescription().isEmpty()) << w->objectName().toStdString();
    }
    for (const auto& [tg, b] : panel->tg_buttons) EXPECT_TRUE(b->accessibleName().contains(QString::number(tg)));
}
