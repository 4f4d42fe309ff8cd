#pragma once

#include <RtMidi.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

namespace orvenda {

// The RtMidi back end that works on this machine. Linux builds carry ALSA and JACK, and without an ALSA
// sequencer (containers, machines without /dev/snd) the default input throws; so every compiled back end
// is tried in RtMidi's order and the first one that can list input ports wins. A success is remembered.
struct MidiApiChoice {
    std::optional<RtMidi::Api> api;
    std::string error;  // why none works, when api is empty
};
MidiApiChoice choose_midi_api();

// An RtMidi input whose errors are collected instead of printed or thrown: RtMidi reports some failures
// (a JACK server that is gone, a port that cannot be created) only through its error callback.
class MidiInput {
public:
    // Throws nothing; ok() is false and error() tells why when the back end could not be set up.
    explicit MidiInput(const char* client_name, unsigned int queue_size = 1024);
    // RtMidi keeps a pointer to this object for its error callback.
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    bool ok() const { return in_ != nullptr; }
    // The last error reported since the last take_error(), then cleared; empty when there was none.
    std::string take_error();
    const std::string& error() const { return error_; }

    RtMidiIn& port() { return *in_; }

    // Input port names; nullopt (and error set) when listing failed.
    std::optional<QStringList> port_names();

private:
    static void on_error(RtMidiError::Type type, const std::string& text, void* self);

    std::unique_ptr<RtMidiIn> in_;
    std::string error_;
};

// Opens the input port named device on `in`; the reason when that fails, empty when it is open.
QString open_input_port(MidiInput& in, const QString& device, const char* port_name);

}  // namespace orvenda
