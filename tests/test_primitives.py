"""The six primitives beyond Gaussian, checked against closed forms written here."""

import struct

import numpy as np
import pytest
from scipy.special import erf

import pulsewave as pw
from helpers import SIGMA_PER_FWHM, cache_entries, decode, grid, ripple_height

# Float32 samples of shapes bounded by about 1: rounding plus the float rotations.
TOL = 3e-6


def gaussian_drag_ref(t, t0, w, amp, coef, df, phase):
    sigma = w * SIGMA_PER_FWHM
    u = t - t0
    g = np.exp(-u * u / (2 * sigma * sigma))
    pulse = g + 1j * coef * (-u / sigma**2) * g
    return amp * pulse * np.exp(1j * (-2 * np.pi * df * t + phase))


def cosine_drag_ref(t, t0, w, amp, coef, df, phase):
    u = t - t0
    inside = np.abs(u) < w / 2
    phi = 2 * np.pi * u / w
    pulse = (1 + np.cos(phi)) / 2 + 1j * coef * (-np.pi / w) * np.sin(phi)
    return np.where(inside, amp * pulse * np.exp(1j * (-2 * np.pi * df * t + phase)), 0)


def flattop_ref(t, t0, tlen, w_left, w_right, amp):
    def k(fwhm):
        return 1 / (fwhm * SIGMA_PER_FWHM * np.sqrt(2))

    tau = t - t0
    return amp * (erf((tlen - tau) * k(w_right)) + erf(tau * k(w_left))) / 2


def ripple_rect_ref(t, t0, tlen, amp, w, r0, r1, r2, r3):
    """Direct numerical convolution of the rippled rectangle with the Gaussian kernel."""
    sigma = w * SIGMA_PER_FWHM
    tau = np.linspace(0.0, tlen, 40001)
    weights = np.full(tau.size, 2.0)
    weights[1::2] = 4.0
    weights[[0, -1]] = 1.0
    weights *= (tau[1] - tau[0]) / 3  # Simpson
    kernel = np.exp(-((t[:, None] - t0 - tau[None, :]) ** 2) / (2 * sigma**2))
    kernel /= sigma * np.sqrt(2 * np.pi)
    return amp * (kernel * ripple_height(tau, tlen, r0, r1, r2, r3)) @ weights


# ---------------------------------------------------------------- construction


@pytest.mark.parametrize(
    "env, start, end, is_complex, name",
    [
        (pw.GaussianDRAG(10.0, 2.0, 0.5, 0.0, 0.0, 0.0), 4.0, 16.0, True, "GaussianDRAG"),
        (pw.CosineDRAG(0.0, 4.0, 1.0, 0.0, 0.0, 0.0), -2.0, 2.0, True, "CosineDRAG"),
        (pw.Triangle(0.0, 4.0, 1.0, True), 0.0, 4.0, False, "Triangle"),
        (pw.Rect(1.0, 3.0, 1.0), 1.0, 4.0, False, "Rect"),
        (pw.Flattop(10.0, 4.0, 1.0, 2.0, 1.0), 7.0, 20.0, False, "Flattop"),
        (pw.RippleRect(1.0, 10.0, 1.0, 0.5, 0.1, 0.2, 0.3, 0.4), -0.5, 12.5, False, "RippleRect"),
    ],
)
def test_extent_kind_and_repr(env, start, end, is_complex, name):
    assert (env.start(), env.end(), env.is_complex(), repr(env)) == (start, end, is_complex, name)
    assert isinstance(env, pw.Envelope)


def test_keyword_construction_and_docstrings():
    env = pw.RippleRect(
        t0=0.0, tlen=1.0, amp=1, w=0.1, ripple0=0.0, ripple1=0.0, ripple2=0.0, ripple3=0.0
    )
    assert repr(env) == "RippleRect"
    pw.Flattop(t0=0.0, tlen=1.0, w_left=0.1, w_right=0.2, amp=1.0)
    pw.CosineDRAG(t0=0.0, w=1.0, amp=1.0, coef=0.1, df=0.0, phase=0.0)
    assert pw.Triangle(0.0, 4.0, 1.0, 1).end() == 4.0
    with pytest.raises(TypeError):
        pw.Rect(0.0, 1.0)
    assert pw.GaussianDRAG.__doc__ == "Gaussian envelope shaped with DRAG."
    assert pw.Flattop.__doc__ == "Rectangular envelope convolved with Gaussian kernel."
    assert pw.Rect.__init__.__doc__.endswith(
        "Parameters:\nt0 is the start of Triangle, tlen is the duriation, and amp is the "
        "amplitude.\n"
    )
    assert (
        "[Cosine(t0, w, amp) + i * coef * CosineDeriv(t0, w, amp)]"
        in pw.CosineDRAG.__init__.__doc__
    )


# ---------------------------------------------------------------- Triangle and Rect


@pytest.mark.parametrize(
    "env, expected",
    [
        (pw.Rect(0.0, 3.0, 0.5), [0.5, 0.5, 0.5, 0, 0]),
        (pw.Triangle(0.0, 4.0, 1.0, True), [1, 0.75, 0.5, 0.25, 0, 0]),
        (pw.Triangle(0.0, 4.0, 1.0, False), [0, 0.25, 0.5, 0.75, 0, 0]),
        (pw.Rect(0.5, 2.0, 1.0), [0, 1, 1, 0]),  # start half a step off the grid
        (pw.Triangle(0.5, 2.0, 2.0, True), [0, 1.5, 0.5, 0]),
    ],
)
def test_piecewise_linear_samples(env, expected):
    t0, s = decode(env, pw.WaveCache(1.0))
    assert t0 == 0.0
    np.testing.assert_array_equal(s, np.float32(expected))


# ---------------------------------------------------------------- DRAG envelopes

DRAG_CASES = [
    (pw.GaussianDRAG, gaussian_drag_ref, (10.037, 1.3, 0.8, 0.25, 0.0, 0.0)),
    (pw.GaussianDRAG, gaussian_drag_ref, (10.037, 1.3, 0.8, 0.25, 0.37, 0.6)),
    (pw.GaussianDRAG, gaussian_drag_ref, (-3.21, 0.7, 1.0, -0.4, -1.1, -2.0)),
    (pw.CosineDRAG, cosine_drag_ref, (10.037, 4.1, 0.8, 0.25, 0.0, 0.0)),
    (pw.CosineDRAG, cosine_drag_ref, (10.037, 4.1, 0.8, 0.25, 0.37, 0.6)),
    (pw.CosineDRAG, cosine_drag_ref, (-3.21, 2.3, 1.0, -0.4, -1.1, -2.0)),
]


@pytest.mark.parametrize("cls, ref, params", DRAG_CASES)
def test_drag_matches_closed_form_in_absolute_time(cls, ref, params):
    wc = pw.WaveCache(0.1)
    t0, s = decode(cls(*params), wc)
    assert s.dtype == np.complex64
    np.testing.assert_allclose(s, ref(grid(t0, s.size, 0.1), *params), rtol=0, atol=TOL)


def test_gaussian_drag_without_coef_is_gaussian():
    _, drag = decode(pw.GaussianDRAG(10.0, 2.0, 0.5, 0.0, 0.0, 0.0), pw.WaveCache(0.25))
    _, gauss = decode(pw.Gaussian(10.0, 2.0, 0.5), pw.WaveCache(0.25))
    np.testing.assert_array_equal(drag.real, gauss)
    assert not drag.imag.any()


def test_drag_quadrature_sign_and_quarter_phase():
    # Positive coef: imaginary part positive before the centre, negative after.
    t0, s = decode(pw.GaussianDRAG(5.0, 1.0, 1.0, 0.3, 0.0, 0.0), pw.WaveCache(0.5))
    centre = int(round((5.0 - t0) / 0.5))
    assert s[centre] == pytest.approx(1.0) and s[centre].imag == 0
    assert (s.imag[1:centre] > 0).all() and (s.imag[centre + 1 : -1] < 0).all()
    # phase pi/2 with df 0 turns the pulse onto the imaginary axis.
    _, r = decode(pw.GaussianDRAG(5.0, 1.0, 1.0, 0.3, 0.0, np.pi / 2), pw.WaveCache(0.5))
    np.testing.assert_allclose(r, 1j * s, atol=1e-7)


def test_cosine_drag_centre_half_and_edges():
    t0, s = decode(pw.CosineDRAG(0.0, 4.0, 1.0, 0.0, 0.0, 0.0), pw.WaveCache(1.0))
    assert t0 == -2.0
    np.testing.assert_allclose(s, [0, 0.5, 1, 0.5, 0, 0], atol=1e-7)
    assert s[0] == 0 and s[4] == 0  # the open window excludes both ends exactly


@pytest.mark.parametrize("cls", [pw.GaussianDRAG, pw.CosineDRAG])
def test_drag_carrier_stays_in_place_under_shift(cls):
    df, dt = 0.37, 2.5  # dt is a whole number of steps
    env = cls(10.037, 1.3, 0.8, 0.25, df, 0.6)
    wc = pw.WaveCache(0.25)
    t0, s = decode(env, wc)
    ts, shifted = decode(env >> dt, wc)
    assert ts == pytest.approx(t0 + dt)
    # Same cached shape, moved under a carrier that keeps its absolute phase.
    np.testing.assert_allclose(shifted, s * np.exp(-2j * np.pi * df * dt), atol=TOL)
    assert np.abs(shifted - s).max() > 0.1
    np.testing.assert_array_equal(shifted, decode(cls(10.037 + dt, 1.3, 0.8, 0.25, df, 0.6), wc)[1])


def test_drag_shape_shared_across_t0_amp_phase_and_fine_coef():
    wc = pw.WaveCache(0.5)
    decode(pw.GaussianDRAG(10.0, 2.0, 0.5, 1.000000001e-6, 0.2, 0.0), wc)
    decode(pw.GaussianDRAG(13.0, 2.0, 0.9, 1.000000004e-6, 0.2, 1.0), wc)
    decode(pw.CosineDRAG(10.0, 2.0, 0.5, 1e-6, 0.2, 0.0), wc)
    entries = cache_entries(wc)
    # One GaussianDRAG shape and one CosineDRAG shape, both complex.
    assert entries["complexCache"] == {
        "GaussianDRAG": {0: [[200000, 100, 20000]]},
        "CosineDRAG": {0: [[200000, 100, 20000]]},
    }
    assert entries["realCache"] == {}


# ---------------------------------------------------------------- Flattop and RippleRect


@pytest.mark.parametrize(
    "params", [(10.013, 4.0, 1.0, 2.0, 1.0), (-2.71, 7.3, 0.4, 0.4, 0.6), (0.0, 0.5, 1.5, 0.2, 1.0)]
)
def test_flattop_matches_closed_form(params):
    t0, s = decode(pw.Flattop(*params), pw.WaveCache(0.1))
    np.testing.assert_allclose(s, flattop_ref(grid(t0, s.size, 0.1), *params), rtol=0, atol=TOL)


def test_flattop_edges_and_symmetry():
    t0, s = decode(pw.Flattop(10.0, 4.0, 1.0, 2.0, 1.0), pw.WaveCache(0.5))
    t = grid(t0, s.size, 0.5)
    assert s[t == 10.0] == pytest.approx(0.5, abs=1e-5)
    assert s[t == 14.0] == pytest.approx(0.5, abs=1e-4)
    assert (s[(t > 11.5) & (t < 12.5)] > 0.95).all()
    assert (s[(t < 8.0) | (t > 17.0)] < 1e-3).all()
    _, sym = decode(pw.Flattop(10.0, 4.0, 1.0, 1.0, 1.0), pw.WaveCache(0.5))
    # equal widths: symmetric about the centre 12.0, which is a grid point here
    centre = int(np.argmax(sym))
    np.testing.assert_allclose(sym[:centre][::-1], sym[centre + 1 : 2 * centre + 1], atol=1e-6)


RIPPLE_CASES = [
    (0.013, 10.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0),
    (0.013, 10.0, 0.7, 1.0, 0.1, 0.2, -0.15, 0.05),
    (-3.3, 4.0, 1.0, 0.6, -0.3, 0.0, 0.2, -0.1),
    (2.0, 1.5, 1.0, 2.5, 0.2, 0.1, 0.1, 0.3),  # kernel wider than the rectangle
]


@pytest.mark.parametrize("params", RIPPLE_CASES)
def test_ripple_rect_matches_numerical_convolution(params):
    t0, s = decode(pw.RippleRect(*params), pw.WaveCache(0.1))
    np.testing.assert_allclose(s, ripple_rect_ref(grid(t0, s.size, 0.1), *params), rtol=0, atol=TOL)


def test_ripple_rect_without_ripples_equals_flattop():
    wc = pw.WaveCache(0.1)
    _, ripple = decode(pw.RippleRect(0.0, 10.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0), wc)
    _, flat = decode(pw.Flattop(0.0, 10.0, 1.0, 1.0, 1.0), wc)
    np.testing.assert_allclose(ripple, flat, rtol=0, atol=2e-7)
    assert sorted(cache_entries(wc)["realCache"]) == ["Flattop", "RippleRect"]


def test_ripple_rect_sharp_edges_with_zero_width():
    t0, s = decode(pw.RippleRect(0.0, 4.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0), pw.WaveCache(0.5))
    assert t0 == 0.0
    np.testing.assert_array_equal(s, np.float32([0.5, 1, 1, 1, 1, 1, 1, 1, 0.5, 0]))
    _, c = decode(pw.RippleRect(0.0, 10.0, 1.0, 0.0, 0.0, 0.2, 0.0, 0.0), pw.WaveCache(0.5))
    d = np.arange(1, 20) * 0.5 - 5.0
    np.testing.assert_allclose(c[1:20], 0.8 + 0.2 * np.cos(np.pi * d / 10), atol=1e-6)
    assert c[10] == pytest.approx(1.0)


def test_ripple_rect_with_a_kernel_much_wider_than_the_rectangle_stays_finite():
    # The erf of the ripple terms overflows here while its exp(-eta^2) weight underflows.
    params = (0.0, 1.0, 1.0, 20.0, 0.0, 0.0, 0.0, 0.0)
    t0, s = decode(pw.RippleRect(*params), pw.WaveCache(0.5))
    assert np.isfinite(s).all()
    np.testing.assert_allclose(s, ripple_rect_ref(grid(t0, s.size, 0.5), *params), atol=TOL)
    rippled = (0.0, 1.0, 1.0, 40.0, 0.3, 0.2, -0.1, 0.4)
    t0, s = decode(pw.RippleRect(*rippled), pw.WaveCache(0.5))
    np.testing.assert_allclose(s, ripple_rect_ref(grid(t0, s.size, 0.5), *rippled), atol=TOL)


# ---------------------------------------------------------------- real primitives, complex samples

REAL_PRIMITIVES = [
    pw.Triangle(0.37, 4.0, 0.7, True),
    pw.Triangle(0.37, 4.0, 0.7, False),
    pw.Rect(0.37, 3.0, 0.7),
    pw.Flattop(0.37, 4.0, 1.0, 0.5, 0.7),
    pw.RippleRect(0.37, 4.0, 0.7, 0.8, 0.1, 0.2, 0.3, 0.1),
]


@pytest.mark.parametrize("env", REAL_PRIMITIVES, ids=repr)
def test_complex_sampling_of_real_primitives(env):
    wc = pw.WaveCache(0.25)
    t0, real = decode(env, wc)
    tc, cplx = decode(env * (1 + 0j), wc)
    assert tc == t0 and cplx.dtype == np.complex64
    np.testing.assert_array_equal(cplx.real, real)
    assert not cplx.imag.any()
    # Inside a sum with a complex envelope too, on its own part of the grid.
    far = pw.GaussianDRAG(100.0, 0.1, 1.0, 0.0, 0.0, 0.0)
    ts, mixed = decode(env + far, wc)
    np.testing.assert_array_equal(mixed[: real.size].real, real)


# ---------------------------------------------------------------- cache features


@pytest.mark.parametrize(
    "env, features",
    [
        (pw.Triangle(3.0, 4.0, 1.0, True), [400000, 1]),
        (pw.Triangle(3.0, 4.0, 1.0, False), [400000, 0]),
        (pw.Rect(3.0, 4.0, 1.0), [400000]),
        (pw.Flattop(3.0, 4.0, 1.0, 2.0, 1.0), [100000, 200000, 400000]),
        (
            pw.RippleRect(3.0, 4.0, 1.0, 1.0, 0.1, -0.2, 0.3, 0.4),
            [10000, -20000, 30000, 40000, 100000, 400000],
        ),
        (pw.CosineDRAG(3.0, 2.0, 1.0, -0.5, 0.25, 1.0), [200000, -50000000, 25000]),
    ],
    ids=repr,
)
def test_features_in_cache_key(env, features):
    wc = pw.WaveCache(1.0)
    decode(env, wc)
    decode(env >> 2.0, wc)  # whole steps: the same shape
    used, unused = (
        ("complexCache", "realCache") if env.is_complex() else ("realCache", "complexCache")
    )
    entries = cache_entries(wc)
    assert entries[used] == {repr(env): {0: [features]}}
    assert entries[unused] == {}


# ---------------------------------------------------------------- records


@pytest.mark.parametrize(
    "env, record",
    [
        (
            pw.GaussianDRAG(1.5, 2.0, 0.1, 0.3, -0.2, 0.7),
            struct.pack("<Bddfddd", 1, 1.5, 2.0, 0.1, 0.3, -0.2, 0.7),
        ),
        (
            pw.CosineDRAG(1.5, 2.0, 0.1, 0.3, -0.2, 0.7),
            struct.pack("<Bddfddd", 2, 1.5, 2.0, 0.1, 0.3, -0.2, 0.7),
        ),
        (pw.Triangle(1.5, 2.0, 0.1, True), struct.pack("<BddfB", 3, 1.5, 2.0, 0.1, 1)),
        (pw.Triangle(1.5, 2.0, 0.1, False), struct.pack("<BddfB", 3, 1.5, 2.0, 0.1, 0)),
        (pw.Rect(1.5, 2.0, 0.1), struct.pack("<Bddf", 4, 1.5, 2.0, 0.1)),
        (pw.Flattop(1.5, 2.0, 0.25, 0.5, 0.1), struct.pack("<Bddddf", 5, 1.5, 2.0, 0.25, 0.5, 0.1)),
        (
            pw.RippleRect(1.5, 2.0, 0.1, 0.25, 0.1, 0.2, 0.3, 0.4),
            struct.pack("<Bddfddddd", 6, 1.5, 2.0, 0.1, 0.25, 0.1, 0.2, 0.3, 0.4),
        ),
    ],
    ids=lambda v: repr(v) if not isinstance(v, bytes) else "",
)
def test_serialized_record(env, record):
    assert pw.serialization(env) == struct.pack("<Q", 1) + record


# ---------------------------------------------------------------- degenerate parameters


@pytest.mark.parametrize(
    "env, check",
    [
        (pw.Rect(0.0, 0.0, 1.0), lambda s: s.tolist() == [0.0, 0.0]),
        (pw.Rect(0.0, -1.0, 1.0), lambda s: s.tolist() == [0.0]),
        (pw.Triangle(0.0, 0.0, 1.0, True), lambda s: np.isnan(s).all()),
        (pw.Triangle(0.0, 0.0, 1.0, False), lambda s: np.isnan(s).all()),
        (pw.GaussianDRAG(0.0, 0.0, 1.0, 0.1, 0.0, 0.0), lambda s: not np.isfinite(s).all()),
        (pw.CosineDRAG(0.0, 0.0, 1.0, 0.1, 0.0, 0.0), lambda s: not np.isfinite(s).all()),
        (pw.RippleRect(0.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0), lambda s: np.isnan(s).all()),
        # Zero edge widths give the exact step, NaN only on the edges themselves.
        (
            pw.Flattop(0.0, 2.0, 0.0, 0.0, 1.0),
            lambda s: np.isnan(s[[0, 2]]).all() and s[[1, 3]].tolist() == [1, 0],
        ),
    ],
    ids=repr,
)
def test_degenerate_widths_give_their_defined_samples(env, check):
    _, s = decode(env, pw.WaveCache(1.0))
    assert check(s), s


@pytest.mark.parametrize(
    "env",
    [
        pw.Rect(0.0, -5.0, 1.0),  # negative sample count
        pw.Triangle(0.0, float("nan"), 1.0, True),
        pw.Flattop(0.0, 1.0, float("inf"), 0.1, 1.0),
        pw.RippleRect(0.0, 1.0, 1.0, float("nan"), 0.0, 0.0, 0.0, 0.0),
        pw.GaussianDRAG(0.0, -2.0, 1.0, 0.1, 0.0, 0.0),
        pw.CosineDRAG(0.0, float("inf"), 1.0, 0.1, 0.0, 0.0),
        pw.Rect(0.0, 1e12, 1.0),  # far more samples than any array may hold
    ],
    ids=repr,
)
def test_unsamplable_parameters_raise_value_error(env):
    with pytest.raises(ValueError):
        pw.decode_envelope(env, pw.WaveCache(1.0))
