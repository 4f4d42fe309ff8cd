#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvenda {

struct CliOptions;
class Signals;
class SettingsStore;
class TransmissionRecorder;
class VoiceAudio;

namespace reflector {
class ReflectorClient;
}

// The audio devices as the setup dialog lists them: index and (shortened) name, inputs then outputs.
QString device_list_text();

// --list-devices: prints the list on standard output; 1 when the audio library is not usable.
int run_list_devices();

// The audio of a --connect session: playback on the chosen speaker, --record, --tx-wav, roger beep.
class CliVoice {
public:
    // Reads the settings' audio values and the options; false with a message for a file that cannot be sent.
    CliVoice(const CliOptions& options, const SettingsStore& settings, reflector::ReflectorClient& client,
             Signals* hub);
    ~CliVoice();
    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }

    // After login: codec, playback, then the file transmission if one was asked for.
    void after_login();
    // True once a requested file transmission has been sent and flushed (or could not start).
    bool tx_finished() const;
    bool has_tx() const { return tx_samples_ != nullptr; }

private:
    reflector::ReflectorClient& client_;
    std::unique_ptr<VoiceAudio> voice_;
    std::shared_ptr<TransmissionRecorder> recorder_;
    std::shared_ptr<const std::vector<std::int16_t>> tx_samples_;
    std::uint32_t tx_tg_ = 0;
    int bitrate_ = 24000;
    QString error_;
    std::atomic<bool> tx_started_{false};
};

}  // namespace orvenda
