// The setup dialog's MIDI group, microphone test and developer mode.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "audio/AudioHost.h"
#include "base/Capabilities.h"
#include "base/Constants.h"
#include "base/NetworkConfig.h"
#include "gui/setup/MidiMappingDialog.h"
#include "gui/setup/SetupDialog.h"
#include "i18n/Lang.h"
#include "ptt/MidiPTT.h"

namespace orvenda {

// Creates the same widgets in all cases and then takes one of three ways: MIDI usable, component
// not available, or platform without MIDI. In the last two the controls are disabled rather than
// left out, so other methods can use the pointers without asking for the platform.
void SetupDialog::_build_midi(QVBoxLayout* v) {
    QFormLayout* f;
    v->addWidget(_group(QStringLiteral("🎹 ") + ::tr("settings.midi"), f));
    chk_midi = new QCheckBox(::tr("settings.midi_enable"));
    chk_midi->setToolTip(::tr("settings.midi_tooltip"));
    chk_midi->setAccessibleName(::tr("settings.midi_enable"));
    f->addRow(chk_midi);
    cb_midi_device = new QComboBox;
    cb_midi_device->setMinimumWidth(250);
    cb_midi_device->setAccessibleName(QStringLiteral("MIDI Device"));
    btn_midi_refresh = new QPushButton(QStringLiteral("🔄"));
    btn_midi_refresh->setFixedWidth(36);
    btn_midi_refresh->setToolTip(::tr("settings.midi_refresh"));
    btn_midi_refresh->setAccessibleName(::tr("settings.midi_refresh"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(cb_midi_device, 1);
    row->addWidget(btn_midi_refresh);
    auto* holder = new QWidget;
    holder->setLayout(row);
    f->addRow(::tr("settings.midi_device"), holder);
    sp_midi_channel = new QSpinBox;
    sp_midi_channel->setRange(0, 16);
    // The text replaces the number at the minimum of the range: 0 is shown as "all channels", 1 to
    // 16 as they are.
    sp_midi_channel->setSpecialValueText(::tr("settings.midi_channel_all"));
    sp_midi_channel->setToolTip(::tr("settings.midi_channel_tip"));
    sp_midi_channel->setAccessibleName(::tr("settings.midi_channel_label"));
    f->addRow(::tr("settings.midi_channel_label"), sp_midi_channel);
    btn_midi_mapping = new QPushButton(::tr("settings.midi_edit_mapping"));
    btn_midi_mapping->setToolTip(::tr("settings.midi_mapping_tip"));
    btn_midi_mapping->setAccessibleName(::tr("settings.midi_mapping_tip"));
    btn_midi_mapping->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: #1a1a2a; }").arg(color("accent_cyan")));
    // Left without text here; _update_mapping_label() writes text, style and accessible name.
    lbl_midi_mapping = new QLabel;
    lbl_midi_mapping->setWordWrap(true);
    auto* mrow = new QHBoxLayout;
    mrow->setContentsMargins(0, 0, 0, 0);
    mrow->addWidget(btn_midi_mapping);
    mrow->addWidget(lbl_midi_mapping, 1);
    auto* mholder = new QWidget;
    mholder->setLayout(mrow);
    f->addRow(mholder);

    auto* hint = new QLabel;
    hint->setWordWrap(true);
    if (options_.midi_platform && HAS_MIDI) {
        // Fills the device list right away, so the combo box must exist by now. The refresh button
        // calls the same method later.
        _refresh_midi();
        hint->setText(QStringLiteral("💡 ") + ::tr("settings.midi_mac_hint"));
        hint->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(color("text_dim")));
    } else if (options_.midi_platform) {
        cb_midi_device->addItem(QStringLiteral("MIDI-Komponente nicht installiert"));
        for (QWidget* w : std::initializer_list<QWidget*>{cb_midi_device, btn_midi_refresh, btn_midi_mapping, chk_midi})
            w->setEnabled(false);
        hint->setText(QStringLiteral("⚠️ ") + ::tr("settings.midi_missing"));
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(color("orange")));
    } else {
        // This entry has no data, unlike the port entries of _refresh_midi(), so it cannot be
        // mistaken for the name of a port.
        cb_midi_device->addItem(::tr("settings.midi_unavailable"));
        for (QWidget* w : std::initializer_list<QWidget*>{cb_midi_device, btn_midi_refresh, btn_midi_mapping, chk_midi,
                                                          sp_midi_channel})
            w->setEnabled(false);
        hint->setText(QStringLiteral("⚠️ ") + ::tr("settings.midi_win_hint"));
        hint->setStyleSheet(QStringLiteral("color: %1;").arg(color("orange")));
    }
    f->addRow(hint);
    connect(btn_midi_refresh, &QPushButton::clicked, this, &SetupDialog::_refresh_midi);
    connect(btn_midi_mapping, &QPushButton::clicked, this, &SetupDialog::_edit_mapping);
}

// Reads the ports again and keeps the selection by name, not by position. With ports A and B and B
// selected, B is selected again even if it moved; if B was unplugged, the list stays on the first
// entry, "no device". Of two ports with the same name the first is selected.
void SetupDialog::_refresh_midi() {
    // Must be read before clear(), which drops the entries together with their data.
    const QString was = cb_midi_device->currentData().toString();
    cb_midi_device->clear();
    cb_midi_device->addItem(QStringLiteral("(kein Device)"), QString());
    // Port names come from the devices: plain item text.
    for (const QString& name : MidiPTT::get_devices()) cb_midi_device->addItem(name, name);
    const int i = cb_midi_device->findData(was);
    if (i >= 0) cb_midi_device->setCurrentIndex(i);
}

// Lets the operator choose the MIDI event for PTT on the selected port. Without a port it only
// shows a warning in the mapping label; the mapping itself stays as it was.
void SetupDialog::_edit_mapping() {
    const QString port = cb_midi_device->currentData().toString();
    if (port.isEmpty()) {
        lbl_midi_mapping->setText(QStringLiteral("⚠️ ") + ::tr("midi.no_device"));
        lbl_midi_mapping->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(color("orange")));
        return;
    }
    MidiMappingDialog dialog(this, port, _midi_note, _midi_type);
    // Returning here on a cancel keeps the previous note and type. Both are taken over together
    // below, because the label is built from the pair.
    if (dialog.exec() != QDialog::Accepted) return;
    const auto [note, type] = dialog.get_note();
    _midi_note = note;
    _midi_type = type;
    _update_mapping_label();
}

void SetupDialog::_update_mapping_label() {
    // Tests whether a number is set, not whether it is zero: number 0 is a valid mapping and is
    // shown as such. For the type "cc" and 64 the text ends in "CC 64"; a type other than "note"
    // and "cc", such as the initial "any", is shown as "Code".
    if (!_midi_note) {
        lbl_midi_mapping->setText(::tr("settings.midi_all_events"));
        lbl_midi_mapping->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(color("text_dim")));
    } else {
        const QString kind = _midi_type == QLatin1String("note") ? QStringLiteral("Note")
                             : _midi_type == QLatin1String("cc") ? QStringLiteral("CC")
                                                                 : QStringLiteral("Code");
        lbl_midi_mapping->setText(QStringLiteral("✅ PTT → %1 %2").arg(kind).arg(*_midi_note));
        lbl_midi_mapping->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold; font-size: 11px;").arg(color("green")));
    }
    lbl_midi_mapping->setAccessibleName(lbl_midi_mapping->text());
}

// ---------------------------------------------------------------- microphone test

void SetupDialog::_test_mic() {
    // Each result goes through this helper, so that text, colour and accessible name of the status
    // label change together.
    const auto show = [this](const QString& text, const char* colour) {
        lbl_mic_status->setText(text);
        lbl_mic_status->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(color(colour)));
        lbl_mic_status->setAccessibleName(text);
    };
    if (!HAS_AUDIO || !audio_host_ready()) {
        show(QStringLiteral("❌ ") + ::tr("settings.audio_missing"), "red");
        return;
    }
    show(QStringLiteral("🔄 ") + ::tr("settings.test_mic") + QStringLiteral("..."), "orange");
    // The test runs in the interface's thread, and the event loop does not paint until it returns.
    // Without this immediate repaint the "testing" text would never be seen.
    lbl_mic_status->repaint();
    const QVariant chosen = cb_mic->currentData();
    // Stays -1 when the chosen entry carries no device number; the stream is then opened with -1,
    // and the default input's name is looked up for the message only.
    int device = -1;
    QString name;
    if (chosen.isValid()) {
        device = chosen.toInt();
        const int channels = device_max_input_channels(device);
        // A negative count means that the device is not there, zero that it has no input. The
        // order matters, since the second check alone would also catch the negative value and give
        // the wrong reason.
        if (channels < 0) {
            show(QStringLiteral("❌ Device [%1] not found!").arg(device), "red");
            return;
        }
        if (channels < 1) {
            show(QStringLiteral("❌ Device [%1] has no audio input!").arg(device), "red");
            return;
        }
        name = device_name(device);
        if (name.isEmpty()) name = QStringLiteral("Unbekannt");
    } else {
        name = device_name(default_input_device());
        if (name.isEmpty()) name = QStringLiteral("Standard");
    }
    AudioStream stream;
    AudioError error;
    if (!stream.open(AudioStream::Direction::Input, device, AudioStream::Format::Int16, 1, 16000, 1024, error)) {
        // Either the code or the text is enough to show the no-access message. Other failures show
        // the error text of the audio layer.
        if (error.code == -9999 || error.text.contains(QLatin1String("Unanticipated")))
            show(::tr("settings.mic_no_access"), "red");
        else
            show(QStringLiteral("❌ Error: %1").arg(error.text), "red");
        return;
    }
    int peak = 0;
    std::vector<std::int16_t> buffer(1024);
    // Ten blocks of 1024 samples at 16000 per second are 10240 samples, or 0.64 seconds of sound.
    // A failed read is skipped but still counts as one of the ten; if all fail, the peak stays 0
    // and the microphone is reported as quiet.
    for (int i = 0; i < 10; ++i) {
        if (!stream.read(buffer.data(), 1024)) continue;
        // The loudest sample counts, regardless of sign. The sample is widened to int first,
        // because the magnitude of -32768 does not fit into 16 bits.
        for (std::int16_t s : buffer) peak = std::max(peak, std::abs(int(s)));
    }
    stream.close();
    // Percent of full scale, cut to a whole number, so "above 5" means at least 6 percent: a peak
    // of 1967 gives 6 and passes, 1966 gives 5 and is reported as quiet.
    const int level = int(peak / 32768.0 * 100);
    if (level > 5)
        show(::tr("settings.mic_ok", {{"level_pct", level}, {"device", name.left(30)}}), "green");
    else
        show(::tr("settings.mic_quiet", {{"level_pct", level}}), "orange");
}

// ---------------------------------------------------------------- developer mode

void SetupDialog::_set_dev(bool on) {
    // Keeps `toggled` from firing. Without it, ticking the box from the program would open the
    // password prompt in _on_dev_toggled().
    const QSignalBlocker block(chk_dev);
    chk_dev->setChecked(on);
}

void SetupDialog::_on_dev_toggled(bool on) {
    // Switching the mode off needs no password.
    if (!on) return;
    const auto entry =
        options_.prompts.ask_text(this, QStringLiteral("Entwicklermodus"), ::tr("settings.dev_password_label"), true);
    const std::string& password = network().dev_password;
    // An installation without a password has no developer mode.
    if (entry && !password.empty() && entry->toStdString() == password) return;
    // The box is already ticked when the signal arrives, so a refusal has to take the tick back. A
    // cancelled prompt does this silently; the warning below appears only when something was
    // confirmed.
    _set_dev(false);
    if (entry) options_.prompts.warn(this, ::tr("settings.error_title"), ::tr("settings.wrong_password"));
}

}  // namespace orvenda
