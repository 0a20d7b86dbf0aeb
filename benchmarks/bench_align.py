"""align and split: building long pulse trains and cutting them into blocks."""

from __future__ import annotations

import numpy as np

import pulsewave as pw
from timing import Row, best_time

BIG = 1_000_000
SMALL = 10_000
LOOP = 100_000  # the Python loop is timed on fewer elements and scaled per element


def train_args(n: int) -> tuple[np.ndarray, np.ndarray]:
    dt = np.arange(n, dtype=np.float64) * 100.0 + 50.0
    amp = np.exp(1j * np.linspace(0.0, 6.28, n)).astype(np.complex64)
    return dt, amp


def python_loop(env, dts: list, amps: list):
    """What a user writes without align."""
    s = (env >> dts[0]) * amps[0] + (env >> dts[1]) * amps[1]
    for t, a in zip(dts[2:], amps[2:]):
        s += (env >> t) * a
    return s


def run() -> list[Row]:
    env = pw.GaussianDRAG(0.0, 10.0, 1.0, 0.2, 0.0, 0.0)
    dt, amp = train_args(BIG)
    dt_small, amp_small = train_args(SMALL)
    dts, amps = dt[:LOOP].tolist(), amp[:LOOP].tolist()

    # Both build the same graph, node for node.
    assert pw.serialization(pw.align(env, dt[:100], amp[:100])) == pw.serialization(
        python_loop(env, dts[:100], amps[:100])
    )

    big = best_time(lambda: pw.align(env, dt, amp), repeat=3)
    small = best_time(lambda: pw.align(env, dt_small, amp_small))
    loop = best_time(lambda: python_loop(env, dts, amps), repeat=3) * (BIG / LOOP)

    pieces = 100_000
    blocks = 1_000
    train = pw.align(pw.Rect(0.0, 50.0, 1.0), np.arange(pieces) * 100.0)
    starts = np.arange(blocks) * (pieces * 100.0 / blocks)
    ends = starts + pieces * 100.0 / blocks - 10.0
    result = pw.split(train, starts, ends)
    assert len(result) == blocks and result[-1].end() == (pieces - 1) * 100.0 + 50.0
    cut = best_time(lambda: pw.split(train, starts, ends), repeat=3)
    build = best_time(
        lambda: pw.align(pw.Rect(0.0, 50.0, 1.0), np.arange(pieces) * 100.0), repeat=3
    )

    return [
        Row(
            f"align 1M shifts, complex64 amp / Python loop s += (env >> t) * a (timed on "
            f"{LOOP // 1000}k, scaled)",
            big,
            loop,
            1 / 30,
        ),
        Row("align per element: 1M shifts / 10k shifts", big / BIG, small / SMALL, 1.5),
        Row(
            "split 100k pieces into 1k blocks / align building those 100k pieces",
            cut,
            build,
            None,
            note=f"split costs {cut * 1e3:.1f} ms, {cut / pieces * 1e9:.0f} ns per piece",
        ),
    ]
