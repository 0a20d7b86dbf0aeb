"""Figures of the user guide: every primitive, a mixed drive and a split schedule.

Writes PNG files into docs/figures/ (created if missing):

    PYTHONPATH=<build dir> python examples/plot_gallery.py

Times are in ns and frequencies in GHz throughout; pulsewave itself has no unit, only the
grid step of each WaveCache.
"""

from __future__ import annotations

import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import pulsewave as pw  # noqa: E402

OUT = pathlib.Path(__file__).resolve().parent.parent / "docs" / "figures"
DPI = 100
FINE = pw.WaveCache(0.02)  # a fine grid, so the curves look continuous


def sampled(
    env: pw.AbstractEnvelope, wc: pw.WaveCache = FINE, pad: float = 1.0
) -> tuple[np.ndarray, np.ndarray]:
    """Times and samples of `env` on the grid of `wc`, with `pad` of silence either side."""
    t0, buf = pw.decode_envelope(env, wc, env.start() - pad, env.end() + pad)
    y = np.asarray(buf)
    return t0 + wc.resolution() * np.arange(len(y)), y


def new_axes(title: str, size=(6.0, 2.6)):
    fig, ax = plt.subplots(figsize=size)
    ax.set_title(title, fontsize=10)
    ax.set_xlabel("time (ns)")
    ax.set_ylabel("amplitude")
    ax.axhline(0.0, color="0.6", lw=0.5)
    ax.grid(alpha=0.25)
    return fig, ax


def save(fig, name: str) -> None:
    fig.tight_layout()
    fig.savefig(OUT / name, dpi=DPI)
    plt.close(fig)
    print(f"wrote {OUT / name}")


def plot_real(
    name: str,
    title: str,
    curves: list[tuple[str, pw.AbstractEnvelope]],
    legend: str = "upper right",
) -> None:
    fig, ax = new_axes(title)
    for label, env in curves:
        t, y = sampled(env)
        ax.plot(t, y, lw=1.4, label=label)
    ax.set_ylim(top=1.15)
    ax.legend(fontsize=8, loc=legend)
    save(fig, name)


def plot_iq(
    name: str,
    title: str,
    env: pw.AbstractEnvelope,
    wc: pw.WaveCache = FINE,
    size=(6.0, 2.6),
    legend: str = "upper right",
    ylim=None,
) -> None:
    fig, ax = new_axes(title, size)
    if ylim is not None:
        ax.set_ylim(*ylim)
    t, z = sampled(env, wc)
    ax.plot(t, z.real, lw=1.2, label="I (real part)")
    ax.plot(t, z.imag, lw=1.2, label="Q (imaginary part)")
    ax.legend(fontsize=8, loc=legend)
    save(fig, name)


def primitives() -> None:
    plot_real(
        "gaussian.png",
        "Gaussian(t0=10, w=4, amp=1): FWHM 4, extent t0 ± 3w",
        [("Gaussian", pw.Gaussian(10.0, 4.0, 1.0))],
    )
    plot_iq(
        "gaussian_drag.png",
        "GaussianDRAG(t0=10, w=4, amp=1, coef=2, df=0, phase=0)",
        pw.GaussianDRAG(10.0, 4.0, 1.0, 2.0, 0.0, 0.0),
    )
    plot_iq(
        "cosine_drag.png",
        "CosineDRAG(t0=10, w=12, amp=1, coef=2, df=0, phase=0)",
        pw.CosineDRAG(10.0, 12.0, 1.0, 2.0, 0.0, 0.0),
    )
    plot_real(
        "triangle.png",
        "Triangle(t0=2, tlen=16, amp, fall): ramps over [t0, t0 + tlen)",
        [
            ("amp=1, fall=False (rising)", pw.Triangle(2.0, 16.0, 1.0, False)),
            ("amp=0.8, fall=True (falling)", pw.Triangle(2.0, 16.0, 0.8, True)),
        ],
        legend="upper center",
    )
    plot_real(
        "rect.png",
        "Rect(t0=2, tlen=16, amp=0.8): sharp edges, [t0, t0 + tlen)",
        [("Rect", pw.Rect(2.0, 16.0, 0.8))],
    )
    plot_real(
        "flattop.png",
        "Flattop(t0=4, tlen=20, w_left=1, w_right=4, amp=1)",
        [("Flattop", pw.Flattop(4.0, 20.0, 1.0, 4.0, 1.0))],
    )
    plot_real(
        "ripple_rect.png",
        "RippleRect(t0=4, tlen=20, amp=1, w=1.5, ripples)",
        [
            ("no ripples", pw.RippleRect(4.0, 20.0, 1.0, 1.5, 0.0, 0.0, 0.0, 0.0)),
            ("ripple0=0.1, ripple3=0.15", pw.RippleRect(4.0, 20.0, 1.0, 1.5, 0.1, 0.0, 0.0, 0.15)),
        ],
        legend="lower center",
    )


def mixed_drive() -> None:
    # A DRAG pulse followed by a flat-top pulse, both mixed onto a 0.1 GHz sideband.
    drag = pw.GaussianDRAG(15.0, 5.0, 0.5, 1.0, 0.0, 0.0)
    flat = pw.Flattop(35.0, 30.0, 3.0, 3.0, 0.4)
    drive = pw.mix(drag + flat, 0.1, 0.0, True)
    plot_iq(
        "mixed_drive.png",
        "mix(GaussianDRAG + Flattop, df=0.1, phase=0, dynamical=True)",
        drive,
        pw.WaveCache(0.1),
        size=(7.0, 2.8),
        legend="lower left",
        ylim=(-0.8, 0.5),
    )


def split_schedule() -> None:
    # Three blocks: a DRAG layer, a flat-top pulse, an aligned train of small Gaussians.
    layer = pw.GaussianDRAG(20.0, 5.0, 0.5, 0.5, 0.0, 0.0) + pw.GaussianDRAG(
        50.0, 5.0, 0.5, 0.5, 0.0, 0.0
    )
    flat = pw.Flattop(90.0, 40.0, 2.0, 2.0, 0.6)
    train = pw.align(
        pw.Gaussian(0.0, 2.0, 0.3),
        160.0 + 12.0 * np.arange(6),
        np.array([1, -1, 1, -1, 1, -1], np.float32),
    )
    schedule = layer + flat + train
    blocks = [(0.0, 80.0), (80.0, 145.0), (145.0, 240.0)]
    names = ["DRAG layer", "flat-top", "echo train"]
    parts = pw.split(schedule, np.array([b[0] for b in blocks]), np.array([b[1] for b in blocks]))
    wc = pw.WaveCache(0.25)
    fig, ax = new_axes("split(schedule, starts, ends): one envelope per block", size=(7.0, 2.8))
    colours = ["tab:blue", "tab:orange", "tab:green"]
    for part, (lo, hi), name, colour in zip(parts, blocks, names, colours):
        t0, buf = pw.decode_envelope(part, wc, lo, hi)
        z = np.asarray(buf)
        t = t0 + wc.resolution() * np.arange(len(z))
        ax.axvspan(lo, hi, color=colour, alpha=0.10)
        ax.text(lo + 2.0, 0.66, name, fontsize=8)
        ax.plot(t, z.real, lw=1.1, color=colour)
        ax.plot(t, z.imag, lw=0.9, color=colour, ls="--")
    ax.plot([], [], color="0.3", lw=1.1, label="I")
    ax.plot([], [], color="0.3", lw=0.9, ls="--", label="Q")
    ax.set_ylim(-0.45, 0.78)
    ax.legend(fontsize=8, loc="lower right")
    save(fig, "split_schedule.png")


def shapes_of_your_own() -> None:
    """The windows, a resampled array and drag(), drawn by pulsewave.plot itself."""
    fig, ax = new_axes("Sech, Hann, Blackman, Kaiser(6), SuperGaussian(order 3)")
    for env in (
        pw.Sech(20.0, 6.0, 1.0),
        pw.Hann(5.0, 30.0, 0.9),
        pw.Blackman(5.0, 30.0, 0.8),
        pw.Kaiser(5.0, 30.0, 0.7, 6.0),
        pw.SuperGaussian(20.0, 16.0, 0.6, 3.0),
    ):
        pw.plot(env, FINE, 0.0, 40.0, ax=ax)
        ax.lines[-1].set_label(repr(env))
    ax.legend(fontsize=7)
    save(fig, "windows.png")

    rng = np.random.default_rng(3)
    coarse = np.convolve(rng.standard_normal(24), np.hanning(6), "same").astype(np.float32)
    fig, ax = new_axes("Sampled: 24 samples at 1 ns, resampled at 20 ps")
    for kind in ("hold", "linear", "cubic"):
        pw.plot(pw.Sampled(0.0, coarse, 1.0, kind), FINE, -1.0, 25.0, ax=ax)
        ax.lines[-1].set_label(kind)
    ax.plot(np.arange(24), coarse, "k.", label="samples")
    ax.legend(fontsize=7)
    save(fig, "sampled.png")

    fig, ax = new_axes("drag(Blackman(0, 40, 0.3), 2) + Shape('sech')")
    pw.register_shape("sech", lambda t, w: 1 / np.cosh((t - 20.0) / w))
    dragged = pw.drag(pw.Blackman(0.0, 40.0, 0.3), 2.0) + pw.Shape("sech", 0.0, 40.0, 0.2, [5.0])
    pw.plot(dragged, FINE, ax=ax)
    save(fig, "drag.png")


def main() -> None:
    OUT.mkdir(parents=True, exist_ok=True)
    primitives()
    mixed_drive()
    split_schedule()
    shapes_of_your_own()


if __name__ == "__main__":
    main()
