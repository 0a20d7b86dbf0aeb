"""Long trains kept packed: align's result and its bytes read back behave exactly like the same
copies built node by node with the operators, and long outputs recycled by a cache never leak
one decode's samples into another."""

import pickle

import numpy as np
import pytest

import pulsewave as pw

RNG = np.random.default_rng(20261216)
N = 300
# Unsorted, fractional and negative shifts: every copy at its own grid offset.
DT = RNG.uniform(-500.0, 4000.0, N)
REAL = RNG.standard_normal(N).astype(np.float32)
CPLX = (RNG.standard_normal(N) + 1j * RNG.standard_normal(N)).astype(np.complex64)

LEAVES = {
    "real primitive": lambda: pw.Gaussian(0.0, 10.0, 1.0),
    "complex primitive": lambda: pw.GaussianDRAG(3.0, 8.0, 0.7, 0.2, 0.01, 0.3),
    "mixed": lambda: pw.mix(pw.Gaussian(10.0, 4.0, 0.5), 0.25, 0.5, True),
    # Shifts and products fold into these, so their copies are not packed.
    "shifted": lambda: pw.Gaussian(0.0, 10.0, 1.0) >> 5.25,
    "scaled": lambda: pw.Gaussian(0.0, 10.0, 1.0) * 0.5,
}
AMPS = {"none": None, "real": REAL, "complex": CPLX}


def by_operators(leaf, dt, amp):
    """The copies align makes, built one node at a time."""
    out = None
    for i, d in enumerate(dt):
        copy = leaf >> float(d)
        if amp is not None:
            copy = copy * amp[i]
        out = copy if out is None else out + copy
    return out


def aligned(leaf, dt, amp):
    return pw.align(leaf, dt) if amp is None else pw.align(leaf, dt, amp)


def samples(env):
    t0, buf = pw.decode_envelope(env, pw.WaveCache(0.5))
    return t0, np.asarray(buf).tobytes()


def same_graph(a, b):
    assert pickle.dumps(a) == pickle.dumps(b)
    assert samples(a) == samples(b)
    assert (a.start(), a.end(), a.is_complex()) == (b.start(), b.end(), b.is_complex())
    assert repr(a) == repr(b)


@pytest.mark.parametrize("amp", AMPS, ids=str)
@pytest.mark.parametrize("leaf", LEAVES, ids=str)
def test_align_matches_the_operators(leaf, amp):
    env = LEAVES[leaf]()
    ours = aligned(env, DT, AMPS[amp])
    ref = by_operators(env, DT, AMPS[amp])
    # Extent, samples and bytes first, while the copies exist only packed.
    assert (ours.start(), ours.end()) == (ref.start(), ref.end())
    assert samples(ours) == samples(ref)
    assert pickle.dumps(ours) == pickle.dumps(ref)
    same_graph(ours, ref)


OPERATIONS = {
    "shift": lambda e: e >> 12.3456789,
    "real factor": lambda e: e * 0.37,
    "complex factor": lambda e: e * (0.25 - 1.5j),
    "both, twice": lambda e: ((e * -2.0) >> -7.25) * (1.0 + 0.5j) >> 0.1,
}


@pytest.mark.parametrize("op", OPERATIONS, ids=str)
@pytest.mark.parametrize("amp", AMPS, ids=str)
@pytest.mark.parametrize("leaf", ["real primitive", "complex primitive", "scaled"])
def test_operators_on_a_train_match_them_on_its_copies(leaf, amp, op):
    env = LEAVES[leaf]()
    ours = OPERATIONS[op](aligned(env, DT, AMPS[amp]))
    ref = OPERATIONS[op](by_operators(env, DT, AMPS[amp]))
    assert samples(ours) == samples(ref)
    assert pickle.dumps(ours) == pickle.dumps(ref)
    same_graph(ours, ref)


@pytest.mark.parametrize("amp", AMPS, ids=str)
def test_bytes_of_a_train_read_back_to_the_same_graph(amp):
    g = pw.Gaussian(0.0, 10.0, 1.0)
    data = pickle.dumps(by_operators(g, DT, AMPS[amp]))
    back = pickle.loads(data)
    assert pickle.dumps(back) == data
    same_graph(back, aligned(g, DT, AMPS[amp]))
    # The same train below other nodes, its pulse also used outside it.
    few = None if AMPS[amp] is None else AMPS[amp][:20]
    top = pw.mix(aligned(g, DT[:20], few), 0.1, 0.2, False) + g
    again = pickle.loads(pickle.dumps(top))
    same_graph(again, top)


def near_trains():
    g = pw.Gaussian(0.0, 10.0, 1.0)
    h = pw.Gaussian(1.0, 12.0, 0.5)
    shared = (g >> 3.0) * 2.0
    return {
        "a copy held twice": shared + (g >> 7.0) * 1.5 + shared,
        "a copy also held outside": pw.mix(shared + (g >> 9.0) * 0.5, 0.1, 0.0, False) + shared,
        "two pulses": (g >> 3.0) * 2.0 + (h >> 4.0) * 1.0,
        "real and complex factors": (g >> 3.0) * 2.0 + (g >> 4.0) * (1.0 + 1.0j),
        "scaled and bare copies": (g >> 3.0) * 2.0 + (g >> 4.0),
        "copies of a sum": pw.align(g + h, DT[:5]),
        "copies of a shifted pulse": pw.align(g >> 1.0, DT[:5], REAL[:5]),
    }


@pytest.mark.parametrize("name", near_trains())
def test_graphs_that_are_not_trains_keep_their_shape(name):
    env = near_trains()[name]
    data = pickle.dumps(env)
    back = pickle.loads(data)
    assert pickle.dumps(back) == data
    assert samples(back) == samples(env)


def test_growing_a_train_leaves_it_unchanged():
    g = pw.Gaussian(0.0, 10.0, 1.0)
    train = pw.align(g, DT, REAL)
    before = samples(train)
    longer = train + (g >> 9000.0)
    assert samples(train) == before
    assert samples(longer) == samples(by_operators(g, DT, REAL) + (g >> 9000.0))
    train += g >> -900.0
    assert samples(train) == samples(by_operators(g, DT, REAL) + (g >> -900.0))
    scaled = pw.align(g, DT, REAL) * 0.5
    assert samples(scaled) == samples(by_operators(g, DT, REAL) * 0.5)


# ---- recycled outputs ------------------------------------------------------------------------

LONG = 400_000  # samples: well beyond what the cache recycles


def dense(complex_=False):
    g = pw.GaussianDRAG(0.0, 40.0, 1.0, 0.3, 0.0, 0.0) if complex_ else pw.Gaussian(0.0, 40.0, 1.0)
    return pw.align(g, np.arange(0.0, LONG, 7.0))


def sparse(complex_=False):
    g = pw.GaussianDRAG(0.0, 4.0, 1.0, 0.3, 0.0, 0.0) if complex_ else pw.Gaussian(0.0, 4.0, 1.0)
    # A few pulses far apart: nearly every sample is a zero the sum must write itself.
    return pw.align(g, np.array([LONG * 0.9, 5.0, LONG * 0.5]))


@pytest.mark.parametrize("complex_", [False, True], ids=["real", "complex"])
def test_recycled_outputs_hold_only_their_own_samples(complex_):
    wc = pw.WaveCache(1.0)
    first_t0, first = pw.decode_envelope(dense(complex_), wc)
    kept = np.asarray(first).copy()
    # While the first output lives, the next decode must not write into it.
    second = pw.decode_envelope(sparse(complex_), wc)
    assert np.asarray(first).tobytes() == kept.tobytes()
    del first, second
    # Now its vector is free to be recycled: the result must not show the old samples.
    # A long single pulse: its samples are evaluated into a recycled vector too.
    if complex_:
        single = pw.mix(pw.Rect(3.0, LONG * 0.6, 0.5), 0.01, 0.0, True)
    else:
        single = pw.Flattop(3.0, LONG * 0.6, 5.0, 7.0, 0.5)
    for env in (sparse(complex_), dense(complex_), sparse(complex_), single, dense(complex_)):
        t0, buf = pw.decode_envelope(env, wc)
        assert (t0, np.asarray(buf).tobytes()) == samples_on(env, 1.0)
        del buf


def samples_on(env, res):
    t0, buf = pw.decode_envelope(env, pw.WaveCache(res))
    return t0, np.asarray(buf).tobytes()


def test_a_recycled_output_outlives_its_cache():
    wc = pw.WaveCache(1.0)
    pw.decode_envelope(dense(), wc)  # its vector goes back to the cache
    _, buf = pw.decode_envelope(dense(), wc)
    del wc
    arr = np.asarray(buf)
    assert arr.tobytes() == samples_on(dense(), 1.0)[1]
    del buf
    assert arr.sum() > 0  # the array still owns its samples


# ---- long outputs, built in tiles ------------------------------------------------------------


def numpy_train(leaf, dt, res):
    """The sum in plain NumPy: zeros, then each copy's own samples added in order."""
    wc = pw.WaveCache(res)
    pieces = [pw.decode_envelope(leaf >> float(d), wc) for d in dt]
    t0 = min(t for t, _ in pieces)
    end = max(t + len(np.asarray(b)) * res for t, b in pieces)
    first = np.asarray(pieces[0][1])
    out = np.zeros(int(round((end - t0) / res)), first.dtype)
    for t, b in pieces:
        at = int(round((t - t0) / res))
        out[at : at + len(np.asarray(b))] += np.asarray(b)
    return t0, out


@pytest.mark.parametrize(
    "leaf",
    [pw.Gaussian(0.0, 30.0, 1.0), pw.GaussianDRAG(0.0, 30.0, 1.0, 0.3, 0.01, 0.2)],
    ids=["real", "complex"],
)
@pytest.mark.parametrize("order", ["in time order", "shuffled"])
def test_long_trains_equal_the_numpy_sum(leaf, order):
    # 1.5M samples: past the length where outputs are built in tiles; pulses overlap and
    # straddle tile edges at every sub-sample offset.
    dt = np.arange(6000) * 250.3 + RNG.uniform(0.0, 1.0, 6000)
    if order == "shuffled":
        dt = RNG.permutation(dt)
    t0, ref = numpy_train(leaf, dt, 1.0)
    got_t0, buf = pw.decode_envelope(pw.align(leaf, dt), pw.WaveCache(1.0))
    assert got_t0 == t0
    assert np.asarray(buf).tobytes() == ref.tobytes()


@pytest.mark.parametrize("amp", ["real", "complex"])
@pytest.mark.parametrize("leaf", ["real primitive", "complex primitive", "shifted", "scaled"])
def test_scaled_copies_equal_the_numpy_sum_of_each_decoded_alone(leaf, amp):
    # Each copy is a product over a shifted primitive: the sum scales the primitive's cached
    # run by the product's factor, as the copy decoded alone does.
    env = LEAVES[leaf]()
    wc = pw.WaveCache(0.5)
    pieces = [pw.decode_envelope((env >> float(d)) * a, wc) for d, a in zip(DT, AMPS[amp])]
    t0 = min(t for t, _ in pieces)
    end = max(t + len(np.asarray(b)) * 0.5 for t, b in pieces)
    ref = np.zeros(int(round((end - t0) / 0.5)), np.asarray(pieces[0][1]).dtype)
    for t, b in pieces:
        at = int(round((t - t0) / 0.5))
        ref[at : at + len(np.asarray(b))] += np.asarray(b)
    got_t0, buf = pw.decode_envelope(pw.align(env, DT, AMPS[amp]), pw.WaveCache(0.5))
    assert got_t0 == t0
    assert np.asarray(buf).tobytes() == ref.tobytes()


def budget_message(env):
    wc = pw.WaveCache(0.5)
    wc.sampling_budget = 1
    with pytest.raises(ValueError) as err:
        pw.decode_envelope(env, wc)
    return str(err.value)


@pytest.mark.parametrize("amp", AMPS, ids=str)
def test_packed_extent_and_work_equal_those_of_the_operators(amp):
    # Taken from the packed shifts without visiting each copy: the same extent and the same
    # units of work in the budget's message as the graph of nodes gives, whole or split.
    leaf = pw.GaussianDRAG(3.0, 8.0, 0.7, 0.2, 0.01, 0.3)
    dt = np.arange(N) * 200.0 + RNG.uniform(0.0, 1.0, N)  # gaps for the block edges
    ours, ref = aligned(leaf, dt, AMPS[amp]), by_operators(leaf, dt, AMPS[amp])
    assert (ours.start(), ours.end(), ours.is_complex()) == (ref.start(), ref.end(), True)
    assert budget_message(ours) == budget_message(ref)
    edges = [-1e4, 20_100.0, 1e6]
    blocks = pw.split(ours, edges[:-1], edges[1:])
    for a, b in zip(blocks, pw.split(ref, edges[:-1], edges[1:])):
        assert (a.start(), a.end()) == (b.start(), b.end())
        assert budget_message(a) == budget_message(b)


@pytest.mark.parametrize("copies", [50, 40_000], ids=["short", "tiled"])
def test_a_sum_starts_from_positive_zero(copies):
    # Copies scaled by -0.0 give samples of -0.0; the sum of zero and them is +0.0, as in
    # NumPy. Overlapping copies of other signs keep their order of addition.
    rect = pw.Rect(0.0, 30.0, 1.0)
    dt = np.arange(copies) * 40.0 + RNG.integers(0, 20, copies)
    amp = RNG.choice(np.array([-0.0, 0.0, -1.5, 2.0], np.float32), copies)
    pieces = [
        pw.decode_envelope((rect >> float(d)) * a, pw.WaveCache(1.0)) for d, a in zip(dt, amp)
    ]
    assert any(np.signbit(np.asarray(b)[0]) and np.asarray(b)[0] == 0 for _, b in pieces)
    t0 = min(t for t, _ in pieces)
    end = max(t + len(np.asarray(b)) for t, b in pieces)
    ref = np.zeros(int(round(end - t0)), np.float32)
    for t, b in pieces:
        at = int(round(t - t0))
        ref[at : at + len(np.asarray(b))] += np.asarray(b)
    got_t0, buf = pw.decode_envelope(pw.align(rect, dt, amp), pw.WaveCache(1.0))
    assert got_t0 == t0
    assert np.asarray(buf).tobytes() == ref.tobytes()


def reversed_in_groups(size):
    """Times reversed in each group of `size`: out of order only within groups."""

    def disorder(times):
        return np.concatenate([times[i : i + size][::-1] for i in range(0, len(times), size)])

    return disorder


DISORDERS = {
    "shuffled": RNG.permutation,
    "pairs swapped": reversed_in_groups(2),
    # as many as a run of children takes at a time
    "reversed by 64": reversed_in_groups(64),
}


@pytest.mark.parametrize("disorder", DISORDERS)
@pytest.mark.parametrize("packed", [False, True], ids=["+=", "align"])
def test_long_train_out_of_order_after_its_first_pulse(packed, disorder):
    # Long enough to be added tile by tile were it in time order; it is not, past its first
    # copy, and overlapping copies of unlike amplitudes are added in copy order all the same.
    leaf = pw.Gaussian(15.0, 5.0, 1.0)
    copies = 60_001
    dt = np.concatenate([[0.0], DISORDERS[disorder](np.arange(1, copies) * 20.0)])
    amp = RNG.choice(np.array([-1.5, 2.0, 0.25], np.float32), copies)
    wc = pw.WaveCache(1.0)
    pieces = {a: np.asarray(pw.decode_envelope(leaf * a, wc)[1]) for a in set(amp.tolist())}
    n = len(pieces[2.0])
    ref = np.zeros(int(dt.max()) + n, np.float32)
    for d, a in zip(dt, amp.tolist()):
        ref[int(d) : int(d) + n] += pieces[a]
    train = pw.align(leaf, dt, amp) if packed else by_operators(leaf, dt, amp)
    got_t0, buf = pw.decode_envelope(train, wc)
    assert got_t0 == 0.0
    assert np.asarray(buf).tobytes() == ref.tobytes()


@pytest.mark.parametrize("amp", AMPS, ids=str)
def test_split_of_a_train_matches_split_of_its_copies(amp):
    g = pw.Gaussian(0.0, 10.0, 1.0)
    dt = np.arange(N) * 200.0 + RNG.uniform(0.0, 1.0, N)
    # Block edges in the gaps between pulses, one block left empty.
    edges = [-1000.0] + [float(t) - 100.0 for t in dt[50::50]] + [1e6]
    starts = np.array(edges[:-1] + [2e6])
    ends = np.array([b - 1e-3 for b in edges[1:]] + [3e6])
    ours = pw.split(aligned(g, dt, AMPS[amp]), starts, ends)
    ref = pw.split(by_operators(g, dt, AMPS[amp]), starts, ends)
    assert len(ours) == len(ref)
    for a, b in zip(ours, ref):
        same_graph(a, b)
    # A block and its train in one graph share the copies' nodes, as the operators' do.
    train = aligned(g, dt, AMPS[amp])
    first = pw.split(train, starts, ends)[1]
    ref_train = by_operators(g, dt, AMPS[amp])
    ref_first = pw.split(ref_train, starts, ends)[1]
    assert pickle.dumps(first + train) == pickle.dumps(ref_first + ref_train)
    # So do the blocks of a block, cut again between its copies.
    mid = float(dt[75]) - 100.0
    halves = ([starts[1], mid], [mid - 1e-3, ends[1]])
    second = pw.split(first, *halves)[1]
    ref_second = pw.split(ref_first, *halves)[1]
    same_graph(second, ref_second)
    assert pickle.dumps(second + train) == pickle.dumps(ref_second + ref_train)


def _blocks(dt, case):
    """Blocks around copies 200 apart (each 0..60 wide): edges in the gaps unless the case
    puts one inside a copy, leaves a copy out or overlaps two blocks."""
    edges = [-1000.0] + [float(t) - 100.0 for t in dt[40::40]] + [1e6]
    starts, ends = np.array(edges[:-1]), np.array([b - 1e-3 for b in edges[1:]])
    if case.endswith(", blocks shuffled"):
        case = case.removesuffix(", blocks shuffled")
        starts, ends = _blocks(dt, case)
        order = np.random.default_rng(5).permutation(len(starts))
        return starts[order], ends[order]
    if case == "edge inside a copy":
        ends[2] = dt[125] + 1.0
        starts[3] = ends[2] + 1e-3
    elif case == "copy in no block":
        ends[1] = dt[75] - 50.0
    elif case == "blocks overlap":
        ends[1] = starts[2] + 500.0
    elif case == "blocks out of order":
        starts, ends = starts[::-1].copy(), ends[::-1].copy()
    return starts, ends


@pytest.mark.parametrize(
    "case",
    [
        "apart",
        "edge inside a copy",
        "copy in no block",
        "blocks overlap",
        "blocks out of order",
        "apart, blocks shuffled",
        "edge inside a copy, blocks shuffled",
        "copy in no block, blocks shuffled",
    ],
)
@pytest.mark.parametrize("order", ["in time order", "shuffled", "nan shift"])
def test_split_of_a_train_fails_or_not_as_its_copies_do(case, order):
    g = pw.Gaussian(0.0, 10.0, 1.0)
    dt = np.arange(N) * 200.0 + RNG.uniform(0.0, 1.0, N)
    starts, ends = _blocks(dt, case)
    if order == "shuffled":
        dt = RNG.permutation(dt)
    elif order == "nan shift":
        dt[N // 2] = np.nan
    outcomes = []
    for env in (pw.align(g, dt, REAL), by_operators(g, dt, REAL)):
        try:
            outcomes.append([pickle.dumps(b) for b in pw.split(env, starts, ends)])
        except RuntimeError as e:
            outcomes.append(str(e))
    assert outcomes[0] == outcomes[1]
