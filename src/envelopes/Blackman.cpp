/*
 * Feeds the Blackman kernel with this window's length and reduces the window to a shape key and a
 * byte record; the start and the amplitude stay out of the key.
 */
#include "envelopes/Blackman.hpp"

#include <cmath>

#include "envelopes/Constants.hpp"
#include "envelopes/WindowRecord.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

Blackman::Blackman(double t0, double tlen, float amp)
    : WindowPrimitive(t0, t0 + tlen, false, amp, "Blackman"), t0(t0), tlen(tlen) {
    // A tlen of 30 and one of 30.000004 both give 3000000, so they count as the same shape.
    features = std::make_shared<std::vector<std::int64_t>>(1, std::llround(tlen / kTimeQuantum));
    envType = EnvType::Blackman;
}

double Blackman::valueAt(double tau) const { return blackmanValue(tau, tlen); }
double Blackman::derivativeAt(double tau) const { return blackmanDerivative(tau, tlen); }

NodeRecord Blackman::serializeParams() const { return windowRecord(EnvType::Blackman, t0, tlen, amp); }

}  // namespace pulsewave
