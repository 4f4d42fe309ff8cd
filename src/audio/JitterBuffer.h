#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "app/Constants.h"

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
    };

    explicit JitterBuffer(int min_frames = JITTER_MIN, int max_frames = JITTER_MAX);

    // Copies up to FRAME_SIZE samples; a shorter frame is padded with silence.
    void put(int seq, const std::int16_t* pcm, std::size_t samples);
    // False while buffering or when empty.
    bool get(PcmFrame& out);
    void reset();
    Stats get_stats() const;
    int latency_ms() const;
    int size() const;

private:
    static constexpr int CAPACITY = 32;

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
