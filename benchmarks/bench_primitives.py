"""Shape computation of each primitive on a cache miss, against NumPy/SciPy closed forms.

Each call decodes 100,000 samples through a fresh WaveCache, so the shape is computed every
time; the baseline evaluates the same closed form vectorised and rounds it to float32.
"""

from __future__ import annotations

import numpy as np
from scipy.special import erf

import pulsewave as pw
from timing import Row, best_time

N = 100_000
RES = 1.0
FWHM_TO_SIGMA = 1.0 / np.sqrt(8.0 * np.log(2.0))


def _times(start: float) -> np.ndarray:
    return start + RES * np.arange(N + 2)


def _gaussian(t0: float, w: float):
    def base():
        sigma = w * FWHM_TO_SIGMA
        x = _times(t0 - 3 * w) - t0
        return np.exp(-(x * x) / (2 * sigma * sigma)).astype(np.float32)

    return pw.Gaussian(t0, w, 1.0), base


def _drag_carrier(t, df, phase):
    theta = -2 * np.pi * df * t + phase
    return np.cos(theta) + 1j * np.sin(theta)


def _gaussian_drag(t0, w, coef, df, phase):
    def base():
        sigma = w * FWHM_TO_SIGMA
        t = _times(t0 - 3 * w)
        u = t - t0
        g = np.exp(-u * u * 0.5 / (sigma * sigma))
        return ((g - 1j * coef * u / (sigma * sigma) * g) * _drag_carrier(t, df, phase)).astype(
            np.complex64
        )

    return pw.GaussianDRAG(t0, w, 1.0, coef, df, phase), base


def _cosine_drag(t0, w, coef, df, phase):
    def base():
        t = _times(t0 - w / 2)
        u = t - t0
        phi = u * 2 * np.pi / w
        pulse = (np.cos(phi) + 1) * 0.5 - 1j * (coef * np.pi / w) * np.sin(phi)
        inside = np.abs(u) < w / 2
        return np.where(inside, pulse * _drag_carrier(t, df, phase), 0).astype(np.complex64)

    return pw.CosineDRAG(t0, w, 1.0, coef, df, phase), base


def _triangle(t0, tlen):
    def base():
        tau = _times(t0) - t0
        return ((1.0 - tau / tlen) * ((tau >= 0) & (tau < tlen))).astype(np.float32)

    return pw.Triangle(t0, tlen, 1.0, True), base


def _rect(t0, tlen):
    def base():
        tau = _times(t0) - t0
        return ((tau >= 0) & (tau < tlen)).astype(np.float32)

    return pw.Rect(t0, tlen, 1.0), base


def _flattop(t0, tlen, wl, wr):
    def base():
        k = 2 * np.sqrt(np.log(2.0))
        tau = _times(t0 - 3 * wl) - t0
        return ((erf((tlen - tau) * k / wr) + erf(tau * k / wl)) * 0.5).astype(np.float32)

    return pw.Flattop(t0, tlen, wl, wr, 1.0), base


def _ripple_rect(t0, tlen, w, ripples):
    def base():
        kw = w * 0.5 / np.sqrt(np.log(2.0))
        s = _times(t0 - 3 * w)
        zl, zr = (s - t0) / kw, (s - t0 - tlen) / kw
        d = s - (t0 + tlen / 2)
        out = (erf(zl) - erf(zr)) * ((1 - ripples[1] - ripples[3]) * 0.5)
        for j, r in enumerate(ripples):
            k = np.pi * 2 ** (j >> 1)
            eta = k * kw * 0.5 / tlen
            q = (erf(zl + 1j * eta) - erf(zr + 1j * eta)) * np.exp(1j * d * k / tlen)
            out += np.exp(-eta * eta) * r * 0.5 * (q.imag if j % 2 == 0 else q.real)
        return out.astype(np.float32)

    return pw.RippleRect(t0, tlen, 1.0, w, *ripples), base


CASES = [
    ("Gaussian", _gaussian(5e4, N / 6), 0.5),
    ("GaussianDRAG", _gaussian_drag(5e4, N / 6, 0.3, 0.013, 0.4), 0.5),
    ("CosineDRAG", _cosine_drag(5e4, N, 0.3, 0.013, 0.4), 1.0),
    ("Triangle", _triangle(0.25, N), 1.0),
    ("Rect", _rect(0.25, N), 1.0),
    ("Flattop", _flattop(0.25, N - 6e3, 1e3, 1e3), 1.0),
    ("RippleRect", _ripple_rect(0.25, N - 6e3, 1e3, (0.1, 0.2, 0.05, 0.1)), 1.0),
]


def run() -> list[Row]:
    rows = []
    for name, (env, base), goal in CASES:

        def ours(env=env):
            return pw.decode_envelope(env, pw.WaveCache(RES))

        n = len(np.asarray(ours()[1]))
        rows.append(
            Row(
                f"{name}: shape of {n} samples on a cache miss ÷ NumPy/SciPy",
                best_time(ours, repeat=5),
                best_time(base, repeat=5),
                goal,
            )
        )
    return rows
