#pragma once

#include <QString>
#include <optional>
#include <vector>

#include "settings/Settings.h"

namespace orvenda {

// One thing the running station does after the operator confirmed new settings, in the order they are done.
enum class SettingAction {
    Mic,          // the transmit input device, from the next transmission
    Speaker,      // the receive player's output device, at once
    AudioDebug,   // the audio debug flag (logged when switched on)
    Buddies,      // buddy migration and the lookup set
    StationInfo,  // location, locator, lat, lon for the next node information
    Gate,         // transmit noise gate on/off and threshold
    Bitrate,      // encoder bitrate (stored; set at once on a live encoder)
    MidiRestart,  // the MIDI listener (re)starts with the new device, channel, note or kind
    MidiStop,     // the MIDI listener stops
    Save,         // the settings are written at once
    Speech,       // speech on/off, volume and language
    PttTone,      // press and release tones on/off
    FontScale,    // window: fonts at once
    Layout,       // window: splitters and geometry from the record
    LiveServer,   // the live feed switches server (lists cleared, talk-group names reloaded)
    CallLabel,    // window: the header shows the new callsign
    Reconnect,    // disconnect now, connect again after a short pause
    SetMonitor,   // monitored talk groups, priorities and default talk group to the running connection
};

// What the running system looks like when the settings change; the pure decision needs nothing else.
struct StationView {
    bool connected = false;
    int speaker_device = -1;     // the receive player's device now
    QString live_server;         // the live client's server key now
    bool midi_platform = false;  // the platform starts MIDI with the connection
    bool midi_running = false;
    QString midi_device;
    int midi_channel = 0;
    std::optional<int> midi_note;
    QString midi_type;
};

// The actions that take `old_settings` to `new_settings` on a station in the state `view`, in order.
std::vector<SettingAction> changes(const Settings& old_settings, const Settings& new_settings, const StationView& view);

const char* setting_action_name(SettingAction action);

}  // namespace orvenda
