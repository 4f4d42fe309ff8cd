/*
 * Finds an RtMidi back end that can count input ports and wraps an RtMidiIn so that its failures
 * end up as stored text. The MidiInput constructor takes its back end from choose_midi_api, and
 * open_input_port then uses a MidiInput to turn a device name into a port number and open it. The
 * callback and the methods share error_, so stale text is cleared before a library call and the
 * field is read again after it.
 */
#include "ptt/MidiApi.h"

#include <exception>
#include <mutex>
#include <vector>

#include "base/LibraryMessages.h"

namespace orvenda {

// The lock is held for the whole probe, so a second caller waits and then gets the remembered
// result. A failure is not stored: the next call probes again.
MidiApiChoice choose_midi_api() {
    static std::mutex mutex;
    static std::optional<RtMidi::Api> chosen;
    std::lock_guard<std::mutex> lock(mutex);
    if (chosen) return {chosen, {}};
    route_audio_library_messages();

    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    std::string last_error = "keine MIDI-Schnittstelle";
    for (RtMidi::Api api : apis) {
        // The dummy back end opens without error and reports no ports, so it would win over a
        // later one that works.
        if (api == RtMidi::RTMIDI_DUMMY) continue;
        try {
            std::unique_ptr<RtMidiIn> in;
            with_library_cerr("MIDI", [&] { in = std::make_unique<RtMidiIn>(api, "Orvenda probe"); });
            // A JACK back end without a running server only warns; it still counts, the server may come later.
            in->setErrorCallback([](RtMidiError::Type, const std::string&, void*) {});
            (void)in->getPortCount();
            chosen = api;
            return {chosen, {}};
        } catch (const RtMidiError& e) {
            // Each failure overwrites the one before, so the caller sees the reason of the last
            // back end tried.
            last_error = e.getMessage();
        } catch (const std::exception& e) {
            last_error = e.what();
        }
    }
    return {std::nullopt, last_error};
}

MidiInput::MidiInput(const char* client_name, unsigned int queue_size) {
    const MidiApiChoice choice = choose_midi_api();
    if (!choice.api) {
        error_ = choice.error;
        return;
    }
    try {
        with_library_cerr("MIDI", [&] { in_ = std::make_unique<RtMidiIn>(*choice.api, client_name, queue_size); });
        in_->setErrorCallback(&MidiInput::on_error, this);
        // Only note and controller messages matter; the rest would only fill the queue.
        in_->ignoreTypes(true, true, true);
    } catch (const RtMidiError& e) {
        // The exception may come after in_ was set; without the reset ok() would report a
        // half-configured input as usable.
        in_.reset();
        error_ = e.getMessage();
    } catch (const std::exception& e) {
        in_.reset();
        error_ = e.what();
    }
}

void MidiInput::on_error(RtMidiError::Type type, const std::string& text, void* self) {
    // Debug chatter is not an error; a warning is (RtMidi warns when the JACK server is missing).
    if (type == RtMidiError::DEBUG_WARNING) return;
    static_cast<MidiInput*>(self)->error_ = text;
}

std::string MidiInput::take_error() {
    std::string e;
    e.swap(error_);
    return e;
}

std::optional<QStringList> MidiInput::port_names() {
    if (!in_) return std::nullopt;
    try {
        // Drops older text, so that whatever stands in error_ after the loop comes from this
        // listing.
        take_error();
        QStringList names;
        const unsigned int count = in_->getPortCount();
        for (unsigned int i = 0; i < count; ++i) names << QString::fromStdString(in_->getPortName(i));
        if (!error_.empty()) return std::nullopt;
        return names;
    } catch (const RtMidiError& e) {
        error_ = e.getMessage();
    } catch (const std::exception& e) {
        error_ = e.what();
    }
    return std::nullopt;
}

QString open_input_port(MidiInput& in, const QString& device, const char* port_name) {
    if (!in.ok()) return QString::fromStdString(in.error());
    const std::optional<QStringList> names = in.port_names();
    if (!names) return QString::fromStdString(in.error());
    // A name's place in the list is its port number. Of several ports with the same name the first
    // is taken.
    const int index = names->indexOf(device);
    if (index < 0) return QStringLiteral("Port nicht gefunden: %1").arg(device);
    try {
        in.take_error();
        in.port().openPort(static_cast<unsigned int>(index), port_name);
        const std::string error = in.take_error();
        // Checked before isPortOpen because the callback's text gives the cause, while the check
        // below only knows that the port is not open.
        if (!error.empty()) return QString::fromStdString(error);
        if (!in.port().isPortOpen()) return QStringLiteral("Port lässt sich nicht öffnen: %1").arg(device);
    } catch (const RtMidiError& e) {
        return QString::fromStdString(e.getMessage());
    }
    return {};
}

}  // namespace orvenda
