#include "audio/ReceivePath.h"

#include <algorithm>

#include "audio/AudioChains.h"
#include "audio/OpusCodec.h"

namespace orvenda {

std::atomic<bool> LOSS_RECOVERY{true};

namespace {

// Pads a short decode with silence and runs the receive chain; false when nothing was decoded.
bool finish_frame(int samples, PcmFrame& frame, RxChain& chain) {
    if (samples <= 0) return false;
    std::fill(frame.begin() + std::min<int>(samples, FRAME_SIZE), frame.end(), std::int16_t{0});
    chain.process(frame.data(), frame.size());
    return true;
}

void tap(ReceivedFrames* out, const PcmFrame& frame) {
    if (out != nullptr && out->count < int(out->frames.size())) out->frames[std::size_t(out->count++)] = frame;
}

// The decoder must see the made-up frames in order before the packet itself: concealment continues from
// the last frame it decoded, and the redundancy in the packet describes the frame right before it.
void bridge(OpusCodec& codec, RxChain& chain, JitterBuffer& buffer, int seq, int missing, const std::uint8_t* packet,
            std::size_t len, ReceivedFrames* out) {
    for (int back = missing; back >= 1; --back) {
        const bool from_fec = back == 1;
        PcmFrame frame;
        const int samples = from_fec ? codec.decode_fec(packet, len, frame.data()) : codec.conceal(frame.data());
        if (!finish_frame(samples, frame, chain)) return;
        const int fill_seq = ((seq - back) % 65536 + 65536) % 65536;
        if (!buffer.put_fill(fill_seq, frame, from_fec ? JitterBuffer::Fill::recovered : JitterBuffer::Fill::concealed))
            return;
        tap(out, frame);
    }
}

}  // namespace

bool audio_packet_to_buffer(OpusCodec& codec, RxChain& chain, JitterBuffer& buffer, int seq, const std::uint8_t* packet,
                            std::size_t len, ReceivedFrames* out) {
    if (out != nullptr) out->count = 0;
    if (!codec.has_decoder() || packet == nullptr || len == 0) return false;
    const JitterBuffer::Arrival arrival = LOSS_RECOVERY.load() ? buffer.offer(seq) : JitterBuffer::Arrival{};
    if (arrival.kind == JitterBuffer::Arrival::Kind::late) return false;
    if (arrival.kind == JitterBuffer::Arrival::Kind::gap && arrival.missing <= JitterBuffer::MAX_BRIDGED) {
        // A packet that will not decode must not make the decoder invent frames either.
        const int samples = OpusCodec::samples_in(packet, len);
        if (samples <= 0 || samples > FRAME_SIZE) return false;
        bridge(codec, chain, buffer, seq, arrival.missing, packet, len, out);
    }
    PcmFrame frame;
    if (!finish_frame(codec.decode(packet, len, frame.data()), frame, chain)) return false;
    buffer.put(seq, frame.data(), frame.size());
    tap(out, frame);
    return true;
}

}  // namespace orvenda
