/*
 * Listens to a MIDI port for a limited time and turns what is pressed into a PTT mapping, which
 * the caller reads with get_note. start_detection opens the port and starts a thread that only
 * queues messages in detected_events_ under mutex_. On the GUI thread, detect_timer_ calls
 * _take_detected to empty that queue, log the events and update ptt_note_ and ptt_type_, so
 * widgets are touched there alone. stop_detection, reached by the end timer, by done or by the
 * destructor, ends the thread before it lets go of the port.
 */
#include "gui/setup/MidiMappingDialog.h"

#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Capabilities.h"
#include "base/Constants.h"
#include "gui/AccessibleTexts.h"
#include "gui/OutsideText.h"
#include "i18n/Lang.h"
#include "ptt/MidiApi.h"

namespace orvenda {

MidiMappingDialog::MidiMappingDialog(QWidget* parent, const QString& port_name, std::optional<int> current_note,
                                     const QString& current_type)
    : QDialog(parent),
      port_name_(port_name),
      ptt_note_(current_note),
      detect_timer_(new QTimer(this)),
      end_timer_(new QTimer(this)) {
    // The type is set only together with a number; an empty type becomes "any".
    if (current_note) ptt_type_ = current_type.isEmpty() ? QStringLiteral("any") : current_type;
    setWindowTitle(QStringLiteral("🎹 ") + ::tr("midi.title"));
    setModal(true);
    setMinimumSize(420, 350);
    setStyleSheet(QStringLiteral("QDialog { background: %1; color: %2; }"
                                 "QLabel { color: %2; } QGroupBox { color: %2; border: 1px solid %3;"
                                 " border-radius: 8px; margin-top: 14px; padding-top: 10px; font-weight: bold; }"
                                 "QGroupBox::title { subcontrol-origin: margin; left: 10px; }"
                                 "QPlainTextEdit { background: %4; color: %2; border: 1px solid %3; }"
                                 "QPushButton:focus { outline: 2px solid %5; }")
                      .arg(color("bg"), color("text"), color("border"), color("bg_dark"), color("accent_cyan")));
    auto* v = new QVBoxLayout(this);
    lbl_device = new QLabel;
    // The port name comes from the device: plain text.
    show_outside(lbl_device,
                 ::tr("midi.device", {{"name", port_name.isEmpty() ? ::tr("midi.not_connected") : port_name}}));
    lbl_device->setStyleSheet(
        QStringLiteral("color: %1; font-weight: bold; font-size: 13px;").arg(color("accent_cyan")));
    v->addWidget(lbl_device);

    auto* group = new QGroupBox(QStringLiteral("🎤 ") + ::tr("midi.ptt_mapping"));
    auto* g = new QVBoxLayout(group);
    lbl_current = new QLabel;
    g->addWidget(lbl_current);
    btn_detect = new QPushButton(QStringLiteral("🔍 ") + ::tr("midi.detect"));
    btn_detect->setAccessibleName(::tr("midi.detect"));
    btn_detect->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px; }"
                                             "QPushButton:hover { background: #d68910; }")
                                  .arg(color("orange")));
    g->addWidget(btn_detect);
    lbl_status = new QLabel;
    lbl_status->setWordWrap(true);
    g->addWidget(lbl_status);
    log_view = new QPlainTextEdit;
    log_view->setReadOnly(true);
    log_view->setMaximumHeight(120);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    log_view->setFont(mono);
    log_view->setAccessibleName(accessible_text("midi_events"));
    g->addWidget(log_view);
    v->addWidget(group);
    auto* hint = new QLabel(::tr("midi.hint"));
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(color("text_dim")));
    v->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btn_clear = new QPushButton(QStringLiteral("🗑️ ") + ::tr("midi.clear_mapping"));
    btn_clear->setAccessibleName(::tr("midi.clear_mapping"));
    btn_clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; padding: 6px; }"
                                            "QPushButton:hover { background: #c0392b; }")
                                 .arg(color("red")));
    btn_save = new QPushButton(QStringLiteral("✅ ") + ::tr("midi.save"));
    btn_save->setAccessibleName(::tr("midi.save"));
    btn_save->setDefault(true);
    buttons->addWidget(btn_clear);
    buttons->addWidget(btn_save);
    v->addLayout(buttons);

    _show_current();
    tidy_accessible(this);
    // Both timers are only prepared here: they start once start_detection has opened the port, one
    // ticking repeatedly to collect events and the other firing once to end the listening.
    detect_timer_->setInterval(DETECT_TICK_MS);
    end_timer_->setSingleShot(true);
    connect(detect_timer_, &QTimer::timeout, this, &MidiMappingDialog::_take_detected);
    connect(end_timer_, &QTimer::timeout, this, &MidiMappingDialog::stop_detection);
    connect(btn_detect, &QPushButton::clicked, this, &MidiMappingDialog::start_detection);
    connect(btn_clear, &QPushButton::clicked, this, &MidiMappingDialog::_clear);
    connect(btn_save, &QPushButton::clicked, this, &QDialog::accept);
    plain_labels(this);
}

// Covers a dialog deleted without passing through done: the thread is told to stop before the
// port, mutex and queue it uses are destroyed as members.
MidiMappingDialog::~MidiMappingDialog() {
    stop_detection();
}

// Without a number the type is reported as "any", whatever was mapped before.
std::pair<std::optional<int>, QString> MidiMappingDialog::get_note() const {
    if (!ptt_note_) return {std::nullopt, QStringLiteral("any")};
    return {ptt_note_, ptt_type_.value_or(QStringLiteral("any"))};
}

void MidiMappingDialog::_status(const QString& text, const char* colour, bool bold) {
    lbl_status->setText(text);
    lbl_status->setStyleSheet(
        QStringLiteral("color: %1;%2").arg(color(colour), bold ? QStringLiteral(" font-weight: bold;") : QString()));
    lbl_status->setAccessibleName(reader_text(text));
}

void MidiMappingDialog::_show_current() {
    if (!ptt_note_) {
        lbl_current->setText(::tr("midi.no_mapping"));
        lbl_current->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(color("text_dim")));
    } else {
        const QString type = ptt_type_.value_or(QString());
        // Types other than "note" and "cc", such as "any", get the neutral code text, since the
        // number alone does not tell a note from a controller.
        lbl_current->setText(QStringLiteral("✅ ") +
                             (type == QLatin1String("note") ? ::tr("midi.ptt_note", {{"note", *ptt_note_}})
                              : type == QLatin1String("cc") ? ::tr("midi.ptt_cc", {{"cc", *ptt_note_}})
                                                            : ::tr("acc.midi_ptt_code", {{"code", *ptt_note_}})));
        lbl_current->setStyleSheet(
            QStringLiteral("color: %1; font-weight: bold; font-size: 12px;").arg(color("green")));
        lbl_current->setAccessibleName(reader_text(lbl_current->text()));
    }
    lbl_current->setAccessibleName(lbl_current->text());
}

// Does nothing while already listening. A missing port name or a build without MIDI support only
// shows a message and leaves the mapping as it was.
void MidiMappingDialog::start_detection() {
    if (listening_) return;
    if (port_name_.isEmpty() || !HAS_MIDI) {
        _status(QStringLiteral("⚠️ ") + ::tr("midi.no_device"), "red");
        return;
    }
    {
        // Drops events left from an earlier run, so that they cannot be learned in this one.
        std::lock_guard<std::mutex> lock(mutex_);
        detected_events_.clear();
    }
    log_view->clear();
    _status(QStringLiteral("⏳ ") + ::tr("midi.waiting"), "orange", true);
    btn_detect->setEnabled(false);
    btn_detect->setText(QStringLiteral("⏳ ") + ::tr("midi.listening"));
    listen_port_ = std::make_unique<MidiInput>("Orvenda detect");
    const QString error = open_input_port(*listen_port_, port_name_, "Orvenda detect");
    // An empty string means the port is open. On failure the button is restored here, because
    // listening_ is still false and stop_detection would return without doing so.
    if (!error.isEmpty()) {
        listen_port_.reset();
        _status(QStringLiteral("⚠️ ") + ::tr("midi.port_error", {{"error", error}}), "red");
        btn_detect->setEnabled(true);
        btn_detect->setText(QStringLiteral("🔍 ") + ::tr("midi.detect"));
        return;
    }
    listening_ = true;
    // The thread borrows this pointer while listen_port_ keeps ownership, so the thread has to end
    // before listen_port_ is reset.
    MidiInput* in = listen_port_.get();
    listen_thread_.start([this, in](const StopToken& token) {
        std::vector<unsigned char> message;
        while (!token.stop_requested()) {
            // The inner loop takes all waiting messages in one go; an empty one means the port has
            // no more, and the thread then sleeps for 5 ms before it asks again.
            while (!token.stop_requested()) {
                in->port().getMessage(&message);
                if (!in->take_error().empty()) return;  // a read error ends detection's reading
                if (message.empty()) break;
                // The upper four bits of the first byte hold the message kind and the lower four
                // the channel: 0x92 is kind 0x90 on channel 2, counted from zero.
                const unsigned kind = message[0] & 0xF0u;
                // Keeps note off (0x80), note on (0x90) and control change (0xB0). The length
                // check is what lets _take_detected read m[1] and m[2] without checking again.
                if (message.size() >= 3 && (kind == 0x80 || kind == 0x90 || kind == 0xB0)) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    detected_events_.push_back(message);
                }
            }
            token.sleep_for(std::chrono::milliseconds(5));
        }
    });
    detect_timer_->start();
    // detect_ms is read at this point, so a changed value counts from the next start.
    end_timer_->start(detect_ms);
}

void MidiMappingDialog::_take_detected() {
    std::vector<std::vector<unsigned char>> events;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping empties the shared queue in one short step, so the reading thread does not wait
        // for the lock while the log and labels are updated.
        events.swap(detected_events_);
    }
    for (const auto& m : events) {
        const unsigned kind = m[0] & 0xF0u, channel = m[0] & 0x0Fu;
        const int number = m[1], value = m[2];
        // A note on with velocity 0 is MIDI's other form of note off and is only logged as one.
        // Each real note replaces the mapping, so pressing 60 and then 62 leaves 62.
        if (kind == 0x90 && value > 0) {
            log_view->appendPlainText(
                QStringLiteral("▶ NoteOn:  Note=%1  Vel=%2  Ch=%3").arg(number).arg(value).arg(channel));
            ptt_note_ = number;
            ptt_type_ = QStringLiteral("note");
            _status(QStringLiteral("✅ ") + ::tr("midi.detected_note", {{"note", number}}), "green", true);
            lbl_current->setText(QStringLiteral("✅ ") + ::tr("midi.ptt_note", {{"note", number}}));
            lbl_current->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color("green")));
        } else if (kind == 0x80 || kind == 0x90) {
            log_view->appendPlainText(
                QStringLiteral("■ NoteOff: Note=%1  Vel=%2  Ch=%3").arg(number).arg(value).arg(channel));
        } else {
            log_view->appendPlainText(
                QStringLiteral("◆ CC:      CC=%1  Val=%2  Ch=%3").arg(number).arg(value).arg(channel));
            // A controller counts only when pushed into its upper half, 64 to 127, and only while
            // nothing is mapped: 127 is taken, 20 is just logged. A mapping passed to the
            // constructor blocks it too, until _clear removes it.
            if (value > 63 && !ptt_note_) {
                ptt_note_ = number;
                ptt_type_ = QStringLiteral("cc");
                _status(QStringLiteral("✅ ") + ::tr("midi.detected_cc", {{"cc", number}}), "green", true);
                lbl_current->setText(QStringLiteral("✅ ") + ::tr("midi.ptt_cc", {{"cc", number}}));
                lbl_current->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(color("green")));
            }
        }
        lbl_current->setAccessibleName(lbl_current->text());
    }
}

void MidiMappingDialog::stop_detection() {
    if (!listening_) return;
    // Reset first, so that a further call, such as the destructor's after done, returns at once.
    listening_ = false;
    // The thread is stopped before the queue is emptied for the last time and before the port is
    // closed, because it both fills the one and reads from the other.
    listen_thread_.stop(std::chrono::milliseconds(1000));
    detect_timer_->stop();
    end_timer_->stop();
    _take_detected();  // what arrived before the end still counts
    try {
        listen_port_->port().closePort();
    } catch (...) {
        // A port whose device is gone may refuse to close; dropping it below releases it.
    }
    listen_port_.reset();
    btn_detect->setEnabled(true);
    btn_detect->setText(QStringLiteral("🔍 ") + ::tr("midi.detect"));
    // With a mapping, old or just learned, the status text stays as it is.
    if (!ptt_note_) _status(QStringLiteral("⏰ ") + ::tr("midi.timeout"), "orange");
}

// Clears the mapping without ending a running detection, so the next note or pushed controller can
// be learned straight away.
void MidiMappingDialog::_clear() {
    ptt_note_.reset();
    ptt_type_.reset();
    _show_current();
    _status(::tr("midi.mapping_cleared"), "text_dim");
}

// QDialog's accept and reject both come through here. Stopping before the base call means that
// get_note already includes the last queued events when the finished signal goes out.
void MidiMappingDialog::done(int result) {
    stop_detection();  // confirm, cancel and close all end the listening at once
    QDialog::done(result);
}

}  // namespace orvenda
