/*
 * Checks which actions changes() gives for an old settings state, a new one and a view of the
 * running station. The settings are built as Json records and converted with settings_from_record,
 * so the conversion from record keys is exercised along with the comparison. The resulting actions
 * are joined into one string, which makes their order part of every expectation. The table test
 * edits a copy of a common base record for each row, while the second test compares two fixed
 * states in different pairings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/NetworkConfig.h"
#include "settings/SettingsMapping.h"
#include "settings/SettingsSchema.h"
#include "station/SettingsChanges.h"

using namespace orvenda;

namespace {

// Joins the action names with single spaces and keeps their order, so "mic save" and "save mic"
// are different results. An empty list gives an empty string.
std::string names(const std::vector<SettingAction>& actions) {
    std::string out;
    for (const SettingAction a : actions) out += std::string(out.empty() ? "" : " ") + setting_action_name(a);
    return out;
}

struct Case {
    const char* what;
    Json edit;  // keys changed in the new record
    StationView view;
    const char* expected;
};

// The live server agrees with the "home" that the tests write into their records, so a row sees a
// difference there only if its own edit makes one.
StationView connected_view() {
    StationView v;
    v.connected = true;
    v.live_server = "home";
    return v;
}

// Differs from the connected view in the link alone. That is why the same monitor edit gives "save
// set_monitor" there and just "save" here.
StationView offline_view() {
    StationView v = connected_view();
    v.connected = false;
    return v;
}

// The device name matches the base record's "Pedal", leaving the running flag and the channel as
// what the MIDI rows vary.
StationView mac_view(bool running, int channel) {
    StationView v = connected_view();
    v.midi_platform = true;
    v.midi_running = running;
    v.midi_device = "Pedal";
    v.midi_channel = channel;
    v.midi_type = "any";
    return v;
}

}  // namespace

// Each row of the settings-change table, alone, on a station that otherwise matches the old record.
TEST(SettingsChanges, EachKeyGivesItsActionsInTableOrder) {
    // The same default configuration serves the base record and every conversion, so it cannot add
    // a difference between old and new.
    NetworkConfig net;
    Json base = default_settings_record(net);
    base["mqtt_live_server"] = "home";
    base["midi_device"] = "Pedal";
    // "save" is expected in every row, even when nothing was edited. Other actions have fixed
    // places around it: "mic" comes before, "reconnect" after, as in "save call_label reconnect".
    const Case cases[] = {
        {"nothing", Json::object(), connected_view(), "save"},
        {"microphone", {{"mic", 3}}, connected_view(), "mic save"},
        {"speaker differs from the player", {{"speaker", 2}}, connected_view(), "speaker save"},
        {"debug on", {{"audio_debug", true}}, connected_view(), "audio_debug save"},
        {"buddies", {{"buddies", Json::array({"DL1ABC"})}}, connected_view(), "buddies save"},
        {"locator", {{"locator", "JO31"}}, connected_view(), "station_info save"},
        {"gate threshold", {{"tx_gate_threshold", 40}}, connected_view(), "gate save"},
        {"bitrate", {{"opus_bitrate", 16000}}, connected_view(), "bitrate save"},
        {"speech volume", {{"tts_volume", 50}}, connected_view(), "save speech"},
        {"language", {{"language", "en"}}, connected_view(), "save speech"},
        {"press tones", {{"ptt_tone_enabled", true}}, connected_view(), "save ptt_tone"},
        {"font scale", {{"font_scale", 130}}, connected_view(), "save font_scale"},
        {"splitter", {{"h_splitter_sizes", Json::array({300, 500})}}, connected_view(), "save layout"},
        {"live server", {{"mqtt_live_server", "other"}}, connected_view(), "save live_server"},
        {"host while connected", {{"host", "other.example"}}, connected_view(), "save reconnect"},
        {"port while connected", {{"port", 5301}}, connected_view(), "save reconnect"},
        {"key while connected", {{"key", "new"}}, connected_view(), "save reconnect"},
        {"call while connected", {{"call", "N0NEW"}}, connected_view(), "save call_label reconnect"},
        {"call and monitor: the reconnect carries the monitor",
         {{"call", "N0NEW"}, {"monitor", "91"}},
         connected_view(),
         "save call_label reconnect"},
        {"monitor while connected", {{"monitor", "262,91+"}}, connected_view(), "save set_monitor"},
        {"default talk group while connected", {{"default_tg", 91}}, connected_view(), "save set_monitor"},
        {"monitor while offline", {{"monitor", "262,91+"}}, offline_view(), "save"},
        {"key while offline", {{"key", "new"}}, offline_view(), "save"},
        {"idle time-out alone", {{"idle", 120}}, connected_view(), "save"},
        {"PTT key and time-out act from the record", {{"ptt_key", "F9"}, {"tot", "3"}}, connected_view(), "save"},
        {"MIDI keys elsewhere than where MIDI follows the link", {{"midi_channel", 5}}, connected_view(), "save"},
        {"MIDI channel on the platform restarts the listener",
         {{"midi_enabled", true}, {"midi_channel", 5}},
         mac_view(true, 0),
         "midi_restart save"},
        {"MIDI unchanged and running stays", {{"midi_enabled", true}}, mac_view(true, 0), "save"},
        {"MIDI enabled but not running starts", {{"midi_enabled", true}}, mac_view(false, 0), "midi_restart save"},
        {"MIDI switched off stops the listener", {{"midi_enabled", false}}, mac_view(true, 0), "midi_stop save"},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh copy, so edits do not pile up. An edit replaces the whole
        // value under its key, arrays included.
        Json now = base;
        for (auto it = c.edit.begin(); it != c.edit.end(); ++it) now[it.key()] = it.value();
        Json old = base;
        // MIDI rows start from an enabled listener's record where the view says it runs.
        if (c.view.midi_running) old["midi_enabled"] = true;
        // The old settings come first, then the new. For the MIDI channel row the view has channel
        // 0 and the new record 5, which gives "midi_restart save". EXPECT lets the remaining rows
        // run after a failure, and c.what names the row that failed.
        EXPECT_EQ(names(changes(settings_from_record(old, net), settings_from_record(now, net), c.view)), c.expected)
            << c.what;
    }
}

// The pairs cover on to on, on to off and off to off; off to on is the table's "debug on" row.
// Only off to off leaves out "audio_debug", so the action depends on the new value as well as on a
// change. The offline view shows that no link is needed for it.
TEST(SettingsChanges, AudioDebugOnIsReportedOnEveryConfirmAndOffOnlyWhenSwitched) {
    NetworkConfig net;
    Json off = default_settings_record(net);
    off["mqtt_live_server"] = "home";
    Json on_record = off;
    on_record["audio_debug"] = true;
    const Settings on = settings_from_record(on_record, net);
    const Settings off_settings = settings_from_record(off, net);
    EXPECT_EQ(names(changes(on, on, offline_view())), "audio_debug save");
    EXPECT_EQ(names(changes(on, off_settings, offline_view())), "audio_debug save");
    EXPECT_EQ(names(changes(off_settings, off_settings, offline_view())), "save");
}
