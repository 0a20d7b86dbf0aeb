"""Work that used to grow too fast with its input: sum() of pulses, symmetric Flattops in the
cache, and operations over a graph whose sharing stands for many paths."""

from __future__ import annotations

import struct

import numpy as np

import pulsewave as pw
from timing import Row, best_time

PULSES = 40_000
FLATTOPS = 20_000


def doubling(levels: int, leaf: bytes) -> bytes:
    """`levels` sums, each holding the next node twice: 2**levels paths to one leaf."""
    recs = struct.pack("<Q", levels + 1) + struct.pack("<BQ", 11, 2) * levels + leaf
    return recs + b"".join(struct.pack("<II", i + 1, i + 1) for i in range(levels))


def total(envs: list[pw.AbstractEnvelope]) -> pw.AbstractEnvelope:
    """sum() of envelopes, typed as an envelope (an empty sum() would be 0)."""
    return sum(envs[1:], envs[0])


def run() -> list[Row]:
    g = pw.Gaussian(0.0, 1.0, 1.0)
    pulses = [g >> (3.0 * k) for k in range(PULSES)]
    # Linear in the pulses, as repeated + appends to one shared list. (Measured against align
    # once; align now keeps its copies packed, so it is no yardstick for building nodes.)
    per_pulse = best_time(lambda: sum(pulses), repeat=3) / PULSES
    few = pulses[: PULSES // 10]
    per_pulse_few = best_time(lambda: sum(few), repeat=3) / len(few)

    widths = 1.0 + 0.001 * np.arange(FLATTOPS)
    # All start at 0 (one offset key); only the edge widths differ between shapes.
    symmetric = total([pw.Flattop(3 * w, 10.0, w, w, 1.0) for w in widths])
    lopsided = total([pw.Flattop(3 * w, 10.0, w, 1.5 * w, 1.0) for w in widths])
    wc = pw.WaveCache(0.5)
    pw.decode_envelope(symmetric, wc)
    pw.decode_envelope(lopsided, wc)
    cached_symmetric = best_time(lambda: pw.decode_envelope(symmetric, wc), repeat=3)
    cached_lopsided = best_time(lambda: pw.decode_envelope(lopsided, wc), repeat=3)

    rect = struct.pack("<Bddf", 4, 0.0, 4.0, 1.0)
    shared = pw.deserialization(doubling(25, rect))  # 27 nodes, 2**25 paths
    flat = total([pw.Rect(0.0, 4.0, 1.0) >> float(k) for k in range(26)])  # 27 nodes, one path each
    mix_shared = best_time(lambda: pw.mix(shared, 0.1, 0.0, True), repeat=5)
    mix_flat = best_time(lambda: pw.mix(flat, 0.1, 0.0, True), repeat=5)
    return [
        Row(
            f"sum() per pulse: {PULSES:,} pulses / {PULSES // 10:,} pulses",
            per_pulse,
            per_pulse_few,
            1.5,
        ),
        Row(
            f"decode {FLATTOPS} cached symmetric Flattops / as many lopsided ones",
            cached_symmetric,
            cached_lopsided,
            2.0,
        ),
        Row(
            "mix of 25 nested shared sums (27 nodes) / of a 27-node flat sum",
            mix_shared,
            mix_flat,
            3.0,
        ),
    ]
