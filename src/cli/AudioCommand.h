#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvenda {

struct CliOptions;
class Signals;
class SettingsStore;
class TransmissionRecorder;
class Station;

// The audio devices as the setup dialog lists them: index and (shortened) name, inputs then outputs.
QString device_list_text();

// --list-devices: prints the list on standard output; 1 when the audio library is not usable.
int run_list_devices();

// The audio of a --connect session: --mic/--speaker in place of the settings' devices, --record, --tx-wav.
// Playback, codec, levels and the roger beep are the station's, from the settings.
class CliVoice {
public:
    // Takes the device flags into the (unsaved) settings record; a message for a file that cannot be sent.
    CliVoice(const CliOptions& options, SettingsStore& settings, Station& station, Signals* hub);
    ~CliVoice();
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    // After login: the file transmission, if one was asked for.
    void after_login();
    // True once a requested file transmission has been sent and flushed (or could not start).
    bool tx_finished() const;
    bool has_tx() const { return tx_samples_ != nullptr; }
    // Writes the transmission still being recorded; false when any recording of the session failed.
    bool finish_recordings();

private:
    Station& station_;
    std::shared_ptr<TransmissionRecorder> recorder_;
    std::shared_ptr<const std::vector<std::int16_t>> tx_samples_;
    std::uint32_t tx_tg_ = 0;
    QString error_;
};

}  // namespace orvenda
