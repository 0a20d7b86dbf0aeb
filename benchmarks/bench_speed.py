"""The workloads of `make bench-peers` where pulsewave is measured against hand-written NumPy:
an off-grid train (every pulse a cache miss), a long flat-top and a mixed DRAG train."""

from __future__ import annotations

import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent / "peers"))
import compare  # noqa: E402  (the peer comparison's workloads, so that both tables agree)

from timing import Row, best_time  # noqa: E402


def drag_stages() -> str:
    """Where the mixed DRAG train's time goes, each stage freeing what it made."""
    import numpy as np

    import pulsewave as pw

    d = pw.GaussianDRAG(0.0, compare.W, 1.0, compare.DRAG_COEF, 0.0, 0.0)
    dt = 3 * compare.W + compare.SPACING * np.arange(compare.N_DRAG, dtype=np.float64)
    amps = compare.DRAG_AMPS.astype(np.complex64)
    train = pw.align(d, dt, amps)
    env = pw.mix(train, compare.DF, 0.0, True)
    stages = {
        "align": lambda: pw.align(d, dt, amps),
        "mix": lambda: pw.mix(train, compare.DF, 0.0, True),
        "decode (fresh cache)": lambda: pw.decode_envelope(env, pw.WaveCache(1.0)),
    }
    return ", ".join(f"{name} {best_time(f) * 1e3:.3f}ms" for name, f in stages.items())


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
            drag_stages(),
        ),
    ]
