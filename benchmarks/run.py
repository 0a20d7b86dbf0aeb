"""Runs every benchmarks/bench_*.py module and prints one table of ratios.

Each module defines run() -> list[timing.Row]. A ratio is our time divided by a baseline
measured in the same run; the goal column is the ratio we aim to stay at or below.
Usage: python benchmarks/run.py [substring ...]   (only modules whose name contains one)
"""

from __future__ import annotations

import importlib
import os
import pathlib
import sys

# NumPy's BLAS threads poll while idle: on a machine of few cores they take time from the
# threads being measured. No benchmark here uses BLAS. Set before NumPy loads.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))


def main(argv: list[str]) -> int:
    from timing import steady_heap

    steady_heap()
    modules = sorted(p.stem for p in HERE.glob("bench_*.py"))
    if argv:
        modules = [m for m in modules if any(a in m for a in argv)]
    header = f"{'benchmark':<68} {'ours':>11} {'baseline':>11} {'ratio':>8} {'goal':>7}  ok"
    print(header)
    print("-" * len(header))
    for name in modules:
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
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
