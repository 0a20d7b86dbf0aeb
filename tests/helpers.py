"""Helpers shared by the test modules.

Closed-form references, one reader for the cache's text and one for serialized graphs, records
packed by hand from the documented byte layout, and the table of one example instance per
envelope class. Test modules import from here, never from one another.
"""

import struct

import numpy as np
import pytest

import pulsewave as pw

SIGMA_PER_FWHM = 1.0 / np.sqrt(8.0 * np.log(2.0))


def gaussian_ref(times, t0, w, amp):
    """Closed-form Gaussian as the module stores it: double, rounded to float32, times amp."""
    sigma = w * SIGMA_PER_FWHM
    shape = np.exp(-((times - t0) ** 2) / (2.0 * sigma * sigma)).astype(np.float32)
    return shape * np.float32(amp)


def ripple_height(tau, tlen, r0, r1, r2, r3):
    """The rippled rectangle's height before its Gaussian convolution."""
    x = np.pi * (tau - tlen / 2) / tlen
    return 1 - r1 - r3 + r0 * np.sin(x) + r1 * np.cos(x) + r2 * np.sin(2 * x) + r3 * np.cos(2 * x)


def decode(env, wc, *window):
    t0, buf = pw.decode_envelope(env, wc, *window)
    return t0, np.asarray(buf)


def grid(t0, n, res):
    return t0 + res * np.arange(n)


# ---- the cache's text -----------------------------------------------------------------------


def cache_entries(wc):
    """Parses repr(wc) into {section: {name: {offset_key: [feature lists]}}}."""
    sections, section, name, key = {}, None, None, None
    for line in repr(wc).splitlines():
        if line in ("realCache:", "complexCache:"):
            section = sections.setdefault(line[:-1], {})
        elif line.startswith("      ["):
            section[name][key].append([int(v) for v in line.strip()[1:-1].split()])
        elif line.startswith("    "):
            key = int(line.strip()[:-1])
            section[name][key] = []
        elif line.startswith("  "):
            name = line.strip()[:-1]
            section[name] = {}
    return sections


def cached_features(wc, name, section="complexCache"):
    """Every feature list cached under `name` in one section, over all offset keys."""
    tables = cache_entries(wc)[section].get(name, {})
    return [features for key in sorted(tables) for features in tables[key]]


# ---- records, packed from the documented layout rather than by the writer ------------------


def count(n):
    return struct.pack("<Q", n)


def links(*indices):
    return b"".join(struct.pack("<I", i) for i in indices)


def gaussian_rec(t0, w, amp):
    return struct.pack("<Bddf", 0, t0, w, amp)


def mixexp_rec(start, end, df, phase, dynamical):
    return struct.pack("<BddddB", 7, start, end, df, phase, dynamical)


def shift_rec(dt):
    return struct.pack("<Bd", 9, dt)


def sum_rec(n):
    return struct.pack("<BQ", 11, n)


G = gaussian_rec(10.0, 4.0, 0.5)
MIXEXP_BYTES = count(1) + mixexp_rec(-2.0, 22.0, 0.25, 0.5, 1)


# ---- serialized graphs as nested tuples ------------------------------------------------------

LEAF_NAMES = {
    0: "Gaussian",
    1: "GaussianDRAG",
    2: "CosineDRAG",
    3: "Triangle",
    4: "Rect",
    5: "Flattop",
    6: "RippleRect",
    7: "MixExp",
}
LEAF_SIZES = {0: 21, 1: 45, 2: 45, 3: 22, 4: 21, 5: 37, 6: 61, 7: 34}


def graph(env):
    """The serialized graph of env as a nested tuple.

    ("shift", dt, child), ("real", f, child), ("complex", c, child), ("sum", [children]),
    leaves ("Gaussian", index, t0, w, amp) and so on. A node held by several parents is
    written once, so two leaves with the same index are the same native object.
    """
    data = pw.serialization(env)
    (n_nodes,) = struct.unpack_from("<Q", data, 0)
    pos = 8
    records = []
    for index in range(n_nodes):
        tag = data[pos]
        if tag == 9:
            records.append(("shift", struct.unpack_from("<d", data, pos + 1)[0], 1))
            pos += 9
        elif tag == 10 and data[pos + 1] == 0:
            records.append(("real", struct.unpack_from("<f", data, pos + 2)[0], 1))
            pos += 6
        elif tag == 10:
            re, im = struct.unpack_from("<ff", data, pos + 2)
            records.append(("complex", complex(re, im), 1))
            pos += 10
        elif tag == 11:
            records.append(("sum", None, struct.unpack_from("<Q", data, pos + 1)[0]))
            pos += 9
        elif tag == 8:
            records.append(("EnvMix", None, 2))
            pos += 1
        else:
            head = struct.unpack_from("<ddf", data, pos + 1) if tag in (0, 1, 2, 3, 4) else ()
            records.append((LEAF_NAMES[tag], (index,) + head, 0))
            pos += LEAF_SIZES[tag]
    node_links = []
    for _, _, n in records:
        node_links.append(struct.unpack_from(f"<{n}I", data, pos))
        pos += 4 * n

    def build(i):
        kind, value, _ = records[i]
        kids = [build(j) for j in node_links[i]]
        if kind == "sum":
            return ("sum", kids)
        if kind in ("shift", "real", "complex"):
            return (kind, value, kids[0])
        if kind == "EnvMix":
            return (kind, *kids)
        return (kind, *value)

    return build(0)


# ---- one example of every envelope class ------------------------------------------------------


def envelope_classes():
    """The module's own list of concrete envelope classes: the leaves under AbstractEnvelope.

    Bases such as Envelope have subclasses and no instances of their own; Python subclasses
    made elsewhere are not the module's and are left out.
    """
    leaves, seen, todo = set(), set(), [pw.AbstractEnvelope]
    while todo:
        cls = todo.pop()
        subs = [s for s in cls.__subclasses__() if getattr(pw, s.__name__, None) is s]
        todo += [s for s in subs if s not in seen]
        seen.update(subs)
        if not subs:
            leaves.add(cls)
    return sorted(leaves, key=lambda c: c.__name__)


CLASS_NAMES = [cls.__name__ for cls in envelope_classes()]


def make_mixexp():
    # The carrier class has no constructor; a record is the only way to make one alone.
    return pw.deserialization(MIXEXP_BYTES)


# Class name -> (a maker of one instance, the bytes that instance must write). A class the module
# gains needs a row here: the tables of test_serialization and test_pickle fail by its name.
EXAMPLES = {
    "Gaussian": (lambda: pw.Gaussian(10.0, 4.0, 0.5), count(1) + G),
    "GaussianDRAG": (
        lambda: pw.GaussianDRAG(5.0, 2.0, 0.75, 0.3, 0.01, 0.2),
        count(1) + struct.pack("<Bddfddd", 1, 5.0, 2.0, 0.75, 0.3, 0.01, 0.2),
    ),
    "CosineDRAG": (
        lambda: pw.CosineDRAG(5.0, 2.0, 0.75, -0.3, 0.02, 1.5),
        count(1) + struct.pack("<Bddfddd", 2, 5.0, 2.0, 0.75, -0.3, 0.02, 1.5),
    ),
    "Triangle": (
        lambda: pw.Triangle(1.0, 6.0, 0.25, True),
        count(1) + struct.pack("<BddfB", 3, 1.0, 6.0, 0.25, 1),
    ),
    "Rect": (lambda: pw.Rect(2.0, 3.0, 1.5), count(1) + struct.pack("<Bddf", 4, 2.0, 3.0, 1.5)),
    "Flattop": (
        lambda: pw.Flattop(1.0, 8.0, 1.5, 2.5, 0.5),
        count(1) + struct.pack("<Bddddf", 5, 1.0, 8.0, 1.5, 2.5, 0.5),
    ),
    "RippleRect": (
        lambda: pw.RippleRect(1.0, 8.0, 0.5, 1.0, 0.1, 0.2, 0.3, 0.4),
        count(1) + struct.pack("<Bddfddddd", 6, 1.0, 8.0, 0.5, 1.0, 0.1, 0.2, 0.3, 0.4),
    ),
    "MixExp": (make_mixexp, MIXEXP_BYTES),
    "EnvMix": (
        lambda: pw.mix(pw.Gaussian(10.0, 4.0, 0.5), 0.25, 0.5, True),
        count(3) + b"\x08" + G + mixexp_rec(-2.0, 22.0, 0.25, 0.5, 1) + links(1, 2),
    ),
    "EnvShift": (
        lambda: pw.Gaussian(10.0, 4.0, 0.5) >> 2.5,
        count(2) + shift_rec(2.5) + G + links(1),
    ),
    "RealEnvProd": (
        lambda: pw.Gaussian(10.0, 4.0, 0.5) * 3.0,
        count(2) + struct.pack("<BBf", 10, 0, 3.0) + G + links(1),
    ),
    "COMPLEXEnvProd": (
        lambda: pw.Gaussian(10.0, 4.0, 0.5) * (1.5 - 2j),
        count(2) + struct.pack("<BBff", 10, 1, 1.5, -2.0) + G + links(1),
    ),
    "EnvSum": (
        lambda: pw.Gaussian(10.0, 4.0, 0.5) + pw.Rect(2.0, 3.0, 1.5),
        count(3) + sum_rec(2) + G + struct.pack("<Bddf", 4, 2.0, 3.0, 1.5) + links(1, 2),
    ),
    # Tag 12 on: the shapes added after the first twelve node types.
    "Sampled": (
        lambda: pw.Sampled(1.5, np.array([1, 2j, -0.5], np.complex64), 0.25, "hold"),
        count(1)
        + struct.pack("<BddBBQ", 12, 1.5, 0.25, 0, 1, 3)
        + np.array([1, 2j, -0.5], np.complex64).tobytes(),
    ),
    "Shape": (
        lambda: pw.Shape("ramp", 1.0, 5.0, 0.5, [2.0, -1.0]),
        count(1)
        + struct.pack("<BddfI", 13, 1.0, 5.0, 0.5, 4)
        + b"ramp"
        + struct.pack("<I2d", 2, 2.0, -1.0),
    ),
    "Sech": (lambda: pw.Sech(10.0, 2.0, 0.5), count(1) + struct.pack("<Bddf", 14, 10.0, 2.0, 0.5)),
    "Hann": (lambda: pw.Hann(1.0, 4.0, 0.5), count(1) + struct.pack("<Bddf", 15, 1.0, 4.0, 0.5)),
    "Blackman": (
        lambda: pw.Blackman(1.0, 4.0, 0.5),
        count(1) + struct.pack("<Bddf", 16, 1.0, 4.0, 0.5),
    ),
    "Kaiser": (
        lambda: pw.Kaiser(1.0, 4.0, 0.5, 6.0),
        count(1) + struct.pack("<Bddfd", 17, 1.0, 4.0, 0.5, 6.0),
    ),
    "SuperGaussian": (
        lambda: pw.SuperGaussian(5.0, 2.0, 0.5, 3.0),
        count(1) + struct.pack("<Bddfd", 18, 5.0, 2.0, 0.5, 3.0),
    ),
    "FlattopDRAG": (
        lambda: pw.FlattopDRAG(3.0, 4.0, 1.0, 2.0, 0.75, 0.25),
        count(1) + struct.pack("<Bddddfd", 19, 3.0, 4.0, 1.0, 2.0, 0.75, 0.25),
    ),
    "Drag": (
        lambda: pw.drag(pw.Gaussian(10.0, 4.0, 0.5), 0.2),
        count(2) + struct.pack("<Bd", 20, 0.2) + G + links(1),
    ),
}

# The Shape example, and the seed of fuzz/corpus/Shape.bin (fuzz_reader.cpp registers "seed" too).
pw.register_shape("ramp", lambda t, a, b: a * t + b)
pw.register_shape("seed", lambda t, a: a * t)


def example(name):
    """(a fresh instance of class `name`, the bytes it must write); fails when it has none."""
    if name not in EXAMPLES:
        pytest.fail(f"{name} has no example in tests/helpers.py EXAMPLES")
    make, expected = EXAMPLES[name]
    return make(), expected


def assert_same_envelope(a, b):
    assert type(a) is type(b)
    assert (repr(a), a.start(), a.end(), a.is_complex()) == (
        repr(b),
        b.start(),
        b.end(),
        b.is_complex(),
    )
    ta, sa = decode(a, pw.WaveCache(0.5))
    tb, sb = decode(b, pw.WaveCache(0.5))
    assert ta == tb
    np.testing.assert_array_equal(sa, sb)
