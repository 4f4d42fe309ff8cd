/*
 * Wraps one Opus encoder and one decoder for fixed frames of FRAME_SIZE samples. init creates both
 * and tunes the encoder; after that encode serves sending, while decode, decode_fec and conceal
 * all advance the same decoder state and so have to be called in playing order. A half that could
 * not be created stays null, and calls that need it return OPUS_INVALID_STATE.
 */
#include "audio/OpusCodec.h"

#include <opus.h>

#include <climits>

#include "base/Constants.h"
#include "base/Signals.h"

namespace orvenda {

namespace {

QString opus_error(int code) {
    return QString::fromUtf8(opus_strerror(code));
}

}  // namespace

// The limits are inclusive: 12000 still asks for medium band, 12001 for wide band. OPUS_AUTO also
// lifts a narrower request made earlier when the bitrate rises again.
int opus_bandwidth_for_bitrate(int bitrate) {
    if (bitrate <= 8000) return OPUS_BANDWIDTH_NARROWBAND;
    if (bitrate <= 12000) return OPUS_BANDWIDTH_MEDIUMBAND;
    if (bitrate <= 16000) return OPUS_BANDWIDTH_WIDEBAND;
    return OPUS_AUTO;
}

// Stops at the first setting that fails and returns its error text; the settings before it stay
// applied. The expected loss must be above zero, or the encoder spends no bits on redundancy.
FecResult init_opus_fec(OpusEncoder* encoder) {
    if (encoder == nullptr) return {false, QStringLiteral("kein Encoder")};
    int rc = opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
    if (rc == OPUS_OK) rc = opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(10));
    if (rc == OPUS_OK) rc = opus_encoder_ctl(encoder, OPUS_SET_DTX(0));
    if (rc == OPUS_OK) rc = opus_encoder_ctl(encoder, OPUS_SET_BITRATE(24000));
    if (rc != OPUS_OK) return {false, opus_error(rc)};
    return {true, QStringLiteral("FEC=ON")};
}

OpusCodec::OpusCodec() = default;

OpusCodec::~OpusCodec() {
    if (encoder_ != nullptr) opus_encoder_destroy(encoder_);
    if (decoder_ != nullptr) opus_decoder_destroy(decoder_);
}

// Meant for one call per object, as it assigns both pointers anew. The decoder is tried even when
// the encoder failed, so receiving can work alone.
void OpusCodec::init(Signals* hub, int bitrate) {
    int err = OPUS_OK;
    encoder_ = opus_encoder_create(SAMPLE_RATE, 1, OPUS_APPLICATION_VOIP, &err);
    if (encoder_ == nullptr || err != OPUS_OK) {
        if (encoder_ != nullptr) opus_encoder_destroy(encoder_);
        encoder_ = nullptr;
        if (hub) emit hub->log(QStringLiteral("⚠️ Opus: %1").arg(opus_error(err)), QStringLiteral("warn"));
    }
    err = OPUS_OK;
    decoder_ = opus_decoder_create(SAMPLE_RATE, 1, &err);
    if (decoder_ == nullptr || err != OPUS_OK) {
        if (decoder_ != nullptr) opus_decoder_destroy(decoder_);
        decoder_ = nullptr;
        if (hub) emit hub->log(QStringLiteral("⚠️ Opus: %1").arg(opus_error(err)), QStringLiteral("warn"));
    }
    if (encoder_ == nullptr) return;
    const FecResult fec = init_opus_fec(encoder_);
    // Has to follow init_opus_fec, which sets 24 kbit/s and would otherwise override the requested
    // bitrate.
    set_bitrate(hub, bitrate);
    if (hub) emit hub->log(QStringLiteral("✅ Opus %1 (%2k)").arg(fec.text).arg(bitrate / 1000), QStringLiteral("ok"));
}

// The bandwidth is touched only once the bitrate was accepted. Without a hub the settings still
// apply, just unlogged. The log rounds down: 9600 shows as 9 kbit/s.
void OpusCodec::set_bitrate(Signals* hub, int bitrate) {
    if (encoder_ == nullptr) return;
    int rc = opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(bitrate));
    if (rc == OPUS_OK) rc = opus_encoder_ctl(encoder_, OPUS_SET_BANDWIDTH(opus_bandwidth_for_bitrate(bitrate)));
    if (!hub) return;
    if (rc == OPUS_OK)
        emit hub->log(QStringLiteral("🎛 Opus Bitrate: %1 kbit/s").arg(bitrate / 1000), QStringLiteral("info"));
    else
        emit hub->log(QStringLiteral("⚠️ Opus Bitrate: %1").arg(opus_error(rc)), QStringLiteral("warn"));
}

int OpusCodec::encode(const std::int16_t* pcm, std::uint8_t* out, int max_bytes) {
    if (encoder_ == nullptr) return OPUS_INVALID_STATE;
    return opus_encode(encoder_, pcm, FRAME_SIZE, out, max_bytes);
}

int OpusCodec::decode(const std::uint8_t* packet, std::size_t len, std::int16_t* pcm) {
    if (decoder_ == nullptr) return OPUS_INVALID_STATE;
    // Opus takes a null or empty packet as a loss and would make up a frame, so both are refused
    // here. The upper limit keeps the cast below from changing the length.
    if (packet == nullptr || len == 0 || len > static_cast<std::size_t>(INT_MAX)) return OPUS_INVALID_PACKET;
    // The frame holds exactly 20 ms; a packet claiming more does not fit and is refused by opus itself.
    return opus_decode(decoder_, packet, static_cast<opus_int32>(len), pcm, FRAME_SIZE, 0);
}

// Call it before decode() of the same packet, since it yields the frame that precedes it. The
// final 1 asks opus for the redundancy instead of the packet's own audio.
int OpusCodec::decode_fec(const std::uint8_t* packet, std::size_t len, std::int16_t* pcm) {
    if (decoder_ == nullptr) return OPUS_INVALID_STATE;
    if (packet == nullptr || len == 0 || len > static_cast<std::size_t>(INT_MAX)) return OPUS_INVALID_PACKET;
    return opus_decode(decoder_, packet, static_cast<opus_int32>(len), pcm, FRAME_SIZE, 1);
}

int OpusCodec::conceal(std::int16_t* pcm) {
    if (decoder_ == nullptr) return OPUS_INVALID_STATE;
    // The null packet is how opus is told of a loss; one call stands for one lost frame.
    return opus_decode(decoder_, nullptr, 0, pcm, FRAME_SIZE, 0);
}

// Needs no decoder and changes no state, so the receive path can check a packet before filling the
// gap ahead of it.
int OpusCodec::samples_in(const std::uint8_t* packet, std::size_t len) {
    if (packet == nullptr || len == 0 || len > static_cast<std::size_t>(INT_MAX)) return OPUS_INVALID_PACKET;
    return opus_packet_get_nb_samples(packet, static_cast<opus_int32>(len), SAMPLE_RATE);
}

}  // namespace orvenda
