"""Threads sharing caches and sums; decode_many and decode_blocks against serial decoding."""

import pickle
import sys
import threading

import numpy as np
import pytest

import pulsewave as pw
from helpers import cache_entries


@pytest.fixture
def fast_switching():
    """Makes Python threads switch as often as possible, to shake out races."""
    before = sys.getswitchinterval()
    sys.setswitchinterval(1e-6)
    yield
    sys.setswitchinterval(before)


def run_threads(count, work):
    """Runs work(i) on `count` threads at once; re-raises the first failure."""
    errors = []
    start = threading.Barrier(count)

    def body(i):
        try:
            start.wait()
            work(i)
        except BaseException as exc:  # noqa: BLE001 - reported below
            errors.append(exc)

    threads = [threading.Thread(target=body, args=(i,)) for i in range(count)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise errors[0]


def schedules(count, pulses=40):
    """Schedules of off-grid pulses of a few kinds, real and complex, many shapes shared."""
    rng = np.random.default_rng(5)
    out = []
    for k in range(count):
        ps = []
        for _ in range(pulses):
            t = float(rng.uniform(0, 400))
            kind = int(rng.integers(3))
            if kind == 0:
                ps.append(pw.Gaussian(t, float(rng.choice([4.0, 6.0])), float(rng.uniform(-1, 1))))
            elif kind == 1:
                ps.append(pw.Flattop(t, 8.0, 3.0, 1.0, 0.5))
            else:
                ps.append(pw.Rect(t, 5.0, 0.25))
        s = sum(ps[1:], ps[0])
        out.append(pw.mix(s, 0.01 * k, 0.3, True) if k % 3 == 0 else s)
    return out


def serial(envs, resolution=0.5):
    wc = pw.WaveCache(resolution)
    return [(t0, np.array(buf)) for t0, buf in (pw.decode_envelope(e, wc) for e in envs)], wc


def cached_shapes(wc):
    """Every (section, name, offset key, features) the cache holds, in a list with repeats."""
    return sorted(
        (section, name, key, tuple(features))
        for section, names in cache_entries(wc).items()
        for name, tables in names.items()
        for key, entries in tables.items()
        for features in entries
    )


def assert_same(got, expected):
    assert len(got) == len(expected)
    for (t0, buf), (e0, ebuf) in zip(got, expected):
        a = np.asarray(buf)
        assert t0 == e0
        assert a.dtype == ebuf.dtype
        np.testing.assert_array_equal(a, ebuf)


def test_threads_sharing_one_cache_sample_as_serial_use(fast_switching):
    envs = schedules(24)
    expected, serial_wc = serial(envs)
    wc = pw.WaveCache(0.5)
    # Views kept while the other threads go on filling the cache: they must stay intact.
    views = [[] for _ in range(4)]

    def work(i):
        order = envs[i::2] + envs[: i % 2] + envs
        for env in order:
            t0, buf = pw.decode_envelope(env, wc)
            views[i].append((env, t0, np.asarray(buf)))

    run_threads(4, work)
    index = {id(e): k for k, e in enumerate(envs)}
    for kept in views:
        assert_same([(t0, a) for _, t0, a in kept], [expected[index[id(e)]] for e, _, _ in kept])
    # Nothing lost, nothing twice: the same tables as one thread fills.
    assert cached_shapes(wc) == cached_shapes(serial_wc)


def test_threads_sharing_one_cache_for_trains_off_the_grid(fast_switching):
    # Trains of one leaf, each copy at its own sub-sample offset, the same 300 offsets in
    # every train but in another order: the threads look the blocks of each run up together,
    # and meet on the same shapes, missing, computing and waiting for them.
    rng = np.random.default_rng(8)
    frac = rng.uniform(0.0, 1.0, 300)
    leaves = [pw.Gaussian(0.0, 6.0, 1.0), pw.GaussianDRAG(0.0, 6.0, 1.0, 0.4, 0.0, 0.0)]
    trains = [
        pw.align(leaf, 40.0 * np.arange(300) + frac[rng.permutation(300)])
        for leaf in leaves
        for _ in range(4)
    ]
    expected, serial_wc = serial(trains)
    wc = pw.WaveCache(0.5)
    got = [[] for _ in range(4)]

    def work(i):
        for k in range(len(trains)):
            j = (k + 3 * i) % len(trains)
            t0, buf = pw.decode_envelope(trains[j], wc)
            got[i].append((j, t0, np.array(buf)))

    run_threads(4, work)
    for kept in got:
        assert_same([(t0, a) for _, t0, a in kept], [expected[j] for j, _, _ in kept])
    assert cached_shapes(wc) == cached_shapes(serial_wc)


def test_appending_to_a_sum_while_it_is_decoded(fast_switching):
    pulses = [pw.Gaussian(3.0 * k, 4.0, 1.0 + 0.01 * k) for k in range(150)]
    # Every prefix's samples, decoded serially: a concurrent decode must give one of them.
    by_length = {}
    prefix = pulses[0] + pulses[1]
    for p in [None, *pulses[2:]]:
        if p is not None:
            prefix += p
        t0, buf = pw.decode_envelope(prefix, pw.WaveCache(0.5))
        by_length[len(np.asarray(buf))] = (t0, np.array(buf))

    s = pulses[0] + pulses[1]
    done = threading.Event()

    def grow(_):
        for p in pulses[2:]:
            s.__iadd__(p)
            # `s + p` appends in place to the list s shares; s itself must not change.
            s + p
        done.set()

    def decode(_):
        wc = pw.WaveCache(0.5)
        while not done.is_set():
            t0, buf = pw.decode_envelope(s, wc)
            a = np.asarray(buf)
            assert len(a) in by_length
            e0, expected = by_length[len(a)]
            assert t0 == e0
            np.testing.assert_array_equal(a, expected)

    run_threads(3, lambda i: grow(i) if i == 0 else decode(i))
    t0, buf = pw.decode_envelope(s, pw.WaveCache(0.5))
    np.testing.assert_array_equal(np.asarray(buf), by_length[max(by_length)][1])


def test_graph_operations_from_many_threads_agree(fast_switching):
    envs = schedules(6, pulses=30)
    expected = [(repr(e), pw.serialization(e), repr(pw.split(e, [-100.0], [1000.0]))) for e in envs]
    shifts = np.arange(5) * 7.0

    def work(i):
        for e, (text, data, blocks) in zip(envs, expected):
            assert repr(e) == text
            assert pw.serialization(pw.deserialization(data)) == data
            assert repr(pw.split(e, [-100.0], [1000.0])) == blocks
            assert pw.serialization(pw.align(e, shifts)) == pw.serialization(pw.align(e, shifts))

    run_threads(4, work)


@pytest.mark.parametrize("threads", [None, 1, 2, 5])
def test_decode_many_is_serial_decoding(threads):
    envs = schedules(12)
    expected, _ = serial(envs)
    assert_same(pw.decode_many(envs, pw.WaveCache(0.5), threads=threads), expected)


def test_decode_many_windows_and_warm_cache():
    envs = schedules(8)
    starts = [-20.0 + 3 * k for k in range(8)]
    ends = [300.0 + 11 * k for k in range(8)]
    wc = pw.WaveCache(0.5)
    expected = [pw.decode_envelope(e, wc, s, t) for e, s, t in zip(envs, starts, ends)]
    expected = [(t0, np.array(b)) for t0, b in expected]
    # The same cache, now holding every shape, gives the same again.
    assert_same(pw.decode_many(envs, wc, starts, ends, threads=3), expected)
    assert pw.decode_many([], wc) == []


def test_decode_many_raises_the_first_failing_envelopes_error():
    g = pw.Gaussian(0.0, 4.0, 1.0)
    envs = [g, g, g, pw.align(g, []), g, g]
    starts = [-5.0, -5.0, 100.0, -5.0, -5.0, -5.0]
    ends = [5.0, 5.0, 200.0, 5.0, 5.0, 5.0]
    with pytest.raises(RuntimeError, match=r"Input start > env\.end\(\)!"):
        pw.decode_many(envs, pw.WaveCache(0.5), starts, ends, threads=2)
    with pytest.raises(RuntimeError, match="no children"):
        pw.decode_many(envs, pw.WaveCache(0.5), threads=2)


@pytest.mark.parametrize(
    ("kwargs", "error", "match"),
    [
        ({"starts": [0.0]}, ValueError, "both starts and ends"),
        ({"starts": [0.0], "ends": [1.0, 2.0]}, ValueError, "one start and one end"),
        ({"threads": 0}, ValueError, "at least 1"),
        ({"envelopes": [pw.Rect(0, 1, 1), None]}, TypeError, "envelope"),
        ({"wc": pw.WaveCache.__new__(pw.WaveCache)}, TypeError, "not initialised"),
    ],
)
def test_decode_many_bad_arguments(kwargs, error, match):
    args = {"envelopes": [pw.Rect(0, 1, 1)], "wc": pw.WaveCache(0.5), **kwargs}
    with pytest.raises(error, match=match):
        pw.decode_many(**args)


@pytest.mark.parametrize("complex_", [False, True])
@pytest.mark.parametrize(
    "pulses, blocks",
    # The second: blocks of 3 MB or more, 12 MB together, which decode_blocks writes out
    # past the caches, as decode_envelope does not for a block alone.
    [(200, 10), (30_000, 4)],
    ids=["short", "streamed"],
)
def test_decode_blocks_is_decoding_the_blocks_of_split(complex_, pulses, blocks):
    env = pw.align(pw.Gaussian(0.0, 6.0, 0.8), np.arange(pulses) * 50.0 + 0.3)
    if complex_:
        env = pw.mix(env, 0.02, 0.1, True)
    width = pulses * 50.0 / blocks
    # Edges between the pulses, and one block past the train: empty, as split makes it.
    starts = np.arange(blocks + 1) * width - 25.0
    ends = starts + width
    wc = pw.WaveCache(0.5)
    expected = [
        (t0, np.array(b))
        for t0, b in (pw.decode_envelope(b, wc) for b in pw.split(env, starts, ends))
    ]
    assert_same(pw.decode_blocks(env, pw.WaveCache(0.5), starts, ends, threads=2), expected)
    with pytest.raises(RuntimeError, match="[Bb]lock"):
        pw.decode_blocks(env, wc, [0.0, 100.0], [100.0, 200.0])


def test_python_shape_functions_called_from_native_threads(fast_switching):
    # decode_many's threads hold no GIL: the shape function must be called with it.
    calls = []

    def bump(t, width):
        calls.append(threading.get_ident())
        return np.exp(-((t - 2 * width) ** 2) / width**2)

    pw.register_shape("thread_bump", bump)
    envs = [
        pw.Shape("thread_bump", 0.0, 40.0, 0.5, [w]) >> (0.3 * k)
        for k, w in enumerate([3.0, 4.0, 5.0, 6.0] * 4)
    ]
    expected, _ = serial(envs)
    calls.clear()
    assert_same(pw.decode_many(envs, pw.WaveCache(0.5), threads=4), expected)
    assert calls


def test_threads_share_a_train_before_its_copies_are_built(fast_switching):
    # align keeps its copies packed; sampling, pickling and repr walk them without building
    # them, or build them once for all threads.
    g = pw.GaussianDRAG(3.0, 8.0, 0.7, 0.2, 0.01, 0.3)
    dt = np.linspace(0.0, 2000.0, 200) + 0.37
    amp = (np.linspace(-1.0, 1.0, 200) + 0.5j).astype(np.complex64)
    by_hand = sum((g >> float(t)) * a for t, a in zip(dt, amp))
    expected = {
        "decode": np.asarray(pw.decode_envelope(by_hand, pw.WaveCache(0.5))[1]).tobytes(),
        "pickle": pickle.dumps(by_hand),
        "repr": repr(by_hand),
    }
    train = pw.align(g, dt, amp)
    wc = pw.WaveCache(0.5)
    ops = {
        "decode": lambda: np.asarray(pw.decode_envelope(train, wc)[1]).tobytes(),
        "pickle": lambda: pickle.dumps(train),
        "repr": lambda: repr(train),
    }
    names = list(ops)

    def work(i):
        for k in range(3):
            name = names[(i + k) % 3]
            assert ops[name]() == expected[name], name

    run_threads(6, work)
