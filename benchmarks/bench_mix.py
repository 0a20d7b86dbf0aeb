"""Mixing a pulse train with a carrier: decode of mix() against the NumPy a user would write."""

from __future__ import annotations

import numpy as np

import pulsewave as pw
from timing import Row, best_time

TWO_PI = 6.283185307179586
RES = 0.1
COUNT = 1000
SPACING = 20.0
W, AMP, COEF = 2.0, 0.8, 0.3
DF, PHASE = 0.1, 0.25
SIGMA = W / np.sqrt(8.0 * np.log(2.0))
# Every pulse starts on the grid, so all share one cached shape and one cached carrier.
CENTRES = 10.0 + SPACING * np.arange(COUNT)
PHASES = np.linspace(0.0, 3.0, COUNT)
N_PULSE = int(round(6 * W / RES)) + 2
N_TOTAL = int(round((CENTRES[-1] - CENTRES[0]) / RES)) + N_PULSE
T_FIRST = CENTRES[0] - 3 * W


def build_train():
    pulses = [pw.GaussianDRAG(c, W, AMP, COEF, 0.0, p) for c, p in zip(CENTRES, PHASES)]
    train = pulses[0] + pulses[1]
    for p in pulses[2:]:
        train += p
    return train


def numpy_per_pulse():
    """Each pulse from its closed form on its own window, then the carrier over the train."""
    t = T_FIRST + RES * np.arange(N_TOTAL)
    out = np.zeros(N_TOTAL, dtype=np.complex128)
    for c, p in zip(CENTRES, PHASES):
        first = int(round((c - 3 * W - T_FIRST) / RES))
        tw = t[first : first + N_PULSE]
        u = tw - c
        g = np.exp(-(u * u) / (2 * SIGMA * SIGMA))
        out[first : first + N_PULSE] += (
            AMP * (g - 1j * COEF * u / (SIGMA * SIGMA) * g) * np.exp(1j * p)
        )
    # dynamical=False with no later shift: the carrier refers to t = 0.
    return (out * np.exp(1j * (PHASE - TWO_PI * DF * t))).astype(np.complex64)


def numpy_template():
    """A shrewder user: one sampled pulse placed with per-pulse phases, then the carrier."""
    u = RES * np.arange(N_PULSE) - 3 * W
    g = np.exp(-(u * u) / (2 * SIGMA * SIGMA))
    template = AMP * (g - 1j * COEF * u / (SIGMA * SIGMA) * g)
    out = np.zeros(N_TOTAL, dtype=np.complex128)
    firsts = np.rint((CENTRES - 3 * W - T_FIRST) / RES).astype(np.int64)
    for first, rot in zip(firsts, np.exp(1j * PHASES)):
        out[first : first + N_PULSE] += template * rot
    t = T_FIRST + RES * np.arange(N_TOTAL)
    return (out * np.exp(1j * (PHASE - TWO_PI * DF * t))).astype(np.complex64)


def run() -> list[Row]:
    train = build_train()
    drive = pw.mix(train, DF, PHASE, False)
    wc = pw.WaveCache(RES)
    t0, buf = pw.decode_envelope(drive, wc)
    ours_samples = np.asarray(buf)
    assert t0 == T_FIRST and ours_samples.shape == (N_TOTAL,)
    np.testing.assert_allclose(ours_samples, numpy_per_pulse(), atol=2e-5)
    np.testing.assert_allclose(ours_samples, numpy_template(), atol=2e-5)

    warm = best_time(lambda: pw.decode_envelope(drive, wc))
    cold = best_time(lambda: pw.decode_envelope(drive, pw.WaveCache(RES)))
    per_pulse = best_time(numpy_per_pulse, repeat=5)
    template = best_time(numpy_template, repeat=5)
    mix_call = best_time(lambda: pw.mix(train, DF, PHASE, False))
    return [
        Row(
            "decode mix(train of 1000 GaussianDRAG), warm cache / numpy per pulse",
            warm,
            per_pulse,
            0.1,
            f"{N_TOTAL} samples, {N_PULSE} per pulse",
        ),
        Row(
            "decode mix(train of 1000 GaussianDRAG), fresh cache / numpy per pulse",
            cold,
            per_pulse,
            None,
        ),
        Row(
            "decode mix(train of 1000 GaussianDRAG), warm cache / numpy template",
            warm,
            template,
            None,
        ),
        Row("mix() of a 1000-pulse train / numpy per pulse", mix_call, per_pulse, None),
    ]
