#include "kernels/CerfAdapter.h"

#include <cerf.h>
#include <complex.h>

/* glibc defines CMPLX only for GCC; clang (the fuzz build) has the builtin. */
#ifndef CMPLX
#define CMPLX(x, y) __builtin_complex((double)(x), (double)(y))
#endif

void pulsewave_cerf(double re, double im, double* outRe, double* outIm) {
    const double _Complex w = cerf(CMPLX(re, im));
    *outRe = creal(w);
    *outIm = cimag(w);
}

void pulsewave_faddeeva(double re, double im, double* outRe, double* outIm) {
    const double _Complex w = w_of_z(CMPLX(re, im));
    *outRe = creal(w);
    *outIm = cimag(w);
}
