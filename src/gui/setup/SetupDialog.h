#pragma once

#include <QDialog>
#include <QMap>
#include <functional>
#include <optional>
#include <utility>

#include "settings/Settings.h"
#include "settings/SettingsProfiles.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QVBoxLayout;

namespace orvenda {

class NoScrollFilter;
class Signals;

// A word the settings file stores ("Leertaste", "AUS") as the drop-down list shows it in the interface's language.
QString shown_word(const QString& word);
// An entry that shows the word in the interface's language and keeps the stored word as its data.
void add_word(QComboBox* combo, const QString& word);

// What the dialog asks the operator through small modal prompts, and the browser; tests replace them.
struct SetupPrompts {
    std::function<std::optional<QString>(QWidget*, const QString& title, const QString& label, bool hidden)> ask_text;
    std::function<bool(QWidget*, const QString& title, const QString& text)> confirm;  // Yes/No, No the default
    std::function<void(QWidget*, const QString& title, const QString& text)> warn;
    std::function<void(const QString& url)> open_url;
    static SetupPrompts standard();
};

struct SetupOptions {
    SetupPrompts prompts = SetupPrompts::standard();
    // The platform offers MIDI PTT (macOS); elsewhere the group is shown disabled.
    bool midi_platform =
#ifdef Q_OS_MACOS
        true;
#else
        false;
#endif
    Signals* hub = nullptr;                 // log lines (a device that vanished)
    std::function<void(int)> preview_font;  // the window shows a font scale (debounced by the window)
    std::function<void(int)> restore_font;  // the window shows a font scale at once (cancel)
};

// The setup dialog. It edits a copy of the settings; the profile bar changes the copy's profiles. The window
// takes get_settings() after it was confirmed and hands it to the station; a cancel changes nothing.
class SetupDialog : public QDialog {
    Q_OBJECT
public:
    SetupDialog(QWidget* parent, const Settings& settings, SetupOptions options = {});

    // `current` with the dialog's fields and profiles (the active one replaced by the fields). The settings as
    // they are at the confirm: what changed meanwhile outside the dialog (a divider, a toggle) stays.
    Settings get_settings(const Settings& current);
    // The same over the copy the dialog was opened with.
    Settings get_settings() { return get_settings(settings_); }
    // The checks of the confirm button: empty when the input can be taken; otherwise why not. A monitor list
    // with junk is cleaned in its field and named once; the next confirm takes it.
    QStringList validate();
    const Settings& edited() const { return settings_; }
    void set_prompts(SetupPrompts prompts) { options_.prompts = std::move(prompts); }

    void accept() override;
    void reject() override;

    // ---- widgets other parts and tests address
    QPushButton* btn_donate;
    QScrollArea* scroll;
    QComboBox* profile_combo;
    QPushButton* btn_profile_new;
    QPushButton* btn_profile_delete;
    QLineEdit* e_host;
    QSpinBox* sp_port;
    QComboBox* cb_live;
    QLabel* lbl_live_custom;
    QLineEdit* e_live_custom;
    QLineEdit* e_call;
    QLabel* lbl_call_hint;
    QLineEdit* e_key;
    QLineEdit* e_sysop;
    QSpinBox* sp_default_tg;
    QLineEdit* e_monitor;
    QSpinBox* sp_idle;
    QLineEdit* e_location;
    QLineEdit* e_locator;
    QPushButton* btn_calc_locator;
    QLineEdit* e_lat;
    QLineEdit* e_lon;
    QPushButton* btn_map;
    QCheckBox* chk_ptt_toggle;
    QComboBox* cb_ptt_key;
    QPushButton* btn_learn_ptt;
    QComboBox* cb_tot;
    QComboBox* cb_mic;
    QPushButton* btn_mic_test;
    QComboBox* cb_speaker;
    QLabel* lbl_mic_status;
    QCheckBox* chk_audio_debug;
    QComboBox* cb_bitrate;
    QCheckBox* chk_gate;
    QSlider* sl_gate;
    QLabel* lbl_gate;
    QComboBox* cb_language;
    QSlider* sl_font;
    QSpinBox* sp_font;
    QCheckBox* chk_tts;
    QSlider* sl_tts_volume;
    QLabel* lbl_tts_volume;
    QCheckBox* chk_midi;
    QComboBox* cb_midi_device;
    QPushButton* btn_midi_refresh;
    QSpinBox* sp_midi_channel;
    QPushButton* btn_midi_mapping;
    QLabel* lbl_midi_mapping;
    QCheckBox* chk_dev;
    QLabel* lbl_build;
    QLabel* lbl_message;  // why the confirm was refused
    QPushButton* btn_save;

    bool ptt_learning_mode = false;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // While learning, every key press of the application is the candidate: the scroll area and the fields
    // would otherwise keep the arrows, Home and Enter for themselves.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    QGroupBox* _group(const QString& title, QFormLayout*& form);
    QWidget* _wrapped_check(QCheckBox* box, const QString& text, const char* colour = nullptr);
    void _build_server(QVBoxLayout* v);
    void _build_identity(QVBoxLayout* v);
    void _build_location(QVBoxLayout* v);
    void _build_ptt(QVBoxLayout* v);
    void _build_audio(QVBoxLayout* v);
    void _build_display(QVBoxLayout* v);
    void _build_midi(QVBoxLayout* v);
    void _build_dev(QVBoxLayout* v);
    void _load_settings();
    enum class Fill { Opening, Profile };
    void _fill_fields(const Settings& s, Fill how, ProfileTaken devices = {true, true});
    void _fill_devices();
    void _select_device(QComboBox* combo, std::optional<int> index, const char* what_key);
    void _select_live_server(const QString& value);
    QString _live_server_value() const;
    void _on_live_changed();
    void _calc_locator();
    void _learn_toggled(bool on);
    bool _learn_key(QKeyEvent* event);
    void _on_ptt_key_chosen();
    std::optional<int> _resolve_ptt_key_code() const;
    void _test_mic();
    void _on_dev_toggled(bool on);
    void _refresh_midi();
    void _edit_mapping();
    void _update_mapping_label();
    void _update_call_hint();
    // ---- profiles
    // The fields as settings: `base` with the dialog's fields written over it.
    Settings _fields_over(const Settings& base) const;
    void _apply_profile(const Profile& profile);
    void _on_profile_selected(int index);
    void _save_profile_as();
    void _delete_profile();
    void _load_profiles();
    void _set_dev(bool on);
    void _log(const QString& text, const char* level) const;

    Settings settings_;  // the dialog's copy: profiles, layout, and what the fields were filled from
    SetupOptions options_;
    NoScrollFilter* no_scroll_;
    int _original_font_scale = 100;
    std::optional<int> _ptt_key_code;  // learned or stored; a key chosen by name drops it
    std::optional<int> _midi_note;     // the MIDI mapping: stored, or chosen in the mapping dialog
    QString _midi_type = QStringLiteral("any");
    bool _loading_profile = false;
    bool _filling = false;                     // fields are set by the program, not chosen by the operator
    QMap<QObject*, QCheckBox*> check_labels_;  // wrapped texts of check boxes
    QWidget* first_bad_ = nullptr;             // the field of the first refused input
};

}  // namespace orvenda
