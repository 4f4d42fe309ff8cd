#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "audio/AGC.h"
#include "audio/Equalizer.h"
#include "audio/NoiseGate.h"

namespace orvenda {

// Received voice: gain control (or plain gain), then equaliser. Owned by the reflector client; processed
// on the UDP thread while the user interface changes the parameters.
struct RxChain {
    std::atomic<double> rx_gain{1.0};
    std::atomic<bool> rx_agc_enabled{true};
    AGC rx_agc;
    Equalizer rx_eq{16000.0};

    // In place on one frame; leaves it byte for byte unchanged when nothing would alter it.
    void process(std::int16_t* pcm, std::size_t n);
};

// Microphone: gain control (or plain gain), equaliser, noise gate.
struct TxChain {
    std::atomic<double> tx_gain{1.0};
    std::atomic<bool> tx_agc_enabled{true};
    AGC tx_agc;
    Equalizer tx_eq{16000.0};
    NoiseGate tx_gate{16000.0};

    // In place on one frame; returns the meter level (peak × 100).
    int process(std::int16_t* pcm, std::size_t n);
};

// Float back to 16 bits: scale, clamp, truncate toward zero. Inline, so the per-frame loops vectorise.
inline std::int16_t to_pcm16(double v) {
    double scaled = v * 32768.0;
    scaled = scaled < -32768.0 ? -32768.0 : scaled;
    scaled = scaled > 32767.0 ? 32767.0 : scaled;
    return static_cast<std::int16_t>(static_cast<int>(scaled));  // conversion truncates toward zero
}

}  // namespace orvenda
