#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>

struct OpusEncoder;
struct OpusDecoder;

namespace orvenda {

class Signals;

// Bandwidth request for a bitrate: narrow, medium and wide band for low rates, the encoder's choice above.
int opus_bandwidth_for_bitrate(int bitrate);

struct FecResult {
    bool ok = false;
    QString text;
};
// In-band FEC on, 10 % expected loss, DTX off, 24 kbit/s.
FecResult init_opus_fec(OpusEncoder* encoder);

// The codec pair of one connection. The encoder belongs to the transmit thread, the decoder to the UDP
// receive thread; a reconnection makes a new pair, so holders keep a shared_ptr.
class OpusCodec {
public:
    OpusCodec();
    ~OpusCodec();
    OpusCodec(const OpusCodec&) = delete;
    OpusCodec& operator=(const OpusCodec&) = delete;

    // Creates encoder and decoder (16 kHz mono, VoIP) and applies FEC and bitrate, logging on the hub.
    // Whatever cannot be created stays absent.
    void init(Signals* hub, int bitrate);
    void set_bitrate(Signals* hub, int bitrate);

    bool has_encoder() const { return encoder_ != nullptr; }
    bool has_decoder() const { return decoder_ != nullptr; }
    OpusEncoder* encoder() const { return encoder_; }
    OpusDecoder* decoder() const { return decoder_; }

    // One 320-sample frame into one packet; the packet length, or a negative value on failure.
    int encode(const std::int16_t* pcm, std::uint8_t* out, int max_bytes);
    // One packet into at most 320 samples; the sample count, or a negative value for a packet that does
    // not decode.
    int decode(const std::uint8_t* packet, std::size_t len, std::int16_t* pcm);
    // The frame before `packet`, rebuilt from the redundancy the packet carries (the decoder falls back to
    // concealment when it carries none); 320 samples, or a negative value.
    int decode_fec(const std::uint8_t* packet, std::size_t len, std::int16_t* pcm);
    // 320 samples made up for a lost packet from what the decoder heard last; or a negative value.
    int conceal(std::int16_t* pcm);
    // Samples the packet holds at 16 kHz, or a negative value for a packet that does not parse.
    static int samples_in(const std::uint8_t* packet, std::size_t len);

private:
    OpusEncoder* encoder_ = nullptr;
    OpusDecoder* decoder_ = nullptr;
};

}  // namespace orvenda
