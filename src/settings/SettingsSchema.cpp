/*
 * Supplies the value a setting has before anything is stored for it. The record function builds
 * the set of keys a fresh record starts with, and the per-key lookup consults that same table
 * before its own list of extra keys, so a default changed in the record also reaches the lookup.
 * Values that depend on the network come from the NetworkConfig passed in.
 */
#include "settings/SettingsSchema.h"

namespace orvenda {

Json default_settings_record(const NetworkConfig& net) {
    Json r = Json::object();
    r["host"] = net.reflector_host;
    r["port"] = 5308;
    r["call"] = "";
    r["key"] = "";
    r["sysop"] = "";
    r["default_tg"] = 26298;
    r["monitor"] = "9, 262, 2621, 26298";
    r["idle"] = 60;
    r["location"] = "";
    r["locator"] = "";
    r["lat"] = "";
    r["lon"] = "";
    r["ptt_toggle"] = true;
    r["ptt_key"] = "Leertaste";
    r["ptt_key_code"] = nullptr;
    r["mic"] = nullptr;
    r["speaker"] = nullptr;
    r["tot"] = "AUS";
    r["tx_gain"] = 100;
    r["rx_gain"] = 100;
    r["tx_agc"] = true;
    r["rx_agc"] = true;
    r["roger_enabled"] = true;
    r["roger_char"] = "K";
    r["audio_debug"] = false;
    r["dev_mode"] = false;
    r["buddy_calls"] = "";
    r["buddies"] = Json::array();
    r["buddy_beep"] = true;
    r["tx_gate_enabled"] = false;
    r["tx_gate_threshold"] = 20;
    r["opus_bitrate"] = 24000;
    r["chat_status"] = "online";
    r["chat_on_top"] = false;
    r["chat_sound_group"] = "icq_msg1";
    r["chat_sound_dm"] = "icq_msg";
    r["chat_sound_online"] = true;
    r["chat_sound_volume"] = 80;
    r["chat_user_panel_width"] = 210;
    r["font_scale"] = 100;
    r["chat_font_scale"] = 100;
    r["midi_enabled"] = false;
    r["midi_device"] = "";
    r["midi_channel"] = 0;
    r["midi_note"] = nullptr;
    r["midi_type"] = "any";
    return r;
}

Json settings_key_default(const std::string& key, const NetworkConfig& net) {
    // Built once, on the first call, from a default-constructed NetworkConfig. An entry that
    // depends on net must therefore be answered before the table is searched, as host is;
    // otherwise the net of the caller would be ignored.
    static const Json defaults = default_settings_record(NetworkConfig{});
    if (key == "host") return net.reflector_host;
    if (auto it = defaults.find(key); it != defaults.end()) return *it;
    if (key == "language") return "de";
    if (key == "tts_enabled" || key == "ptt_tone_enabled" || key == "show_tg_names" || key == "chat_show_presence")
        return false;
    if (key == "tts_volume") return 80;
    if (key == "mqtt_live_server") return net.home_live_server_key();
    if (key == "chat_broker_host") return net.chat_broker_host;
    if (key == "chat_network_key") return net.chat_network_key;
    // The braces produce an object, because each element is a pair starting with a string; gains
    // becomes an array of five zeros.
    if (key == "tx_eq" || key == "rx_eq") return Json{{"enabled", false}, {"gains", {0, 0, 0, 0, 0}}};
    if (key == "window_w") return 1100;
    if (key == "window_h") return 680;
    if (key == "splitter_sizes") return Json::array({200, 150, 130, 100});
    if (key == "h_splitter_sizes") return Json::array({420, 280});
    if (key == "tg_listeners_w" || key == "tg_listeners_h") return 300;
    if (key == "profiles") return Json::object();
    if (key == "active_profile") return "";
    return nullptr;  // window_x, window_y and unknown keys: absent means "not set"
}

// The match is by exact name, so a new secret setting has to be added here before
// masked_settings() hides it.
bool is_secret_settings_key(const std::string& key) {
    return key == "key" || key == "chat_network_key";
}

}  // namespace orvenda
