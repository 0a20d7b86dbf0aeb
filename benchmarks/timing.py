"""Timing helpers shared by the benchmark modules."""

from __future__ import annotations

import ctypes
import time
from collections.abc import Callable
from dataclasses import dataclass

# glibc's mallopt parameters.
_M_TRIM_THRESHOLD = -1
_M_MMAP_THRESHOLD = -3


def steady_heap() -> None:
    """Fixes glibc's heap thresholds for the rest of the process.

    glibc raises its mmap and trim thresholds whenever a large block is freed, so without this
    a row's figures depend on which earlier row last freed what: the same NumPy temporaries of
    a few MB either reuse heap pages or fault in fresh ones on every call (2.6 against 8 ms).
    Fixed thresholds give every row, ours and baseline alike, the heap of a long-running
    process: blocks up to 32 MiB come from the heap, and freed memory stays mapped.
    """
    try:
        mallopt = ctypes.CDLL(None).mallopt
    except (OSError, AttributeError):
        return  # not glibc
    mallopt(_M_MMAP_THRESHOLD, 32 << 20)
    mallopt(_M_TRIM_THRESHOLD, 1 << 30)


@dataclass
class Row:
    """One line of the benchmark table: ratio = ours / baseline, both timed in this run."""

    name: str
    ours: float
    baseline: float
    goal: float | None
    note: str = ""
    unit: str = "s"  # "B": ours and baseline are byte counts

    @property
    def ratio(self) -> float:
        return self.ours / self.baseline


def best_time(fn: Callable[[], object], repeat: int = 7, min_seconds: float = 0.05) -> float:
    """Best per-call time in seconds over `repeat` rounds of enough calls to last min_seconds."""
    fn()
    number = 1
    while True:
        t = time.perf_counter()
        for _ in range(number):
            fn()
        elapsed = time.perf_counter() - t
        if elapsed >= min_seconds or number >= 1 << 20:
            break
        number *= 2
    best = elapsed / number
    for _ in range(repeat - 1):
        t = time.perf_counter()
        for _ in range(number):
            fn()
        best = min(best, (time.perf_counter() - t) / number)
    return best
