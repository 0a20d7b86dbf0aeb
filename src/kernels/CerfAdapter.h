#ifndef PULSEWAVE_CERF_ADAPTER_H
#define PULSEWAVE_CERF_ADAPTER_H

/* libcerf's header speaks C99 `double _Complex`, which C++ cannot include; this thin C
 * layer passes the real and imaginary parts separately instead. */

#ifdef __cplusplus
extern "C" {
#endif

/* erf(re + i*im) for a complex argument; the result's parts go to *outRe and *outIm. */
void pulsewave_cerf(double re, double im, double* outRe, double* outIm);

/* Faddeeva function w(z) = exp(-z^2) erfc(-iz), bounded by 1 in the upper half plane. */
void pulsewave_faddeeva(double re, double im, double* outRe, double* outIm);

#ifdef __cplusplus
}

#include <complex>

namespace pulsewave {

namespace detail {
inline std::complex<double> callComplex(void (*f)(double, double, double*, double*),
                                        std::complex<double> z) {
    double re = 0.0;
    double im = 0.0;
    f(z.real(), z.imag(), &re, &im);
    return {re, im};
}
}  // namespace detail

inline std::complex<double> cerf(std::complex<double> z) {
    return detail::callComplex(pulsewave_cerf, z);
}

inline std::complex<double> faddeeva(std::complex<double> z) {
    return detail::callComplex(pulsewave_faddeeva, z);
}

}  // namespace pulsewave
#endif

#endif
