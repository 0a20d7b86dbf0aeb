"""Pulse trains: accumulation of a sum, and the cost of growing one with +=."""

from __future__ import annotations

import numpy as np

import pulsewave as pw
from timing import Row, best_time

RES = 0.5
COPIES = 10_000
W = 118 * RES / 6.0  # 120 samples per pulse
STEP = 20  # grid steps between pulses: neighbours overlap


def build_train(g, copies):
    train = g + (g >> STEP * RES)
    for k in range(2, copies):
        train += g >> (k * STEP * RES)
    return train


def run() -> list[Row]:
    g = pw.Gaussian(3.0 * W, W, 1.0)
    wc = pw.WaveCache(RES)
    train = build_train(g, COPIES)
    _, buf = pw.decode_envelope(train, wc)
    ours = best_time(lambda: pw.decode_envelope(train, wc), repeat=5)

    pulse = np.asarray(pw.decode_envelope(g, wc)[1]).copy()
    n = len(pulse)
    total = (COPIES - 1) * STEP + n

    def numpy_loop():
        out = np.zeros(total, np.float32)
        for k in range(COPIES):
            out[k * STEP : k * STEP + n] += pulse
        return out

    np.testing.assert_allclose(np.asarray(buf), numpy_loop(), rtol=1e-6, atol=1e-6)
    loop = best_time(numpy_loop, repeat=3)

    flat_a = np.tile(pulse, COPIES)
    flat_b = np.ones_like(flat_a)
    vector_add = best_time(lambda: np.add(flat_a, flat_b, out=flat_b), repeat=5)

    def append_cost(children):
        base = g + g
        shifted = [g >> k * RES for k in range(children)]

        def grow():
            s = base + g
            for e in shifted:
                s += e

        return best_time(grow, repeat=3) / children

    small, large = append_cost(1_000), append_cost(100_000)
    return [
        Row(
            f"decode train of {COPIES} Gaussians (+=) / numpy loop adding the pulse",
            ours,
            loop,
            1 / 30,
        ),
        Row(
            "same decode / numpy add of the same number of float32 in one call",
            ours,
            vector_add,
            0.6,
        ),
        Row("+= cost per append at 100,000 children / at 1,000 children", large, small, 1.5),
    ]
