"""The workloads of `make bench-peers` where pulsewave is measured against hand-written NumPy:
an off-grid train (every pulse a cache miss), a long flat-top and a mixed DRAG train."""

from __future__ import annotations

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "peers"))
import compare  # noqa: E402  (the peer comparison's workloads, so that both tables agree)

from timing import Row  # noqa: E402


def run() -> list[Row]:
    ours = compare.pulsewave_workloads()
    vector = compare.numpy_vector_workloads()
    loop = compare.numpy_loop_workloads()
    n = compare.N_TRAIN
    return [
        Row(
            f"{n:,} Gaussians at off-grid centres, fresh cache / NumPy vectorised",
            ours["offgrid"]().seconds,
            vector["offgrid"]().seconds,
            0.5,
            "every pulse at its own sub-sample offset: every shape is a cache miss",
        ),
        Row(
            f"one Flattop, {compare.FLAT_LEN:,}-sample flat part / NumPy Gaussian-edged flat-top",
            ours["flattop"]().seconds,
            vector["flattop"]().seconds,
            0.5,
        ),
        Row(
            f"mix of {compare.N_DRAG:,} DRAG pulses, fresh cache / NumPy loop",
            ours["drag"]().seconds,
            loop["drag"]().seconds,
            1 / 15,
        ),
    ]
