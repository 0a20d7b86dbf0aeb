/*
 * Runs the first-order recursion in place, carrying the last input and output from one call to the
 * next.
 */
#include "instrument/FirstOrderIir.hpp"

namespace pulsewave {

void FirstOrderIir::process(double* data, std::size_t count) {
    double xp = xPrev;
    double yp = yPrev;
    for (std::size_t n = 0; n < count; ++n) {
        // Kept before data[n] is overwritten, since the next step needs the input as well as the
        // output.
        const double x = data[n];
        const double y = (b0 * x + b1 * xp) - a1 * yp;
        data[n] = y;
        xp = x;
        yp = y;
    }
    xPrev = xp;
    yPrev = yp;
}

void FirstOrderIir::setState(const std::vector<double>& state) {
    xPrev = state[0];
    yPrev = state[1];
}

}  // namespace pulsewave
