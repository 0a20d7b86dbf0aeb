"""The hand-written stub must match the built module."""

import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import pulsewave

HERE = pathlib.Path(__file__).resolve().parent


def test_stub_matches_module(tmp_path):
    pytest.importorskip("mypy")
    module = pathlib.Path(pulsewave.__file__)
    stub = module.with_name("pulsewave.pyi")
    if not stub.exists():
        stub = HERE.parent / "src" / "module" / "pulsewave.pyi"
    # Check the stub beside a copy of the very module under test.
    shutil.copy(module, tmp_path / module.name)
    shutil.copy(stub, tmp_path / "pulsewave.pyi")
    out = subprocess.run(
        [
            sys.executable,
            "-m",
            "mypy.stubtest",
            "pulsewave",
            "--allowlist",
            str(HERE / "stubtest-allowlist.txt"),
            "--mypy-config-file",
            "/dev/null",
        ],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        env={**os.environ, "PYTHONPATH": str(tmp_path)},
    )
    assert out.returncode == 0, out.stdout + out.stderr


def test_installed_stub_is_what_mypy_sees(tmp_path):
    pytest.importorskip("mypy")
    if not (pathlib.Path(pulsewave.__file__).parent / "pulsewave-stubs").is_dir():
        pytest.skip("module not imported from an installation")
    source = tmp_path / "use.py"
    source.write_text(
        "import pulsewave as pw\n"
        "t0, buf = pw.decode_envelope(pw.Gaussian(1.0, 2.0, 3.0), pw.WaveCache(0.5))\n"
        "reveal_type(t0)\n"
    )
    out = subprocess.run(
        [
            sys.executable,
            "-m",
            "mypy",
            "--no-incremental",
            "--config-file",
            "/dev/null",
            str(source),
        ],
        cwd=tmp_path,
        capture_output=True,
        text=True,
        check=False,
    )
    assert 'Revealed type is "float"' in out.stdout, out.stdout + out.stderr
