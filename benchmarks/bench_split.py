"""split: blocks given out of order cost what sorted ones cost."""

from __future__ import annotations

import numpy as np

import pulsewave as pw
from timing import Row, best_time

PIECES = 40_000
BLOCKS = 4_000


def run() -> list[Row]:
    train = pw.align(pw.Rect(0.0, 50.0, 1.0), np.arange(PIECES) * 100.0)
    width = PIECES * 100.0 / BLOCKS
    starts = np.arange(BLOCKS) * width
    ends = starts + width - 10.0
    order = np.random.default_rng(0).permutation(BLOCKS)
    mixed_starts, mixed_ends = starts[order], ends[order]
    shuffled = pw.split(train, mixed_starts, mixed_ends)
    in_order = pw.split(train, starts, ends)
    assert [pw.serialization(shuffled[i]) for i in np.argsort(order)[:50]] == [
        pw.serialization(b) for b in in_order[:50]
    ]
    sorted_time = best_time(lambda: pw.split(train, starts, ends))
    shuffled_time = best_time(lambda: pw.split(train, mixed_starts, mixed_ends))
    return [
        Row(
            f"split {PIECES // 1000}k pieces into {BLOCKS // 1000}k shuffled blocks / the same "
            "blocks sorted",
            shuffled_time,
            sorted_time,
            1.5,
        )
    ]
