"""Parallel decoding: two threads against one, on the same work, in one run."""

from __future__ import annotations

import time
from collections.abc import Callable

import numpy as np

import pulsewave as pw
from timing import Row

SCHEDULES = 1_000
PULSES = 1_000
SAMPLES = 10_000_000
BLOCKS = 16


def schedules() -> list[pw.AbstractEnvelope]:
    """Pulses at random off-grid times: nearly every one is a shape the cache lacks."""
    rng = np.random.default_rng(1)
    out: list[pw.AbstractEnvelope] = []
    for _ in range(SCHEDULES):
        pulses = [pw.Gaussian(float(t), 6.0, 0.5) for t in rng.uniform(0.0, 20_000.0, PULSES)]
        out.append(sum(pulses[1:], pulses[0]))
    return out


def interleaved(
    one: Callable[[], float], two: Callable[[], float], rounds: int
) -> tuple[float, float]:
    """Best of the times that one and two report, run in turns: load from other processes
    that comes and goes then weighs on both alike instead of on whichever ran while it lasted."""
    one()
    two()
    best = [float("inf"), float("inf")]
    for _ in range(rounds):
        for k, fn in enumerate((one, two)):
            best[k] = min(best[k], fn())
    return best[0], best[1]


def timed(fn: Callable[[], object]) -> Callable[[], float]:
    def run() -> float:
        t = time.perf_counter()
        fn()
        return time.perf_counter() - t

    return run


def misses(envs: list[pw.AbstractEnvelope], threads: int) -> Callable[[], float]:
    """decode_many through a fresh cache: every decode computes its shapes, and both thread
    counts compute the same set of shapes, each once. Only the call is timed: making and
    freeing the cache is the caller's, the same for any number of threads."""

    def run() -> float:
        wc = pw.WaveCache(1.0)
        t = time.perf_counter()
        pw.decode_many(envs, wc, threads=threads)
        return time.perf_counter() - t

    return run


def long_schedule() -> tuple[pw.AbstractEnvelope, np.ndarray, np.ndarray]:
    """A 10^7-sample train of pulses; block edges fall in the gaps between pulses."""
    period = 100.0
    train = pw.align(pw.Gaussian(30.0, 8.0, 0.7), np.arange(SAMPLES / period) * period)
    width = SAMPLES / BLOCKS
    starts = np.arange(BLOCKS) * width
    return train, starts, starts + width - 1.0


def run() -> list[Row]:
    envs = schedules()
    wc = pw.WaveCache(1.0)
    assert all(
        np.array_equal(np.asarray(a[1]), np.asarray(b[1]))
        for a, b in zip(pw.decode_many(envs[:20], wc, threads=2), pw.decode_many(envs[:20], wc))
    )
    one, two = interleaved(misses(envs, 1), misses(envs, 2), rounds=3)

    train, starts, ends = long_schedule()
    wc = pw.WaveCache(1.0)
    pw.decode_blocks(train, wc, starts, ends, threads=1)
    block_one, block_two = interleaved(
        timed(lambda: pw.decode_blocks(train, wc, starts, ends, threads=1)),
        timed(lambda: pw.decode_blocks(train, wc, starts, ends, threads=2)),
        rounds=15,
    )
    return [
        Row(
            f"decode_many {SCHEDULES} schedules of {PULSES} off-grid pulses, 2 threads / 1",
            two,
            one,
            0.6,
        ),
        Row(
            f"decode_blocks {SAMPLES // 1_000_000}M samples over {BLOCKS} blocks, 2 threads / 1",
            block_two,
            block_one,
            0.6,
        ),
    ]
