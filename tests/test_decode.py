import math
import time

import numpy as np
import pytest

import pulsewave as pw
from helpers import decode, gaussian_ref


@pytest.fixture
def g():
    return pw.Gaussian(10.0, 1.0, 0.5)


def test_whole_envelope_matches_closed_form(g, wc):
    t0, y = decode(g, wc)
    assert t0 == 7.0
    assert y.dtype == np.float32 and y.shape == (14,)
    np.testing.assert_array_equal(y, gaussian_ref(7.0 + 0.5 * np.arange(14), 10.0, 1.0, 0.5))
    # Three widths from the centre the unscaled curve is 2**-36.
    assert y[0] == np.float32(np.float32(2.0**-36) * np.float32(0.5))


def test_sub_grid_offset_matches_closed_form():
    wc = pw.WaveCache(0.3)
    g = pw.Gaussian(1.234, 0.7, 1.5)
    t0, y = decode(g, wc)
    # The grid is anchored at 0: sample i stands for t0 + i * 0.3.
    assert t0 == pytest.approx(math.floor((1.234 - 2.1) / 0.3) * 0.3 + 0.3, abs=1e-12)
    np.testing.assert_allclose(
        y, gaussian_ref(t0 + 0.3 * np.arange(len(y)), 1.234, 0.7, 1.5), rtol=2e-6, atol=1e-9
    )


# Envelopes over [7, 13.5] on the 0.5 grid: real, and complex through each way of sampling one
# (a complex primitive, a product that scales a cached vector, a sum that builds its own).
WINDOWED = {
    "real": lambda: pw.Gaussian(10.0, 1.0, 0.5),
    "complex-primitive": lambda: pw.GaussianDRAG(10.0, 1.0, 0.5, 0.3, 0.1, 0.2),
    "complex-product": lambda: pw.Gaussian(10.0, 1.0, 0.5) * (0.5 - 1j),
    "complex-sum": lambda: pw.Gaussian(10.0, 1.0, 0.5) * 1j + pw.Gaussian(10.0, 0.5, -1.0),
}


@pytest.mark.parametrize("kind", WINDOWED)
@pytest.mark.parametrize(
    "window, t0, n, first",
    [
        ((7.0, 13.0), 7.0, 12, 0),  # two removed at the back
        ((6.0, 14.0), 6.0, 16, -2),  # two zeros in front
        ((7.2, 13.0), 7.2, 12, 0),  # start rounded to the quantum, not the grid
        ((10.0, 10.0), 10.0, 0, 6),
        ((8.0, 20.0), 8.0, 24, 2),  # trimmed front, padded back
        ((12.0, 9.0), 12.0, 0, 0),  # end before start: empty, never inconsistent
    ],
)
def test_windows(wc, kind, window, t0, n, first):
    env = WINDOWED[kind]()
    full_t0, full = decode(env, wc)
    assert (full_t0, len(full)) == (7.0, 14)
    got_t0, y = decode(env, wc, *window)
    assert got_t0 == t0 and len(y) == n and y.dtype == full.dtype
    expected = np.zeros(n, full.dtype)
    src = full[max(first, 0) :]
    dst = expected[max(-first, 0) :]
    k = min(len(src), len(dst))
    dst[:k] = src[:k]
    np.testing.assert_array_equal(y, expected)
    # Cropping works on a copy: the cached shape still decodes whole.
    np.testing.assert_array_equal(decode(env, wc)[1], full)


@pytest.mark.parametrize("kind", ["real", "complex-product"])
@pytest.mark.parametrize(
    "window, message",
    [
        ((14.0, 20.0), "Input start > env.end()!"),
        ((0.0, 7.0), "Input end < env.start()!"),
        ((7.0, 7.0), "Input end < env.start()!"),
        ((20.0, 0.0), "Input start > env.end()!"),
    ],
)
def test_window_errors(wc, kind, window, message):
    with pytest.raises(RuntimeError) as err:
        pw.decode_envelope(WINDOWED[kind](), wc, *window)
    assert str(err.value) == message


@pytest.mark.parametrize("window", [(math.nan, 10.0), (0.0, math.inf), (-math.inf, 5.0)])
def test_non_finite_window_is_refused(g, wc, window):
    with pytest.raises(ValueError, match="finite"):
        pw.decode_envelope(g, wc, *window)


def test_oversized_window_fails_before_allocating(g, wc):
    with pytest.raises(ValueError, match="limit"):
        pw.decode_envelope(g, wc, -1e12, 1e12)


def test_buffer_is_a_writable_zero_copy_view(g, wc):
    _, buf = pw.decode_envelope(g, wc)
    a = np.asarray(buf)
    b = np.asarray(buf)
    assert a.flags.writeable and not a.flags.owndata
    a[0] = 42.0
    assert b[0] == 42.0  # same memory
    assert memoryview(buf).format == "f" and memoryview(buf).itemsize == 4
    _, again = decode(g, wc)
    assert again[0] != 42.0  # the cached shape is untouched


def test_complex_buffer(g, wc):
    _, buf = pw.decode_envelope(g * 1j, wc)
    assert type(buf) is pw.ComplexVectorBuffer
    view = memoryview(buf)
    assert view.format == "Zf" and view.itemsize == 8 and not view.readonly
    z = np.asarray(buf)
    assert z.dtype == np.complex64 and z.shape == (14,)
    _, y = decode(g, wc)
    np.testing.assert_array_equal(z.real, 0)
    np.testing.assert_array_equal(z.imag, y)


def test_empty_buffer_has_shape_zero(g, wc):
    _, buf = pw.decode_envelope(g, wc, 10.0, 10.0)
    assert np.asarray(buf).shape == (0,)


@pytest.mark.parametrize(
    "env",
    [pw.Gaussian(0.0, -1.0, 1.0), pw.Gaussian(0.0, math.nan, 1.0), pw.Gaussian(0.0, math.inf, 1.0)],
    ids=["negative", "nan", "inf"],
)
def test_primitive_with_impossible_count_is_refused(env, wc):
    with pytest.raises(ValueError, match="Gaussian"):
        pw.decode_envelope(env, wc)
    with pytest.raises(ValueError, match="Gaussian"):
        pw.decode_envelope(env * 1j, wc)


def test_huge_request_fails_fast():
    start = time.perf_counter()
    with pytest.raises(ValueError, match="limit"):
        pw.decode_envelope(pw.Gaussian(0.0, 1e12, 1.0), pw.WaveCache(1e-5))
    # Not a timing assertion on speed, only that it did not allocate for minutes.
    assert time.perf_counter() - start < 30


def test_zero_width_gives_defined_non_finite_samples(wc):
    # sigma is 0: the curve divides by zero; that is its value, not a crash. At the centre
    # 0/0 gives NaN, one step away -inf gives exp(-inf) = 0.
    t0, y = decode(pw.Gaussian(1.0, 0.0, 1.0), wc)
    assert t0 == 1.0 and len(y) == 2
    with np.errstate(divide="ignore", invalid="ignore"):
        expected = gaussian_ref(t0 + 0.5 * np.arange(2), 1.0, 0.0, 1.0)
    assert np.isnan(expected[0]) and expected[1] == 0
    np.testing.assert_array_equal(y, expected)
