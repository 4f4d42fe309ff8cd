/*
 * Drives a jitter buffer through numbered 320-sample frames, each filled with one mark, so that
 * the value read back tells which frame came out. Frames go in by put, put_fill or offer and leave
 * by get, while the counters and the held size show how each sequence number was judged. Every
 * test builds its own buffers, since the previous number and the counters carry over from call to
 * call.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio/JitterBuffer.h"

using namespace orvenda;

namespace {

void put_marked(JitterBuffer& jb, int seq, std::int16_t mark) {
    std::vector<std::int16_t> f(320, mark);
    jb.put(seq, f.data(), f.size());
}

// Returns -1 when the buffer hands out nothing, so no test may use -1 as a mark.
std::int16_t get_mark(JitterBuffer& jb) {
    PcmFrame f;
    return jb.get(f) ? f[0] : std::int16_t(-1);
}

}  // namespace

TEST(JitterBuffer, HoldsFirstFrameUntilSecondThenFlows) {
    JitterBuffer jb;
    put_marked(jb, 1, 11);
    EXPECT_EQ(get_mark(jb), -1);
    put_marked(jb, 2, 12);
    // Two held frames of 20 ms each make 40 ms.
    EXPECT_EQ(jb.latency_ms(), 40);
    EXPECT_EQ(get_mark(jb), 11);
    EXPECT_EQ(get_mark(jb), 12);
    EXPECT_EQ(get_mark(jb), -1);
    put_marked(jb, 3, 13);  // empty buffer during a transmission does not start buffering again
    EXPECT_EQ(get_mark(jb), 13);
    jb.reset();
    // After reset a lone frame is held back again, just like the very first one, although frame 3
    // passed alone a moment before.
    put_marked(jb, 4, 14);
    EXPECT_EQ(get_mark(jb), -1);
}

TEST(JitterBuffer, SequenceGapsTable) {
    struct Case {
        std::vector<int> seqs;
        int lost, late, held;
    };
    // Lost is the count of numbers skipped: 4 then 10 skips 5 to 9, so 5. The limit lies between
    // the last two rows: 99 skipped numbers are still counted, 100 are taken as a new start and
    // add nothing.
    const Case cases[] = {
        {{65534, 65535, 0, 1}, 0, 0, 4},  // wrap-around in order
        {{4, 4}, 0, 1, 1},                // duplicate
        {{4, 10}, 5, 0, 2},               // small gap counts lost frames
        {{4, 300}, 0, 0, 2},              // jump: nothing counted
        {{10, 5}, 0, 1, 1},               // late
        {{65535, 99}, 99, 0, 2},          // gap 99 across the wrap still counted
        {{0, 100}, 99, 0, 2},
        {{0, 101}, 0, 0, 2},
    };
    for (const Case& c : cases) {
        JitterBuffer jb;
        for (int s : c.seqs) put_marked(jb, s, 1);
        const auto st = jb.get_stats();
        EXPECT_EQ(st.total, int(c.seqs.size()));
        EXPECT_EQ(st.lost, c.lost) << c.seqs.back();
        EXPECT_EQ(st.late, c.late) << c.seqs.back();
        EXPECT_EQ(jb.size(), c.held) << c.seqs.back();
    }
}

TEST(JitterBuffer, SixteenthFramePushesOutOldestAndShortFramesArePadded) {
    JitterBuffer jb;
    // Marks run from 100 to 115. Number 0 is dropped on the last put, so playback begins at mark
    // 101 and 15 frames of 20 ms remain.
    for (int i = 0; i < 16; ++i) put_marked(jb, i, std::int16_t(100 + i));
    EXPECT_EQ(jb.size(), 15);
    EXPECT_EQ(jb.latency_ms(), 300);
    EXPECT_EQ(get_mark(jb), 101);

    JitterBuffer short_frames;
    std::vector<std::int16_t> half(160, 7);
    short_frames.put(1, half.data(), half.size());
    short_frames.put(2, half.data(), half.size());
    PcmFrame f;
    ASSERT_TRUE(short_frames.get(f));
    EXPECT_EQ(f[159], 7);
    EXPECT_EQ(f[160], 0);
    EXPECT_EQ(f[319], 0);
    short_frames.reset();
    EXPECT_EQ(short_frames.get_stats().total, 0);
}

TEST(JitterBuffer, MadeUpFramesOnlyContinueTheStreamTheyBelongTo) {
    JitterBuffer jb;
    PcmFrame f{};
    f.fill(5);
    EXPECT_FALSE(jb.put_fill(1, f, JitterBuffer::Fill::concealed));  // nothing to continue after a reset
    put_marked(jb, 1, 1);
    EXPECT_FALSE(jb.put_fill(3, f, JitterBuffer::Fill::concealed));  // not the next number
    EXPECT_TRUE(jb.put_fill(2, f, JitterBuffer::Fill::recovered));
    put_marked(jb, 3, 3);
    EXPECT_EQ(jb.offer(2).kind, JitterBuffer::Arrival::Kind::late);  // its slot was filled
    const auto gap = jb.offer(6);
    EXPECT_EQ(gap.kind, JitterBuffer::Arrival::Kind::gap);
    // Numbers 4 and 5 are missing before 6. The offer stores nothing and leaves total and lost as
    // they were; the one lost frame below is number 2, counted when it was filled in.
    EXPECT_EQ(gap.missing, 2);
    const auto st = jb.get_stats();
    EXPECT_EQ(st.total, 3);  // two put, one offered late; made-up frames are not datagrams
    EXPECT_EQ(st.lost, 1);
    EXPECT_EQ(st.recovered, 1);
    EXPECT_EQ(st.late, 1);
    EXPECT_EQ(jb.size(), 3);
}
