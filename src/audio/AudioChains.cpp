/*
 * Takes one frame of 16-bit samples to doubles, through the gain, equaliser and (for transmit)
 * gate stages, and back into the same buffer. The gain is loaded once per frame, so a change made
 * meanwhile applies from the next frame.
 */
#include "audio/AudioChains.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/Constants.h"

namespace orvenda {

namespace {
// Exactly sample / 32768 (a power of two), without a division per sample.
constexpr double FROM_PCM = 1.0 / 32768.0;
}  // namespace

void RxChain::process(std::int16_t* pcm, std::size_t n) {
    const double gain = rx_gain.load();
    const bool agc = rx_agc_enabled.load();
    if (gain == 1.0 && !agc && !rx_eq.enabled()) return;
    std::array<double, FRAME_SIZE> f;
    // The scratch array holds FRAME_SIZE samples; those beyond it in a longer buffer stay
    // unprocessed.
    n = std::min(n, f.size());
    if (agc) {
        rx_agc.process_rx_pcm(pcm, f.data(), n, gain);
    } else {
        for (std::size_t i = 0; i < n; ++i) f[i] = pcm[i] * FROM_PCM;
        for (std::size_t i = 0; i < n; ++i) f[i] *= gain;
    }
    rx_eq.process(f.data(), n);
    for (std::size_t i = 0; i < n; ++i) pcm[i] = to_pcm16(f[i]);
}

int TxChain::process(std::int16_t* pcm, std::size_t n) {
    const double gain = tx_gain.load();
    std::array<double, FRAME_SIZE> f;
    n = std::min(n, f.size());
    for (std::size_t i = 0; i < n; ++i) f[i] = pcm[i] * FROM_PCM;
    if (tx_agc_enabled.load())
        tx_agc.process_tx(f.data(), n, gain);
    else
        for (std::size_t i = 0; i < n; ++i) f[i] *= gain;
    tx_eq.process(f.data(), n);
    tx_gate.process(f.data(), n);
    // Measured after the gate but before to_pcm16 clamps, so an overdriven frame can read above
    // 100: a peak of 1.25 gives 125.
    const double peak = peak_abs(f.data(), n);
    for (std::size_t i = 0; i < n; ++i) pcm[i] = to_pcm16(f[i]);
    return static_cast<int>(peak * 100.0);
}

}  // namespace orvenda
