/*
 * Decides what a running station has to do when its settings change, without doing any of it.
 * changes() compares the old record, the new record and a snapshot of the live state, and returns
 * actions that Station::apply carries out from front to back, so the order of the checks is the
 * order of the work. The readers above it turn an absent or wrongly typed key into a fixed
 * fallback, which keeps the comparisons free of special cases.
 */
#include "station/SettingsChanges.h"

#include <initializer_list>

namespace orvenda {

namespace {

Json at(const Json& record, const char* key) {
    return record.is_object() && record.contains(key) ? record[key] : Json();
}

// An absent key reads as null, so a key missing from both records counts as unchanged, while one
// missing from a single record differs unless the other holds null.
bool differs(const Json& a, const Json& b, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (at(a, k) != at(b, k)) return true;
    return false;
}

// The fallback of -1 has to match device_setting in Station.cpp, which writes the value that the
// view reports back; otherwise an unset speaker would look changed on each call.
int device_of(const Json& record, const char* key) {
    const Json v = at(record, key);
    return v.is_number_integer() ? v.get<int>() : -1;
}

QString text_of(const Json& record, const char* key) {
    const Json v = at(record, key);
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

bool flag_of(const Json& record, const char* key) {
    const Json v = at(record, key);
    return v.is_boolean() && v.get<bool>();
}

int int_of(const Json& record, const char* key) {
    const Json v = at(record, key);
    return v.is_number_integer() ? v.get<int>() : 0;
}

std::optional<int> note_of(const Json& record) {
    const Json v = at(record, "midi_note");
    if (v.is_number_integer()) return v.get<int>();
    return std::nullopt;
}

}  // namespace

std::vector<SettingAction> changes(const Json& o, const Json& n, const StationView& view) {
    using A = SettingAction;
    std::vector<A> out;
    if (differs(o, n, {"mic"})) out.push_back(A::Mic);
    // Measured against the player, not the old record: with 3 in both records but the player moved
    // to 5 by set_devices, the action is still issued.
    if (device_of(n, "speaker") != view.speaker_device) out.push_back(A::Speaker);
    // The debug line is wanted each time the operator confirms with debugging on.
    if (differs(o, n, {"audio_debug"}) || flag_of(n, "audio_debug")) out.push_back(A::AudioDebug);
    if (differs(o, n, {"buddies"})) out.push_back(A::Buddies);
    if (differs(o, n, {"location", "locator", "lat", "lon"})) out.push_back(A::StationInfo);
    if (differs(o, n, {"tx_gate_enabled", "tx_gate_threshold"})) out.push_back(A::Gate);
    if (differs(o, n, {"opus_bitrate"})) out.push_back(A::Bitrate);
    if (view.midi_platform) {
        const bool wanted = flag_of(n, "midi_enabled") && !text_of(n, "midi_device").isEmpty() && view.connected;
        if (wanted) {
            // A listener already running with identical values is left alone; moving from channel
            // 1 to 2, or from no note to note 0, restarts it.
            const bool same = view.midi_running && view.midi_device == text_of(n, "midi_device") &&
                              view.midi_channel == int_of(n, "midi_channel") && view.midi_note == note_of(n) &&
                              view.midi_type == text_of(n, "midi_type");
            if (!same) out.push_back(A::MidiRestart);
        } else if (!flag_of(n, "midi_enabled") && view.midi_running) {
            out.push_back(A::MidiStop);
        }
    }
    // Unconditional, so the result is never empty, and the record is written before a reconnect
    // begins.
    out.push_back(A::Save);
    if (differs(o, n, {"tts_enabled", "tts_volume", "language"})) out.push_back(A::Speech);
    if (differs(o, n, {"ptt_tone_enabled"})) out.push_back(A::PttTone);
    if (differs(o, n, {"font_scale"})) out.push_back(A::FontScale);
    if (differs(o, n, {"splitter_sizes", "h_splitter_sizes", "window_x", "window_y", "window_w", "window_h"}))
        out.push_back(A::Layout);
    if (text_of(n, "mqtt_live_server") != view.live_server) out.push_back(A::LiveServer);
    if (differs(o, n, {"call"})) out.push_back(A::CallLabel);
    if (view.connected) {
        // A new login takes the monitor settings from the record anyway, so SetMonitor is needed
        // only if the login itself is unchanged. Offline, neither is issued, because the next
        // connect reads the record.
        if (differs(o, n, {"host", "port", "call", "key"}))
            out.push_back(A::Reconnect);
        else if (differs(o, n, {"monitor", "default_tg"}))
            out.push_back(A::SetMonitor);
    }
    return out;
}

const char* setting_action_name(SettingAction a) {
    switch (a) {
        case SettingAction::Mic:
            return "mic";
        case SettingAction::Speaker:
            return "speaker";
        case SettingAction::AudioDebug:
            return "audio_debug";
        case SettingAction::Buddies:
            return "buddies";
        case SettingAction::StationInfo:
            return "station_info";
        case SettingAction::Gate:
            return "gate";
        case SettingAction::Bitrate:
            return "bitrate";
        case SettingAction::MidiRestart:
            return "midi_restart";
        case SettingAction::MidiStop:
            return "midi_stop";
        case SettingAction::Save:
            return "save";
        case SettingAction::Speech:
            return "speech";
        case SettingAction::PttTone:
            return "ptt_tone";
        case SettingAction::FontScale:
            return "font_scale";
        case SettingAction::Layout:
            return "layout";
        case SettingAction::LiveServer:
            return "live_server";
        case SettingAction::CallLabel:
            return "call_label";
        case SettingAction::Reconnect:
            return "reconnect";
        case SettingAction::SetMonitor:
            return "set_monitor";
    }
    return "?";
}

}  // namespace orvenda
