/*
 * Checks the encoder's settings and the way from packet bytes to the jitter buffer. Settings are
 * read back from the Opus encoder itself, and the log lines that go with them are collected
 * through a signal tap. The receive test encodes one tone frame and then offers good, damaged,
 * empty and oversized packets to the same codec, chain and buffer. Its steps depend on their
 * order, because the buffer's count is taken after the refusals and a refused sequence number is
 * used again afterwards.
 */
#include <gtest/gtest.h>
#include <opus.h>

#include <cmath>
#include <vector>

#include "audio/AudioChains.h"
#include "audio/JitterBuffer.h"
#include "audio/OpusCodec.h"
#include "audio/ReceivePath.h"
#include "base/Signals.h"
#include "support/TestSupport.h"

using namespace orvenda;

namespace {

// The connection has no context object, so the slot runs inside the emitting call and the lines
// are there as soon as that call returns. It also captures this, so a tap must stay where it was
// built and the hub must not log after the tap is gone.
struct LogTap {
    std::vector<std::pair<QString, QString>> lines;
    explicit LogTap(Signals& hub) {
        QObject::connect(&hub, &Signals::log, [this](const QString& t, const QString& l) { lines.emplace_back(t, l); });
    }
};

}  // namespace

TEST(Opus, BandwidthByBitrate) {
    // The last row lies below the lowest named rate and still gets narrowband; at 24000 and 48000
    // the choice is left to the encoder.
    const std::pair<int, int> cases[] = {{8000, OPUS_BANDWIDTH_NARROWBAND},
                                         {12000, OPUS_BANDWIDTH_MEDIUMBAND},
                                         {16000, OPUS_BANDWIDTH_WIDEBAND},
                                         {24000, OPUS_AUTO},
                                         {48000, OPUS_AUTO},
                                         {6000, OPUS_BANDWIDTH_NARROWBAND}};
    for (const auto& [rate, bw] : cases) EXPECT_EQ(opus_bandwidth_for_bitrate(rate), bw) << rate;
    EXPECT_EQ(OPUS_BANDWIDTH_MEDIUMBAND, 1102);
}

TEST(Opus, InitSetsFecAndBitrateAndLogs) {
    test::app();
    Signals hub;
    LogTap tap(hub);
    OpusCodec codec;
    codec.init(&hub, 12000);
    ASSERT_TRUE(codec.has_encoder());
    ASSERT_TRUE(codec.has_decoder());
    // Opus writes each answer through this pointer, so the type has to be opus_int32.
    opus_int32 v = 0;
    opus_encoder_ctl(codec.encoder(), OPUS_GET_INBAND_FEC(&v));
    EXPECT_EQ(v, 1);
    opus_encoder_ctl(codec.encoder(), OPUS_GET_PACKET_LOSS_PERC(&v));
    EXPECT_EQ(v, 10);
    opus_encoder_ctl(codec.encoder(), OPUS_GET_DTX(&v));
    EXPECT_EQ(v, 0);
    opus_encoder_ctl(codec.encoder(), OPUS_GET_BITRATE(&v));
    EXPECT_EQ(v, 12000);
    ASSERT_EQ(tap.lines.size(), 2u);
    EXPECT_EQ(tap.lines[0].first, QStringLiteral("🎛 Opus Bitrate: 12 kbit/s"));
    EXPECT_EQ(tap.lines[1].first, QStringLiteral("✅ Opus FEC=ON (12k)"));
    EXPECT_EQ(tap.lines[1].second, QStringLiteral("ok"));
    EXPECT_FALSE(init_opus_fec(nullptr).ok);

    // Opus gives a meaning to a few negative bitrates, such as OPUS_AUTO (-1000) and
    // OPUS_BITRATE_MAX (-1); -5 is none of them and comes back as an error.
    codec.set_bitrate(&hub, -5);  // refused by the encoder
    EXPECT_TRUE(tap.lines.back().first.startsWith(QStringLiteral("⚠️ Opus Bitrate: ")));
    EXPECT_EQ(tap.lines.back().second, QStringLiteral("warn"));
}

TEST(ReceivePath, DecodesIntoBufferAndDropsBadPackets) {
    OpusCodec codec;
    codec.init(nullptr, 24000);
    RxChain chain;
    chain.rx_agc_enabled = false;
    JitterBuffer jb;
    // One frame: 320 samples at 16000 Hz are 20 ms.
    std::vector<std::int16_t> pcm(320);
    for (int i = 0; i < 320; ++i) pcm[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * i / 16000.0));
    std::uint8_t packet[400];
    const int len = codec.encode(pcm.data(), packet, sizeof(packet));
    ASSERT_GT(len, 2);
    EXPECT_TRUE(audio_packet_to_buffer(codec, chain, jb, 1, packet, std::size_t(len)));

    const std::uint8_t garbage[] = {0xff, 0xff, 0xff, 0xff, 0x01};
    EXPECT_FALSE(audio_packet_to_buffer(codec, chain, jb, 2, garbage, sizeof(garbage)));
    EXPECT_FALSE(audio_packet_to_buffer(codec, chain, jb, 2, packet, 0));
    // A 40 ms packet does not fit a 20 ms frame: refused, not overrun.
    OpusEncoder* enc40 = nullptr;
    int err = 0;
    enc40 = opus_encoder_create(16000, 1, OPUS_APPLICATION_VOIP, &err);
    std::vector<std::int16_t> long_pcm(640, 100);
    std::uint8_t p40[400];
    const int l40 = opus_encode(enc40, long_pcm.data(), 640, p40, sizeof(p40));
    opus_encoder_destroy(enc40);
    ASSERT_GT(l40, 0);
    EXPECT_FALSE(audio_packet_to_buffer(codec, chain, jb, 2, p40, std::size_t(l40)));
    // Only packet 1 has been counted. The refused ones left no trace, so number 2 is still free
    // for the silence packet below.
    EXPECT_EQ(jb.get_stats().total, 1);

    // The 21-byte silence packet sent when the encoder is missing decodes to a quiet frame.
    EXPECT_TRUE(audio_packet_to_buffer(codec, chain, jb, 2, OPUS_SILENCE.data(), OPUS_SILENCE.size()));
    // Never initialised, so it has neither encoder nor decoder; the packet itself is the good one
    // from above, which leaves the missing decoder as the reason for the refusal.
    OpusCodec none;
    EXPECT_FALSE(audio_packet_to_buffer(none, chain, jb, 3, packet, std::size_t(len)));
    EXPECT_LT(none.encode(pcm.data(), packet, sizeof(packet)), 0);
}
