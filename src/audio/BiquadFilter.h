#pragma once

namespace orvenda {

// One peaking-equaliser section (direct form I). Not locked: the owning Equalizer guards it.
class BiquadFilter {
public:
    BiquadFilter(double freq, double gain_db, double q = 1.0, double sample_rate = 16000.0);

    // Recomputes the coefficients only on a real change; the histories carry over.
    void set_gain(double gain_db);
    double gain_db() const { return gain_db_; }
    // Direct form I. The newest output's feedback term is subtracted last, so the recursion from one sample
    // to the next waits on one multiply and one subtraction only (the sum differs from the textbook order
    // by rounding at most).
    double process(double x) {
        const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a2_ * y2_ - a1_ * y1_;
        x2_ = x1_;
        x1_ = x;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    // The equaliser runs its active sections in one pass over the samples, with their state in locals.
    friend class Equalizer;
    void _compute();

    double freq_;
    double gain_db_;
    double q_;
    double sample_rate_;
    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double x1_ = 0.0, x2_ = 0.0, y1_ = 0.0, y2_ = 0.0;
};

}  // namespace orvenda
