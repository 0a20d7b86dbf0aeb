"""Trains in time order at the edges of wide adds: 16, 32 and 64 samples, signed zeros, gaps.

Each train is checked bit for bit against its children decoded one at a time and added in
child order by NumPy, from zeros.
"""

import numpy as np
import pytest

import pulsewave as pw
from helpers import decode

RES = 0.25


def place(parts):
    tmin = min(t0 for t0, _ in parts)
    n = max(round((t0 - tmin) / RES) + len(y) for t0, y in parts)
    out = np.zeros(n, np.float32)
    for t0, y in parts:
        k = round((t0 - tmin) / RES)
        out[k : k + len(y)] += y
    return tmin, out


def pulse(samples, amp=1.0):
    return pw.Gaussian(samples * RES, max(samples, 2) * RES / 6.0, amp)


# Amplitudes far apart: overlapping pulses added in another order round differently.
AMPS = [1e7, 1.0, -1e7, 3.25, -0.5, 2e-3, 1e-30]

TRAINS = {
    # (samples, start in grid samples, amplitude) of each child, in child order
    "single samples across vector edges": [(1, k * 3 + k // 5, AMPS[k % 7]) for k in range(60)],
    "parts longer than 64 samples": [(200, k * 7, AMPS[k % 7]) for k in range(40)],
    "starts and ends mid-vector, with gaps": [
        (n, at, AMPS[k % 7])
        for k, (n, at) in enumerate(
            [
                (20, 0),
                (9, 5),
                (3, 61),
                (2, 63),
                (40, 64),
                (17, 130),
                (64, 200),
                (1, 263),
                (33, 264),
                (129, 300),
            ]
        )
    ],
    "negative zeros where nothing else is": [
        (8, 0, 1.0),
        (8, 20, -0.0),
        (8, 24, 2.0),
        (5, 70, -0.0),
        (3, 200, -1e-45),
        (4, 202, 1.0),
    ],
    "order breaks midway": [(30, k * 10, AMPS[k % 7]) for k in range(20)]
    + [(30, 5, -2.0), (30, 300, 1.5)],
}
# Outputs around a vector's length: one part, and a second one ending it.
TRAINS.update(
    {
        f"output of {n} samples": [(n, 0, 1.5), (1, n - 1, -3.0)]
        for n in (15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129)
    }
)


@pytest.mark.parametrize("name", TRAINS)
def test_train_equals_its_children_added_in_order(name):
    wc = pw.WaveCache(RES)
    children = [pulse(n, amp) >> at * RES for n, at, amp in TRAINS[name]]
    total = children[0] + children[1]
    for c in children[2:]:
        total += c
    parts = [decode(c, wc) for c in children]
    t0, y = decode(total, wc)
    ref_t0, ref = place(parts)
    assert t0 == ref_t0
    assert y.tobytes() == ref.tobytes()


def test_negative_zero_alone_is_written_as_positive_zero():
    wc = pw.WaveCache(RES)
    train = pulse(8) + (pulse(8, -0.0) >> 20 * RES)
    y = decode(train, wc)[1]
    assert (y[20:] == 0).all()
    assert not np.signbit(y).any()
