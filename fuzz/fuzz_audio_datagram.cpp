// The audio part of a reflector datagram: sequence number and Opus packet, through decoder, receive chain
// and jitter buffer.
#include <cstddef>
#include <cstdint>

#include "audio/AudioChains.h"
#include "audio/JitterBuffer.h"
#include "audio/OpusCodec.h"
#include "audio/ReceivePath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orvenda::OpusCodec codec;
    static bool ready = (codec.init(nullptr, 24000), true);
    static orvenda::RxChain chain;
    static orvenda::JitterBuffer buffer;
    (void)ready;
    if (size < 3) return 0;
    // First byte picks the chain set-up, so gain control and equaliser paths are covered too.
    chain.rx_agc_enabled = (data[0] & 1) != 0;
    chain.rx_eq.set_enabled((data[0] & 2) != 0);
    chain.rx_eq.set_gains({double(data[0] >> 4) - 8.0, 6.0});
    chain.rx_gain = (data[0] & 4) ? 2.0 : 1.0;
    const int seq = data[1] << 8 | data[2];
    orvenda::audio_packet_to_buffer(codec, chain, buffer, seq, data + 3, size - 3);
    orvenda::PcmFrame out;
    if (buffer.size() > 10)
        while (buffer.get(out)) {
        }
    return 0;
}
