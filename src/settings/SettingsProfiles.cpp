/*
 * Stores parts of the settings as named profiles and applies them again, going through the key
 * functions of the mapping so that values have the same form as in the file. A profile is raw
 * JSON: the setup keys are stored with their effective values, the layout keys only when set.
 * Taking a profile puts a fallback in place of missing or unreadable setup values, except for the
 * two audio devices. Functions that change the list edit a copy and assign it back as a whole.
 */
#include "settings/SettingsProfiles.h"

#include <algorithm>

#include "settings/SettingsMapping.h"

namespace orvenda {

namespace {

// The setup fields in the order a profile holds them.
const char* const SETUP_KEYS[] = {"host",
                                  "port",
                                  "call",
                                  "key",
                                  "sysop",
                                  "default_tg",
                                  "monitor",
                                  "idle",
                                  "location",
                                  "locator",
                                  "lat",
                                  "lon",
                                  "mqtt_live_server",
                                  "ptt_toggle",
                                  "ptt_key",
                                  "ptt_key_code",
                                  "tot",
                                  "mic",
                                  "speaker",
                                  "audio_debug",
                                  "opus_bitrate",
                                  "tx_gate_enabled",
                                  "tx_gate_threshold",
                                  "dev_mode",
                                  "font_scale",
                                  "language",
                                  "midi_enabled",
                                  "midi_device",
                                  "midi_channel",
                                  "midi_note",
                                  "midi_type",
                                  "tts_enabled",
                                  "tts_volume"};
// Kept apart from the setup keys because they have no fallback: a profile without them leaves the
// window as it is.
const char* const LAYOUT_KEYS[] = {"window_x", "window_y",       "window_w",
                                   "window_h", "splitter_sizes", "h_splitter_sizes"};
// Leaving out "profiles" matters most, since a profile would otherwise contain the whole list of
// profiles.
const char* const FIRST_PROFILE_EXCLUDED[] = {"rx_eq",       "tx_eq",       "buddies",       "profiles",
                                              "buddy_calls", "chat_status", "show_tg_names", "active_profile"};

// What a profile without the key stands for: the values profiles were first written with (not always today's
// defaults). Null for the devices: the dialog keeps its choice.
Json profile_fallback(const std::string& key, const NetworkConfig& net) {
    static const Json FIXED = {{"port", 5308},
                               {"call", ""},
                               {"key", ""},
                               {"sysop", ""},
                               {"default_tg", 9},
                               {"monitor", "9"},
                               {"idle", 60},
                               {"location", ""},
                               {"locator", ""},
                               {"lat", ""},
                               {"lon", ""},
                               {"ptt_toggle", false},
                               {"ptt_key", "Keine"},
                               {"ptt_key_code", nullptr},
                               {"tot", "AUS"},
                               {"audio_debug", false},
                               {"opus_bitrate", 24000},
                               {"tx_gate_enabled", false},
                               {"tx_gate_threshold", 20},
                               {"dev_mode", false},
                               {"font_scale", 100},
                               {"language", "de"},
                               {"midi_enabled", false},
                               {"midi_device", ""},
                               {"midi_channel", 0},
                               {"midi_note", nullptr},
                               {"midi_type", "any"},
                               {"tts_enabled", false},
                               {"tts_volume", 80}};
    // These two depend on the installation, so they cannot be in the static table, which is built
    // only once.
    if (key == "host") return net.reflector_host;
    if (key == "mqtt_live_server") return net.home_live_server_key();
    const auto it = FIXED.find(key);
    return it == FIXED.end() ? Json() : *it;
}

}  // namespace

Json profile_values(const Settings& s) {
    Json p = Json::object();
    // The effective value also covers keys the file leaves out, so a profile records the default
    // in force when it was stored, and a later change of that default does not alter it.
    for (const char* key : SETUP_KEYS) p[key] = settings_key_value(s, key);
    for (const char* key : LAYOUT_KEYS) {
        // The file value is needed here, because the effective value of a window position is null
        // even when it is set.
        const Json v = settings_key_file_value(s, key);
        if (!v.is_null()) p[key] = v;
    }
    return p;
}

Json first_profile_values(const Settings& s) {
    // Starts from the whole file object, so unknown keys and values kept in their original form go
    // into the first profile too.
    Json first = settings_to_file(s);
    for (const char* key : FIRST_PROFILE_EXCLUDED) first.erase(key);
    return first;
}

ProfileTaken take_profile(Settings& s, const Json& values, const NetworkConfig& net) {
    ProfileTaken taken;
    // Treats null like a missing key. A stored null for ptt_key_code therefore ends at the
    // fallback, which is null as well and clears the field.
    const auto given = [&](const char* key) -> const Json* {
        const auto it = values.find(key);
        return it == values.end() || it->is_null() ? nullptr : &*it;
    };
    for (const char* key : SETUP_KEYS) {
        const Json* v = given(key);
        const std::string name = key;
        // The devices change only for a whole number that was accepted, and the flags tell the
        // caller which did. A null, text or missing device leaves the current choice alone.
        if (name == "mic" || name == "speaker") {
            if (v && v->is_number_integer() && set_settings_key(s, key, *v))
                (name == "mic" ? taken.mic : taken.speaker) = true;
            continue;
        }
        // The fallback also steps in when the field refuses the value: a profile with the port
        // "abc" gives 5308. Keeping the old value instead would mix two profiles.
        if (!v || !set_settings_key(s, key, *v)) set_settings_key(s, key, profile_fallback(key, net));
    }
    for (const char* key : LAYOUT_KEYS)
        if (const Json* v = given(key)) set_settings_key(s, key, *v);
    return taken;
}

QStringList profile_names(const ProfileSettings& p) {
    QStringList names;
    for (const Profile& x : p.list.get()) names << x.name;
    // Sorts only the returned names, by character code, so "Z" comes before "a"; the stored list
    // keeps its order.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives null when no profile has that name. Use the pointer only until the list is replaced, as
// storing and removing do.
const Profile* find_profile(const ProfileSettings& p, const QString& name) {
    const std::vector<Profile>& list = p.list.get();
    const auto it = std::find_if(list.begin(), list.end(), [&](const Profile& x) { return x.name == name; });
    return it == list.end() ? nullptr : &*it;
}

void store_profile(ProfileSettings& p, const QString& name, const Settings& s) {
    std::vector<Profile> list = p.list.get();
    const Json values = profile_values(s);
    // An existing profile is updated in its place and a new one goes to the end. Layout keys that
    // are unset in s are not in values, so an existing profile keeps its old ones.
    const auto it = std::find_if(list.begin(), list.end(), [&](const Profile& x) { return x.name == name; });
    if (it == list.end())
        list.push_back(Profile{name, values});
    else
        it->values.update(values);  // keys the setup fields do not hold stay
    p.list = std::move(list);
}

void remove_profile(ProfileSettings& p, const QString& name) {
    std::vector<Profile> list = p.list.get();
    // An unknown name removes nothing. The active name is not touched, so it can go on naming the
    // removed profile; follow_in_active_profile then finds no match and returns.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Profile& x) { return x.name == name; }), list.end());
    p.list = std::move(list);
}

void follow_in_active_profile(const Settings& before, Settings& after) {
    if (!after.profiles.active.is_set() || !after.profiles.list.is_set()) return;
    const QString active = after.profiles.active.get();
    if (!find_profile(after.profiles, active)) return;
    // Compares both states as the file would hold them and copies only what differs: with idle
    // going from 60 to 90, the profile gets the new idle and keeps its other values. Keys outside
    // the setup fields follow too, but a key that has gone from the file form is not removed from
    // the profile.
    const Json was = settings_to_file(before);
    const Json now = settings_to_file(after);
    std::vector<Profile> list = after.profiles.list.get();
    for (Profile& p : list) {
        if (p.name != active) continue;
        for (auto it = now.begin(); it != now.end(); ++it) {
            if (it.key() == "profiles" || it.key() == "active_profile") continue;
            const auto old = was.find(it.key());
            if (old == was.end() || *old != it.value()) p.values[it.key()] = it.value();
        }
    }
    after.profiles.list = std::move(list);
}

void forget_kept_setup_values(Settings& s) {
    // With the originals gone, the next save writes these fields in their typed form, even where
    // they have not changed since reading. Originals of all other keys stay.
    for (const char* key : SETUP_KEYS) s.file.kept.erase(key);
}

}  // namespace orvenda
