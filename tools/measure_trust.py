"""Time and peak memory of the issue-12 workloads, each in its own subprocess under a memory
limit and a timeout: `python tools/measure_trust.py [name ...]`."""

from __future__ import annotations

import resource
import subprocess
import sys
import time

LIMIT_BYTES = 6 << 30
TIMEOUT = 120

PRELUDE = r"""
import resource, struct, sys, time, pickle
import numpy as np
import pulsewave as pw

def doubling(levels, leaf):
    # `levels` sums, each holding the next node twice, over one leaf record.
    recs = struct.pack("<Q", levels + 1) + (b"\x0b" + struct.pack("<Q", 2)) * levels + leaf
    return recs + b"".join(struct.pack("<II", i + 1, i + 1) for i in range(levels))

RECT = b"\x04" + struct.pack("<ddf", 0.0, 4.0, 1.0)
t = time.perf_counter()
"""

LOAD = "e = pw.deserialization(doubling(25, RECT))\n"
CASES = {
    "nested25-mul": LOAD + "r = e * 2.0",
    "nested25-shift": LOAD + "r = e >> 1.0",
    "nested25-mix": LOAD + "r = pw.mix(e, 0.1, 0.0, True)",
    "nested25-align": LOAD + "r = pw.align(e, np.array([0.0, 1.0]))",
    "chain991-pickle": (
        "g = pw.Gaussian(0.0, 1.0, 1.0)\n"
        "for _ in range(495): g = pw.mix(g, 0.0, 0.0, True) >> 0.0\n"
        "a = pw.align(g, np.arange(70000.0)); s = pickle.dumps(a)\n"
        "t = time.perf_counter(); b = pickle.loads(s); print('bytes', len(s), end=' ')"
    ),
    "doubling22-decode": (
        "leaf = b'\\x00' + struct.pack('<ddf', 10.0, 1.0, 1.0)\n"
        "e = pw.deserialization(doubling(22, leaf)); pw.decode_envelope(e, pw.WaveCache(0.5))"
    ),
    "bigrect4-decode": (
        "leaf = b'\\x04' + struct.pack('<ddf', 0.0, 1e8, 1.0)\n"
        "e = pw.deserialization(doubling(4, leaf)); pw.decode_envelope(e, pw.WaveCache(1.0))"
    ),
}
for n in (10_000, 20_000, 40_000):
    CASES[f"sum-{n}"] = (
        f"ps = [pw.Gaussian(3.0 * k, 1.0, 1.0) for k in range({n})]\n"
        "t = time.perf_counter(); s = sum(ps)"
    )
# Symmetric Flattops of distinct widths, all starting at 0 (one offset key).
for n in (5_000, 10_000, 20_000):
    CASES[f"flattop-{n}"] = (
        f"ws = [1.0 + 0.001 * k for k in range({n})]\n"
        "e = sum(pw.Flattop(3 * w, 10.0, w, w, 1.0) for w in ws); wc = pw.WaveCache(0.5)\n"
        "t = time.perf_counter(); pw.decode_envelope(e, wc)\n"
        "print('first %.3f s' % (time.perf_counter() - t), end=' ')\n"
        "t = time.perf_counter(); pw.decode_envelope(e, wc)"
    )
EPILOGUE = """
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
print('%.3f s, peak %.0f MiB' % (time.perf_counter() - t, peak))
"""


def limit():
    resource.setrlimit(resource.RLIMIT_AS, (LIMIT_BYTES, LIMIT_BYTES))


def run(name: str) -> str:
    body = "\n".join("    " + line for line in CASES[name].splitlines())
    code = (
        PRELUDE + "try:\n" + body + "\nexcept Exception as err:\n"
        "    print(type(err).__name__, str(err)[:100], end=' ')\n" + EPILOGUE
    )
    start = time.perf_counter()
    proc = subprocess.Popen(
        [sys.executable, "-c", code],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        preexec_fn=limit,
        text=True,
    )
    try:
        out, err = proc.communicate(timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.communicate()
        return f"timeout after {TIMEOUT} s"
    wall = time.perf_counter() - start
    tail = err.strip().splitlines()[-1] if proc.returncode and err.strip() else ""
    return f"{out.strip()}  (process {wall:.2f} s, exit {proc.returncode}) {tail}"


if __name__ == "__main__":
    for name in sys.argv[1:] or CASES:
        print(f"{name:20s} {run(name)}", flush=True)
