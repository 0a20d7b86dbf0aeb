"""Sampled: exact samples on their own grid, resampling checked against NumPy and SciPy."""

import copy
import pickle
import struct

import numpy as np
import pytest
from isolated import run_isolated
from scipy.interpolate import CubicHermiteSpline

import pulsewave as pw
from helpers import decode

RNG = np.random.default_rng(7)
REAL = RNG.standard_normal(40).astype(np.float32)
COMPLEX = (RNG.standard_normal(40) + 1j * RNG.standard_normal(40)).astype(np.complex64)


def _hermite(t, x, m):
    """Cubic Hermite through (t, x) with slopes m, real and imaginary parts apart."""
    x = x.astype(np.complex128)
    re = CubicHermiteSpline(t, x.real, m.real)
    im = CubicHermiteSpline(t, x.imag, m.imag)
    return lambda u: re(u) + 1j * im(u), lambda u: re(u, 1) + 1j * im(u, 1)


def reference(x, start, dt, kind, times):
    """Independent interpolant of x over the documented supports, zero elsewhere."""
    t = start + dt * np.arange(x.size)
    x = x.astype(np.complex128)
    if kind == "hold":
        k = np.floor((times - start) / dt).astype(int)
        inside = (k >= 0) & (k < x.size)
        return np.where(inside, x[np.clip(k, 0, x.size - 1)], 0)
    # Grid times carry rounding: a sample on an end node counts as inside.
    inside = (times >= t[0] - 1e-9) & (times <= t[-1] + 1e-9)
    if kind == "linear":
        v = np.interp(times, t, x.real) + 1j * np.interp(times, t, x.imag)
    else:
        v = _hermite(t, x, np.gradient(x, t, edge_order=1))[0](times)
    return np.where(inside, v, 0)


@pytest.mark.parametrize("kind", ["hold", "linear", "cubic"])
@pytest.mark.parametrize("x", [REAL, COMPLEX], ids=["float32", "complex64"])
def test_on_its_own_grid_the_samples_come_back_exactly(x, kind):
    wc = pw.WaveCache(0.5)
    env = pw.Sampled(3.0, x, 0.5, kind)
    t0, y = decode(env, wc)
    assert t0 == 3.0 and y.dtype == x.dtype
    # The primitives' n + 2 convention: the samples, then two zeros.
    assert np.array_equal(y, np.concatenate([x, np.zeros(2, x.dtype)]))
    assert np.array_equal(decode(env, wc, 3.0, env.end())[1], x)
    # The same samples shifted by whole steps, inside a sum, and after a cached resampling.
    decode(env >> 0.25, wc)
    both = np.zeros(44, x.dtype)
    both[:40] += x
    both[2:42] += x
    assert np.array_equal(decode((env >> 1.0) + env, wc)[1], both)


@pytest.mark.parametrize("kind", ["hold", "linear", "cubic"])
@pytest.mark.parametrize("x", [REAL, COMPLEX], ids=["float32", "complex64"])
@pytest.mark.parametrize("start, res", [(0.3, 0.5), (-1.7, 0.2), (2.0, 0.35)])
def test_resampling_matches_numpy_and_scipy(x, kind, start, res):
    env = pw.Sampled(start, x, 0.5, kind)
    t0, y = decode(env, pw.WaveCache(res))
    times = t0 + res * np.arange(y.size)
    ref = reference(x, start, 0.5, kind, times)
    if np.isrealobj(x):
        ref = ref.real
    # Hold is a step: the sample nearest a step can jump by the rounding of its time.
    away = np.abs(((times - start) / 0.5) % 1 - 0.5) < 0.499 if kind == "hold" else True
    np.testing.assert_allclose(np.where(away, y, 0), np.where(away, ref, 0), atol=2e-6)
    assert y.size == round(40 * 0.5 / res) + 2


def test_cubic_is_scipys_cubic_hermite_spline_with_catmull_rom_slopes():
    x = np.array([0.0, 1.0, 4.0, 2.0, -1.0], np.float32)
    t = 0.5 * np.arange(5)
    slopes = np.array([1.0, 2.0, 0.5, -2.5, -3.0]) / 0.5  # one-sided ends, central inside
    spline = CubicHermiteSpline(t, x, slopes)
    t0, y = decode(pw.Sampled(0.0, x, 0.5, "cubic"), pw.WaveCache(0.125))
    times = 0.125 * np.arange(17)
    np.testing.assert_allclose(y[:17], spline(times), atol=1e-6)


def test_the_array_is_copied_in():
    x = REAL.copy()
    env = pw.Sampled(0.0, x, 0.5, "linear")
    x[:] = 0
    assert np.array_equal(decode(env, pw.WaveCache(0.5))[1][:40], REAL)
    assert np.array_equal(env.samples, REAL)
    env.samples[:] = 0
    assert np.array_equal(env.samples, REAL)


def test_equal_arrays_share_a_shape_and_unequal_ones_never_do():
    wc = pw.WaveCache(0.2)
    a = pw.Sampled(0.3, COMPLEX, 0.5, "linear")
    # Same elements in another order: the per-element hashes XOR to the same key hash.
    b = pw.Sampled(0.3, COMPLEX[::-1].copy(), 0.5, "linear")
    same = pw.Sampled(0.3 + 2.0, COMPLEX.copy(), 0.5, "linear")
    ya, yb, ys = (decode(e, wc)[1] for e in (a, b, same))
    assert not np.array_equal(ya, yb)
    assert np.array_equal(ya, ys)
    assert repr(wc).count("[") == 2
    times = decode(b, wc)[0] + 0.2 * np.arange(yb.size)
    np.testing.assert_allclose(yb, reference(COMPLEX[::-1], 0.3, 0.5, "linear", times), atol=2e-6)


@pytest.mark.parametrize(
    "args, error, words",
    [
        ((0.0, np.zeros(0, np.float32), 0.5), ValueError, "empty"),
        ((0.0, np.array([1.0, np.nan], np.float32), 0.5), ValueError, "sample 1"),
        ((0.0, np.array([1.0, 1j * np.inf]), 0.5), ValueError, "sample 1"),
        ((0.0, REAL, 0.0), ValueError, "dt"),
        ((0.0, REAL, -0.5), ValueError, "dt"),
        ((np.inf, REAL, 0.5), ValueError, "start"),
        ((0.0, np.ones((2, 3), np.float32), 0.5), ValueError, "one-dimensional"),
        ((0.0, np.float32(1.0), 0.5), IndexError, "ndim"),
        ((0.0, REAL, 0.5, "nearest"), ValueError, "'hold', 'linear' or 'cubic'"),
    ],
)
def test_bad_arguments_are_refused(args, error, words):
    with pytest.raises(error, match=words):
        pw.Sampled(*args)


def test_other_dtypes_are_cast():
    env = pw.Sampled(0.0, [1, 2, 3], 1.0)
    assert not env.is_complex() and env.interpolation == "linear" and env.dt == 1.0
    assert pw.Sampled(0.0, np.array([1 + 2j], np.complex128), 1.0).is_complex()


def test_pickle_copy_and_bytes():
    for x in (REAL, COMPLEX):
        env = pw.Sampled(1.25, x, 0.5, "cubic")
        data = pw.serialization(env)
        # count, tag, start, dt, interpolation, dtype, sample count, samples
        head = struct.pack("<QBddBBQ", 1, 12, 1.25, 0.5, 2, int(x.dtype == np.complex64), 40)
        assert data == head + x.tobytes()
        for other in (pickle.loads(pickle.dumps(env)), copy.copy(env), copy.deepcopy(env)):
            assert type(other) is pw.Sampled and pw.serialization(other) == data
            assert np.array_equal(other.samples, x)


def sampled_record(kind=1, dtype=0, count=3, samples=b"\0" * 12):
    return struct.pack("<QBddBBQ", 1, 12, 0.0, 1.0, kind, dtype, count) + samples


@pytest.mark.parametrize(
    "data, words",
    [
        (sampled_record(kind=3), "unknown Sampled interpolation code 3"),
        (sampled_record(dtype=2), "bad Sampled dtype code 2 "),
        (
            sampled_record(count=4),
            "Sampled array of 4 elements at byte 35, more than the remaining 12",
        ),
        (
            sampled_record(dtype=1, count=2, samples=b"\0" * 15),
            "of 2 elements at byte 35, more than the remaining 15",
        ),
        (sampled_record(count=0, samples=b""), "sample array is empty"),
        (sampled_record(samples=struct.pack("<3f", 1, np.nan, 0)), "sample 1 is not finite"),
    ],
    ids=["interpolation", "dtype", "count", "complex-count", "empty", "nan"],
)
def test_reader_refuses_bad_sampled_records(data, words):
    with pytest.raises(RuntimeError, match=words):
        pw.deserialization(data)


def test_a_forged_sample_count_is_refused_before_allocating():
    # 2^61 float32 would be 8 EiB; the count is checked against the bytes left first.
    forged = sampled_record(count=1 << 61)
    out = run_isolated(
        f"import pulsewave as pw\ntry:\n    pw.deserialization({forged!r})\n"
        "except RuntimeError as e:\n    print(e)\n",
        memory=1 << 30,
        timeout=60,
    )
    assert out.clean, out.describe()
    assert "Sampled array of 2305843009213693952 elements" in out.stdout
