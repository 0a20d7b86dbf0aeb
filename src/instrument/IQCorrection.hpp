#pragma once

#include <complex>
#include <cstddef>
#include <string>

namespace pulsewave {

// Gain and phase imbalance and DC offsets of an IQ mixer, corrected before quantisation:
//   I' = I - gain * sin(phase) * Q + offset_i
//   Q' =     gain * cos(phase) * Q + offset_q
// in double precision, rounded to float32. The Q axis is scaled by gain and turned by phase.
class IQCorrection {
public:
    // Throws std::invalid_argument unless every parameter is finite and gain positive.
    IQCorrection(double gain, double phase, double offsetI, double offsetQ);

    double gain() const { return gain_; }
    double phase() const { return phase_; }
    double offsetI() const { return offsetI_; }
    double offsetQ() const { return offsetQ_; }

    // Gain 1, phase 0 and no offsets: samples are left as they are.
    bool isIdentity() const;
    void apply(std::complex<float>* samples, std::size_t count) const;
    std::string repr() const;

private:
    double gain_;
    double phase_;
    double offsetI_;
    double offsetQ_;
    double qToI;  // -gain * sin(phase)
    double qToQ;  // gain * cos(phase)
};

}  // namespace pulsewave
