// The profile bar of the setup dialog: named copies of the fields inside the dialog's copy of the record.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

#include "base/Console.h"
#include "base/NetworkConfig.h"
#include "gui/setup/SetupDialog.h"
#include "i18n/Lang.h"

namespace orvenda {

namespace {

const char* const PROFILE_EXCLUDE_KEYS[] = {"rx_eq",       "tx_eq",       "buddies",       "profiles",
                                            "buddy_calls", "chat_status", "show_tg_names", "active_profile"};
const char* const LAYOUT_KEYS[] = {"window_x", "window_y",       "window_w",
                                   "window_h", "splitter_sizes", "h_splitter_sizes"};

Json get(const Json& p, const char* key, Json fallback) {
    return p.contains(key) && !p[key].is_null() ? p[key] : fallback;
}

QString text(const Json& p, const char* key, const QString& fallback = QString()) {
    const Json v = get(p, key, Json());
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : fallback;
}

int number(const Json& p, const char* key, int fallback) {
    const Json v = get(p, key, Json());
    return v.is_number_integer() ? v.get<int>() : fallback;
}

bool flag(const Json& p, const char* key) {
    const Json v = get(p, key, Json());
    return v.is_boolean() && v.get<bool>();
}

void select_by(QComboBox* combo, int index) {
    if (index >= 0) combo->setCurrentIndex(index);
}

}  // namespace

void SetupDialog::_load_profiles() {
    _loading_profile = true;
    {
        const QSignalBlocker block(profile_combo);
        profile_combo->clear();
        if (!settings_.contains("profiles") || !settings_["profiles"].is_object() || settings_["profiles"].empty()) {
            Json first = Json::object();
            for (auto it = settings_.begin(); it != settings_.end(); ++it) {
                const bool excluded = std::any_of(std::begin(PROFILE_EXCLUDE_KEYS), std::end(PROFILE_EXCLUDE_KEYS),
                                                  [&](const char* k) { return it.key() == k; });
                if (!excluded) first[it.key()] = it.value();
            }
            settings_["profiles"] = Json::object();
            settings_["profiles"][::tr("profile.default_name").toStdString()] = first;
        }
        QStringList names;
        for (auto it = settings_["profiles"].begin(); it != settings_["profiles"].end(); ++it)
            names << QString::fromStdString(it.key());
        std::sort(names.begin(), names.end());  // by code point: capitals first
        for (const QString& n : names) profile_combo->addItem(n, n);
        const int active = profile_combo->findData(text(settings_, "active_profile"));
        profile_combo->setCurrentIndex(active >= 0 ? active : 0);
    }
    _loading_profile = false;
    const QString name = profile_combo->currentData().toString();
    _apply_profile(settings_["profiles"][name.toStdString()]);
}

void SetupDialog::_apply_profile(const Json& p) {
    const bool was = _filling;
    _filling = true;
    e_host->setText(text(p, "host", QString::fromStdString(network().reflector_host)));
    sp_port->setValue(number(p, "port", 5308));
    e_call->setText(text(p, "call"));
    e_key->setText(text(p, "key"));
    e_sysop->setText(text(p, "sysop"));
    sp_default_tg->setValue(number(p, "default_tg", 9));
    e_monitor->setText(text(p, "monitor", QStringLiteral("9")));
    sp_idle->setValue(number(p, "idle", 60));
    e_location->setText(text(p, "location"));
    e_locator->setText(text(p, "locator"));
    e_lat->setText(text(p, "lat"));
    e_lon->setText(text(p, "lon"));
    _select_live_server(text(p, "mqtt_live_server", QString::fromStdString(network().home_live_server_key())));
    chk_ptt_toggle->setChecked(flag(p, "ptt_toggle"));
    select_by(cb_ptt_key, cb_ptt_key->findText(text(p, "ptt_key", QStringLiteral("Keine"))));
    _ptt_key_code = p.contains("ptt_key_code") && p["ptt_key_code"].is_number_integer()
                        ? std::optional<int>(p["ptt_key_code"].get<int>())
                        : std::nullopt;
    select_by(cb_tot, cb_tot->findText(text(p, "tot", QStringLiteral("AUS"))));
    for (auto [combo, key] : {std::pair{cb_mic, "mic"}, std::pair{cb_speaker, "speaker"}}) {
        const Json v = get(p, key, Json());
        if (v.is_number_integer())
            _select_device(combo, v, combo == cb_mic ? "settings.microphone" : "settings.speaker");
    }
    chk_audio_debug->setChecked(flag(p, "audio_debug"));
    select_by(cb_bitrate, cb_bitrate->findData(number(p, "opus_bitrate", 24000)));
    chk_gate->setChecked(flag(p, "tx_gate_enabled"));
    sl_gate->setValue(number(p, "tx_gate_threshold", 20));
    _set_dev(flag(p, "dev_mode"));
    sl_font->setValue(number(p, "font_scale", 100));  // previews, as a hand-moved slider does
    select_by(cb_language, cb_language->findData(text(p, "language", QStringLiteral("de"))));
    chk_midi->setChecked(flag(p, "midi_enabled"));
    if (cb_midi_device->isEnabled()) select_by(cb_midi_device, cb_midi_device->findData(text(p, "midi_device")));
    sp_midi_channel->setValue(number(p, "midi_channel", 0));
    _midi_note = p.contains("midi_note") && p["midi_note"].is_number_integer()
                     ? std::optional<int>(p["midi_note"].get<int>())
                     : std::nullopt;
    _midi_type = text(p, "midi_type", QStringLiteral("any"));
    chk_tts->setChecked(flag(p, "tts_enabled"));
    sl_tts_volume->setValue(number(p, "tts_volume", 80));
    _update_mapping_label();
    for (const char* key : LAYOUT_KEYS)
        if (p.contains(key) && !p[key].is_null()) settings_[key] = p[key];
    _filling = was;
    _update_call_hint();
}

void SetupDialog::_on_profile_selected(int index) {
    if (_loading_profile || index < 0) return;
    const QString name = profile_combo->itemData(index).toString();
    if (name.isEmpty()) return;
    Json& profiles = settings_["profiles"];
    const QString old = text(settings_, "active_profile");
    if (!old.isEmpty() && old != name && profiles.contains(old.toStdString())) {
        profiles[old.toStdString()].update(_snapshot_profile());  // keys the fields do not hold stay
        console_line(QStringLiteral("📋 Profil auto-gespeichert: %1").arg(old));
    }
    if (!profiles.contains(name.toStdString())) return;
    _loading_profile = true;
    _apply_profile(profiles[name.toStdString()]);
    _loading_profile = false;
    settings_["active_profile"] = name.toStdString();
    console_line(QStringLiteral("📋 Profil geladen: %1").arg(name));
}

void SetupDialog::_save_profile_as() {
    const auto entry = options_.prompts.ask_text(this, ::tr("profile.save_as"), ::tr("profile.enter_name"), false);
    if (!entry) return;
    const QString name = entry->trimmed();
    if (name.isEmpty()) return;
    Json& profiles = settings_["profiles"];
    if (profiles.contains(name.toStdString())) {
        options_.prompts.warn(this, ::tr("profile.label"), ::tr("profile.name_exists", {{"name", name}}));
        return;
    }
    profiles[name.toStdString()] = _snapshot_profile();
    settings_["active_profile"] = name.toStdString();
    {
        const QSignalBlocker block(profile_combo);
        profile_combo->addItem(name, name);
        profile_combo->setCurrentIndex(profile_combo->count() - 1);
    }
    console_line(QStringLiteral("📋 Neues Profil: %1").arg(name));
}

void SetupDialog::_delete_profile() {
    const QString name = profile_combo->currentData().toString();
    if (name.isEmpty()) return;
    Json& profiles = settings_["profiles"];
    if (profiles.size() <= 1) {
        options_.prompts.warn(this, ::tr("profile.label"), ::tr("profile.min_one"));
        return;
    }
    if (!options_.prompts.confirm(this, ::tr("profile.label"), ::tr("profile.confirm_delete", {{"name", name}})))
        return;
    profiles.erase(name.toStdString());
    {
        const QSignalBlocker block(profile_combo);
        profile_combo->removeItem(profile_combo->currentIndex());
        profile_combo->setCurrentIndex(0);
    }
    const QString next = profile_combo->currentData().toString();
    settings_["active_profile"] = next.toStdString();
    _loading_profile = true;
    _apply_profile(profiles[next.toStdString()]);
    _loading_profile = false;
    console_line(QStringLiteral("📋 Profil gelöscht: %1").arg(name));
}

}  // namespace orvenda
