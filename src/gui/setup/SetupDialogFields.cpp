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
#include <algorithm>
#include <climits>

#include "audio/AudioHost.h"
#include "base/NetworkConfig.h"
#include "gui/PanelStyles.h"
#include "gui/setup/SetupDialog.h"
#include "i18n/Lang.h"
#include "live/Directories.h"
#include "reflector/Protocol.h"
#include "settings/CallSuffix.h"
#include "settings/SettingsWords.h"
#include "settings/SetupRules.h"

namespace orvenda {

namespace {

// A value missing from the list leaves the current entry selected; setCurrentIndex(-1) would clear
// the choice, and _fields_over would then read empty data.
void select_data(QComboBox* combo, const QVariant& data) {
    const int i = combo->findData(data);
    if (i >= 0) combo->setCurrentIndex(i);
}

void select_word(QComboBox* combo, const QString& word) {
    const int i = combo->findData(word);
    if (i >= 0) combo->setCurrentIndex(i);
}

}  // namespace

// A word outside the table, such as the name of a learned key, is shown exactly as it is stored.
QString shown_word(const QString& word) {
    // The settings file keeps its German words; the list shows them in the interface's language.
    static const std::pair<const char*, const char*> WORDS[] = {{"Keine", "settings.key_none"},
                                                                {"Leertaste", "settings.key_space"},
                                                                {"Strg (Ctrl)", "settings.key_ctrl"},
                                                                {"AUS", "settings.tot_off"}};
    for (const auto& [w, key] : WORDS)
        if (word == QLatin1String(w)) return ::tr(key);
    return word;
}

// The visible text may be translated, but the item's data stays the stored word. Searching and
// saving go through the data, so the interface's language never changes what ends up in the
// settings.
void add_word(QComboBox* combo, const QString& word) {
    combo->addItem(shown_word(word), word);
}

namespace {}  // namespace

// The order matters. The device lists must exist before _fill_fields can look up a device in them,
// and the profiles come last because applying one starts from the fields filled here. _filling
// marks these changes as the dialog's own, not the user's.
void SetupDialog::_load_settings() {
    _filling = true;
    _fill_devices();
    _fill_fields(settings_, Fill::Opening);
    _filling = false;
    _update_call_hint();
    _load_profiles();
}

// Opening fills every field without previews; a chosen profile fills them as a hand would (the font previews)
// and leaves a device alone that the profile does not name.
void SetupDialog::_fill_fields(const Settings& s, Fill how, ProfileTaken devices) {
    // The earlier value is put back at the end instead of plain false: inside _load_settings the
    // flag is already set and has to stay set, while a call from _apply_profile starts with it
    // cleared.
    const bool was = _filling;
    _filling = true;
    e_host->setText(s.login.host);
    sp_port->setValue(s.login.port);
    _select_live_server(s.display.live_server.get());
    e_call->setText(s.login.call);
    e_key->setText(s.login.key);
    e_sysop->setText(s.login.sysop);
    // The setting is an unsigned 32-bit number, the spin box takes an int. Without the limit
    // 3000000000 would turn negative; so it becomes 2147483647, which the spin box may narrow
    // further to its own range.
    sp_default_tg->setValue(static_cast<int>(std::min<std::uint32_t>(s.talk_groups.default_tg, INT_MAX)));
    e_monitor->setText(s.talk_groups.monitor);
    sp_idle->setValue(s.talk_groups.idle);
    e_location->setText(s.location.location);
    e_locator->setText(s.location.locator);
    e_lat->setText(s.location.lat);
    e_lon->setText(s.location.lon);
    chk_ptt_toggle->setChecked(s.ptt.toggle);
    const QString key = s.ptt.key;
    // A learned key is normally not among the list's entries. It has to be added first, or
    // select_word would find nothing and the previous key would stay selected.
    if (!key.isEmpty() && key != QLatin1String("Keine") && cb_ptt_key->findData(key) < 0) add_word(cb_ptt_key, key);
    select_word(cb_ptt_key, key);
    // The stored code goes with the stored name. _filling is set here, so _on_ptt_key_chosen does
    // not drop it when the selection changes.
    _ptt_key_code = s.ptt.key_code;
    select_word(cb_tot, settings_word(s.ptt.tot));
    if (devices.mic) _select_device(cb_mic, s.audio.mic, "settings.microphone");
    if (devices.speaker) _select_device(cb_speaker, s.audio.speaker, "settings.speaker");
    chk_audio_debug->setChecked(s.audio.debug);
    select_data(cb_bitrate, s.audio.opus_bitrate);
    chk_gate->setChecked(s.audio.tx_gate_enabled);
    sl_gate->setValue(s.audio.tx_gate_threshold);
    // Set by hand, since a slider emits no valueChanged when it already stands at the value.
    // Reading the slider instead of the setting shows the number after it was limited to the
    // slider's range.
    lbl_gate->setNum(sl_gate->value());
    select_data(cb_language, s.display.language.get());
    if (how == Fill::Opening) sl_font->blockSignals(true);  // opening is no preview
    sl_font->setValue(s.display.font_scale);
    // With the slider's signals blocked nothing else would bring the spin box in line with it.
    sp_font->setValue(sl_font->value());
    if (how == Fill::Opening) sl_font->blockSignals(false);
    chk_tts->setChecked(s.display.speech.get());
    sl_tts_volume->setValue(s.display.speech_volume.get());
    lbl_tts_volume->setText(QStringLiteral("%1%").arg(sl_tts_volume->value()));
    chk_midi->setChecked(s.midi.enabled);
    // A disabled list is left alone here and skipped again in _fields_over, so the stored device
    // survives while it cannot be chosen.
    if (cb_midi_device->isEnabled()) select_data(cb_midi_device, s.midi.device);
    sp_midi_channel->setValue(s.midi.channel);
    _midi_note = s.midi.note;
    _midi_type = settings_word(s.midi.kind);
    _update_mapping_label();
    _set_dev(s.login.dev_mode);
    _filling = was;
}

// "(Standard)" and each device as "[idx] name"; the names come from the audio library.
void SetupDialog::_fill_devices() {
    cb_mic->clear();
    cb_speaker->clear();
    // The default entry must come first, as _select_device picks it by position 0. Its invalid
    // QVariant is what _fields_over reads back as "no device set"; a number could not say that, 0
    // being a possible device index.
    cb_mic->addItem(::tr("settings.default_device"), QVariant());
    cb_speaker->addItem(::tr("settings.default_device"), QVariant());
    for (const auto& [idx, name] : get_input_devices())
        cb_mic->addItem(QStringLiteral("[%1] %2").arg(idx).arg(short_device_name(name)), idx);
    for (const auto& [idx, name] : get_output_devices())
        cb_speaker->addItem(QStringLiteral("[%1] %2").arg(idx).arg(short_device_name(name)), idx);
}

// Looks for the device's index in the item data, not for a position: with devices 2 and 5 listed
// after the default entry, index 5 is at position 2. An empty index means the default device and
// logs nothing.
void SetupDialog::_select_device(QComboBox* combo, std::optional<int> index, const char* what) {
    if (!index) {
        combo->setCurrentIndex(0);
        return;
    }
    const int i = combo->findData(*index);
    if (i >= 0) {
        combo->setCurrentIndex(i);
        return;
    }
    // The device of the settings is gone (unplugged, renumbered): the default device takes its place.
    combo->setCurrentIndex(0);
    _log(QStringLiteral("⚠️ ") + ::tr("setup.device_missing", {{"device", ::tr(what)}, {"index", *index}}), "warn");
}

// A known server selects its entry and empties the custom field. Anything else, an empty value
// included, selects the last entry, which stands for a server typed by hand, and puts the value
// into that field.
void SetupDialog::_select_live_server(const QString& value) {
    const int i = value.isEmpty() ? -1 : cb_live->findData(value);
    if (i >= 0) {
        cb_live->setCurrentIndex(i);
        e_live_custom->clear();
    } else {
        cb_live->setCurrentIndex(cb_live->count() - 1);
        e_live_custom->setText(value);
    }
    // Called directly because setCurrentIndex emits no change when the entry was already selected,
    // and the custom field's visibility must be right in that case too.
    _on_live_changed();
}

// The selected entry's data wins; if it is empty, the typed server counts, and if that is blank
// too, the home server's key from the network configuration.
QString SetupDialog::_live_server_value() const {
    const QString key = cb_live->currentData().toString();
    if (!key.isEmpty()) return key;
    const QString custom = e_live_custom->text().trimmed();
    return custom.isEmpty() ? QString::fromStdString(network().home_live_server_key()) : custom;
}

void SetupDialog::_on_live_changed() {
    // Empty data is the mark of the custom entry, here and in _live_server_value.
    const bool custom = cb_live->currentData().toString().isEmpty();
    lbl_live_custom->setVisible(custom);
    e_live_custom->setVisible(custom);
}

void SetupDialog::_calc_locator() {
    const auto lat = parse_coordinate(e_lat->text());
    const auto lon = parse_coordinate(e_lon->text());
    // Unless both coordinates parse, the locator stays as it is, so a half-typed number does not
    // erase one entered by hand.
    if (!lat || !lon) return;
    e_locator->setText(QString::fromStdString(lat_lon_to_locator(*lat, *lon)).toUpper());
}

// A hint while typing; the connect command is the one that refuses (and reopens this dialog).
void SetupDialog::_update_call_hint() {
    QStringList hints;
    const QString call = e_call->text().trimmed();
    // Without a call there is no hint at all, not even about the missing key. With one, both hints
    // can appear together, each on its own line.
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
    // A filter on the application sees a key before the focused widget does. Without it a text
    // field with the focus would take the key as input and nothing would be learned.
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Serves two purposes: labels registered in check_labels_ act as part of their check box, and key
// events are caught while a PTT key is being learned.
bool SetupDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && check_labels_.contains(watched)) {
        QCheckBox* box = check_labels_.value(watched);
        // A disabled box keeps its state, yet the release is consumed all the same. click()
        // behaves like a real click, with the box's signals.
        if (box->isEnabled()) box->click();
        return true;
    }
    if (ptt_learning_mode && event->type() == QEvent::ShortcutOverride) {
        // Qt sends this event before a shortcut fires. Once it is accepted, the same key arrives
        // as an ordinary KeyPress, which the branch below learns.
        event->accept();  // no shortcut of the window fires while a key is being learned
        return true;
    }
    // The application's filter also sees objects that are no widgets, so the type is checked
    // before the cast. Keys pressed in other windows pass through unlearned.
    if (ptt_learning_mode && event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this)
        return _learn_key(static_cast<QKeyEvent*>(event));
    return QDialog::eventFilter(watched, event);
}

// _learn_key always returns true, so while learning QDialog gets no key: Escape does not close the
// dialog and Enter does not press its default button.
void SetupDialog::keyPressEvent(QKeyEvent* event) {
    if (!ptt_learning_mode || !_learn_key(event)) QDialog::keyPressEvent(event);
}

bool SetupDialog::_learn_key(QKeyEvent* event) {
    const QString name = ptt_key_name(event->key(), event->text());
    event->accept();  // consumed while learning, Escape too
    // A key without a name is swallowed and learning goes on, waiting for the next one.
    if (name.isEmpty()) return true;
    _ptt_key_code = event->key();
    // The code was stored just above; without the flag the change of selection would make
    // _on_ptt_key_chosen throw it away again.
    _filling = true;
    if (cb_ptt_key->findData(name) < 0) add_word(cb_ptt_key, name);
    select_word(cb_ptt_key, name);
    _filling = false;
    // Unchecking comes before the text, since _learn_toggled writes the button's idle text when
    // learning ends and would overwrite the confirmation.
    btn_learn_ptt->setChecked(false);
    btn_learn_ptt->setText(QStringLiteral("✅ ") + name);
    return true;
}

// A key picked by hand makes the learned code stale. Once it is reset, _resolve_ptt_key_code
// derives the code from the chosen name.
void SetupDialog::_on_ptt_key_chosen() {
    if (!_filling) _ptt_key_code.reset();
}

std::optional<int> SetupDialog::_resolve_ptt_key_code() const {
    if (_ptt_key_code) return _ptt_key_code;
    return ptt_key_code_for_name(cb_ptt_key->currentData().toString());
}

// ---------------------------------------------------------------- result

Settings SetupDialog::get_settings(const Settings& current) {
    // The active profile leaves the dialog equal to the confirmed fields.
    const QString active = profile_combo->currentData().toString();
    // Stored before the result is built, because the profiles are copied into it below.
    if (!active.isEmpty() && find_profile(settings_.profiles, active))
        store_profile(settings_.profiles, active, _fields_over(settings_));
    // Values that have no field come from the caller's record here, not from the dialog's own
    // copy.
    Settings out = _fields_over(current);
    out.layout = current.layout;  // a profile's layout stays in the profiles
    out.profiles = settings_.profiles;
    if (!out.profiles.active.is_set()) out.profiles.active = QString();
    forget_kept_setup_values(out);
    return out;
}

// The counterpart of _fill_fields. It starts from a copy of base, so whatever has no field keeps
// base's value; the dialog itself is not changed.
Settings SetupDialog::_fields_over(const Settings& base) const {
    Settings s = base;
    s.login.host = e_host->text().trimmed();
    s.login.port = sp_port->value();
    s.login.call = e_call->text().trimmed();
    s.login.key = e_key->text();
    s.login.sysop = e_sysop->text();
    // A negative number cast to unsigned would wrap: -1 would become 4294967295.
    s.talk_groups.default_tg = static_cast<std::uint32_t>(std::max(0, sp_default_tg->value()));
    s.talk_groups.monitor = e_monitor->text();
    s.talk_groups.idle = sp_idle->value();
    s.location.location = e_location->text();
    s.location.locator = e_locator->text().trimmed().toUpper();
    s.location.lat = e_lat->text().trimmed();
    s.location.lon = e_lon->text().trimmed();
    s.display.live_server = _live_server_value();
    s.ptt.toggle = chk_ptt_toggle->isChecked();
    s.ptt.key = cb_ptt_key->currentData().toString();
    s.ptt.key_code = _resolve_ptt_key_code();
    s.ptt.tot = transmit_timeout_from_word(cb_tot->currentData().toString());
    // Validity is tested first because toInt() on the default entry's invalid data gives 0, which
    // would read as device 0.
    s.audio.mic = cb_mic->currentData().isValid() ? std::optional<int>(cb_mic->currentData().toInt()) : std::nullopt;
    s.audio.speaker =
        cb_speaker->currentData().isValid() ? std::optional<int>(cb_speaker->currentData().toInt()) : std::nullopt;
    s.audio.debug = chk_audio_debug->isChecked();
    s.audio.opus_bitrate = cb_bitrate->currentData().toInt();
    s.audio.tx_gate_enabled = chk_gate->isChecked();
    s.audio.tx_gate_threshold = sl_gate->value();
    s.login.dev_mode = chk_dev->isChecked();
    s.display.font_scale = sl_font->value();
    const QString lang = cb_language->currentData().toString();
    s.display.language = lang.isEmpty() ? QStringLiteral("de") : lang;
    s.midi.enabled = chk_midi->isChecked();
    if (cb_midi_device->isEnabled()) s.midi.device = cb_midi_device->currentData().toString();
    s.midi.channel = sp_midi_channel->value();
    s.midi.note = _midi_note;
    // A word that names no known kind counts as Any.
    s.midi.kind = midi_kind_from_word(_midi_type).value_or(MidiKind::Any);
    s.display.speech = chk_tts->isChecked();
    s.display.speech_volume = sl_tts_volume->value();
    return s;
}

// Gathers every problem instead of stopping at the first, and remembers the first refused field.
// Since refuse does both, first_bad_ is set whenever the list is not empty. It is not a pure
// check: it may rewrite the monitor field.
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
        // The field gets the cleaned text, but this attempt is still refused so that the user sees
        // what was dropped. The next one checks the kept text.
        e_monitor->setText(monitor.text);
        refuse(e_monitor, ::tr("setup.monitor_dropped",
                               {{"dropped", monitor.dropped.join(QStringLiteral("\", \""))}, {"kept", monitor.text}}));
    } else if (const std::size_t n = parse_monitor_tgs(monitor.text).tgs.size(); n > MONITOR_TGS_MAX) {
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
        // size() counts UTF-16 units, so an emoji usually counts as two or more. A text of exactly
        // the maximum passes.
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

// With problems the base class is not called and the dialog stays open, showing them all.
// validate() has then set first_bad_, so it is used without a null check.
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
    // Ending the learning also takes the filter off the application before the dialog closes.
    if (ptt_learning_mode) btn_learn_ptt->setChecked(false);
    QDialog::accept();
}

// The font may have been previewed while the dialog was open, so cancelling puts the original
// scale back both in the dialog's copy and, if a callback was given, in the interface.
void SetupDialog::reject() {
    settings_.display.font_scale = _original_font_scale;
    if (options_.restore_font) options_.restore_font(_original_font_scale);
    QDialog::reject();
}

}  // namespace orvenda
