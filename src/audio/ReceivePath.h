#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace orvenda {

class OpusCodec;
class JitterBuffer;
struct RxChain;

// One received Opus packet into the jitter buffer: decode (a short result is padded with silence), run the
// receive chain, put under the reflector's sequence number. False when the packet was dropped (no decoder,
// empty, or not decodable); the caller stays silent about it.
// The frame as it went into the buffer is copied to `out` when given.
bool audio_packet_to_buffer(OpusCodec& codec, RxChain& chain, JitterBuffer& buffer, int seq, const std::uint8_t* packet,
                            std::size_t len, std::array<std::int16_t, 320>* out = nullptr);

}  // namespace orvenda
