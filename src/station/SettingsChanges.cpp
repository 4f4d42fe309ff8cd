/*
 * Decides what a running station has to do after new settings are confirmed, without doing any of
 * it. changes() compares the old record with the new one, but holds speaker, live server and MIDI
 * against the StationView, so that what is really in use counts and not what was stored before.
 * Station::apply carries out the returned list from front to back, which makes the order of the
 * tests here the order of the steps.
 */
#include "station/SettingsChanges.h"

#include "settings/SettingsWords.h"

namespace orvenda {

std::vector<SettingAction> changes(const Settings& o, const Settings& n, const StationView& view) {
    using A = SettingAction;
    std::vector<A> out;
    if (o.audio.mic != n.audio.mic) out.push_back(A::Mic);
    // An unset speaker counts as -1, the number the station also gives the player for it, so unset
    // against a view of -1 is no change.
    if (n.audio.speaker.value_or(-1) != view.speaker_device) out.push_back(A::Speaker);
    // The debug line is wanted each time the operator confirms with debugging on.
    if (o.audio.debug != n.audio.debug || n.audio.debug) out.push_back(A::AudioDebug);
    if (o.buddies.list != n.buddies.list) out.push_back(A::Buddies);
    if (!(o.location == n.location)) out.push_back(A::StationInfo);
    if (o.audio.tx_gate_enabled != n.audio.tx_gate_enabled || o.audio.tx_gate_threshold != n.audio.tx_gate_threshold)
        out.push_back(A::Gate);
    if (o.audio.opus_bitrate != n.audio.opus_bitrate) out.push_back(A::Bitrate);
    if (view.midi_platform) {
        const MidiSettings& m = n.midi;
        if (m.enabled && !m.device.isEmpty() && view.connected) {
            // A listener that is not running also makes this false, so MidiRestart covers the
            // first start too; a change from channel 1 to 2 restarts a running one.
            const bool same = view.midi_running && view.midi_device == m.device && view.midi_channel == m.channel &&
                              view.midi_note == m.note && view.midi_type == settings_word(m.kind);
            if (!same) out.push_back(A::MidiRestart);
        } else if (!m.enabled && view.midi_running) {
            out.push_back(A::MidiStop);
        }
    }
    // Unconditional, so confirming without a change still writes the settings. It comes after
    // Buddies, so what that step changes in the store is written as well.
    out.push_back(A::Save);
    if (o.display.speech != n.display.speech || o.display.speech_volume != n.display.speech_volume ||
        o.display.language != n.display.language)
        out.push_back(A::Speech);
    if (o.ptt.tones != n.ptt.tones) out.push_back(A::PttTone);
    if (o.display.font_scale != n.display.font_scale) out.push_back(A::FontScale);
    if (o.layout.splitter_sizes != n.layout.splitter_sizes || o.layout.h_splitter_sizes != n.layout.h_splitter_sizes ||
        o.layout.x != n.layout.x || o.layout.y != n.layout.y || o.layout.w != n.layout.w || o.layout.h != n.layout.h)
        out.push_back(A::Layout);
    if (n.display.live_server.get() != view.live_server) out.push_back(A::LiveServer);
    if (o.login.call != n.login.call) out.push_back(A::CallLabel);
    // A new login reads monitor list and default talk group from the settings anyway, so a changed
    // host together with a changed list gives Reconnect alone. While offline neither is asked for,
    // as the next login picks up the new values.
    if (view.connected) {
        const LoginSettings& a = o.login;
        const LoginSettings& b = n.login;
        if (a.host != b.host || a.port != b.port || a.call != b.call || a.key != b.key)
            out.push_back(A::Reconnect);
        else if (o.talk_groups.monitor != n.talk_groups.monitor || o.talk_groups.default_tg != n.talk_groups.default_tg)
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
    // Reached only by a value outside the enum. The switch has no default branch, so compilers can
    // warn when a new action lacks a name.
    return "?";
}

}  // namespace orvenda
