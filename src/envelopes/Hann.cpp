/*
 * Raised cosine pulse whose samples and derivatives both come from the shared window kernels.
 */
#include "envelopes/Hann.hpp"

#include <cmath>

#include "envelopes/Constants.hpp"
#include "envelopes/WindowRecord.hpp"
#include "kernels/Windows.hpp"

namespace pulsewave {

Hann::Hann(double t0, double tlen, float amp)
    : WindowPrimitive(t0, t0 + tlen, false, amp, "Hann"), t0(t0), tlen(tlen) {
    // The key holds only the length, in whole multiples of kTimeQuantum, so lengths that round
    // alike share a key.
    features = std::make_shared<std::vector<std::int64_t>>(1, std::llround(tlen / kTimeQuantum));
    envType = EnvType::Hann;
}

double Hann::valueAt(double tau) const { return hannValue(tau, tlen); }
double Hann::derivativeAt(double tau) const { return hannDerivative(tau, tlen); }

NodeRecord Hann::serializeParams() const { return windowRecord(EnvType::Hann, t0, tlen, amp); }

}  // namespace pulsewave
