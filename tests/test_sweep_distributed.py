"""The Dask sweep example: a 2-worker LocalCluster gives the local words bit for bit."""

import importlib.util
import pathlib
import subprocess
import sys

import numpy as np

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent / "examples" / "sweep_distributed.py"


def load_example():
    found = importlib.util.spec_from_file_location("sweep_distributed", EXAMPLE)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_cluster_sweep_equals_local_compilation(tmp_path):
    out = tmp_path / "sweep.npz"
    # Run as a script, as users do: its functions then travel to the workers by value.
    done = subprocess.run(
        [sys.executable, str(EXAMPLE), "--out", str(out)],
        capture_output=True,
        text=True,
        timeout=120,
    )
    assert done.returncode == 0, done.stderr[-3000:]
    example = load_example()
    params = example.variants()
    assert len(params) == 1000
    local = example.compile_locally(params)
    with np.load(out) as got:
        np.testing.assert_array_equal(got["params"], np.array(params))
        np.testing.assert_array_equal(got["t0"], [t0 for t0, _ in local])
        for i, (_, words) in enumerate(local):
            cluster_words = got[f"words{i}"]
            assert cluster_words.dtype == words.dtype
            np.testing.assert_array_equal(cluster_words, words)
