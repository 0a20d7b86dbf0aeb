import importlib.metadata
import os
import pathlib
import subprocess
import textwrap

import numpy as np
import pytest

import pulsewave as pw

CLASSES = [
    "RealVectorBuffer",
    "ComplexVectorBuffer",
    "WaveCache",
    "AbstractEnvelope",
    "Envelope",
    "Gaussian",
    "EnvShift",
    "RealEnvProd",
    "COMPLEXEnvProd",
    "EnvSum",
]


def test_module_docstring():
    assert "natively" in pw.__doc__


@pytest.mark.parametrize("name", CLASSES + ["decode_envelope"])
def test_module_has_core_name(name):
    assert hasattr(pw, name)


def test_version_is_the_project_version():
    assert pw.__version__ == importlib.metadata.version("pulsewave")


def test_gaussian_mro():
    assert pw.Gaussian.__mro__[:3] == (pw.Gaussian, pw.Envelope, pw.AbstractEnvelope)
    assert pw.Gaussian.__mro__[-1] is object


@pytest.mark.parametrize(
    "cls",
    [
        "AbstractEnvelope",
        "Envelope",
        "EnvSum",
        "EnvShift",
        "RealEnvProd",
        "COMPLEXEnvProd",
        "RealVectorBuffer",
        "ComplexVectorBuffer",
    ],
)
def test_classes_without_constructor(cls):
    with pytest.raises(TypeError):
        getattr(pw, cls)()


def test_docstrings():
    assert pw.Gaussian.__doc__ == "Gaussian envelope."
    assert pw.Gaussian.__init__.__doc__.endswith(
        "Parameters:\nt0 is the center of Gaussian, w is the width at half maximum, and amp is "
        "the amplitude.\n"
    )
    assert pw.WaveCache.__doc__ == (
        "Cache for waveforms. The same envelope might yield both real and complex wave data "
        "which will be cached separately."
    )
    assert "Get the resolution of the cache." in pw.WaveCache.resolution.__doc__
    doc = pw.decode_envelope.__doc__
    assert "Start and end are extracted from env.start() and env.end()." in doc
    assert doc.count("Decodes the envelope and returns the time and wave data.") == 2


def test_constructor_conversions():
    g = pw.Gaussian(0.0, 1e-8, 1)
    assert pw.Gaussian(t0=0.0, w=1e-8, amp=1).end() == g.end()
    with pytest.raises(TypeError):
        pw.Gaussian(0.0, 1e-8)
    # amp is held as float32: 0.1 comes back as its binary32 rounding.
    _, y = pw.decode_envelope(pw.Gaussian(0.0, 1.0, 0.1), pw.WaveCache(0.5))
    assert np.asarray(y).max() == np.float32(0.1)


G = pw.Gaussian(0.0, 1.0, 1.0)
WC = pw.WaveCache(0.5)


@pytest.mark.parametrize(
    "call",
    [
        lambda: pw.decode_envelope(None, WC),
        lambda: pw.decode_envelope(G, None),
        lambda: pw.decode_envelope(None, WC, 0.0, 1.0),
        lambda: G + None,
        lambda: pw.AbstractEnvelope.start(None),
        lambda: pw.AbstractEnvelope.__repr__(None),
    ],
    ids=["decode-env", "decode-cache", "decode-window-env", "add", "start", "repr"],
)
def test_none_is_refused_with_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_none_is_refused_by_in_place_add():
    s = G + G
    with pytest.raises(TypeError):
        s += None


def _other_interpreters():
    root = pathlib.Path(os.path.expanduser("~/.pyenv/versions"))
    try:
        root = (
            pathlib.Path(
                subprocess.run(
                    ["pyenv", "root"], capture_output=True, text=True, check=True
                ).stdout.strip()
            )
            / "versions"
        )
    except (OSError, subprocess.CalledProcessError):
        pass
    found = []
    for minor in ("3.11", "3.12", "3.9"):
        found += sorted(root.glob(f"{minor}.*/bin/python{minor}"))
    return found


def test_refuses_other_minor_version():
    others = _other_interpreters()
    if not others:
        pytest.skip("no other CPython installed")
    script = textwrap.dedent(
        f"""
        import importlib.machinery, importlib.util, sys
        loader = importlib.machinery.ExtensionFileLoader("pulsewave", {pw.__file__!r})
        found = importlib.util.spec_from_loader("pulsewave", loader)
        try:
            importlib.util.module_from_spec(found)
        except ImportError as e:
            print(e)
        else:
            print("imported")
        print(sys.version)
        """
    )
    out = subprocess.run([str(others[0]), "-c", script], capture_output=True, text=True, check=True)
    message, version = out.stdout.splitlines()[0], out.stdout.splitlines()[1]
    assert message == (
        "Python version mismatch: module was compiled for Python 3.10, but the interpreter "
        f"version is incompatible: {version}."
    )
