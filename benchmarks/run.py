"""Runs every benchmarks/bench_*.py module and prints one table of ratios.

Each module defines run() -> list[timing.Row] and runs in a process of its own. A ratio is our
time divided by a baseline measured in the same run; the goal column is the ratio we aim to
stay at or below.
Usage: python benchmarks/run.py [substring ...]   (only modules whose name contains one)
"""

from __future__ import annotations

import importlib
import os
import pathlib
import subprocess
import sys

# NumPy's BLAS threads poll while idle: on a machine of few cores they take time from the
# threads being measured. No benchmark here uses BLAS. Set before NumPy loads.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))


def run_module(name: str) -> None:
    """Prints the rows of one module, timed in this process."""
    from timing import steady_heap

    steady_heap()
    for row in importlib.import_module(name).run():
        goal = "" if row.goal is None else f"{row.goal:.3g}"
        ok = "" if row.goal is None else ("yes" if row.ratio <= row.goal else "NO")
        if row.unit == "B":
            figures = f"{row.ours:>10.1f}B {row.baseline:>10.1f}B"
        else:
            figures = f"{row.ours * 1e3:>9.3f}ms {row.baseline * 1e3:>9.3f}ms"
        print(f"{row.name:<68} {figures} {row.ratio:>8.3f} {goal:>7}  {ok}")
        if row.note:
            print(f"    {row.note}")
        sys.stdout.flush()


def main(argv: list[str]) -> int:
    if argv[:1] == ["--module"]:
        run_module(argv[1])
        return 0
    modules = sorted(p.stem for p in HERE.glob("bench_*.py"))
    if argv:
        modules = [m for m in modules if any(a in m for a in argv)]
    header = f"{'benchmark':<68} {'ours':>11} {'baseline':>11} {'ratio':>8} {'goal':>7}  ok"
    print(header)
    print("-" * len(header))
    sys.stdout.flush()
    failed = []
    # Each module in a process of its own: what one module leaves in the heap and the caches
    # (hundreds of MB of freed blocks, pages spread over the machine's memory) would otherwise
    # move the next module's figures, ours by up to an eighth.
    for name in modules:
        if subprocess.run([sys.executable, __file__, "--module", name]).returncode != 0:
            failed.append(name)
    if failed:
        print(f"failed: {', '.join(failed)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
