#include "audio/ReceivePath.h"

#include <algorithm>

#include "audio/AudioChains.h"
#include "audio/JitterBuffer.h"
#include "audio/OpusCodec.h"

namespace orvenda {

bool audio_packet_to_buffer(OpusCodec& codec, RxChain& chain, JitterBuffer& buffer, int seq, const std::uint8_t* packet,
                            std::size_t len, PcmFrame* out) {
    if (!codec.has_decoder() || packet == nullptr || len == 0) return false;
    PcmFrame frame;
    const int samples = codec.decode(packet, len, frame.data());
    if (samples <= 0) return false;
    std::fill(frame.begin() + std::min<int>(samples, FRAME_SIZE), frame.end(), std::int16_t{0});
    chain.process(frame.data(), frame.size());
    buffer.put(seq, frame.data(), frame.size());
    if (out != nullptr) *out = frame;
    return true;
}

}  // namespace orvenda
