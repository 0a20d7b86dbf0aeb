#include "instrument/IQCorrection.hpp"

#include <cmath>
#include <stdexcept>

#include "instrument/PyRepr.hpp"

namespace pulsewave {

namespace {

void requireFinite(const char* name, double value) {
    if (!std::isfinite(value))
        throw std::invalid_argument(std::string("IQCorrection ") + name + " must be finite, got " +
                                    pyFloat(value) + ".");
}

}  // namespace

IQCorrection::IQCorrection(double gain, double phase, double offsetI, double offsetQ)
    : gain_(gain),
      phase_(phase),
      offsetI_(offsetI),
      offsetQ_(offsetQ),
      qToI(-(gain * std::sin(phase))),
      qToQ(gain * std::cos(phase)) {
    // The finite checks come before the sign check, so a NaN gain is reported as not finite.
    requireFinite("gain", gain);
    requireFinite("phase", phase);
    requireFinite("offset_i", offsetI);
    requireFinite("offset_q", offsetQ);
    if (!(gain > 0.0))
        throw std::invalid_argument("IQCorrection gain must be positive, got " + pyFloat(gain) +
                                    ".");
}

bool IQCorrection::isIdentity() const {
    return gain_ == 1.0 && phase_ == 0.0 && offsetI_ == 0.0 && offsetQ_ == 0.0;
}

void IQCorrection::apply(std::complex<float>* samples, std::size_t count) const {
    // Leaves the samples bit for bit as they are; the arithmetic below could turn a negative zero
    // positive.
    if (isIdentity()) return;
    for (std::size_t k = 0; k < count; ++k) {
        // Both parts are read before the sample is overwritten. With gain 1, phase pi/6 and no
        // offsets, I = 0.5 and Q = 0.4 become about 0.3 and 0.346.
        const double i = samples[k].real();
        const double q = samples[k].imag();
        samples[k] = {static_cast<float>((i + qToI * q) + offsetI_),
                      static_cast<float>(qToQ * q + offsetQ_)};
    }
}

std::string IQCorrection::repr() const {
    return "IQCorrection(gain=" + pyFloat(gain_) + ", phase=" + pyFloat(phase_) +
           ", offset_i=" + pyFloat(offsetI_) + ", offset_q=" + pyFloat(offsetQ_) + ")";
}

}  // namespace pulsewave
