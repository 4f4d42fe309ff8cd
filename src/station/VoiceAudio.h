#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/AudioChains.h"
#include "audio/CWPlayer.h"
#include "audio/JitterBuffer.h"
#include "audio/RxAudio.h"
#include "audio/Transmitter.h"

namespace orvenda {

class OpusCodec;
class Signals;
class TransmissionRecorder;

namespace reflector {
class ReflectorClient;
}

// The audio side of one reflector client: the codec pair of the connection, the receive chain and jitter
// buffer behind the client's audio hand-over, playback, the transmit path and the roger beep.
class VoiceAudio {
public:
    VoiceAudio(reflector::ReflectorClient& client, Signals* hub);
    ~VoiceAudio();
    VoiceAudio(const VoiceAudio&) = delete;
    VoiceAudio& operator=(const VoiceAudio&) = delete;

    // A new connection gets a new encoder and decoder (16 kHz mono), with FEC and the bitrate applied.
    void init_opus(int bitrate);
    void set_opus_bitrate(int bitrate);

    // Begins a transmission on `tg` when given, else on the current talk group (in scan mode on the default
    // one); a talk group not yet selected is selected first. With file samples the transmission sends them
    // and ends by itself. Returns at once.
    void start_tx(std::shared_ptr<const std::vector<std::int16_t>> file_samples = nullptr, std::uint32_t tg = 0);

    // How long the first datagram waits after a talk-group select: the select goes by TCP, the voice by UDP,
    // and voice that overtakes the select at the reflector goes to the old talk group.
    static constexpr std::chrono::milliseconds SELECT_SETTLE{100};
    void stop_tx();

    // Received transmissions also go to this recorder (may be null).
    void set_recorder(std::shared_ptr<TransmissionRecorder> recorder);

    RxChain rx;
    JitterBuffer jitter_buffer;
    RxAudio playback;
    Transmitter tx;
    CWPlayer roger;

private:
    class Sink;
    std::shared_ptr<OpusCodec> _codec() const;

    reflector::ReflectorClient& client_;
    Signals* hub_;
    mutable std::mutex codec_mutex_;
    std::shared_ptr<OpusCodec> codec_;
    std::shared_ptr<Sink> sink_;
};

}  // namespace orvenda
