"""Serialization: writing and reading back a million-node aligned graph."""

from __future__ import annotations

import pickle

import numpy as np

import pulsewave as pw
from timing import Row, best_time

SHIFTS = 500_000  # align gives a sum of 2 nodes per shift over one shared pulse
SMALL = 5_000


def aligned(n: int):
    dt = np.arange(n, dtype=np.float64) * 100.0
    amp = np.linspace(0.5, 1.5, n).astype(np.float32)
    return pw.align(pw.Gaussian(0.0, 10.0, 1.0), dt, amp)


def round_trip(env) -> None:
    pw.deserialization(pw.serialization(env))


def run() -> list[Row]:
    big = aligned(SHIFTS)
    small = aligned(SMALL)
    nodes_big = SHIFTS * 2 + 2
    nodes_small = SMALL * 2 + 2
    data = pw.serialization(big)
    assert int.from_bytes(data[:8], "little") == nodes_big
    assert pw.serialization(pw.deserialization(data)) == data

    triples = [(i * 100.0, 0.5 + i * 2e-6, 1.0) for i in range(SHIFTS)]

    ours = best_time(lambda: round_trip(big))  # best of as many rounds as the small graph
    base = best_time(
        lambda: pickle.loads(pickle.dumps(triples, protocol=pickle.HIGHEST_PROTOCOL)), repeat=3
    )
    per_small = best_time(lambda: round_trip(small)) / nodes_small
    return [
        Row(
            "serialization + deserialization, 1M-node aligned graph / pickle 500k float triples",
            ours,
            base,
            0.7,
            note=f"{len(data) / 1e6:.1f} MB, {ours / nodes_big * 1e9:.0f} ns per node",
        ),
        Row(
            "serialization round trip per node: 1M nodes / 10k nodes",
            ours / nodes_big,
            per_small,
            1.2,
        ),
    ]
