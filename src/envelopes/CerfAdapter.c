/*
 * Wraps two libcerf functions so that complex arguments and results cross the interface as
 * separate doubles, without C's _Complex type.
 */
#include "envelopes/CerfAdapter.h"

#include <cerf.h>
#include <complex.h>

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
