"""Sampled, registered shapes and the windows, each against the NumPy/SciPy work it replaces.

Every array is 100,000 samples. Sampled on its own grid is timed against a NumPy copy; resampled
(a fresh cache each call, so the shape is computed) against numpy.interp and against SciPy's
CubicHermiteSpline with the same slopes; a registered shape's first decode against its function
alone, and a cache hit against a NumPy copy; each window on a cache miss against its
scipy.signal.windows counterpart.
"""

from __future__ import annotations

from collections.abc import Callable

import numpy as np
from scipy.interpolate import CubicHermiteSpline
from scipy.signal import windows

import pulsewave as pw
from timing import Row, best_time

N = 100_000
RNG = np.random.default_rng(1)
X = np.cumsum(RNG.standard_normal(N)).astype(np.float32)
TIMES = np.arange(N, dtype=np.float64)  # the array's own grid, dt = 1
OTHER = 0.37 + 0.7 * np.arange(int((N - 1) / 0.7))  # another grid: step 0.7, offset 0.37


def _decode(env, res):
    return np.asarray(pw.decode_envelope(env, pw.WaveCache(res))[1])


def _sampled_rows() -> list[Row]:
    own = pw.Sampled(0.0, X, 1.0, "linear")
    wc = pw.WaveCache(1.0)
    rows = [
        Row(
            "Sampled, 100k samples on its own grid / NumPy copy",
            best_time(lambda: pw.decode_envelope(own, wc)),
            best_time(X.copy),
            1.5,
        )
    ]
    linear = pw.Sampled(-0.37, X, 1.0, "linear")
    rows.append(
        Row(
            "Sampled linear, resampled onto step 0.7 / numpy.interp (float32)",
            best_time(lambda: _decode(linear, 0.7)),
            best_time(lambda: np.interp(OTHER, TIMES, X).astype(np.float32)),
            0.5,
        )
    )
    cubic = pw.Sampled(-0.37, X, 1.0, "cubic")
    slopes = np.gradient(X.astype(np.float64), edge_order=1)
    spline = CubicHermiteSpline(TIMES, X, slopes)
    rows.append(
        Row(
            "Sampled cubic, resampled / CubicHermiteSpline evaluation (float32)",
            best_time(lambda: _decode(cubic, 0.7)),
            best_time(lambda: spline(OTHER).astype(np.float32)),
            0.3,
            "baseline: evaluating a spline built once, outside the timing",
        )
    )
    return rows


def _shape_rows() -> list[Row]:
    def fn(t, w):
        return 1 / np.cosh((t - N / 2) / w)  # down to 2e-13: no subnormal floats

    pw.register_shape("bench-sech", fn)
    env = pw.Shape("bench-sech", 0.0, float(N), 1.0, [N / 60])
    t = np.arange(N, dtype=np.float64)
    warm = pw.WaveCache(1.0)
    pw.decode_envelope(env, warm)
    return [
        Row(
            "Shape, first decode / its function alone on the same times",
            best_time(lambda: _decode(env, 1.0)),
            best_time(lambda: fn(t, N / 60)),
            1.2,
        ),
        Row(
            "Shape, cache hit / NumPy copy",
            best_time(lambda: pw.decode_envelope(env, warm)),
            best_time(X.copy),
            1.5,
        ),
    ]


def _window_rows() -> list[Row]:
    m = N + 1  # tlen = N steps: N + 1 samples on the closed span
    cases = [
        ("Hann", pw.Hann(0.0, float(N), 1.0), lambda: windows.hann(m).astype(np.float32)),
        (
            "Blackman",
            pw.Blackman(0.0, float(N), 1.0),
            lambda: windows.blackman(m).astype(np.float32),
        ),
        (
            "Kaiser(8.6)",
            pw.Kaiser(0.0, float(N), 1.0, 8.6),
            lambda: windows.kaiser(m, 8.6).astype(np.float32),
        ),
        (
            "SuperGaussian(order 3)",
            pw.SuperGaussian(0.0, N / 4, 1.0, 3.0),
            lambda: windows.general_gaussian(m, 3.0, N / 8).astype(np.float32),
        ),
        (
            "Sech",
            pw.Sech(0.0, N / 12, 1.0),
            lambda: (1 / np.cosh(np.linspace(-15.8, 15.8, m))).astype(np.float32),
        ),
    ]

    def miss(env: pw.AbstractEnvelope) -> Callable[[], object]:
        return lambda: _decode(env, 1.0)

    return [
        Row(
            f"{name}, cache miss / scipy.signal.windows (float32)",
            best_time(miss(env)),
            best_time(base),
            1.0,
            "Sech baseline: NumPy 1/cosh (SciPy has no sech window)" if name == "Sech" else "",
        )
        for name, env, base in cases
    ]


def run() -> list[Row]:
    return _sampled_rows() + _shape_rows() + _window_rows()
