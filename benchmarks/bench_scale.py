"""Long schedules: build, graph memory and decode of aligned trains of 10^4 to 10^6 pulses.

Each train is align(Gaussian(0, 10, 1), arange(n) * 50, ones(n, float32)), decoded through a
warm WaveCache(1.0): 62 samples a pulse, 50 apart. Memory is the growth of the resident size of
a fresh process while it builds the train.
"""

from __future__ import annotations

import subprocess
import sys
import textwrap
from functools import partial

import numpy as np

import pulsewave as pw
from timing import Row, best_time

SIZES = (10_000, 100_000, 1_000_000)
SPACING = 50.0


def train_args(n: int) -> tuple[np.ndarray, np.ndarray]:
    return np.arange(n) * SPACING, np.ones(n, np.float32)


def train(n: int):
    dt, amp = train_args(n)
    return pw.align(pw.Gaussian(0.0, 10.0, 1.0), dt, amp)


MEMORY_PROBE = textwrap.dedent(
    """
    import gc, sys
    import numpy as np
    import pulsewave as pw

    def rss():
        with open("/proc/self/statm") as f:
            return int(f.read().split()[1]) * 4096

    n = int(sys.argv[1])
    dt, amp = np.arange(n) * 50.0, np.ones(n, np.float32)
    g = pw.Gaussian(0.0, 10.0, 1.0)
    pw.align(g, dt[:1000], amp[:1000])  # first-use allocations outside the measurement
    gc.collect()
    before = rss()
    env = pw.align(g, dt, amp)
    print((rss() - before) / n)
    """
)


def graph_bytes_per_pulse(n: int) -> float:
    out = subprocess.run(
        [sys.executable, "-c", MEMORY_PROBE, str(n)], capture_output=True, text=True, check=True
    )
    return float(out.stdout)


def run() -> list[Row]:
    decode = {}
    notes = []
    for n in SIZES:
        dt, amp = train_args(n)
        g = pw.Gaussian(0.0, 10.0, 1.0)
        build = best_time(partial(pw.align, g, dt, amp), repeat=3)
        env = pw.align(g, dt, amp)
        wc = pw.WaveCache(1.0)
        _, buf = pw.decode_envelope(env, wc)
        samples = len(np.asarray(buf))
        del buf
        # Best of 7 rounds, as for the baseline: host noise comes and goes on a scale of seconds.
        decode[n] = best_time(partial(pw.decode_envelope, env, wc), repeat=7)
        notes.append(
            f"{n:>9,} pulses: build {build / n * 1e9:.0f} ns/pulse, decode "
            f"{decode[n] / n * 1e9:.0f} ns/pulse, {decode[n] / samples * 1e9:.2f} ns/sample"
        )
        del env

    big = SIZES[-1]
    env = train(big)
    _, buf = pw.decode_envelope(env, pw.WaveCache(1.0))
    length = len(np.asarray(buf))
    del buf
    src = np.ones(length, np.float32)

    def numpy_zeros_add():
        out = np.zeros(length, np.float32)
        out += src
        return out

    fresh_add = best_time(numpy_zeros_add, repeat=7)
    # Per pulse beyond a short train's bytes: the header, the sum and the pulse are not counted.
    stored = (len(pw.serialization(env)) - len(pw.serialization(train(1_000)))) / (big - 1_000)
    memory = graph_bytes_per_pulse(big)
    return [
        Row(
            "decode per pulse: 1M-pulse aligned train / 10k-pulse train",
            decode[big] / big,
            decode[SIZES[0]] / SIZES[0],
            1.3,
            "\n    ".join(notes),
        ),
        Row(
            f"decode 1M-pulse train ({length / 1e6:.0f}M samples) / NumPy fresh zeros + one add",
            decode[big],
            fresh_add,
            1.5,
        ),
        Row(
            "graph memory of a 1M-pulse align result (resident size), bytes per pulse / 64",
            memory,
            64.0,
            1.0,
            unit="B",
        ),
        Row(
            "serialized bytes per pulse of the 1M-pulse train / 27 (the format's)",
            stored,
            27.0,
            1.0,
            unit="B",
        ),
    ]
