#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <vector>

#include "base/ThreadSet.h"

namespace orvenda {

class Signals;

// Which MIDI control keys the transmitter.
struct MidiMapping {
    int channel = 0;                            // 1–16; 0 accepts every channel
    std::optional<int> note_filter;             // note or controller number; none: every note and controller
    QString note_type = QStringLiteral("any");  // "any", "note" or "cc"
};

// What one MIDI message means for PTT: true press, false release, nothing when it is ignored.
std::optional<bool> midi_ptt_action(const std::vector<unsigned char>& message, const MidiMapping& mapping);

// Listens on one MIDI input port on a thread of its own and reports the mapped control as midi_ptt.
class MidiPTT {
public:
    static constexpr std::chrono::milliseconds POLL_INTERVAL{5};
    static constexpr std::chrono::milliseconds STOP_WAIT{1000};
    // Back ends report no error when a port vanishes; its absence from the port list is the sign.
    static constexpr std::chrono::milliseconds PRESENCE_INTERVAL{500};

    explicit MidiPTT(Signals* sig);
    ~MidiPTT();
    MidiPTT(const MidiPTT&) = delete;
    MidiPTT& operator=(const MidiPTT&) = delete;

    // Names of the MIDI input ports; empty (with a console line) when listing fails.
    static QStringList get_devices();
    // The same, with the reason instead of the console line; nullopt when listing failed.
    static std::optional<QStringList> list_devices(QString* error);

    // Does nothing when MIDI input is not available or the name is empty.
    void start(const QString& device_name, int channel = 0, std::optional<int> note_filter = std::nullopt,
               const QString& note_type = QStringLiteral("any"));
    void stop();

    // The listen loop runs; false again after stop or when the port failed or vanished.
    bool running() const { return loop_.active(); }
    // Started and not stopped; stays set when the port failed, so unchanged settings do not restart it.
    bool enabled() const { return enabled_; }
    const QString& device_name() const { return device_name_; }
    const MidiMapping& mapping() const { return mapping_; }

private:
    Signals* sig_;
    bool enabled_ = false;
    QString device_name_;
    MidiMapping mapping_;
    // One stop token per started loop: a loop left behind by a slow stop never sees a later start's token.
    LoopThread loop_{STOP_WAIT};
};

}  // namespace orvenda
