"""Export to instrument words: codes, pre-distortion filters and the waveform table."""

from __future__ import annotations

import numpy as np

import pulsewave as pw
from timing import Row, best_time

N = 10_000_000
RES = 0.5


def codes_rows() -> list[Row]:
    fmt = pw.AwgFormat(bits=14, full_scale=1.0, overflow="clip")
    rng = np.random.default_rng(0)
    x = rng.uniform(-1.2, 1.2, N).astype(np.float32)
    scale, lo, hi = float(fmt.max_code), -fmt.max_code, fmt.max_code

    def by_hand():
        return np.clip(np.rint(x * scale), lo, hi).astype(np.int16)

    words, info = pw.quantize(x, fmt)
    # NumPy multiplies in float32, we in double: a product near a half may round apart.
    assert info.clipped > 0 and np.abs(words.astype(int) - by_hand()).max() <= 1
    ours = best_time(lambda: pw.quantize(x, fmt), repeat=9)
    numpy_time = best_time(by_hand, repeat=9)

    # The same through export: decoding a 10M-sample flat-top from the cache included.
    wc = pw.WaveCache(RES)
    env = pw.Flattop(10.0, (N - 40) * RES, 2.0, 2.0, 1.1)
    t0, words, info = pw.export(env, wc, fmt, 0.0, N * RES)
    assert len(words) == N and info.clipped > 0
    y = np.asarray(pw.decode_envelope(env, wc, 0.0, N * RES)[1])

    def by_hand_decoded():
        return np.clip(np.rint(y * scale), lo, hi).astype(np.int16)

    exported = best_time(lambda: pw.export(env, wc, fmt, 0.0, N * RES), repeat=5)
    numpy_decoded = best_time(by_hand_decoded, repeat=5)
    return [
        Row(
            "quantize 10M float32 to 14-bit codes, clipping / numpy clip(rint)",
            ours,
            numpy_time,
            0.3,
        ),
        Row(
            "export 10M-sample flat-top (decode incl.) / numpy clip(rint) alone",
            exported,
            numpy_decoded,
            None,
        ),
    ]


def filter_row() -> list[Row]:
    from scipy import signal

    taps = np.array([0.9, 0.15, -0.07, 0.02, 0.005])
    chain = [pw.ExpCorrection(-0.03, 20.0), pw.HighPassCorrection(5e4, 5e6), pw.FirCorrection(taps)]
    x = np.random.default_rng(1).normal(size=N)
    coefficients = [f.coefficients(RES) for f in chain]

    def scipy_chain():
        y = x
        for b, a in coefficients:
            y = signal.lfilter(b, a, y)
        return y

    np.testing.assert_allclose(pw.predistort(x, RES, chain)[0], scipy_chain(), rtol=1e-9, atol=1e-9)
    ours = best_time(lambda: pw.predistort(x, RES, chain), repeat=3)
    theirs = best_time(scipy_chain, repeat=3)
    return [
        Row(
            "predistort 10M samples, exp + high-pass + 5-tap FIR / scipy lfilter x3",
            ours,
            theirs,
            1.0,
        )
    ]


def table_row() -> list[Row]:
    rng = np.random.default_rng(2)
    shapes = [pw.Gaussian(0.0, 4.0 + (k % 5), 0.2 + 0.1 * (k // 5)) for k in range(20)]
    pulses = [
        shapes[k] >> float(t) for k, t in zip(rng.integers(0, 20, 10_000), 40.0 * np.arange(10_000))
    ]
    fmt = pw.AwgFormat(granularity=16, min_samples=32, bits=14, overflow="clip")
    wc = pw.WaveCache(RES)
    table, index, _, _ = pw.waveform_table(pulses, wc, fmt)
    assert len(table) == 20

    def one_by_one():
        return [pw.export(p, wc, fmt) for p in pulses]

    ours = best_time(lambda: pw.waveform_table(pulses, wc, fmt), repeat=5)
    alone = best_time(one_by_one, repeat=5)
    return [
        Row(
            "waveform_table, 10k pulses of 20 shapes / export of each pulse alone", ours, alone, 0.1
        )
    ]


def run() -> list[Row]:
    return codes_rows() + filter_row() + table_row()
