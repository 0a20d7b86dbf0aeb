"""Hostile and careless inputs, each run in its own interpreter under a memory cap and a
timeout: a crash, a stall or a runaway allocation fails that one row, not the suite.

A row is (id, snippet, expected): the snippet runs after PRELUDE; expected is "ok" when it
must complete, or the name of the exception it must raise.
"""

import pytest
from isolated import run_isolated

PRELUDE = """\
import copy, pickle, struct
import numpy as np
import pulsewave as pw

def same_after(clone, x):
    back = clone(x)
    assert type(back) is type(x) and back.__getstate__() == x.__getstate__(), back

def pickled(protocol):
    return lambda x: pickle.loads(pickle.dumps(x, protocol=protocol))

class Tagged(pw.Rect):
    pass

def tagged():
    r = Tagged(0.0, 2.0, 1.0)
    r.label = "readout"
    return r

class Slotted(pw.Gaussian):
    __slots__ = ("label",)

def blank(cls):
    return cls.__new__(cls)

def bare(cls):
    return cls.__mro__[1].__new__(cls)

def buffer():
    return pw.decode_envelope(R, pw.WaveCache(1.0))[1]

R = pw.Rect(0.0, 2.0, 1.0)
D = pw.GaussianDRAG(5.0, 2.0, 0.75, 0.3, 0.01, 0.2)
S = R.__getstate__()
"""

ENVELOPES = {
    "Gaussian": "pw.Gaussian(1.0, 2.0, 0.5)",
    "GaussianDRAG": "D",
    "CosineDRAG": "pw.CosineDRAG(5.0, 2.0, 0.75, 0.3, 0.01, 0.2)",
    "Triangle": "pw.Triangle(0.0, 2.0, 1.0, True)",
    "Rect": "R",
    "Flattop": "pw.Flattop(0.0, 4.0, 1.0, 1.5, 0.5)",
    "RippleRect": "pw.RippleRect(0.0, 4.0, 0.5, 1.0, 0.1, 0.2, 0.3, 0.4)",
    "MixExp": "pw.deserialization(struct.pack('<QBddddB', 1, 7, -2.0, 22.0, 0.25, 0.5, 1))",
    "EnvMix": "pw.mix(R, 0.1, 0.0, True)",
    "EnvShift": "R >> 1.0",
    "RealEnvProd": "R * 2.0",
    "COMPLEXEnvProd": "R * 2j",
    "EnvSum": "R + D",
}

ROWS = [
    # Protocols 0 and 1 pickle as protocol 2 does.
    *[
        (f"pickle-{name}-protocol-{p}", f"same_after(pickled({p}), {expr})", "ok")
        for name, expr in ENVELOPES.items()
        for p in (0, 1)
    ],
    ("pickle-WaveCache-protocol-0", "pickle.dumps(pw.WaveCache(1.0), protocol=0)", "TypeError"),
    ("pickle-WaveCache-protocol-1", "pickle.dumps(pw.WaveCache(1.0), protocol=1)", "TypeError"),
    ("pickle-WaveCache-protocol-2", "pickle.dumps(pw.WaveCache(1.0), protocol=2)", "TypeError"),
    ("copy-WaveCache", "copy.copy(pw.WaveCache(1.0))", "TypeError"),
    ("reduce-Rect", "assert R.__reduce__() == R.__reduce_ex__(2)", "ok"),
    ("reduce-ex-Rect-protocol-0", "assert R.__reduce_ex__(0) == R.__reduce_ex__(2)", "ok"),
    ("reduce-WaveCache", "pw.WaveCache(1.0).__reduce__()", "TypeError"),
    ("pickle-buffer-protocol-0", "pickle.dumps(buffer(), protocol=0)", "TypeError"),
    ("pickle-blank-base-protocol-0", "pickle.dumps(blank(pw.AbstractEnvelope), 0)", "TypeError"),
    # Instances made by __new__ alone.
    ("blank-WaveCache-repr", "repr(blank(pw.WaveCache))", "TypeError"),
    ("blank-WaveCache-resolution", "blank(pw.WaveCache).resolution()", "TypeError"),
    ("blank-WaveCache-decode", "pw.decode_envelope(R, blank(pw.WaveCache))", "TypeError"),
    ("blank-WaveCache-window", "pw.decode_envelope(R, blank(pw.WaveCache), 0, 1)", "TypeError"),
    ("blank-RealVectorBuffer", "np.asarray(blank(pw.RealVectorBuffer))", "TypeError"),
    ("blank-ComplexVectorBuffer", "memoryview(blank(pw.ComplexVectorBuffer))", "TypeError"),
    ("blank-Rect-repr", "repr(blank(pw.Rect))", "RuntimeError"),
    # pybind11's base __new__ still makes a bare buffer: exporting it raises. NumPy, which
    # ignores exporter errors, makes an object array of it instead.
    ("bare-RealVectorBuffer", "memoryview(bare(pw.RealVectorBuffer))", "TypeError"),
    ("bare-ComplexVectorBuffer", "memoryview(bare(pw.ComplexVectorBuffer))", "TypeError"),
    ("bare-buffer-asarray", "assert np.asarray(bare(pw.RealVectorBuffer)).dtype == object", "ok"),
    # Complex NumPy values keep their imaginary part.
    ("mul-complex64", "assert type(R * np.complex64(1j)) is pw.COMPLEXEnvProd", "ok"),
    ("mul-clongdouble", "assert type(R * np.clongdouble(1j)) is pw.COMPLEXEnvProd", "ok"),
    ("align-complex128", "assert pw.align(R, [0.0], np.array([1j])).is_complex()", "ok"),
    # Python subclasses keep their attributes; malformed subclass states are refused.
    ("subclass-deepcopy", "assert copy.deepcopy(tagged()).label == 'readout'", "ok"),
    ("subclass-protocol-0", "assert pickled(0)(tagged()).label == 'readout'", "ok"),
    ("subclass-state-into-plain", "blank(pw.Rect).__setstate__((S, {'a': 1}))", "TypeError"),
    ("subclass-state-malformed", "blank(Tagged).__setstate__((S, 5))", "TypeError"),
    ("subclass-wrong-class", "blank(Tagged).__setstate__((D.__getstate__(), {}))", "TypeError"),
    # Non-finite block bounds.
    ("split-nan-one-block", "pw.split(R, [float('nan')], [10.0])", "ValueError"),
    ("split-nan-end", "pw.split(R, [0.0, 5.0], [5.0, float('nan')])", "ValueError"),
    ("split-inf", "pw.split(R, [-np.inf, 5.0], [5.0, 9.0])", "ValueError"),
]


@pytest.mark.parametrize("snippet, expected", [r[1:] for r in ROWS], ids=[r[0] for r in ROWS])
def test_bad_input(snippet, expected):
    outcome = run_isolated(PRELUDE + snippet)
    assert outcome.clean, outcome.describe()
    assert (outcome.raised or "ok") == expected, outcome.describe()
