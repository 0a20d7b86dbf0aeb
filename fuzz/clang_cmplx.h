/* Forced into the C sources of the fuzz build: clang lacks glibc's CMPLX. */
#include <complex.h>
#ifndef CMPLX
#define CMPLX(x, y) __builtin_complex((double)(x), (double)(y))
#endif
