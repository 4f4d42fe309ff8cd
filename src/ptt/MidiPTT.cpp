/*
 * Turns the messages of one MIDI input port into press and release signals for the hub. start()
 * hands copies of the device name and mapping to a loop thread, where listen_loop polls RtMidi's
 * queue, runs each message through midi_ptt_action and emits the result inside the token's guard.
 * The stop token works both ways: stop() ends the loop through it, and a loop that fails by itself
 * sets it too, so that running() turns false. Whether it was already set when the loop ends
 * decides if a disconnect is logged.
 */
#include "ptt/MidiPTT.h"

#include <exception>
#include <stdexcept>
#include <system_error>

#include "base/Console.h"
#include "base/Signals.h"
#include "ptt/MidiApi.h"

namespace orvenda {

namespace {

constexpr unsigned char NOTE_OFF = 0x80;
constexpr unsigned char NOTE_ON = 0x90;
constexpr unsigned char CONTROL_CHANGE = 0xB0;

// Every hub call of the loop runs inside the token's guard: a loop released by a slow stop never reaches the hub.
void log_line(const StopToken& token, Signals* sig, const QString& text, const char* level) {
    token.guard([&] { emit sig->log(text, QLatin1String(level)); });
}

struct ListenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void listen_loop(const StopToken& token, Signals* sig, const QString& device, const MidiMapping& mapping) {
    const auto running = [&token] { return !token.stop_requested(); };
    MidiInput in("Orvenda");
    const QString open_error = open_input_port(in, device, "Orvenda PTT");
    if (!open_error.isEmpty()) {
        // Read before request_stop(), which would make running() false. When a stop was requested
        // during the opening, the failure stays unreported.
        const bool report = running();
        token.request_stop();  // not running any more by the time the hub hears of it
        if (report) log_line(token, sig, QStringLiteral("❌ MIDI Fehler: %1").arg(open_error), "err");
        return;
    }
    if (running()) log_line(token, sig, QStringLiteral("🎹 MIDI verbunden: %1").arg(device), "ok");

    try {
        std::vector<unsigned char> message;
        auto next_presence_check = std::chrono::steady_clock::now() + MidiPTT::PRESENCE_INTERVAL;
        while (running()) {
            // Empties the queue before sleeping, so a burst of messages is not spread over one
            // poll interval each. The stop request is checked for each message, so a steady flow
            // cannot hold up the end of the loop.
            while (running()) {
                in.port().getMessage(&message);
                const std::string error = in.take_error();
                // Failures that come through the callback are rethrown here, so they take the same
                // way out as RtMidi's own exceptions.
                if (!error.empty()) throw ListenError(error);
                if (message.empty()) break;
                if (const std::optional<bool> pressed = midi_ptt_action(message, mapping))
                    token.guard([&] { emit sig->midi_ptt(*pressed); });
            }
            // Listing happens at most every 500 ms, which is about once in a hundred polls of 5
            // ms.
            if (std::chrono::steady_clock::now() >= next_presence_check) {
                const std::optional<QStringList> names = in.port_names();
                if (!names) throw ListenError(in.error());
                if (!names->contains(device))
                    throw ListenError(QStringLiteral("Gerät nicht mehr vorhanden: %1").arg(device).toStdString());
                // Counted from the end of the listing, so a slow back end does not cause one check
                // right after another.
                next_presence_check = std::chrono::steady_clock::now() + MidiPTT::PRESENCE_INTERVAL;
            }
            token.sleep_for(MidiPTT::POLL_INTERVAL);
        }
    } catch (const RtMidiError& e) {
        if (running())
            log_line(token, sig, QStringLiteral("⚠️ MIDI: %1").arg(QString::fromStdString(e.getMessage())), "warn");
    } catch (const std::exception& e) {
        if (running()) log_line(token, sig, QStringLiteral("⚠️ MIDI: %1").arg(QString::fromUtf8(e.what())), "warn");
    }

    try {
        in.port().closePort();
    } catch (...) {
        // Closing a port whose device is gone may fail; nothing is left to release then.
    }
    // Still running here means that nobody asked for the end. The order matters: after
    // request_stop() the two cases could not be told apart. A failure therefore logs its reason
    // first and the disconnect second.
    const bool lost = running();
    token.request_stop();
    if (lost) log_line(token, sig, QStringLiteral("🎹 MIDI getrennt"), "warn");
}

}  // namespace

// Example with channel 1 and no filter: 0x90 60 100 has channel bits 0, which match 1 - 1, and
// gives a press; 0x90 60 0 gives a release; 0x91 60 100 is ignored.
std::optional<bool> midi_ptt_action(const std::vector<unsigned char>& message, const MidiMapping& mapping) {
    // Keeps the reads of bytes 1 and 2 below in bounds; it also drops empty and two-byte messages
    // such as a program change.
    if (message.size() < 3) return std::nullopt;
    const unsigned char status = message[0];
    const unsigned char kind = status & 0xF0;
    const int channel = status & 0x0F;
    // Only channel messages (0x80–0xEF) carry a channel; the three kinds handled below all do.
    if (mapping.channel > 0 && status < 0xF0 && channel != mapping.channel - 1) return std::nullopt;

    const int number = message[1];
    const int value = message[2];
    const bool wants_number = mapping.note_filter.has_value();
    if (kind == NOTE_ON || kind == NOTE_OFF) {
        // The filter compares numbers only where the type admits notes. Type "cc" ends in the
        // second branch with or without a filter, so it ignores every note.
        if (wants_number && (mapping.note_type == QLatin1String("note") || mapping.note_type == QLatin1String("any"))) {
            if (number != *mapping.note_filter) return std::nullopt;
        } else if (mapping.note_type == QLatin1String("cc")) {
            return std::nullopt;
        }
        // A note-on with velocity 0 is MIDI's other way to send a note-off, so it counts as a
        // release.
        return kind == NOTE_ON && value > 0;
    }
    if (kind == CONTROL_CHANGE) {
        // With type "any" a filter of 64 accepts both note 64 and controller 64.
        if (wants_number && (mapping.note_type == QLatin1String("cc") || mapping.note_type == QLatin1String("any"))) {
            if (number != *mapping.note_filter) return std::nullopt;
        } else if (mapping.note_type == QLatin1String("note")) {
            return std::nullopt;
        }
        // The upper half of 0 to 127 is a press: 63 releases, 64 presses. Nothing is compared with
        // the previous value, so a moving fader reports a press for every step above 63.
        return value > 63;
    }
    return std::nullopt;
}

MidiPTT::MidiPTT(Signals* sig) : sig_(sig) {}

MidiPTT::~MidiPTT() {
    stop();
}

std::optional<QStringList> MidiPTT::list_devices(QString* error) {
    MidiInput in("Orvenda list");
    std::optional<QStringList> names = in.port_names();
    // The text is written only on failure, so on success the caller's string keeps what it held.
    if (!names && error) *error = QString::fromStdString(in.error());
    return names;
}

QStringList MidiPTT::get_devices() {
    QString error;
    const std::optional<QStringList> names = list_devices(&error);
    if (names) return *names;
    console_line(QStringLiteral("MIDI: Fehler beim Auflisten: %1").arg(error));
    return {};
}

void MidiPTT::start(const QString& device_name, int channel, std::optional<int> note_filter, const QString& note_type) {
    // Comes before the checks below, so a call with an empty name still ends the previous loop and
    // leaves enabled() false.
    stop();
    if (device_name.isEmpty() || !choose_midi_api().api) return;
    device_name_ = device_name;
    mapping_ = MidiMapping{channel, note_filter, note_type};
    enabled_ = true;
    try {
        // Everything is captured by value and this is left out, because a loop released by a slow
        // stop can outlive the object.
        loop_.start([sig = sig_, device = device_name_, mapping = mapping_](const StopToken& token) {
            try {
                listen_loop(token, sig, device, mapping);
            } catch (...) {
                // listen_loop reports its own failures; nothing may escape a thread.
            }
        });
    } catch (const std::system_error& e) {
        // The thread could not be created, so no loop token exists and a fresh one serves for the
        // guard. enabled_ stays set, as it does after a port failure.
        log_line(StopToken(), sig_, QStringLiteral("❌ MIDI Fehler: %1").arg(QString::fromUtf8(e.what())), "err");
    }
}

void MidiPTT::stop() {
    enabled_ = false;
    // The loop notices within one poll interval; one stuck inside the MIDI library is released and left to end
    // on its own, cut off from the hub.
    loop_.stop(STOP_WAIT);
}

}  // namespace orvenda
