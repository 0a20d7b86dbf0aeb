"""Times pulsewave against other pulse libraries and hand-written NumPy on four workloads
(plus an off-grid variant of the first).

Each library builds and samples the same pulses in its own conventions (qiskit.pulse counts
time in samples and has no carrier sampling; qupulse has real channels only, so complex pulses
are two I/Q channels). Only the work is compared, not the sample values. The grid is 1 sample
per time unit for everybody, so the libraries compute about the same number of samples.

ratio = peer time / pulsewave time, both measured in this run: above 1 means pulsewave is faster.
Slow peers run a smaller instance of a workload and are extrapolated linearly per pulse; the
row says so. A peer that is missing or lacks a feature gets "n/a" and the reason.

Usage: python compare.py [--quick]   (--quick: a few seconds per workload, for trying it out)
"""

from __future__ import annotations

import datetime
import gc
import importlib.metadata
import os
import pathlib
import platform
import sys
import time
import traceback
import warnings
from collections.abc import Callable
from dataclasses import dataclass

# Every library is timed on one thread: NumPy's BLAS threads poll while idle and would take
# time from the one being measured. Set before NumPy loads.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent))
from timing import best_time, steady_heap  # noqa: E402  (the project's benchmark helpers)

warnings.filterwarnings("ignore")  # qiskit.pulse warns about its deprecation on every call

QUICK = "--quick" in sys.argv
BUDGET = 1.0 if QUICK else 8.0  # seconds of timing per (workload, library)

# Common pulse parameters, in samples (time unit = one sample).
W = 10.0  # Gaussian FWHM
SIGMA = W / 2.3548200450309493
EXT = 60  # pulse extent, 3 FWHM each side
SPACING = 80  # start-to-start distance of train pulses
N_TRAIN = 10_000
N_DRAG = 1_000
DRAG_COEF = 2.0  # DRAG coefficient (beta), in samples
DF = 0.1  # carrier frequency, cycles per sample
FLAT_LEN = 10_000  # flat part of the flat-top pulse
RNG = np.random.default_rng(1234)
TRAIN_AMPS = RNG.uniform(0.1, 1.0, N_TRAIN)
# Sub-sample offsets of the centres for workload 1b: every pulse at its own grid offset.
TRAIN_FRAC = RNG.uniform(0.0, 1.0, N_TRAIN)
DRAG_AMPS = RNG.uniform(0.1, 1.0, N_DRAG) * np.exp(1j * RNG.uniform(0, 2 * np.pi, N_DRAG))


class NotAvailable(Exception):
    """The library cannot do this workload; the message says why."""


@dataclass
class Timing:
    seconds: float  # for the full workload (extrapolated when scaled)
    note: str = ""


def _best(fn: Callable[[], object], budget: float, max_repeat: int = 7) -> float:
    """Best time of up to max_repeat calls within about `budget` seconds (one call at least)."""
    best = float("inf")
    spent = 0.0
    for _ in range(max_repeat):
        gc.collect()
        t = time.perf_counter()
        fn()
        dt = time.perf_counter() - t
        best = min(best, dt)
        spent += dt
        if spent + dt > budget:
            break
    return best


def measure_fixed(fn: Callable[[], object]) -> Timing:
    """Per-call time of an operation short enough to repeat at full size."""
    return Timing(best_time(fn))


def measure_scaled(
    make: Callable[[int], Callable[[], object]], n_full: int, budget: float = BUDGET
) -> Timing:
    """Times make(n)() for the largest n <= n_full that fits the budget; scales per pulse.

    make(n) prepares a workload of n pulses (not timed) and returns the call to time.
    """
    n = min(10, n_full)
    make(n)()  # warm-up: lazy imports, compiled expressions
    fn = make(n)
    t = time.perf_counter()
    fn()
    per_pulse = (time.perf_counter() - t) / n
    target = budget / 3 if not QUICK else budget / 2
    n_run = int(min(n_full, max(n, target / max(per_pulse, 1e-9))))
    if n_run >= n_full // 2:
        n_run = n_full
    fn = make(n_run)
    t_run = _best(fn, budget)
    if n_run == n_full:
        return Timing(t_run)
    return Timing(t_run * n_full / n_run, f"ran {n_run:,} of {n_full:,} pulses, scaled per pulse")


def _no(reason: str):
    raise NotAvailable(reason)


# ----------------------------------------------------------------------------------------------
# pulsewave


def pulsewave_workloads():
    import pulsewave as pw

    def decode(env, wc):
        t0, buf = pw.decode_envelope(env, wc)
        return np.asarray(buf)

    def train_env(frac=0.0):
        g = pw.Gaussian(0.0, W, 1.0)
        dt = 3 * W + SPACING * np.arange(N_TRAIN, dtype=np.float64) + frac
        return pw.align(g, dt, TRAIN_AMPS.astype(np.float32))

    def train():
        return decode(train_env(), pw.WaveCache(1.0))

    def offgrid():
        return decode(train_env(TRAIN_FRAC), pw.WaveCache(1.0))

    def drag():
        d = pw.GaussianDRAG(0.0, W, 1.0, DRAG_COEF, 0.0, 0.0)
        dt = 3 * W + SPACING * np.arange(N_DRAG, dtype=np.float64)
        env = pw.mix(pw.align(d, dt, DRAG_AMPS.astype(np.complex64)), DF, 0.0, True)
        return decode(env, pw.WaveCache(1.0))

    def flattop():
        return decode(pw.Flattop(3 * W, float(FLAT_LEN), W, W, 0.8), pw.WaveCache(1.0))

    def resample():
        env, wc = train_env(), pw.WaveCache(1.0)
        decode(env, wc)  # the first sampling fills the cache; the timed ones reuse it
        return measure_fixed(lambda: decode(env, wc))

    return {
        "train": lambda: measure_fixed(train),
        "offgrid": lambda: measure_fixed(offgrid),
        "drag": lambda: measure_fixed(drag),
        "flattop": lambda: measure_fixed(flattop),
        "resample": resample,
    }


# ----------------------------------------------------------------------------------------------
# NumPy by hand: a Python loop over pulses, and a vectorized form (all pulses in one 2-D array,
# scattered with bincount so that overlapping pulses would add up too).


def _train_starts(n):
    return SPACING * np.arange(n)


def numpy_loop_workloads():
    k = np.arange(EXT)

    def train(frac=np.zeros(N_TRAIN)):
        starts = _train_starts(N_TRAIN)
        out = np.zeros(starts[-1] + EXT)
        for s, a, f in zip(starts, TRAIN_AMPS, frac):
            x = k - (EXT / 2 + f)
            out[s : s + EXT] += a * np.exp(-x * x / (2 * SIGMA**2))
        return out

    def drag():
        starts = _train_starts(N_DRAG)
        out = np.zeros(starts[-1] + EXT, complex)
        for s, a in zip(starts, DRAG_AMPS):
            x = k - EXT / 2
            g = np.exp(-x * x / (2 * SIGMA**2))
            env = a * (g - 1j * DRAG_COEF * x / SIGMA**2 * g)
            out[s : s + EXT] += env * np.exp(-2j * np.pi * DF * (s + k))
        return out

    return {
        "train": lambda: measure_fixed(train),
        "offgrid": lambda: measure_fixed(lambda: train(TRAIN_FRAC)),
        "drag": lambda: measure_fixed(drag),
        "flattop": lambda: measure_fixed(_numpy_flattop),
        "resample": lambda: measure_fixed(train),
    }


def _numpy_flattop():
    t = np.arange(FLAT_LEN + EXT, dtype=float)
    t0, t1 = EXT / 2, EXT / 2 + FLAT_LEN
    edge = np.exp(-((np.minimum(t - t0, 0) + np.maximum(t - t1, 0)) ** 2) / (2 * SIGMA**2))
    return 0.8 * edge


def numpy_vector_workloads():
    k = np.arange(EXT)

    def train():
        starts = _train_starts(N_TRAIN)
        x = k - EXT / 2
        vals = TRAIN_AMPS[:, None] * np.exp(-x * x / (2 * SIGMA**2))[None, :]
        idx = starts[:, None] + k[None, :]
        return np.bincount(idx.ravel(), vals.ravel(), starts[-1] + EXT)

    def offgrid():
        # Every pulse has its own shape now: the exponential is evaluated for every sample.
        starts = _train_starts(N_TRAIN)
        x = k[None, :] - (EXT / 2 + TRAIN_FRAC[:, None])
        vals = TRAIN_AMPS[:, None] * np.exp(-x * x / (2 * SIGMA**2))
        idx = starts[:, None] + k[None, :]
        return np.bincount(idx.ravel(), vals.ravel(), starts[-1] + EXT)

    def drag():
        starts = _train_starts(N_DRAG)
        x = k - EXT / 2
        g = np.exp(-x * x / (2 * SIGMA**2))
        env = g - 1j * DRAG_COEF * x / SIGMA**2 * g
        idx = starts[:, None] + k[None, :]
        vals = (DRAG_AMPS[:, None] * env[None, :] * np.exp(-2j * np.pi * DF * idx)).ravel()
        n = starts[-1] + EXT
        return np.bincount(idx.ravel(), vals.real, n) + 1j * np.bincount(idx.ravel(), vals.imag, n)

    return {
        "train": lambda: measure_fixed(train),
        "offgrid": lambda: measure_fixed(offgrid),
        "drag": lambda: measure_fixed(drag),
        "flattop": lambda: measure_fixed(_numpy_flattop),
        "resample": lambda: measure_fixed(train),
    }


# ----------------------------------------------------------------------------------------------
# qiskit.pulse (qiskit 1.x): Schedule of Play instructions at absolute sample times; sampling
# is get_waveform() of each pulse placed into one array (qiskit has no whole-schedule sampler).


def qiskit_workloads():
    from qiskit import pulse

    if not hasattr(pulse, "Drag"):
        raise NotAvailable("qiskit.pulse not present (removed in qiskit 2.0)")
    ch = pulse.DriveChannel(0)

    def sample(sched, carrier=0.0):
        out = np.zeros(sched.duration, complex)
        for t0, inst in sched.instructions:
            wf = inst.pulse.get_waveform().samples
            if carrier:
                wf = wf * np.exp(-2j * np.pi * carrier * (t0 + np.arange(len(wf))))
            out[t0 : t0 + len(wf)] += wf
        return out

    def train_schedule(n):
        sched = pulse.Schedule()
        for s, a in zip(_train_starts(n), TRAIN_AMPS[:n]):
            g = pulse.Gaussian(duration=EXT, amp=float(a), sigma=SIGMA)
            sched.insert(int(s), pulse.Play(g, ch), inplace=True)
        return sched

    def train(n):
        return lambda: sample(train_schedule(n))

    def drag(n):
        def run():
            sched = pulse.Schedule()
            for s, a in zip(_train_starts(n), DRAG_AMPS[:n]):
                d = pulse.Drag(
                    duration=EXT,
                    amp=float(abs(a)),
                    sigma=SIGMA,
                    beta=DRAG_COEF,
                    angle=float(np.angle(a)),
                )
                sched.insert(int(s), pulse.Play(d, ch), inplace=True)
            return sample(sched, DF)

        return run

    def flattop():
        p = pulse.GaussianSquare(duration=FLAT_LEN + EXT, amp=0.8, sigma=SIGMA, width=FLAT_LEN)
        return p.get_waveform().samples

    def resample(n):
        sched = train_schedule(n)
        sample(sched)  # the first sampling is not timed
        return lambda: sample(sched)

    return {
        "train": lambda: measure_scaled(train, N_TRAIN),
        "offgrid": lambda: _no("instructions start on whole samples"),
        "drag": lambda: measure_scaled(drag, N_DRAG),
        "flattop": lambda: measure_fixed(flattop),
        "resample": lambda: measure_scaled(resample, N_TRAIN),
    }


# ----------------------------------------------------------------------------------------------
# qupulse: FunctionPT pulses with per-pulse parameters in a SequencePT; the program is turned
# into one waveform and sampled on the sample grid (what qupulse.plotting.render does, without
# its matplotlib import).


def qupulse_workloads():
    from qupulse.program.loop import to_waveform
    from qupulse.pulses import AtomicMultiChannelPT, ConstantPT, FunctionPT, SequencePT

    def sample(program, channels):
        wf = to_waveform(program)
        times = np.arange(int(wf.duration), dtype=float)
        return [wf.get_sampled(channel=c, sample_times=times) for c in channels]

    # Each pulse owns its window of SPACING samples, the Gaussian centred EXT/2 into it.
    gauss = FunctionPT("a*exp(-(t-c)**2/(2*s**2))", SPACING, channel="X")

    def train_program(n, frac=np.zeros(N_TRAIN)):
        seq = SequencePT(
            *[
                (gauss, {"a": float(a), "c": EXT / 2 + float(f), "s": SIGMA})
                for a, f in zip(TRAIN_AMPS[:n], frac[:n])
            ]
        )
        return seq.create_program()

    def train(n):
        return lambda: sample(train_program(n), ["X"])

    def offgrid(n):
        return lambda: sample(train_program(n, TRAIN_FRAC), ["X"])

    # DRAG as I and Q channels; toff is the pulse's start so that the carrier uses absolute time.
    g = f"exp(-(t-{EXT / 2})**2/(2*s**2))"
    dg = f"(-(t-{EXT / 2})/s**2*{g})"
    th = "(ph - 2*pi*df*(t+toff))"
    i_expr = f"a*({g}*cos({th}) - dc*{dg}*sin({th}))"
    q_expr = f"a*(dc*{dg}*cos({th}) + {g}*sin({th}))"
    drag_pt = AtomicMultiChannelPT(
        FunctionPT(i_expr, SPACING, channel="I"), FunctionPT(q_expr, SPACING, channel="Q")
    )

    def drag(n):
        def run():
            items = [
                (
                    drag_pt,
                    {
                        "a": float(abs(a)),
                        "ph": float(np.angle(a)),
                        "s": SIGMA,
                        "dc": DRAG_COEF,
                        "df": DF,
                        "toff": float(s),
                    },
                )
                for s, a in zip(_train_starts(n), DRAG_AMPS[:n])
            ]
            return sample(SequencePT(*items).create_program(), ["I", "Q"])

        return run

    rise = FunctionPT(f"a*exp(-(t-{EXT / 2})**2/(2*s**2))", EXT // 2, channel="X")
    fall = FunctionPT("a*exp(-t**2/(2*s**2))", EXT // 2, channel="X")
    flat = ConstantPT(FLAT_LEN, {"X": "a"})

    def flattop():
        program = SequencePT(rise, flat, fall).create_program(parameters={"a": 0.8, "s": SIGMA})
        return sample(program, ["X"])

    def resample(n):
        wf = to_waveform(train_program(n))
        times = np.arange(int(wf.duration), dtype=float)
        wf.get_sampled(channel="X", sample_times=times)  # the first sampling is not timed
        return lambda: wf.get_sampled(channel="X", sample_times=times)

    return {
        "train": lambda: measure_scaled(train, N_TRAIN),
        "offgrid": lambda: measure_scaled(offgrid, N_TRAIN),
        "drag": lambda: measure_scaled(drag, N_DRAG),
        "flattop": lambda: measure_fixed(flattop),
        "resample": lambda: measure_scaled(resample, N_TRAIN),
    }


# ----------------------------------------------------------------------------------------------

WORKLOADS = [
    ("train", f"1. train of {N_TRAIN:,} Gaussians (FWHM {W:g}, {EXT} samples each), real"),
    ("offgrid", "1b. the same train, centres off the grid by random fractions of a sample"),
    ("drag", f"2. {N_DRAG:,} DRAG pulses mixed with a carrier (df {DF:g}/sample), complex"),
    ("flattop", f"3. one flat-top pulse ({FLAT_LEN:,}-sample flat part, Gaussian edges)"),
    ("resample", "4. re-sampling the unchanged schedule of workload 1"),
]

LIBRARIES = [
    ("pulsewave", "pulsewave", pulsewave_workloads),
    ("numpy (loop)", "numpy", numpy_loop_workloads),
    ("numpy (vectorized)", "numpy", numpy_vector_workloads),
    ("qiskit.pulse", "qiskit", qiskit_workloads),
    ("qupulse", "qupulse", qupulse_workloads),
]

NOTES = {
    ("pulsewave", "train"): "starts on the grid: one cached shape serves every pulse",
    ("pulsewave", "offgrid"): "every pulse at its own grid offset: no shape is reused",
    ("pulsewave", "flattop"): "edges: the rectangle convolved with a Gaussian (erf)",
    ("qupulse", "train"): "each pulse a FunctionPT over its 80-sample slot",
    ("numpy (loop)", "resample"): "NumPy keeps no schedule: re-sampling recomputes",
    ("numpy (vectorized)", "resample"): "NumPy keeps no schedule: re-sampling recomputes",
    ("numpy (loop)", "flattop"): "one vectorized expression either way",
    ("numpy (vectorized)", "flattop"): "one vectorized expression either way",
    ("qiskit.pulse", "drag"): "carrier applied by hand with NumPy (qiskit does not sample frames)",
    ("qiskit.pulse", "resample"): "get_waveform() again: no sample cache",
    ("qiskit.pulse", "flattop"): "GaussianSquare.get_waveform()",
    ("qupulse", "drag"): "I and Q as two real channels",
    ("qupulse", "flattop"): "SequencePT(rise, ConstantPT, fall)",
    ("qupulse", "resample"): "get_sampled() on the kept waveform",
}


def version(dist: str) -> str:
    try:
        return importlib.metadata.version(dist)
    except importlib.metadata.PackageNotFoundError:
        return "not installed"


def cpu_model() -> str:
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def short_reason(exc: BaseException) -> str:
    text = f"{type(exc).__name__}: {exc}" if not isinstance(exc, NotAvailable) else str(exc)
    return text.splitlines()[0][:90] if text else type(exc).__name__


def main() -> int:
    steady_heap()
    started = time.perf_counter()
    print(f"pulsewave peer comparison, {datetime.datetime.now().astimezone():%Y-%m-%d %H:%M %Z}")
    print(
        f"machine: {cpu_model()}, {os.cpu_count()} cores, {platform.system()} {platform.release()}"
    )
    print(
        f"python {platform.python_version()}; "
        + ", ".join(f"{d} {version(d)}" for d in ("pulsewave", "numpy", "qiskit", "qupulse"))
    )
    print(
        "time = build + sample of the whole workload, best of several runs, fresh cache "
        "except in 4; ratio = peer time / pulsewave time (> 1: pulsewave is faster)"
    )
    if QUICK:
        print("--quick: short timing budget, numbers are rough")
    print()

    suites = {}
    for label, _, factory in LIBRARIES:
        try:
            suites[label] = factory()
        except Exception as exc:  # a peer that is missing or broken must not stop the run
            suites[label] = exc

    header = f"{'workload / library':<40} {'time':>12} {'ratio':>9}  note"
    print(header)
    print("-" * 100)
    for key, title in WORKLOADS:
        print(title)
        base = None
        for label, _, _ in LIBRARIES:
            suite = suites[label]
            note = NOTES.get((label, key), "")
            try:
                if isinstance(suite, BaseException):
                    raise NotAvailable(short_reason(suite))
                timing = suite[key]()
            except Exception as exc:
                if os.environ.get("PEERS_DEBUG"):
                    traceback.print_exc()
                print(f"  {label:<38} {'n/a':>12} {'n/a':>9}  {short_reason(exc)}")
                sys.stdout.flush()
                continue
            if label == "pulsewave":
                base = timing.seconds
                ratio = "1"
            else:
                ratio = f"{timing.seconds / base:,.1f}" if base else "n/a"
            notes = "; ".join(n for n in (timing.note, note) if n)
            print(f"  {label:<38} {fmt_time(timing.seconds):>12} {ratio:>9}  {notes}")
            sys.stdout.flush()
    print("-" * 100)
    print(f"total run time {time.perf_counter() - started:.0f} s")
    return 0


def fmt_time(s: float) -> str:
    if s >= 1:
        return f"{s:.2f} s"
    if s >= 1e-3:
        return f"{s * 1e3:.2f} ms"
    return f"{s * 1e6:.1f} us"


if __name__ == "__main__":
    sys.exit(main())
