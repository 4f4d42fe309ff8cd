// Lost datagrams on the receive path, with a real encoder (in-band redundancy on, as every connection sends)
// and the real decoder: which frames are rebuilt, which are made up, which are dropped, and how close the
// rebuilt ones come to what was sent.
#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/AudioChains.h"
#include "audio/JitterBuffer.h"
#include "audio/OpusCodec.h"
#include "audio/ReceivePath.h"

using namespace orvenda;

namespace {

constexpr int FRAMES = 30;

// A voiced sound: a gliding 120–180 Hz fundamental with harmonics under a slow swell, which the encoder
// codes as speech (so its redundancy carries a usable copy of each frame).
std::vector<std::int16_t> voice(int frames) {
    std::vector<std::int16_t> s(std::size_t(frames) * FRAME_SIZE);
    double phase = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = double(i) / SAMPLE_RATE;
        phase += 2 * M_PI * (150 + 30 * std::sin(2 * M_PI * 1.5 * t)) / SAMPLE_RATE;
        double v = 0;
        for (int h = 1; h <= 8; ++h) v += std::sin(h * phase) / h;
        s[i] = static_cast<std::int16_t>(6000 * (0.6 + 0.4 * std::sin(2 * M_PI * 2 * t)) * v);
    }
    return s;
}

struct Stream {
    std::vector<std::vector<std::uint8_t>> packets;
    std::vector<PcmFrame> reference;  // every packet decoded in order by a decoder of its own
};

const Stream& stream() {
    static const Stream s = [] {
        Stream out;
        OpusCodec enc;
        enc.init(nullptr, 24000);
        const auto pcm = voice(FRAMES);
        int err = 0;
        OpusDecoder* dec = opus_decoder_create(SAMPLE_RATE, 1, &err);
        for (int f = 0; f < FRAMES; ++f) {
            std::vector<std::uint8_t> p(400);
            const int len = enc.encode(pcm.data() + f * FRAME_SIZE, p.data(), int(p.size()));
            p.resize(std::size_t(std::max(len, 0)));
            PcmFrame ref{};
            if (opus_decode(dec, p.data(), opus_int32(p.size()), ref.data(), FRAME_SIZE, 0) != FRAME_SIZE) ref.fill(0);
            out.packets.push_back(std::move(p));
            out.reference.push_back(ref);
        }
        opus_decoder_destroy(dec);
        return out;
    }();
    return s;
}

double rms(const PcmFrame& f) {
    double sum = 0;
    for (const auto v : f) sum += double(v) * v;
    return std::sqrt(sum / f.size());
}

double sample_correlation(const PcmFrame& a, const PcmFrame& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

struct Receiver {
    OpusCodec codec;
    RxChain chain;
    JitterBuffer buffer;
    std::vector<PcmFrame> out;  // every frame put, in order
    Receiver() {
        codec.init(nullptr, 24000);
        chain.rx_agc_enabled = false;
    }
    // Packet `index` of the stream arrives with sequence number base + index; the frames it put.
    int arrive(int base, int index) {
        ReceivedFrames frames;
        const auto& p = stream().packets[std::size_t(index)];
        audio_packet_to_buffer(codec, chain, buffer, (base + index) % 65536, p.data(), p.size(), &frames);
        for (int i = 0; i < frames.count; ++i) out.push_back(frames.frames[std::size_t(i)]);
        return frames.count;
    }
};

}  // namespace

TEST(LossRecovery, ArrivalPatternsTable) {
    ASSERT_EQ(stream().packets.size(), std::size_t(FRAMES));
    struct Case {
        const char* name;
        int base;
        std::vector<int> arrivals;    // packet indices in arrival order
        std::vector<int> frames_put;  // frames each arrival put into the buffer
        int lost, concealed, recovered, late;
        std::vector<int> rebuilt;  // packet indices whose frame came from the next packet's redundancy
    };
    const Case cases[] = {
        {"in order", 100, {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}, 0, 0, 0, 0, {}},
        {"one lost", 100, {0, 1, 2, 4, 5, 6}, {1, 1, 1, 2, 1, 1}, 1, 0, 1, 0, {3}},
        {"two lost", 100, {0, 1, 2, 5, 6, 7}, {1, 1, 1, 3, 1, 1}, 2, 1, 1, 0, {4}},
        {"nine lost: the longest bridge", 100, {0, 1, 2, 12, 13}, {1, 1, 1, 10, 1}, 9, 8, 1, 0, {11}},
        {"ten lost: not bridged", 100, {0, 1, 2, 13, 14}, {1, 1, 1, 1, 1}, 10, 0, 0, 0, {}},
        {"late arrival after recovery", 100, {0, 1, 2, 4, 3, 5}, {1, 1, 1, 2, 0, 1}, 1, 0, 1, 1, {3}},
        {"duplicate", 100, {0, 1, 2, 2, 3}, {1, 1, 1, 0, 1}, 0, 0, 0, 1, {}},
        {"wrap in order", 65533, {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}, 0, 0, 0, 0, {}},
        {"lost across the wrap", 65533, {0, 1, 2, 4, 5}, {1, 1, 1, 2, 1}, 1, 0, 1, 0, {3}},
        {"jump: a new stream, nothing made up", 100, {0, 1, 2, 3}, {1, 1, 1, 1}, 0, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receiver rx;
        std::vector<int> put;
        for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
            int base = c.base;
            // The jump case moves the sender's numbers on by 500 after two frames.
            if (std::string(c.name).rfind("jump", 0) == 0 && i >= 2) base += 500;
            put.push_back(rx.arrive(base, c.arrivals[i]));
        }
        EXPECT_EQ(put, c.frames_put);
        const auto st = rx.buffer.get_stats();
        EXPECT_EQ(st.lost, c.lost);
        EXPECT_EQ(st.concealed, c.concealed);
        EXPECT_EQ(st.recovered, c.recovered);
        EXPECT_EQ(st.late, c.late);
        EXPECT_EQ(st.total, int(c.arrivals.size()));

        // Every frame put stands in the slot of its packet: position k holds packet first + k, unless a gap
        // was left open (the ten-lost case), where the rest follow the arrival.
        const int first = c.arrivals.front();
        for (const int lost_index : c.rebuilt) {
            const std::size_t slot = std::size_t(lost_index - first);
            ASSERT_LT(slot, rx.out.size());
            const PcmFrame& want = stream().reference[std::size_t(lost_index)];
            // Concealment alone reaches about 0.8 for one lost frame of this sound and nothing after a run.
            EXPECT_GT(sample_correlation(rx.out[slot], want), c.concealed == 0 ? 0.95 : 0.8) << "packet " << lost_index;
            // After concealment the decoder fades back in, so there only the shape is held.
            if (c.concealed == 0) {
                EXPECT_NEAR(20 * std::log10(rms(rx.out[slot]) / rms(want)), 0.0, 3.0) << "packet " << lost_index;
            }
        }
        // Made-up frames continue the sound instead of dropping to silence.
        if (c.concealed > 0) {
            const std::size_t first_made_up = std::size_t(c.arrivals[2] + 1 - first);
            EXPECT_GT(rms(rx.out[first_made_up]), 0.3 * rms(stream().reference[std::size_t(first_made_up)]));
        }
    }
}

TEST(LossRecovery, WithoutLossTheOutputIsThePlainDecodeBitForBit) {
    Receiver rx;
    for (int i = 0; i < FRAMES; ++i) rx.arrive(7, i);
    ASSERT_EQ(rx.out.size(), std::size_t(FRAMES));
    for (int i = 0; i < FRAMES; ++i) EXPECT_EQ(rx.out[std::size_t(i)], stream().reference[std::size_t(i)]) << i;
    // And what playback takes out of the buffer is the same.
    PcmFrame played;
    ASSERT_TRUE(rx.buffer.get(played));
    EXPECT_EQ(played, stream().reference[std::size_t(FRAMES - JITTER_MAX)]);
}

TEST(LossRecovery, UndecodablePacketAfterAGapMakesNothingUp) {
    Receiver rx;
    rx.arrive(0, 0);
    rx.arrive(0, 1);
    // Number 4 (two missing) arrives as garbage: nothing is made up, the decoder is not touched, and the
    // next good packet still bridges the gap.
    const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x01};
    ReceivedFrames frames;
    EXPECT_FALSE(audio_packet_to_buffer(rx.codec, rx.chain, rx.buffer, 4, garbage, sizeof(garbage), &frames));
    EXPECT_EQ(frames.count, 0);
    EXPECT_EQ(rx.buffer.get_stats().lost, 0);
    EXPECT_EQ(rx.arrive(0, 5), 4);  // 2, 3, 4 made up, then 5
    const auto st = rx.buffer.get_stats();
    EXPECT_EQ(st.concealed, 2);
    EXPECT_EQ(st.recovered, 1);
    EXPECT_EQ(st.lost, 3);
}
