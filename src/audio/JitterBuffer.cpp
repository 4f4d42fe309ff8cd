#include "audio/JitterBuffer.h"

#include <algorithm>

namespace orvenda {

namespace {
constexpr int SEQ_MOD = 65536;
constexpr int MAX_COUNTED_GAP = 99;
constexpr int LATE_GAP = 32768;
}  // namespace

JitterBuffer::JitterBuffer(int min_frames, int max_frames)
    : min_frames_(std::max(1, min_frames)), max_frames_(std::clamp(max_frames, 1, CAPACITY - 1)) {}

void JitterBuffer::put(int seq, const std::int16_t* pcm, std::size_t samples) {
    std::lock_guard<std::mutex> guard(lock_);
    ++stats_.total;
    seq = ((seq % SEQ_MOD) + SEQ_MOD) % SEQ_MOD;
    if (last_seq_ >= 0) {
        const int expected = (last_seq_ + 1) % SEQ_MOD;
        if (seq != expected) {
            const int gap = ((seq - expected) % SEQ_MOD + SEQ_MOD) % SEQ_MOD;
            if (gap > LATE_GAP) {
                ++stats_.late;
                return;
            }
            if (gap <= MAX_COUNTED_GAP) stats_.lost += gap;
        }
    }
    last_seq_ = seq;
    PcmFrame& slot = ring_[(head_ + count_) % CAPACITY];
    const std::size_t n = std::min(samples, slot.size());
    if (pcm != nullptr) std::copy(pcm, pcm + n, slot.begin());
    std::fill(slot.begin() + static_cast<std::ptrdiff_t>(pcm != nullptr ? n : 0), slot.end(), std::int16_t{0});
    ++count_;
    while (count_ > max_frames_) {
        head_ = (head_ + 1) % CAPACITY;
        --count_;
    }
}

bool JitterBuffer::get(PcmFrame& out) {
    std::lock_guard<std::mutex> guard(lock_);
    if (buffering_) {
        if (count_ < min_frames_) return false;
        buffering_ = false;
    }
    if (count_ == 0) return false;
    out = ring_[head_];
    head_ = (head_ + 1) % CAPACITY;
    --count_;
    return true;
}

void JitterBuffer::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    head_ = 0;
    count_ = 0;
    last_seq_ = -1;
    buffering_ = true;
    stats_ = Stats{};
}

JitterBuffer::Stats JitterBuffer::get_stats() const {
    std::lock_guard<std::mutex> guard(lock_);
    return stats_;
}

int JitterBuffer::latency_ms() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_ * 20;
}

int JitterBuffer::size() const {
    std::lock_guard<std::mutex> guard(lock_);
    return count_;
}

}  // namespace orvenda
