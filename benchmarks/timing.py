"""Timing helpers shared by the benchmark modules."""

from __future__ import annotations

import time
from collections.abc import Callable
from dataclasses import dataclass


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
