#pragma once

namespace pulsewave {

// Value and time derivative of the standard windows, in double precision. `tau` is the time
// after the window's start; every window is 0 outside its span.

// Hann and Blackman over the closed span [0, tlen]: equal to scipy.signal.windows.hann(M)
// and blackman(M) at tau = k * tlen / (M - 1).
double hannValue(double tau, double tlen);
double hannDerivative(double tau, double tlen);
double blackmanValue(double tau, double tlen);
double blackmanDerivative(double tau, double tlen);

// Kaiser over [0, tlen]: I0(beta * sqrt(1 - y^2)) / I0(beta) with y = 2 tau / tlen - 1.
struct KaiserKernel {
    KaiserKernel(double tlen, double beta);
    double value(double tau) const;
    double derivative(double tau) const;
    double tlen;
    double beta;
    double i0Beta;
};

// Hyperbolic secant centred at `centre` with full width at half maximum w:
// sech(x / tauW), tauW = w / (2 acosh 2).
double sechValue(double x, double tauW);
double sechDerivative(double x, double tauW);
double sechWidthScale(double w);

// Super-Gaussian exp(-ln 2 * |2x / w|^(2 order)), x the time from the centre: 1/2 at x = +-w/2
// for every order, the Gaussian for order 1.
double superGaussianValue(double x, double w, double order);
double superGaussianDerivative(double x, double w, double order);
// Half extent: where the curve has fallen to 2^-36, as a Gaussian has at three widths.
double superGaussianHalfExtent(double w, double order);

// Flat top of Flattop (erf edges of kernel constants kLeft, kRight), and its derivative.
double flattopValue(double tau, double tlen, double kLeft, double kRight);
double flattopDerivative(double tau, double tlen, double kLeft, double kRight);

}  // namespace pulsewave
