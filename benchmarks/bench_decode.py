"""Decoding through the cache: hits, misses and the fixed cost of one call."""

from __future__ import annotations

import numpy as np

import pulsewave as pw
from timing import Row, best_time

N = 100_000
RES = 1e-3
# Six widths span N - 2 grid steps.
W = (N - 2) * RES / 6.0
T0 = 3.0 * W


def many_shapes() -> tuple[float, float]:
    """A train at 100,000 sub-sample offsets decoded again through the cache that holds its
    shapes, and through a fresh cache each time."""
    rng = np.random.default_rng(3)
    n = 100_000
    dt = 30.0 + 80.0 * np.arange(n) + rng.uniform(0.0, 1.0, n)
    env = pw.align(pw.Gaussian(0.0, 10.0, 1.0), dt, rng.uniform(0.1, 1.0, n).astype(np.float32))
    wc = pw.WaveCache(1.0)
    pw.decode_envelope(env, wc)
    warm = best_time(lambda: pw.decode_envelope(env, wc), repeat=7)
    fresh = best_time(lambda: pw.decode_envelope(env, pw.WaveCache(1.0)), repeat=7)
    return warm, fresh


def run() -> list[Row]:
    g = pw.Gaussian(T0, W, 0.5)
    wc = pw.WaveCache(RES)
    _, buf = pw.decode_envelope(g, wc)
    assert len(np.asarray(buf)) == N
    src = np.asarray(buf).copy()

    hit = best_time(lambda: pw.decode_envelope(g, wc))
    copy = best_time(lambda: src.copy())

    miss = best_time(lambda: pw.decode_envelope(g, pw.WaveCache(RES)))
    sigma = W / np.sqrt(8.0 * np.log(2.0))
    denom = (sigma + sigma) * sigma
    idx = np.arange(N, dtype=np.float64)

    def numpy_gaussian():
        x = idx * RES - 3.0 * W
        return (np.exp(-(x * x) / denom).astype(np.float32)) * np.float32(0.5)

    reference = numpy_gaussian()
    np.testing.assert_allclose(
        np.asarray(pw.decode_envelope(g, pw.WaveCache(RES))[1]), reference, rtol=1e-6, atol=1e-30
    )
    formula = best_time(numpy_gaussian)

    tiny = pw.Gaussian(1.0, 0.5, 1.0)
    tiny_wc = pw.WaveCache(0.25)
    pw.decode_envelope(tiny, tiny_wc)
    call = best_time(lambda: pw.decode_envelope(tiny, tiny_wc))
    small = np.linspace(0.0, 1.0, 16)
    exp16 = best_time(lambda: np.exp(small))

    warm, fresh = many_shapes()
    return [
        Row(
            "decode cache hit, 100k samples / numpy copy of 100k float32",
            hit,
            copy,
            1.2,
            "a hit scales the cached shape, so it reads each output line before writing it; "
            "memcpy's rep movsb does not",
        ),
        Row(
            "100,000 off-grid pulses through the cache holding their shapes / a fresh cache",
            warm,
            fresh,
            1.0,
            "every lookup a hit in a cache past a core's caches, against every one a miss",
        ),
        Row(
            "decode cache miss, 100k-sample Gaussian / numpy formula (f64 -> f32)",
            miss,
            formula,
            1.0,
        ),
        Row(
            "decode_envelope fixed cost, tiny cached pulse / numpy.exp of 16 values",
            call,
            exp16,
            2.0,
        ),
    ]
