#pragma once

namespace pulsewave {

// Modified Bessel function of the first kind of order 0, in double precision: the Chebyshev
// expansions of Cephes (the same as numpy.i0), a few times faster than std::cyl_bessel_i.
double besselI0(double x);

}  // namespace pulsewave
