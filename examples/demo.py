"""A realistic two-qubit schedule, decoded through one cache, summarised and plotted.

Run with `make demo`; the plot is written to out/demo_schedule.png.
"""

from __future__ import annotations

import pathlib
import time

import numpy as np

import pulsewave as pw

RESOLUTION = 0.5  # ns per AWG sample (2 GSa/s)
OUT = pathlib.Path(__file__).resolve().parent.parent / "out"


def single_qubit_layer(t: float, phase: float) -> pw.AbstractEnvelope:
    """An X90 DRAG pulse on the qubit's own frequency offset."""
    return pw.GaussianDRAG(t, 8.0, 0.45, 0.35, 0.0, phase)


def build_schedule() -> tuple[pw.AbstractEnvelope, list[tuple[str, float, float]]]:
    blocks = []
    # Block 1: a layer of DRAG pulses, mixed onto a 50 MHz sideband (df in GHz, t in ns).
    layers = [single_qubit_layer(40.0 + 60.0 * k, 0.5 * np.pi * k) for k in range(6)]
    drag = sum(layers[1:], layers[0])  # with a start, the result's type is an envelope, not 0
    drive = pw.mix(drag, 0.05, 0.0, False)
    blocks.append(("single-qubit layer", 0.0, 400.0))
    # Block 2: a flat-top two-qubit pulse on the coupler.
    cz = pw.Flattop(420.0, 160.0, 6.0, 6.0, 0.6)
    blocks.append(("two-qubit flat-top", 400.0, 640.0))
    # Block 3: a train of small echo pulses placed in one call, with alternating signs.
    echo = pw.Gaussian(0.0, 4.0, 0.2)
    shifts = 660.0 + 25.0 * np.arange(12)
    signs = np.where(np.arange(12) % 2 == 0, 1.0, -1.0).astype(np.float32)
    train = pw.align(echo, shifts, signs)
    blocks.append(("echo train", 640.0, 1000.0))
    # Block 4: a readout tone with a slightly rippled plateau, mixed to -120 MHz.
    readout = pw.mix(
        pw.RippleRect(1040.0, 800.0, 0.3, 10.0, 0.02, 0.03, 0.0, 0.0), -0.12, 0.3, True
    )
    blocks.append(("readout", 1000.0, 1900.0))
    return drive + cz + train + readout, blocks


def main() -> None:
    wc = pw.WaveCache(RESOLUTION)
    schedule, blocks = build_schedule()
    start = time.perf_counter()
    parts = pw.split(schedule, np.array([b[1] for b in blocks]), np.array([b[2] for b in blocks]))
    decoded = [pw.decode_envelope(part, wc, lo, hi) for part, (_, lo, hi) in zip(parts, blocks)]
    t_full, full = pw.decode_envelope(schedule, wc, 0.0, 1900.0)
    elapsed = time.perf_counter() - start

    waveform = np.asarray(full)
    print(
        f"schedule        : {schedule.start():.1f} ns to {schedule.end():.1f} ns "
        f"({schedule.end() - schedule.start():.1f} ns)"
    )
    kind = "complex" if schedule.is_complex() else "real"
    print(f"resolution      : {RESOLUTION} ns, {len(waveform)} {kind} samples")
    for (name, lo, hi), (_, buf) in zip(blocks, decoded):
        y = np.asarray(buf)
        peak = np.abs(y).max()
        print(f"  {name:<20} {lo:7.1f} - {hi:7.1f} ns  {len(y):5d} samples  peak |y| = {peak:.3f}")
    cache_lines = [line for line in repr(wc).splitlines() if line.startswith("      [")]
    print(f"cache entries   : {len(cache_lines)} shapes")
    print(f"decode time     : {elapsed * 1e3:.2f} ms for all blocks and the full schedule")
    blob = pw.serialization(schedule)
    print(f"serialized size : {len(blob)} bytes")

    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    times = t_full + RESOLUTION * np.arange(len(waveform))
    fig, ax = plt.subplots(figsize=(11, 3.5))
    ax.plot(times, waveform.real, lw=0.8, label="I")
    ax.plot(times, waveform.imag, lw=0.8, label="Q")
    for k, (name, lo, hi) in enumerate(blocks):
        ax.axvspan(lo, hi, color="C2" if k % 2 else "C4", alpha=0.08)
        ax.text(lo + 5, 0.62, name, fontsize=8)
    ax.set_xlabel("time (ns)")
    ax.set_ylabel("amplitude")
    ax.set_title("pulsewave demo schedule")
    ax.legend(loc="lower right")
    fig.tight_layout()
    OUT.mkdir(exist_ok=True)
    path = OUT / "demo_schedule.png"
    fig.savefig(path, dpi=120)
    print(f"plot written to {path}")


if __name__ == "__main__":
    main()
