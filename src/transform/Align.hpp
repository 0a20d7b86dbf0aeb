#pragma once

#include <complex>
#include <vector>

#include "envelopes/base/AbstractEnvelope.hpp"

namespace pulsewave {

// Copies of `env` shifted by each dt[i] (and scaled by amp[i]) as one flat EnvSum.
// Sums are walked child by child, so the result never nests the input's sums; the
// input's nodes are shared by every copy. The amplitude forms throw std::runtime_error
// when dt and amp differ in length.
// The vectors are taken by value: a packed result keeps them.
EnvPtr align(const EnvPtr& env, std::vector<double> dt);
EnvPtr align(const EnvPtr& env, std::vector<double> dt, std::vector<float> amp);
EnvPtr align(const EnvPtr& env, std::vector<double> dt, std::vector<std::complex<float>> amp);

}  // namespace pulsewave
