"""Trains whose children repeat one primitive: the sum takes such runs of children in one loop.

Each train is checked bit for bit against its children decoded one at a time and added in
child order by NumPy, so a run that skips, reorders, misplaces or misscales a child shows.
"""

import numpy as np
import pytest
from isolated import run_isolated

import pulsewave as pw
from helpers import cache_entries, decode


def place(parts, res):
    """Each (t0, samples) added in order at its grid index from the earliest t0."""
    tmin = min(t0 for t0, _ in parts)
    n = max(round((t0 - tmin) / res) + len(y) for t0, y in parts)
    out = np.zeros(n, np.result_type(*[y.dtype for _, y in parts]))
    for t0, y in parts:
        k = round((t0 - tmin) / res)
        out[k : k + len(y)] += y
    return tmin, out


RES = 0.25
G = pw.Gaussian(3.0, 0.6, 1.0)
H = pw.Gaussian(3.0, 0.6, 1.0)  # equal parameters, another primitive
# Amplitudes far apart: overlapping pulses added in another order round differently.
AMPS = [1e7, 1.0, -1e7, 3.25, -0.5, 2e-3]


def grown(children):
    """The children in one sum, built with +=."""
    total = children[0] + children[1]
    for c in children[2:]:
        total += c
    return total


def assert_sum_of(total, parts, wc, res=RES):
    """total decodes to the decoded parts added in order, bit for bit."""
    t0, y = decode(total, wc)
    ref_t0, ref = place(parts, res)
    assert t0 == ref_t0
    assert y.tobytes() == ref.tobytes()


def shifts(leaf, times):
    return [leaf >> t for t in times]


def overlapping(n, step=0.75):
    return [k * step for k in range(n)]


TRAINS = {
    # the first child bare, then shifts of it, 5 pulses overlapping at each sample
    "bare then shifts": lambda: [G, *shifts(G, overlapping(300)[1:])],
    "scaled by products": lambda: [
        (G >> t) * AMPS[k % len(AMPS)] for k, t in enumerate(overlapping(200))
    ],
    "products then bare shifts": lambda: [G * 2.0, *shifts(G, overlapping(50)[1:]), G * -3.0],
    # sub-step shifts change the shape: runs end and start again at each offset change
    "sub-step offsets": lambda: shifts(
        G, [k * 0.75 + (0.1 if k % 7 in (3, 4) else 0) for k in range(120)]
    ),
    "primitive changes midway": lambda: [
        *shifts(G, overlapping(40)),
        *shifts(H, overlapping(40, 0.5)),
        G >> 7.0,
        *shifts(G, overlapping(40, 0.25)),
    ],
    "out of time order": lambda: shifts(G, [5.0, 0.0, 2.5, -1.0, 9.0, 8.75, 0.5]),
    # runs are taken 64 children at a time: disorder within and across blocks, after a first
    # child that starts the train, and a child before the first one deep in a block
    "shuffled after the first": lambda: shifts(
        G, [0.0, *np.random.default_rng(5).permutation(overlapping(300)[1:])]
    ),
    "earlier than the first, deep in a block": lambda: shifts(
        G, [*overlapping(100), -3.0, *overlapping(60, 0.5)]
    ),
    "negative times": lambda: shifts(G, [-1000.0 + k * 0.75 for k in range(100)]),
}


@pytest.mark.parametrize("complex_mode", [False, True], ids=["real", "complex"])
@pytest.mark.parametrize("name", TRAINS)
def test_train_equals_its_children_added_in_order(name, complex_mode):
    wc = pw.WaveCache(RES)
    children = TRAINS[name]()
    total = grown(children)
    mode = (lambda e: e * (1 + 0j)) if complex_mode else (lambda e: e)
    parts = [decode(mode(c), wc) for c in children]
    assert_sum_of(mode(total), parts, wc)


def test_complex_train_with_products_and_carriers():
    wc = pw.WaveCache(RES)
    children = []
    for k, t in enumerate(overlapping(90)):
        child = G >> t
        if k % 3 == 1:
            child = child * complex(0.5, -0.25 * k)
        if k % 10 == 9:
            child = pw.mix(child, 0.05, 0.3, False)
        children.append(child)
    total = grown(children)
    parts = [decode(c * (1 + 0j), wc) for c in children]
    assert_sum_of(total, parts, wc)


@pytest.mark.parametrize("df, phase", [(0.05, 0.4), (0.0, 0.4), (0.05, 0.0), (0.0, 0.0)])
def test_drag_train_keeps_each_pulse_carrier_phase(df, phase):
    wc = pw.WaveCache(RES)
    d = pw.GaussianDRAG(3.0, 0.6, 1.0, 0.3, df, phase)
    children = [d, *shifts(d, overlapping(60)[1:])]
    total = grown(children)
    parts = [decode(c, wc) for c in children]
    assert_sum_of(total, parts, wc)


def test_train_far_from_zero_on_a_fine_grid():
    # Grid samples beyond 2^48: offsets are no longer taken by subtracting grid samples.
    res = 1e-5
    wc = pw.WaveCache(res)
    g = pw.Gaussian(3e9, 3e-4, 1.0)
    children = [g >> k * 7e-5 for k in range(60)]
    total = grown(children)
    parts = [decode(c, wc) for c in children]
    assert_sum_of(total, parts, wc, res)


@pytest.mark.parametrize(
    "amp",
    [
        None,
        np.array(AMPS * 20, np.float32),
        np.array(AMPS * 20, np.float32) * np.complex64(0.5 - 2j),
    ],
    ids=["bare", "real", "complex"],
)
@pytest.mark.parametrize("complex_mode", [False, True], ids=["real", "complex"])
def test_packed_train_equals_its_copies_added_in_order(amp, complex_mode):
    wc = pw.WaveCache(RES)
    dt = np.array([k * 0.75 + (0.1 if k % 11 == 5 else 0.0) for k in range(120)])
    train = pw.align(G, dt) if amp is None else pw.align(G, dt, amp)
    copies = [G >> t for t in dt] if amp is None else [(G >> t) * a.item() for t, a in zip(dt, amp)]
    mode = (lambda e: e * (1 + 0j)) if complex_mode else (lambda e: e)
    parts = [decode(mode(c), wc) for c in copies]
    t0, y = decode(mode(train), wc)
    ref_t0, ref = place(parts, RES)
    assert t0 == ref_t0
    assert y.tobytes() == ref.tobytes()


# Every child at its own sub-step offset: the run goes on through each offset change and
# looks each shape up itself. Leaves whose run is not the cache's shape times the amplitude
# (a DRAG pulse with a carrier phase, Sampled on its own grid, a shape of other exact
# parameters) leave it to the general path.
OFF_GRID = [k * 0.7516 for k in range(150)]  # a sub-step offset of its own for each
RX = np.linspace(-1.0, 1.0, 13)
OFF_GRID_LEAVES = {
    "Gaussian": lambda: G,
    "DRAG, no carrier phase": lambda: pw.GaussianDRAG(3.0, 0.6, 1.0, 0.3, 0.0, 0.0),
    "DRAG with a carrier phase": lambda: pw.GaussianDRAG(3.0, 0.6, 1.0, 0.3, 0.05, 0.4),
    # on its own grid at every fourth child: its samples, elsewhere resampled through the cache
    "Sampled": lambda: pw.Sampled(1.0, RX, 0.25, "linear"),
}
OFF_GRID_TIMES = {
    "Gaussian": OFF_GRID,
    "DRAG, no carrier phase": OFF_GRID,
    "DRAG with a carrier phase": OFF_GRID,
    "Sampled": [k * 0.75 + (0.0 if k % 4 == 0 else 0.1 * (k % 3 + 1)) for k in range(80)],
}


# Shapes the cache holds before the train asks: none, runs of misses broken by hits, all.
WARMED = {"fresh": slice(0, 0), "every other cached": slice(None, None, 2), "warm": slice(None)}


@pytest.mark.parametrize("warmed", WARMED)
@pytest.mark.parametrize("packed", [False, True], ids=["+=", "align"])
@pytest.mark.parametrize("leaf", OFF_GRID_LEAVES)
def test_off_grid_train_through_a_fresh_or_warm_cache(leaf, packed, warmed):
    env = OFF_GRID_LEAVES[leaf]()
    times = OFF_GRID_TIMES[leaf]
    amps = np.array(AMPS * (len(times) // len(AMPS) + 1), np.float32)[: len(times)]
    copies = [(env >> t) * a.item() for t, a in zip(times, amps)]
    train = pw.align(env, np.array(times), amps) if packed else grown(copies)
    wc = pw.WaveCache(RES)
    for c in copies[WARMED[warmed]]:
        decode(c, wc)
    t0, y = decode(train, wc)
    by_one = pw.WaveCache(RES)
    ref_t0, ref = place([decode(c, by_one) for c in copies], RES)
    assert t0 == ref_t0
    assert y.tobytes() == ref.tobytes()
    assert cache_entries(wc) == cache_entries(by_one)


def test_off_grid_train_of_a_shape_the_cache_holds_for_other_exact_parameters():
    # Both widths have one key: where the cache holds the first one's shape (every third
    # offset), a copy of the second gets a shape of its own; elsewhere the cache keeps its.
    first, second = (pw.Gaussian(3.0, w, 1.0) for w in (0.6000001, 0.6000004))
    wc = pw.WaveCache(RES)
    decode(pw.align(first, np.array(OFF_GRID[1::3])), wc)
    copies = [second >> t for t in OFF_GRID]
    t0, y = decode(pw.align(second, np.array(OFF_GRID)), wc)
    ref_t0, ref = place([decode(c, pw.WaveCache(RES)) for c in copies], RES)
    assert t0 == ref_t0
    assert y.tobytes() == ref.tobytes()
    _, own = decode(first, pw.WaveCache(RES))
    assert not np.array_equal(own, decode(second, pw.WaveCache(RES))[1])


# Equal pulses at one stride shorter than a pulse: past the first pulses' reach, each sample's
# parts repeat those of the sample one stride before, and the sum copies it. G spans 16
# samples at RES: at a stride of one sample a run of 36 is the shortest the sum repeats.
def equal_run(n, stride_samples, leaf=G):
    return shifts(leaf, [k * stride_samples * RES for k in range(n)])


REPEATS = {
    "stride of one sample": lambda: equal_run(80, 1),
    "stride just under a pulse": lambda: equal_run(40, 14),
    "stride not dividing a pulse": lambda: equal_run(60, 4),
    "shortest run repeated": lambda: equal_run(36, 1),
    "one part short of it": lambda: equal_run(35, 1),
    "scaled, a sign-bit zero included": lambda: [c * -0.0 for c in equal_run(50, 3)]
    + [c * 0.0 for c in equal_run(50, 3)],
    "after a pulse reaching into it": lambda: [G >> -1.0, *equal_run(60, 3)],
    "with a pulse over its end": lambda: [*equal_run(60, 3), G >> 60 * 3 * RES - 1.0],
    "broken by another pulse": lambda: [
        *equal_run(40, 3),
        H >> 40 * 3 * RES,
        *shifts(G, [(41 + k) * 3 * RES for k in range(40)]),
    ],
    "amplitudes far apart, run by run": lambda: [
        c * a
        for a in AMPS
        for c in shifts(G, [k * 2 * RES + 50.0 * AMPS.index(a) for k in range(40)])
    ],
}


@pytest.mark.parametrize("complex_mode", [False, True], ids=["real", "complex"])
@pytest.mark.parametrize("name", REPEATS)
def test_train_of_equal_pulses_equals_its_children_added_in_order(name, complex_mode):
    children = REPEATS[name]()
    mode = (lambda e: e * (1 + 0j)) if complex_mode else (lambda e: e)
    wc = pw.WaveCache(RES)
    t0, y = decode(mode(grown(children)), wc)
    ref_t0, ref = place([decode(mode(c), pw.WaveCache(RES)) for c in children], RES)
    assert t0 == ref_t0
    assert y.tobytes() == ref.tobytes()


@pytest.mark.parametrize("stride", [1, 5, 14])
def test_packed_train_of_equal_pulses_equals_its_copies(stride):
    dt = np.arange(70) * stride * RES
    train = pw.align(G, dt, np.full(70, 0.75, np.float32))
    copies = [(G >> t) * 0.75 for t in dt]
    t0, y = decode(train, pw.WaveCache(RES))
    ref_t0, ref = place([decode(c, pw.WaveCache(RES)) for c in copies], RES)
    assert t0 == ref_t0
    assert y.tobytes() == ref.tobytes()


def test_sum_of_distinct_pulses_through_a_cache_of_many_shapes():
    # A cache past a core's caches makes the sum ask for its lookups' memory ahead, through
    # pointers read without a lock: in a child process, so that a stray one fails this test
    # alone. A train off the grid decodes again as it did, and pulses of their own (bare,
    # shifted, scaled, copies of the train's leaf), hits and misses alike, add up as they
    # decode one by one.
    outcome = run_isolated(
        f"""
        import numpy as np
        import pulsewave as pw

        RES, AMPS = {RES!r}, {AMPS!r}
        G = pw.Gaussian(3.0, 0.6, 1.0)

        def decode(env, wc):
            t0, buf = pw.decode_envelope(env, wc)
            return t0, np.asarray(buf)

        wc = pw.WaveCache(RES)
        rng = np.random.default_rng(11)
        train = pw.align(G, np.sort(rng.uniform(0.0, 40_000.0, 40_000)))
        first = decode(train, wc)  # ~20,000 shapes
        again = decode(train, wc)
        assert (again[0], again[1].tobytes()) == (first[0], first[1].tobytes())
        children = []
        for k, t in enumerate(rng.uniform(0.0, 400.0, 300)):
            g = pw.Gaussian(float(t), 0.6 + 0.1 * (k % 3), 1.0)
            children.append([g, g >> 0.05, g * AMPS[k % len(AMPS)], G >> float(t)][k % 4])
        parts = [decode(c, pw.WaveCache(RES)) for c in children]
        total = children[0] + children[1]
        for c in children[2:]:
            total += c
        # Each part added in child order at its grid index from the earliest start.
        tmin = min(t0 for t0, _ in parts)
        at = [round((t0 - tmin) / RES) for t0, _ in parts]
        ref = np.zeros(max(k + len(y) for k, (_, y) in zip(at, parts)), np.float32)
        for k, (_, y) in zip(at, parts):
            ref[k : k + len(y)] += y
        t0, y = decode(total, wc)
        assert t0 == tmin and y.tobytes() == ref.tobytes()
        """
    )
    assert outcome.clean and outcome.raised is None, outcome.describe()
