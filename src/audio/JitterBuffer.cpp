/*
 * Queues PCM frames in a ring under one lock, ordered by 16-bit sequence numbers that wrap. A
 * receiver can ask offer() how a packet follows the last one, close a gap with put_fill and then
 * put the packet itself, while the player takes the oldest frame with get.
 */
#include "audio/JitterBuffer.h"

#include <algorithm>

namespace orvenda {

namespace {
constexpr int SEQ_MOD = 65536;
constexpr int MAX_COUNTED_GAP = 99;
constexpr int LATE_GAP = 32768;
}  // namespace

// The limit stays one below CAPACITY because _append writes the new frame before dropping the
// oldest, so count_ briefly reaches max_frames_ + 1.
JitterBuffer::JitterBuffer(int min_frames, int max_frames)
    : min_frames_(std::max(1, min_frames)), max_frames_(std::clamp(max_frames, 1, CAPACITY - 1)) {}

// After 65535 the expected number is 0: a 2 then gives a gap of 2, while a repeated 65535 is 65535
// ahead and counts as late.
JitterBuffer::Arrival JitterBuffer::_classify(int seq) const {
    if (last_seq_ < 0) return {};
    const int expected = (last_seq_ + 1) % SEQ_MOD;
    const int gap = ((seq - expected) % SEQ_MOD + SEQ_MOD) % SEQ_MOD;
    if (gap == 0) return {};
    if (gap > LATE_GAP) return {Arrival::Kind::late, 0};
    if (gap <= MAX_COUNTED_GAP) return {Arrival::Kind::gap, gap};
    return {Arrival::Kind::jump, 0};
}

void JitterBuffer::put(int seq, const std::int16_t* pcm, std::size_t samples) {
    std::lock_guard<std::mutex> guard(lock_);
    ++stats_.total;
    // The second modulo brings negative numbers into range: -1 becomes 65535.
    seq = ((seq % SEQ_MOD) + SEQ_MOD) % SEQ_MOD;
    const Arrival a = _classify(seq);
    if (a.kind == Arrival::Kind::late) {
        ++stats_.late;
        return;
    }
    stats_.lost += a.missing;
    last_seq_ = seq;
    _append(pcm, samples);
}

JitterBuffer::Arrival JitterBuffer::offer(int seq) {
    std::lock_guard<std::mutex> guard(lock_);
    const Arrival a = _classify(((seq % SEQ_MOD) + SEQ_MOD) % SEQ_MOD);
    // Only late packets are counted here; the others are counted when put() takes them.
    if (a.kind == Arrival::Kind::late) {
        ++stats_.total;
        ++stats_.late;
    }
    return a;
}

bool JitterBuffer::put_fill(int seq, const PcmFrame& pcm, Fill how) {
    std::lock_guard<std::mutex> guard(lock_);
    seq = ((seq % SEQ_MOD) + SEQ_MOD) % SEQ_MOD;
    // Fills must arrive in order. After 10, a packet 13 needs 11 and then 12; put(13) then finds
    // no gap and adds no loss twice.
    if (last_seq_ < 0 || seq != (last_seq_ + 1) % SEQ_MOD) return false;
    ++stats_.lost;
    ++(how == Fill::concealed ? stats_.concealed : stats_.recovered);
    last_seq_ = seq;
    _append(pcm.data(), pcm.size());
    return true;
}

// The caller holds the lock. Null pcm gives a silent frame, a short one is padded with zeros, a
// long one cut.
void JitterBuffer::_append(const std::int16_t* pcm, std::size_t samples) {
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
    // The initial wait ends once; a buffer that later runs empty resumes with the next frame,
    // without waiting again until reset().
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
