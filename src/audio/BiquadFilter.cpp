/*
 * Turns a band's frequency, gain and Q into the normalised coefficients that process() applies to
 * each sample.
 */
#include "audio/BiquadFilter.h"

#include <cmath>

namespace orvenda {

BiquadFilter::BiquadFilter(double freq, double gain_db, double q, double sample_rate)
    : freq_(freq), gain_db_(gain_db), q_(q), sample_rate_(sample_rate) {
    _compute();
}

void BiquadFilter::set_gain(double gain_db) {
    if (gain_db == gain_db_) return;
    gain_db_ = gain_db;
    _compute();
}

void BiquadFilter::_compute() {
    // An exact identity, free of rounding.
    if (gain_db_ == 0.0) {
        b0_ = 1.0;
        b1_ = b2_ = a1_ = a2_ = 0.0;
        return;
    }
    // The peak gain is a squared, hence 40 and not 20: 12 dB gives a ≈ 2.0 and a peak of about
    // 3.98.
    const double a = std::pow(10.0, gain_db_ / 40.0);
    const double w = 2.0 * M_PI * freq_ / sample_rate_;
    const double alpha = std::sin(w) / (2.0 * q_);
    const double a0 = 1.0 + alpha / a;
    b0_ = (1.0 + alpha * a) / a0;
    b1_ = (-2.0 * std::cos(w)) / a0;
    b2_ = (1.0 - alpha * a) / a0;
    a1_ = (-2.0 * std::cos(w)) / a0;
    a2_ = (1.0 - alpha / a) / a0;
}

}  // namespace orvenda
