"""A parameter sweep of 1,000 schedule variants compiled on a Dask cluster.

Each variant (drive amplitude, carrier frequency, detuning of a spectator pulse) is built on
this machine and sent to the workers as the bytes of its graph; each worker process keeps one
WaveCache of its own and sends back the exported instrument words. Nothing else travels: the
cache never leaves its worker.

    python examples/sweep_distributed.py                    # a LocalCluster of 2 processes
    python examples/sweep_distributed.py tcp://host:8786    # an existing scheduler
    python examples/sweep_distributed.py --out sweep.npz    # keep the words

Needs the optional dependency: pip install "pulsewave[distributed]".
"""

from __future__ import annotations

import argparse
import itertools
import time

import numpy as np

import pulsewave as pw

RESOLUTION = 0.5  # ns per sample
BATCH = 50  # variants per task: few round trips, still a smooth progress bar


def awg_format() -> pw.AwgFormat:
    """The instrument's word format, the same on every worker."""
    return pw.AwgFormat(granularity=16, bits=14, full_scale=2.0, overflow="clip")


def variants() -> list[tuple[float, float, float]]:
    """10 amplitudes x 10 frequencies x 10 detunings."""
    amplitudes = np.linspace(0.2, 0.9, 10)
    frequencies = np.linspace(0.04, 0.13, 10)  # GHz
    detunings = np.linspace(-0.005, 0.005, 10)
    return [
        (float(a), float(f), float(d))
        for a, f, d in itertools.product(amplitudes, frequencies, detunings)
    ]


def schedule(amp: float, freq: float, detuning: float) -> pw.AbstractEnvelope:
    """An echo of DRAG pulses on the drive, a flat-top spectator pulse, read-out window."""
    drags = [
        pw.GaussianDRAG(20.0 + 40.0 * k, 8.0, amp, 0.3, 0.0, 0.5 * np.pi * k) for k in range(8)
    ]
    drive = pw.mix(sum(drags[1:], drags[0]), freq, 0.0, False)
    spectator = pw.mix(pw.Flattop(340.0, 120.0, 6.0, 6.0, 0.4 * amp), freq + detuning, 0.2, True)
    return drive + spectator


def compile_batch(graphs: list[bytes]) -> list[tuple[float, np.ndarray]]:
    """Runs on a worker: decodes and exports each graph through the worker's own cache."""
    from distributed import get_worker

    worker = get_worker()
    wc = getattr(worker, "pulsewave_cache", None)
    if wc is None:
        wc = worker.pulsewave_cache = pw.WaveCache(RESOLUTION)
    fmt = awg_format()
    out = []
    for data in graphs:
        t0, words, _ = pw.export(pw.deserialization(data), wc, fmt)
        out.append((t0, words))
    return out


def compile_locally(params: list[tuple[float, float, float]]) -> list[tuple[float, np.ndarray]]:
    """The same export on this machine, with one cache."""
    wc = pw.WaveCache(RESOLUTION)
    fmt = awg_format()
    return [pw.export(schedule(*p), wc, fmt)[:2] for p in params]


def compile_on_cluster(client, params: list[tuple[float, float, float]]):
    from distributed import progress

    graphs = [pw.serialization(schedule(*p)) for p in params]
    batches = [graphs[i : i + BATCH] for i in range(0, len(graphs), BATCH)]
    futures = client.map(compile_batch, batches, pure=False)
    progress(futures)
    print()
    return [item for batch in client.gather(futures) for item in batch]


def main(argv: list[str] | None = None) -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("scheduler", nargs="?", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster worker processes")
    parser.add_argument("--out", help="save t0 and words of every variant to this .npz file")
    args = parser.parse_args(argv)

    from distributed import Client, LocalCluster

    params = variants()
    begin = time.perf_counter()
    if args.scheduler:
        client = Client(args.scheduler)
        cluster = None
    else:
        cluster = LocalCluster(
            n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None
        )
        client = Client(cluster)
    try:
        started = time.perf_counter()
        results = compile_on_cluster(client, params)
        done = time.perf_counter()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()
    samples = sum(len(words) for _, words in results)
    print(
        f"{len(results)} variants, {samples} words in all: cluster ready in "
        f"{started - begin:.1f} s, compiled and gathered in {done - started:.2f} s"
    )
    if args.out:
        np.savez(
            args.out,
            params=np.array(params),
            t0=np.array([t0 for t0, _ in results]),
            **{f"words{i}": words for i, (_, words) in enumerate(results)},
        )


if __name__ == "__main__":
    main()
