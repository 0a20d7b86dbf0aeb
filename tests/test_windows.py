"""The standard windows against scipy.signal.windows and SciPy closed forms, and drag()."""

import numpy as np
import pytest
from scipy.interpolate import CubicHermiteSpline
from scipy.signal import windows
from scipy.special import erf, i0

import pulsewave as pw
from helpers import SIGMA_PER_FWHM as FWHM_TO_SIGMA
from helpers import decode, ripple_height

M = 41  # window length in samples, on a grid of step RES
RES = 0.5
TLEN = (M - 1) * RES


def sech_ref(t, t0, w):
    return 1 / np.cosh(2 * np.arccosh(2) * (t - t0) / w)


def super_gaussian_ref(t, t0, w, order):
    return np.exp(-np.log(2) * np.abs(2 * (t - t0) / w) ** (2 * order))


@pytest.mark.parametrize(
    "env, scipy_window",
    [
        (pw.Hann(3.0, TLEN, 1.0), windows.hann(M)),
        (pw.Blackman(3.0, TLEN, 1.0), windows.blackman(M)),
        (pw.Kaiser(3.0, TLEN, 1.0, 8.6), windows.kaiser(M, 8.6)),
        (pw.Kaiser(3.0, TLEN, 1.0, 0.0), windows.kaiser(M, 0.0)),
        # general_gaussian(M, p, sig): exp(-0.5 |n / sig|^(2p)); our w is its full width
        # at half maximum, 2 sig (2 ln 2)^(1 / 2p), in samples of RES.
        (
            pw.SuperGaussian(13.0, 4.0, 1.0, 3.0),
            windows.general_gaussian(M, 3.0, 4.0 / RES / (2 * (2 * np.log(2)) ** (1 / 6))),
        ),
    ],
    ids=["hann", "blackman", "kaiser", "kaiser-beta0", "super-gaussian"],
)
def test_windows_match_scipy_signal_windows(env, scipy_window):
    """The M samples from the window's start (the centre minus (M-1)/2 steps) are scipy's."""
    wc = pw.WaveCache(RES)
    first = env.start() if env.end() - env.start() == TLEN else 13.0 - TLEN / 2
    t0, y = decode(env, wc, first, first + M * RES)
    assert t0 == first
    np.testing.assert_allclose(y, scipy_window, atol=1e-7, rtol=1e-6)


@pytest.mark.parametrize(
    "env, extent, ref",
    [
        (pw.Sech(10.0, 2.0, 0.5), (-2.0, 22.0), lambda t: 0.5 * sech_ref(t, 10.0, 2.0)),
        (
            pw.SuperGaussian(10.0, 2.0, 0.5, 1.0),
            (4.0, 16.0),
            lambda t: 0.5 * super_gaussian_ref(t, 10.0, 2.0, 1.0),
        ),
        (
            pw.SuperGaussian(10.0, 2.0, 1.0, 4.0),
            (10 - 1.56508, 10 + 1.56508),
            lambda t: super_gaussian_ref(t, 10.0, 2.0, 4.0),
        ),
        (
            pw.Hann(1.0, 4.0, 2.0),
            (1.0, 5.0),
            lambda t: np.where((t >= 1) & (t <= 5), 2 * np.sin(np.pi * (t - 1) / 4) ** 2, 0),
        ),
    ],
    ids=["sech", "super-gaussian-1", "super-gaussian-4", "hann"],
)
def test_extents_and_closed_forms_off_the_grid(env, extent, ref):
    """Extents as documented; samples at a sub-grid offset follow the closed form."""
    np.testing.assert_allclose((env.start(), env.end()), extent, rtol=1e-12)
    t0, y = decode(env >> 0.13, pw.WaveCache(0.1))
    t = t0 + 0.1 * np.arange(y.size) - 0.13
    np.testing.assert_allclose(y, ref(t), atol=3e-7, rtol=1e-6)
    assert y[-1] == 0 or abs(y[-1]) < 1e-6


def test_half_maximum_at_half_width():
    for env in (pw.Sech(0.0, 2.0, 1.0), pw.SuperGaussian(0.0, 2.0, 1.0, 2.5)):
        y = decode(env, pw.WaveCache(1.0), -1.0, 2.0)[1]
        np.testing.assert_allclose(y, [0.5, 1.0, 0.5], rtol=1e-6)


def flattop_ref(t, t0, tlen, wl, wr):
    k = lambda w: 2 * np.sqrt(np.log(2)) / w  # noqa: E731
    return (erf((t0 + tlen - t) * k(wr)) + erf((t - t0) * k(wl))) / 2


def derivative(f, t, h=1e-5):
    return (f(t + h) - f(t - h)) / (2 * h)


X = np.array([0.0, 0.4, 1.0, 0.7, 0.2, 0.1], np.float32)


def sampled_cubic_ref(t):
    tk = 2.0 + 0.5 * np.arange(X.size)
    spline = CubicHermiteSpline(tk, X, np.gradient(X.astype(float), tk, edge_order=1))
    return np.where((t >= tk[0]) & (t <= tk[-1]), spline(t), 0)


def sech_shape(t, w):
    return sech_ref(t, 5.0, w)


pw.register_shape("sech", sech_shape)
pw.register_shape(
    "sech-for-drag", sech_shape, derivative=lambda t, w: derivative(lambda u: sech_shape(u, w), t)
)

# A real envelope, where its derivative is smooth, and its closed form in double.
DIFFERENTIABLE = [
    (pw.Gaussian(5.0, 1.5, 0.8), lambda t: 0.8 * np.exp(-4 * np.log(2) * (t - 5) ** 2 / 1.5**2)),
    (pw.Triangle(2.0, 6.0, 1.0, True), lambda t: np.where((t > 2) & (t < 8), 1 - (t - 2) / 6, 0)),
    (pw.Flattop(3.0, 4.0, 1.0, 2.0, 1.0), lambda t: flattop_ref(t, 3.0, 4.0, 1.0, 2.0)),
    (pw.FlattopDRAG(3.0, 4.0, 1.0, 2.0, 1.0, 0.0), None),
    (pw.Sech(5.0, 1.0, 1.0), lambda t: sech_ref(t, 5.0, 1.0)),
    (
        pw.Hann(1.0, 8.0, 1.0),
        lambda t: np.where((t >= 1) & (t <= 9), np.sin(np.pi * (t - 1) / 8) ** 2, 0),
    ),
    (
        pw.Blackman(1.0, 8.0, 1.0),
        lambda t: np.where(
            (t >= 1) & (t <= 9),
            0.42 - 0.5 * np.cos(np.pi * (t - 1) / 4) + 0.08 * np.cos(np.pi * (t - 1) / 2),
            0,
        ),
    ),
    (
        pw.Kaiser(1.0, 8.0, 1.0, 6.0),
        lambda t: i0(6 * np.sqrt(np.clip(1 - ((t - 5) / 4) ** 2, 0, 1))) / i0(6),
    ),
    (pw.SuperGaussian(5.0, 3.0, 1.0, 2.0), lambda t: super_gaussian_ref(t, 5.0, 3.0, 2.0)),
    (pw.Sampled(2.0, X, 0.5, "cubic"), sampled_cubic_ref),
    (pw.Shape("sech-for-drag", 0.0, 10.0, 1.0, [1.0]), lambda t: sech_shape(t, 1.0)),
]


@pytest.mark.parametrize(
    "env, ref",
    [d for d in DIFFERENTIABLE if d[1] is not None],
    ids=lambda v: repr(v) if isinstance(v, pw.AbstractEnvelope) else "",
)
def test_drag_adds_i_beta_times_the_time_derivative(env, ref):
    beta = 0.3
    d = pw.drag(env, beta)
    assert d.is_complex() and (d.start(), d.end()) == (env.start(), env.end())
    t0, y = decode(d >> 0.07, pw.WaveCache(0.05))
    t = t0 + 0.05 * np.arange(y.size) - 0.07
    # Away from kinks (Triangle's ends, the Sampled's nodes), where one side's slope is taken.
    smooth = np.abs(derivative(ref, t, 1e-3) - derivative(ref, t, 1e-4)) < 1e-3
    np.testing.assert_array_equal(y.real, decode(env >> 0.07, pw.WaveCache(0.05))[1])
    np.testing.assert_allclose(y.imag[smooth], beta * derivative(ref, t)[smooth], atol=2e-5)


def test_drag_of_ripple_rect_against_a_numerical_convolution():
    """d/dt of the rippled rectangle convolved with G is the rectangle convolved with G'."""
    t0, tlen, w, ripples = 2.0, 10.0, 1.5, (0.1, 0.2, -0.05, 0.08)
    env = pw.RippleRect(t0, tlen, 1.0, w, *ripples)
    start, y = decode(pw.drag(env, 0.5), pw.WaveCache(0.5))
    t = start + 0.5 * np.arange(y.size)
    sigma = w * FWHM_TO_SIGMA
    tau = np.linspace(0.0, tlen, 40001)
    simpson = np.full(tau.size, 2.0)
    simpson[1::2] = 4.0
    simpson[[0, -1]] = 1.0
    simpson *= (tau[1] - tau[0]) / 3
    x = t[:, None] - t0 - tau[None, :]
    kernel_slope = -x / sigma**2 * np.exp(-(x**2) / (2 * sigma**2)) / (sigma * np.sqrt(2 * np.pi))
    slope = (kernel_slope * ripple_height(tau, tlen, *ripples)) @ simpson
    np.testing.assert_allclose(y.imag, 0.5 * slope, atol=2e-6)
    np.testing.assert_array_equal(y.real, decode(env, pw.WaveCache(0.5))[1])


def test_flattop_drag_is_drag_of_flattop():
    wc = pw.WaveCache(0.1)
    a = decode(pw.FlattopDRAG(3.0, 4.0, 1.0, 2.0, 0.7, 0.25), wc)
    b = decode(pw.drag(pw.Flattop(3.0, 4.0, 1.0, 2.0, 0.7), 0.25), wc)
    assert a[0] == b[0]
    np.testing.assert_allclose(a[1], b[1], atol=1e-7)


@pytest.mark.parametrize(
    "env",
    [
        pw.Gaussian(5.0, 1.5, 1.0),
        pw.Sampled(2.0, X, 0.5, "cubic"),
        pw.Sampled(2.0, X, 0.5, "linear"),
    ],
    ids=repr,
)
def test_drag_does_not_depend_on_the_resolution(env):
    """The derivative is per unit of time, not per sample: two grids agree where they meet."""
    t_a, a = decode(pw.drag(env, 0.5), pw.WaveCache(0.25))
    t_b, b = decode(pw.drag(env, 0.5), pw.WaveCache(0.125))
    assert t_a == t_b
    n = min(a.size, b[::2].size)
    np.testing.assert_allclose(a[:n], b[::2][:n], atol=1e-6)


def test_drag_distributes_over_sums_shifts_and_real_products():
    g, h = pw.Gaussian(5.0, 1.0, 1.0), pw.Hann(2.0, 6.0, 0.5)
    env = (g * 2.0 + (h >> 3.0)) >> 0.25
    d = pw.drag(env, 0.2)
    assert repr(d) == "EnvSum(EnvProd(EnvShift(Drag(Gaussian))), EnvShift(Drag(Hann)))"
    wc = pw.WaveCache(0.5)
    by_parts = (pw.drag(g, 0.2) * 2.0 + (pw.drag(h, 0.2) >> 3.0)) >> 0.25
    assert np.array_equal(decode(d, wc)[1], decode(by_parts, wc)[1])
    # Rect's jumps carry no derivative: its drag is itself, made complex.
    r = decode(pw.drag(pw.Rect(0.0, 2.0, 1.0), 1.0), wc)[1]
    assert np.array_equal(r, [1, 1, 1, 1, 0, 0])


@pytest.mark.parametrize(
    "env, words",
    [
        (pw.GaussianDRAG(5.0, 1.0, 1.0, 0.1, 0.0, 0.0), "is complex"),
        (pw.Gaussian(5.0, 1.0, 1.0) * 1j, "is complex"),
        (pw.drag(pw.Gaussian(5.0, 1.0, 1.0), 0.1), "is complex"),
        (pw.Gaussian(0.0, 1.0, 1.0) + pw.CosineDRAG(0.0, 1.0, 1.0, 0.1, 0.0, 0.0), "is complex"),
        (pw.Shape("sech", 0.0, 1.0, 1.0, []), "registered without a derivative"),
    ],
    ids=["drag-primitive", "complex-product", "drag-of-drag", "inside-a-sum", "shape"],
)
def test_drag_refuses(env, words):
    with pytest.raises(ValueError, match=words):
        pw.drag(env, 0.1)


def test_a_drag_record_whose_child_cannot_be_differentiated_is_refused():
    bad = pw.serialization(pw.drag(pw.Gaussian(5.0, 1.0, 1.0), 0.1))
    complex_child = pw.serialization(pw.GaussianDRAG(5.0, 1.0, 1.0, 0.1, 0.0, 0.0))
    forged = (
        (2).to_bytes(8, "little") + bytes(bad[8:17]) + complex_child[8:] + (1).to_bytes(4, "little")
    )
    with pytest.raises(
        RuntimeError, match="Drag node that cannot be linked.*GaussianDRAG.*complex"
    ):
        pw.deserialization(forged)
