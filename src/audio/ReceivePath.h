#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/JitterBuffer.h"

namespace orvenda {

class OpusCodec;
struct RxChain;

// Off: every datagram is decoded as it comes and a missing number stays a gap, as the receive path worked
// before it mended losses. Only for comparisons (orvenda-cli --no-loss-recovery).
extern std::atomic<bool> LOSS_RECOVERY;

// What one datagram put into the jitter buffer, in playing order: frames made up for the numbers missing
// before it (concealed, then the one rebuilt from its redundancy), then its own.
struct ReceivedFrames {
    std::array<PcmFrame, JitterBuffer::MAX_BRIDGED + 1> frames;
    int count = 0;
};

// One received Opus packet into the jitter buffer under the reflector's sequence number. A late or duplicate
// packet is dropped before the decoder sees it. A short run of missing numbers before it (up to
// MAX_BRIDGED) is filled first: the last missing frame from the packet's in-band redundancy, the ones before
// it by the decoder's concealment. Every frame is decoded (a short result padded with silence) and runs the
// receive chain. False when the packet was dropped (no decoder, empty, late, or not decodable); the caller
// stays silent about it. The frames as they went into the buffer are copied to `out` when given.
bool audio_packet_to_buffer(OpusCodec& codec, RxChain& chain, JitterBuffer& buffer, int seq, const std::uint8_t* packet,
                            std::size_t len, ReceivedFrames* out = nullptr);

}  // namespace orvenda
