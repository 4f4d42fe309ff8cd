#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace orvenda {

// Automatic gain control: a slow level follower for the microphone, a compressor with make-up gain for
// received voice. Both work on one frame (samples as sample / 32768) in place.
// Largest absolute sample (0 for an empty frame). Four running maxima break the dependency chain of a
// single one; the result is the same.
double peak_abs(const double* samples, std::size_t n);

class AGC {
public:
    // Transmit: drives the frame's rms towards 0.3, the automatic part never above 4.0.
    void process_tx(double* samples, std::size_t n, double manual_gain);
    // Receive: compresses above 0.15 by 4:1, lifts quiet voice, soft-limits above 0.8.
    void process_rx(double* samples, std::size_t n, double manual_gain);
    // The same on 16-bit input (sample / 32768) written to out, in one pass less.
    void process_rx_pcm(const std::int16_t* pcm, double* out, std::size_t n, double manual_gain);
    void reset();

    double envelope() const;
    double gain() const;

    // Exactly sample / 32768 (a power of two), without a division per sample.
    static constexpr double PCM_SCALE = 1.0 / 32768.0;

private:
    double _rx_update(double peak, double manual_gain, bool& plain);
    static void _rx_limit(double* samples, std::size_t n, bool limit);

    // Reset comes from another thread than processing; a frame is always handled in one piece.
    mutable std::mutex lock_;
    double envelope_ = 0.0;
    double gain_ = 1.0;
};

}  // namespace orvenda
