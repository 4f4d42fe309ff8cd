// Filling the setup dialog's fields, its result, the checks of the confirm button and the PTT key learning.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>

#include "audio/AudioHost.h"
#include "base/NetworkConfig.h"
#include "gui/PanelStyles.h"
#include "gui/setup/SetupDialog.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "reflector/Protocol.h"
#include "settings/CallSuffix.h"
#include "settings/SettingsSchema.h"
#include "settings/SetupRules.h"

namespace orvenda {

namespace {

Json value_or_default(const Json& record, const char* key) {
    if (record.contains(key) && !record[key].is_null()) return record[key];
    return settings_key_default(key, network());
}

QString text_of(const Json& record, const char* key) {
    const Json v = value_or_default(record, key);
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

int int_of(const Json& record, const char* key) {
    const Json v = value_or_default(record, key);
    return v.is_number_integer() ? v.get<int>() : settings_key_default(key, network()).get<int>();
}

bool flag_of(const Json& record, const char* key) {
    const Json v = value_or_default(record, key);
    return v.is_boolean() ? v.get<bool>() : false;
}

std::optional<int> optional_of(const Json& record, const char* key) {
    if (record.contains(key) && record[key].is_number_integer()) return record[key].get<int>();
    return std::nullopt;
}

void select_data(QComboBox* combo, const QVariant& data) {
    const int i = combo->findData(data);
    if (i >= 0) combo->setCurrentIndex(i);
}

void select_text(QComboBox* combo, const QString& text) {
    const int i = combo->findText(text);
    if (i >= 0) combo->setCurrentIndex(i);
}

Json optional_json(const std::optional<int>& v) {
    return v ? Json(*v) : Json();
}

}  // namespace

void SetupDialog::_load_settings() {
    const Json& r = settings_;
    _filling = true;
    e_host->setText(text_of(r, "host"));
    sp_port->setValue(int_of(r, "port"));
    _select_live_server(text_of(r, "mqtt_live_server"));
    e_call->setText(text_of(r, "call"));
    e_key->setText(text_of(r, "key"));
    e_sysop->setText(text_of(r, "sysop"));
    sp_default_tg->setValue(int_of(r, "default_tg"));
    e_monitor->setText(text_of(r, "monitor"));
    sp_idle->setValue(int_of(r, "idle"));
    e_location->setText(text_of(r, "location"));
    e_locator->setText(text_of(r, "locator"));
    e_lat->setText(text_of(r, "lat"));
    e_lon->setText(text_of(r, "lon"));
    chk_ptt_toggle->setChecked(flag_of(r, "ptt_toggle"));
    const QString key = text_of(r, "ptt_key");
    if (!key.isEmpty() && key != QLatin1String("Keine") && cb_ptt_key->findText(key) < 0) cb_ptt_key->addItem(key);
    select_text(cb_ptt_key, key);
    _ptt_key_code = optional_of(r, "ptt_key_code");
    select_text(cb_tot, text_of(r, "tot"));
    _fill_devices();
    _select_device(cb_mic, r.contains("mic") ? r["mic"] : Json(), "settings.microphone");
    _select_device(cb_speaker, r.contains("speaker") ? r["speaker"] : Json(), "settings.speaker");
    chk_audio_debug->setChecked(flag_of(r, "audio_debug"));
    select_data(cb_bitrate, int_of(r, "opus_bitrate"));
    chk_gate->setChecked(flag_of(r, "tx_gate_enabled"));
    sl_gate->setValue(int_of(r, "tx_gate_threshold"));
    lbl_gate->setNum(sl_gate->value());
    select_data(cb_language, text_of(r, "language"));
    sl_font->blockSignals(true);  // filling is no preview
    sl_font->setValue(int_of(r, "font_scale"));
    sp_font->setValue(sl_font->value());
    sl_font->blockSignals(false);
    chk_tts->setChecked(flag_of(r, "tts_enabled"));
    sl_tts_volume->setValue(int_of(r, "tts_volume"));
    lbl_tts_volume->setText(QStringLiteral("%1%").arg(sl_tts_volume->value()));
    chk_midi->setChecked(flag_of(r, "midi_enabled"));
    const QString midi_device = text_of(r, "midi_device");
    if (cb_midi_device->isEnabled()) select_data(cb_midi_device, midi_device);
    sp_midi_channel->setValue(int_of(r, "midi_channel"));
    _midi_note = optional_of(r, "midi_note");
    _midi_type = text_of(r, "midi_type").isEmpty() ? QStringLiteral("any") : text_of(r, "midi_type");
    _update_mapping_label();
    _set_dev(flag_of(r, "dev_mode"));
    _filling = false;
    _update_call_hint();
    _load_profiles();
}

// "(Standard)" and each device as "[idx] name"; the names come from the audio library.
void SetupDialog::_fill_devices() {
    cb_mic->clear();
    cb_speaker->clear();
    cb_mic->addItem(::tr("settings.default_device"), QVariant());
    cb_speaker->addItem(::tr("settings.default_device"), QVariant());
    for (const auto& [idx, name] : get_input_devices())
        cb_mic->addItem(QStringLiteral("[%1] %2").arg(idx).arg(short_device_name(name)), idx);
    for (const auto& [idx, name] : get_output_devices())
        cb_speaker->addItem(QStringLiteral("[%1] %2").arg(idx).arg(short_device_name(name)), idx);
}

void SetupDialog::_select_device(QComboBox* combo, const Json& value, const char* what) {
    if (!value.is_number_integer()) {
        combo->setCurrentIndex(0);
        return;
    }
    const int i = combo->findData(value.get<int>());
    if (i >= 0) {
        combo->setCurrentIndex(i);
        return;
    }
    // The device of the settings is gone (unplugged, renumbered): the default device takes its place.
    combo->setCurrentIndex(0);
    _log(
        QStringLiteral("⚠️ ") + ::tr("setup.device_missing", {{"device", ::tr(what)}, {"index", value.get<int>()}}),
        "warn");
}

void SetupDialog::_select_live_server(const QString& value) {
    const int i = value.isEmpty() ? -1 : cb_live->findData(value);
    if (i >= 0) {
        cb_live->setCurrentIndex(i);
        e_live_custom->clear();
    } else {
        cb_live->setCurrentIndex(cb_live->count() - 1);
        e_live_custom->setText(value);
    }
    _on_live_changed();
}

QString SetupDialog::_live_server_value() const {
    const QString key = cb_live->currentData().toString();
    if (!key.isEmpty()) return key;
    const QString custom = e_live_custom->text().trimmed();
    return custom.isEmpty() ? QString::fromStdString(network().home_live_server_key()) : custom;
}

void SetupDialog::_on_live_changed() {
    const bool custom = cb_live->currentData().toString().isEmpty();
    lbl_live_custom->setVisible(custom);
    e_live_custom->setVisible(custom);
}

void SetupDialog::_calc_locator() {
    const auto lat = parse_coordinate(e_lat->text());
    const auto lon = parse_coordinate(e_lon->text());
    if (!lat || !lon) return;
    e_locator->setText(QString::fromStdString(lat_lon_to_locator(*lat, *lon)).toUpper());
}

// A hint while typing; the connect command is the one that refuses (and reopens this dialog).
void SetupDialog::_update_call_hint() {
    QStringList hints;
    const QString call = e_call->text().trimmed();
    if (!call.isEmpty()) {
        const CallCheck check = validate_call_suffix(call, e_host->text().trimmed());
        if (!check.ok) hints << QStringLiteral("⚠️ ") + check.message;
    }
    if (!call.isEmpty() && e_key->text().isEmpty()) hints << QStringLiteral("⚠️ ") + ::tr("setup.key_missing");
    lbl_call_hint->setText(hints.join(QLatin1Char('\n')));
    lbl_call_hint->setVisible(!hints.isEmpty());
    lbl_call_hint->setAccessibleName(lbl_call_hint->text());
}

// ---------------------------------------------------------------- PTT key learning

void SetupDialog::_learn_toggled(bool on) {
    ptt_learning_mode = on;
    btn_learn_ptt->setText(on ? QStringLiteral("⏳ ") + ::tr("settings.ptt_press_key")
                              : QStringLiteral("🎓 ") + ::tr("settings.learn_press"));
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool SetupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && check_labels_.contains(watched)) {
        QCheckBox* box = check_labels_.value(watched);
        if (box->isEnabled()) box->click();
        return true;
    }
    if (ptt_learning_mode && event->type() == QEvent::ShortcutOverride) {
        event->accept();  // no shortcut of the window fires while a key is being learned
        return true;
    }
    if (ptt_learning_mode && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        return _learn_key(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

void SetupDialog::keyPressEvent(QKeyEvent* event) {
    if (!ptt_learning_mode || !_learn_key(event)) QDialog::keyPressEvent(event);
}

bool SetupDialog::_learn_key(QKeyEvent* event) {
    const QString name = ptt_key_name(event->key(), event->text());
    event->accept();  // consumed while learning, Escape too
    if (name.isEmpty()) return true;
    _ptt_key_code = event->key();
    _filling = true;
    if (cb_ptt_key->findText(name) < 0) cb_ptt_key->addItem(name);
    select_text(cb_ptt_key, name);
    _filling = false;
    btn_learn_ptt->setChecked(false);
    btn_learn_ptt->setText(QStringLiteral("✅ ") + name);
    return true;
}

void SetupDialog::_on_ptt_key_chosen() {
    if (!_filling) _ptt_key_code.reset();
}

std::optional<int> SetupDialog::_resolve_ptt_key_code() const {
    if (_ptt_key_code) return _ptt_key_code;
    return ptt_key_code_for_name(cb_ptt_key->currentText());
}

// ---------------------------------------------------------------- result

Json SetupDialog::get_settings() {
    Json out = _snapshot_profile();
    for (const char* layout : {"window_x", "window_y", "window_w", "window_h", "splitter_sizes", "h_splitter_sizes"})
        out.erase(layout);
    // The active profile leaves the dialog equal to the confirmed fields.
    const QString active = profile_combo->currentData().toString();
    if (!active.isEmpty() && settings_.contains("profiles") && settings_["profiles"].contains(active.toStdString()))
        settings_["profiles"][active.toStdString()].update(_snapshot_profile());
    out["active_profile"] = settings_.contains("active_profile") ? settings_["active_profile"] : Json("");
    out["profiles"] = settings_.contains("profiles") ? settings_["profiles"] : Json::object();
    return out;
}

Json SetupDialog::_snapshot_profile() {
    Json p = Json::object();
    p["host"] = e_host->text().trimmed().toStdString();
    p["port"] = sp_port->value();
    p["call"] = e_call->text().trimmed().toStdString();
    p["key"] = e_key->text().toStdString();
    p["sysop"] = e_sysop->text().toStdString();
    p["default_tg"] = sp_default_tg->value();
    p["monitor"] = e_monitor->text().toStdString();
    p["idle"] = sp_idle->value();
    p["location"] = e_location->text().toStdString();
    p["locator"] = e_locator->text().trimmed().toUpper().toStdString();
    p["lat"] = e_lat->text().trimmed().toStdString();
    p["lon"] = e_lon->text().trimmed().toStdString();
    p["mqtt_live_server"] = _live_server_value().toStdString();
    p["ptt_toggle"] = chk_ptt_toggle->isChecked();
    p["ptt_key"] = cb_ptt_key->currentText().toStdString();
    p["ptt_key_code"] = optional_json(_resolve_ptt_key_code());
    p["tot"] = cb_tot->currentText().toStdString();
    p["mic"] = cb_mic->currentData().isValid() ? Json(cb_mic->currentData().toInt()) : Json();
    p["speaker"] = cb_speaker->currentData().isValid() ? Json(cb_speaker->currentData().toInt()) : Json();
    p["audio_debug"] = chk_audio_debug->isChecked();
    p["opus_bitrate"] = cb_bitrate->currentData().toInt();
    p["tx_gate_enabled"] = chk_gate->isChecked();
    p["tx_gate_threshold"] = sl_gate->value();
    p["dev_mode"] = chk_dev->isChecked();
    p["font_scale"] = sl_font->value();
    const QString lang = cb_language->currentData().toString();
    p["language"] = (lang.isEmpty() ? QStringLiteral("de") : lang).toStdString();
    p["midi_enabled"] = chk_midi->isChecked();
    p["midi_device"] = cb_midi_device->isEnabled() ? cb_midi_device->currentData().toString().toStdString()
                                                   : text_of(settings_, "midi_device").toStdString();
    p["midi_channel"] = sp_midi_channel->value();
    p["midi_note"] = optional_json(_midi_note);
    p["midi_type"] = _midi_type.toStdString();
    p["tts_enabled"] = chk_tts->isChecked();
    p["tts_volume"] = sl_tts_volume->value();
    for (const char* layout : {"window_x", "window_y", "window_w", "window_h", "splitter_sizes", "h_splitter_sizes"})
        if (settings_.contains(layout) && !settings_[layout].is_null()) p[layout] = settings_[layout];
    return p;
}

QStringList SetupDialog::validate() {
    QStringList problems;
    first_bad_ = nullptr;
    const auto refuse = [&](QWidget* field, const QString& why) {
        if (!first_bad_) first_bad_ = field;
        problems << why;
    };
    if (e_host->text().trimmed().isEmpty()) refuse(e_host, ::tr("setup.host_missing"));
    const MonitorClean monitor = clean_monitor_text(e_monitor->text());
    if (monitor.text.isEmpty()) {
        refuse(e_monitor, ::tr("setup.monitor_empty"));
    } else if (!monitor.dropped.isEmpty()) {
        e_monitor->setText(monitor.text);
        refuse(e_monitor, ::tr("setup.monitor_dropped",
                               {{"dropped", monitor.dropped.join(QStringLiteral("\", \""))}, {"kept", monitor.text}}));
    } else if (const std::size_t n = parse_monitor_tgs(monitor.text).tgs.size();
               n > MONITOR_TGS_MAX) {
        // The reflector refuses a longer list, and would refuse it again at every reconnection.
        refuse(e_monitor, ::tr("setup.monitor_too_many",
                               {{"count", QString::number(n)}, {"max", QString::number(MONITOR_TGS_MAX)}}));
    }
    // So is the station's description once its texts, escaped, no longer fit in one message.
    const std::pair<QLineEdit*, std::pair<const char*, int>> texts[] = {
        {e_location, {"settings.location", reflector::STATION_TEXT_MAX}},
        {e_sysop, {"settings.sysop", reflector::STATION_TEXT_MAX}},
        {e_lat, {"settings.latitude", reflector::COORDINATE_TEXT_MAX}},
        {e_lon, {"settings.longitude", reflector::COORDINATE_TEXT_MAX}},
    };
    for (const auto& [field, label_max] : texts) {
        const int n = field->text().size();
        if (n > label_max.second)
            refuse(field, ::tr("setup.text_too_long", {{"field", ::tr(label_max.first)},
                                                       {"count", QString::number(n)},
                                                       {"max", QString::number(label_max.second)}}));
    }
    if (!is_locator(e_locator->text().trimmed()))
        refuse(e_locator, ::tr("setup.locator_invalid", {{"locator", e_locator->text()}}));
    return problems;
}

void SetupDialog::accept() {
    const QStringList problems = validate();
    if (!problems.isEmpty()) {
        lbl_message->setText(QStringLiteral("⚠️ ") + problems.join(QStringLiteral("\n⚠️ ")));
        lbl_message->setAccessibleName(lbl_message->text());
        lbl_message->show();
        scroll->ensureWidgetVisible(first_bad_);
        first_bad_->setFocus();
        return;
    }
    if (ptt_learning_mode) btn_learn_ptt->setChecked(false);
    QDialog::accept();
}

void SetupDialog::reject() {
    settings_["font_scale"] = _original_font_scale;
    if (options_.restore_font) options_.restore_font(_original_font_scale);
    QDialog::reject();
}

}  // namespace orvenda
