"""register_shape / Shape: the user's function on cache misses only, and its faults named."""

import copy
import pickle
import struct

import numpy as np
import pytest

import pulsewave as pw
from helpers import cache_entries, decode


def sech(t, centre, w):
    return 1 / np.cosh((t - centre) / w)


@pytest.fixture
def calls():
    """Registers 'counted' (sech), returning the list of times arrays it was called with."""
    seen = []

    def fn(t, centre, w):
        seen.append(t.copy())
        return sech(t, centre, w)

    pw.register_shape("counted", fn)
    return seen


def test_samples_are_the_function_at_the_in_span_times(calls):
    env = pw.Shape("counted", 1.0, 9.0, 0.5, [4.0, 1.5])
    assert (env.start(), env.end(), env.is_complex(), repr(env)) == (
        1.0,
        9.0,
        False,
        "Shape(counted)",
    )
    assert env.name == "counted" and env.params == [4.0, 1.5]
    t0, y = decode(env >> 0.2, pw.WaveCache(0.5))
    times = t0 + 0.5 * np.arange(y.size)
    inside = (times >= 1.2) & (times < 9.2)
    expected = np.where(inside, np.float32(0.5) * sech(times - 1.2, 4.0, 1.5).astype(np.float32), 0)
    np.testing.assert_array_equal(y, expected.astype(np.float32))
    # Called once, with float64 times relative to the start, only those inside [start, end).
    assert len(calls) == 1 and calls[0].dtype == np.float64
    np.testing.assert_allclose(calls[0], times[inside] - 1.2, atol=1e-12)


@pytest.mark.parametrize(
    "start, end, res",
    [(0.0, 8.0, 0.5), (0.25, 0.3, 0.5), (0.2, 0.7, 0.5), (-3.3, 2.9, 0.7), (5.0, 5.0, 1.0)],
    ids=["on-grid", "between-samples", "one-sample", "negative-start", "empty"],
)
def test_the_function_sees_exactly_the_grid_times_in_the_span(calls, start, end, res):
    t0, y = decode(pw.Shape("counted", start, end, 1.0, [0.0, 1.0]), pw.WaveCache(res))
    times = t0 + res * np.arange(y.size) - start
    inside = times[(times >= -1e-9) & (times < end - start - 1e-9)]
    seen = calls[0] if calls else np.zeros(0)
    np.testing.assert_allclose(seen, inside, atol=1e-9)
    assert np.count_nonzero(y) == seen.size


def test_function_runs_on_cache_misses_only(calls):
    wc = pw.WaveCache(0.5)
    a = pw.Shape("counted", 0.0, 8.0, 1.0, [4.0, 1.0])
    decode(a, wc)
    decode(a * 3 >> 2.5, wc)  # same shape, whole steps later, other amplitude
    decode(pw.Shape("counted", 10.0, 18.0, 0.2, [4.0, 1.0]), wc)
    assert len(calls) == 1
    decode(pw.Shape("counted", 0.0, 8.0, 1.0, [4.0, 1.0 + 1e-12]), wc)  # exact parameters
    decode(a >> 0.1, wc)  # another sub-grid offset
    assert len(calls) == 3


def test_complex_shapes():
    pw.register_shape("chirp", lambda t, f: np.exp(1j * f * t * t), is_complex=True)
    env = pw.Shape("chirp", 0.0, 4.0, 1.0, [0.3])
    t0, y = decode(env, pw.WaveCache(0.25))
    assert env.is_complex() and y.dtype == np.complex64
    t = 0.25 * np.arange(16)
    np.testing.assert_allclose(y[:16], np.exp(0.3j * t * t), atol=1e-6)


def test_re_registering_gives_new_envelopes_the_new_function_and_keeps_old_shapes_apart():
    wc = pw.WaveCache(1.0)
    pw.register_shape("regen", lambda t: np.ones_like(t))
    old = pw.Shape("regen", 0.0, 4.0, 1.0, [])
    assert decode(old, wc)[1][0] == 1.0
    pw.register_shape("regen", lambda t: 2 * np.ones_like(t))
    new = pw.Shape("regen", 0.0, 4.0, 1.0, [])
    assert decode(new, wc)[1][0] == 2.0
    assert decode(old, pw.WaveCache(1.0))[1][0] == 1.0  # made with the first function
    # Bytes name the shape only: they read back with the function registered now.
    assert decode(pickle.loads(pickle.dumps(old)), wc)[1][0] == 2.0


@pytest.mark.parametrize(
    "fn, error, words",
    [
        (lambda t: 1 / 0, RuntimeError, "raised an exception"),
        (lambda t: np.ones(t.size + 1), ValueError, r"shape \(9\).*\(8\)"),
        (lambda t: np.ones((t.size, 1)), ValueError, r"shape \(8, 1\)"),
        (lambda t: 1.0, ValueError, r"shape \(\)"),
        (lambda t: np.where(t > 2, np.nan, 1.0), ValueError, "non-finite value at element 5"),
        (lambda t: np.full(t.size, np.inf), ValueError, "non-finite"),
        (lambda t: t + 0j, TypeError, "is_complex=True"),
        (lambda t: np.array(["a"] * t.size), TypeError, "dtype <U1"),
        (lambda t: None, TypeError, "dtype object"),
    ],
    ids=["raises", "long", "2d", "scalar", "nan", "inf", "complex", "str", "none"],
)
def test_a_misbehaving_function_gets_an_exception_naming_the_shape(fn, error, words):
    pw.register_shape("bad", fn)
    wc = pw.WaveCache(0.5)
    env = pw.Shape("bad", 0.0, 4.0, 1.0, [])
    with pytest.raises(error, match="Shape 'bad': its function .*" + words) as info:
        decode(env, wc)
    if error is RuntimeError:
        assert isinstance(info.value.__cause__, ZeroDivisionError)
    # Nothing was cached: fixing the function makes the same envelope work.
    pw.register_shape("bad", lambda t: np.ones_like(t))
    assert decode(pw.Shape("bad", 0.0, 4.0, 1.0, []), wc)[1][0] == 1.0


@pytest.mark.parametrize("packed", [False, True], ids=["+=", "align"])
def test_a_train_whose_function_fails_midway_keeps_the_shapes_made_before(packed):
    # Every copy at its own offset, the function failing at its 70th shape: past the first
    # run of 64 copies, the train fails there, and the cache holds the 69 shapes before it
    # and nothing for the copies after.
    made = []

    def fn(t):
        made.append(t[0])
        if len(made) == 70:
            raise ZeroDivisionError
        return np.cos(t)

    pw.register_shape("flaky", fn)
    env = pw.Shape("flaky", 0.0, 4.0, 1.0, [])
    dt = 10.0 * np.arange(100) + np.linspace(0.01, 0.99, 100)
    train = pw.align(env, dt) if packed else sum((env >> t for t in dt[1:]), env >> dt[0])
    wc = pw.WaveCache(0.5)
    with pytest.raises(RuntimeError, match="Shape 'flaky': its function raised an exception"):
        decode(train, wc)
    assert len(made) == 70
    alone = pw.WaveCache(0.5)
    for t in dt[:69]:
        decode(env >> t, alone)
    assert cache_entries(wc) == cache_entries(alone)
    # Decoded again, it makes only the 31 shapes it lacks, and decodes as through a cache
    # that made its first shapes one by one.
    before = len(made)
    t0, y = decode(train, wc)
    assert len(made) == before + 31
    ref_t0, ref = decode(train, alone)
    assert len(made) == before + 62
    assert cache_entries(wc) == cache_entries(alone)
    assert (t0, y.tobytes()) == (ref_t0, ref.tobytes())


def test_registration_errors():
    with pytest.raises(ValueError, match="Shape 'nowhere' is not registered"):
        pw.Shape("nowhere", 0.0, 1.0, 1.0, [])
    with pytest.raises(TypeError, match="not callable"):
        pw.register_shape("x", 3)
    with pytest.raises(TypeError, match="derivative for 'x' is not callable"):
        pw.register_shape("x", np.sin, derivative=3)


def shape_record(name, params, start=0.0, end=4.0, amp=1.0):
    body = struct.pack("<BddfI", 13, start, end, amp, len(name)) + name
    return (
        struct.pack("<Q", 1)
        + body
        + struct.pack("<I", len(params))
        + struct.pack(f"<{len(params)}d", *params)
    )


def test_bytes_pickle_and_copy(calls):
    env = pw.Shape("counted", 0.0, 4.0, 0.5, [2.0, 1.0])
    data = pw.serialization(env)
    assert data == shape_record(b"counted", [2.0, 1.0], amp=0.5)
    for other in (pickle.loads(pickle.dumps(env)), copy.copy(env), copy.deepcopy(env)):
        assert type(other) is pw.Shape and pw.serialization(other) == data
    wc = pw.WaveCache(0.5)
    assert np.array_equal(decode(env, wc)[1], decode(copy.copy(env), wc)[1])


@pytest.mark.parametrize(
    "data, words",
    [
        (shape_record(b"never-registered", []), "Shape 'never-registered' is not registered"),
        (shape_record(b"counted", [])[:20], "truncated: cannot read Shape end"),
        (
            shape_record(b"counted", [])[:36],
            "Shape name of 7 elements at byte 33, more than the remaining 3",
        ),
        (
            shape_record(b"counted", [1.0, 2.0])[:-9],
            "parameter list of 2 elements at byte 44, more than the remaining 7",
        ),
    ],
    ids=["unregistered", "truncated", "name-beyond-record", "params-beyond-record"],
)
def test_reader_refuses_bad_shape_records(calls, data, words):
    with pytest.raises(RuntimeError, match=words):
        pw.deserialization(data)
