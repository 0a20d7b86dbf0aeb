#pragma once

#include "instrument/Predistortion.hpp"

namespace pulsewave {

// A correction whose coefficients are b = [b0, b1], a = [1, a1]: runs as a FirstOrderIir.
class FirstOrderCorrection : public Predistortion {
public:
    std::unique_ptr<FilterKernel> kernel(double resolution) const override;
    std::size_t stateSize() const override { return 2; }
};

}  // namespace pulsewave
