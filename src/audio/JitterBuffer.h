#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/Constants.h"

namespace orvenda {

using PcmFrame = std::array<std::int16_t, FRAME_SIZE>;

// Absorbs network jitter between the UDP thread (put) and the playback thread (get). Frames live in a fixed
// ring, so neither side allocates.
class JitterBuffer {
public:
    struct Stats {
        int total = 0;
        int lost = 0;
        int late = 0;
        int concealed = 0;  // missing frames the decoder made up
        int recovered = 0;  // missing frames rebuilt from the next packet's redundancy
    };

    // Where an arriving sequence number stands against the last accepted one.
    struct Arrival {
        enum class Kind { next, gap, jump, late };
        Kind kind = Kind::next;
        int missing = 0;  // sequence numbers skipped, for a gap
    };
    enum class Fill { concealed, recovered };
    // The longest run of missing frames worth making up: as long as playback bridges an empty buffer.
    static constexpr int MAX_BRIDGED = 9;

    explicit JitterBuffer(int min_frames = JITTER_MIN, int max_frames = JITTER_MAX);

    // Copies up to FRAME_SIZE samples; a shorter frame is padded with silence.
    void put(int seq, const std::int16_t* pcm, std::size_t samples);
    // Classifies a datagram before it is decoded; a late or duplicate one is counted (total, late) here and
    // must then be dropped, so that it never reaches the decoder. Nothing else changes.
    Arrival offer(int seq);
    // A frame made up for the missing number `seq`; taken only as the direct successor of the last accepted
    // frame (a reset in between refuses it). Counts as lost, not as offered.
    bool put_fill(int seq, const PcmFrame& pcm, Fill how);
    // False while buffering or when empty.
    bool get(PcmFrame& out);
    void reset();
    Stats get_stats() const;
    int latency_ms() const;
    int size() const;

private:
    static constexpr int CAPACITY = 32;

    Arrival _classify(int seq) const;
    void _append(const std::int16_t* pcm, std::size_t samples);

    mutable std::mutex lock_;
    int min_frames_;
    int max_frames_;
    std::array<PcmFrame, CAPACITY> ring_{};
    int head_ = 0;  // oldest frame
    int count_ = 0;
    int last_seq_ = -1;
    bool buffering_ = true;
    Stats stats_;
};

}  // namespace orvenda
