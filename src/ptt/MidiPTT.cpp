#include "ptt/MidiPTT.h"

#include "app/Console.h"
#include "app/Signals.h"
#include "ptt/MidiApi.h"

#include <exception>
#include <stdexcept>
#include <system_error>

namespace orvenda {

namespace {

constexpr unsigned char NOTE_OFF = 0x80;
constexpr unsigned char NOTE_ON = 0x90;
constexpr unsigned char CONTROL_CHANGE = 0xB0;

void log_line(Signals* sig, const QString& text, const char* level) {
    emit sig->log(text, QLatin1String(level));
}

struct ListenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Opens the port named device; the reason when that fails.
QString open_port(MidiInput& in, const QString& device) {
    if (!in.ok()) return QString::fromStdString(in.error());
    const std::optional<QStringList> names = in.port_names();
    if (!names) return QString::fromStdString(in.error());
    const int index = names->indexOf(device);
    if (index < 0) return QStringLiteral("Port nicht gefunden: %1").arg(device);
    try {
        in.take_error();
        in.port().openPort(static_cast<unsigned int>(index), "Orvenda PTT");
        const std::string error = in.take_error();
        if (!error.empty()) return QString::fromStdString(error);
        if (!in.port().isPortOpen()) return QStringLiteral("Port lässt sich nicht öffnen: %1").arg(device);
    } catch (const RtMidiError& e) {
        return QString::fromStdString(e.getMessage());
    }
    return {};
}

void listen_loop(Signals* sig, const std::shared_ptr<std::atomic<bool>>& running, const QString& device,
                 const MidiMapping& mapping) {
    MidiInput in("Orvenda");
    const QString open_error = open_port(in, device);
    if (!open_error.isEmpty()) {
        if (*running) log_line(sig, QStringLiteral("❌ MIDI Fehler: %1").arg(open_error), "err");
        *running = false;
        return;
    }
    if (*running) log_line(sig, QStringLiteral("🎹 MIDI verbunden: %1").arg(device), "ok");

    try {
        std::vector<unsigned char> message;
        auto next_presence_check = std::chrono::steady_clock::now() + MidiPTT::PRESENCE_INTERVAL;
        while (*running) {
            while (*running) {
                in.port().getMessage(&message);
                const std::string error = in.take_error();
                if (!error.empty()) throw ListenError(error);
                if (message.empty()) break;
                if (const std::optional<bool> pressed = midi_ptt_action(message, mapping)) emit sig->midi_ptt(*pressed);
            }
            if (std::chrono::steady_clock::now() >= next_presence_check) {
                const std::optional<QStringList> names = in.port_names();
                if (!names) throw ListenError(in.error());
                if (!names->contains(device))
                    throw ListenError(QStringLiteral("Gerät nicht mehr vorhanden: %1").arg(device).toStdString());
                next_presence_check = std::chrono::steady_clock::now() + MidiPTT::PRESENCE_INTERVAL;
            }
            std::this_thread::sleep_for(MidiPTT::POLL_INTERVAL);
        }
    } catch (const RtMidiError& e) {
        if (*running)
            log_line(sig, QStringLiteral("⚠️ MIDI: %1").arg(QString::fromStdString(e.getMessage())), "warn");
    } catch (const std::exception& e) {
        if (*running) log_line(sig, QStringLiteral("⚠️ MIDI: %1").arg(QString::fromUtf8(e.what())), "warn");
    }

    try {
        in.port().closePort();
    } catch (...) {
        // Closing a port whose device is gone may fail; nothing is left to release then.
    }
    if (*running) log_line(sig, QStringLiteral("🎹 MIDI getrennt"), "warn");
    *running = false;
}

}  // namespace

std::optional<bool> midi_ptt_action(const std::vector<unsigned char>& message, const MidiMapping& mapping) {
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
        if (wants_number && (mapping.note_type == QLatin1String("note") || mapping.note_type == QLatin1String("any"))) {
            if (number != *mapping.note_filter) return std::nullopt;
        } else if (mapping.note_type == QLatin1String("cc")) {
            return std::nullopt;
        }
        return kind == NOTE_ON && value > 0;
    }
    if (kind == CONTROL_CHANGE) {
        if (wants_number && (mapping.note_type == QLatin1String("cc") || mapping.note_type == QLatin1String("any"))) {
            if (number != *mapping.note_filter) return std::nullopt;
        } else if (mapping.note_type == QLatin1String("note")) {
            return std::nullopt;
        }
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
    stop();
    if (device_name.isEmpty() || !choose_midi_api().api) return;
    device_name_ = device_name;
    mapping_ = MidiMapping{channel, note_filter, note_type};
    enabled_ = true;
    running_ = std::make_shared<std::atomic<bool>>(true);

    std::promise<void> done;
    finished_ = done.get_future();
    try {
        thread_ = std::thread([sig = sig_, running = running_, device = device_name_, mapping = mapping_,
                               done = std::move(done)]() mutable {
            try {
                listen_loop(sig, running, device, mapping);
            } catch (...) {
                // listen_loop reports its own failures; nothing may escape a thread.
                *running = false;
            }
            done.set_value();
        });
    } catch (const std::system_error& e) {
        *running_ = false;
        log_line(sig_, QStringLiteral("❌ MIDI Fehler: %1").arg(QString::fromUtf8(e.what())), "err");
    }
}

void MidiPTT::stop() {
    enabled_ = false;
    if (running_) *running_ = false;
    if (!thread_.joinable()) return;
    // The loop notices within one poll interval; a loop stuck inside the MIDI library is left to end on
    // its own, holding only its own state.
    if (finished_.wait_for(STOP_WAIT) == std::future_status::ready)
        thread_.join();
    else
        thread_.detach();
}

}  // namespace orvenda
