import struct

import numpy as np
import pytest

import pulsewave as pw
from helpers import (
    SIGMA_PER_FWHM,
    G,
    cached_features,
    count,
    decode,
    gaussian_ref,
    grid,
    links,
    sum_rec,
)

TWO_PI = 6.283185307179586


def carrier(times, df, phase, ref):
    """exp(i(phase - 2 pi df (t - ref))) in double precision."""
    return np.exp(1j * (phase - TWO_PI * df * (times - ref)))


def drag_ref(times, t0, w, amp, coef, df, phase):
    sigma = w * SIGMA_PER_FWHM
    u = times - t0
    p = np.exp(-(u * u) / (2.0 * sigma * sigma))
    return amp * (p - 1j * coef * u / (sigma * sigma) * p) * carrier(times, df, phase, 0.0)


def node_count(env):
    return struct.unpack_from("<Q", pw.serialization(env))[0]


# --- graph structure -------------------------------------------------------------------


@pytest.mark.parametrize(
    "build, expected",
    [
        (lambda g, r: g, "EnvMix(Gaussian)"),
        (lambda g, r: g + r, "EnvSum(EnvMix(Gaussian), EnvMix(Rect))"),
        (lambda g, r: g * 2.0, "EnvProd(EnvMix(Gaussian))"),
        (lambda g, r: g * 1j, "EnvProd(EnvMix(Gaussian))"),
        (lambda g, r: g >> 3.0, "EnvMix(EnvShift(Gaussian))"),
        (lambda g, r: pw.mix(g, 0.2, 0.0, True), "EnvMix(EnvMix(Gaussian))"),
        (lambda g, r: (g + r) * 2.0, "EnvSum(EnvProd(EnvMix(Gaussian)), EnvProd(EnvMix(Rect)))"),
    ],
)
def test_mix_descends_through_sums_and_products_only(build, expected):
    env = build(pw.Gaussian(10.0, 1.0, 1.0), pw.Rect(20.0, 2.0, 1.0))
    before = pw.serialization(env)
    out = pw.mix(env, 0.1, 0.25, False)
    assert repr(out) == expected
    assert out.is_complex()
    assert (out.start(), out.end()) == (env.start(), env.end())
    assert pw.serialization(env) == before  # the input graph is left alone


@pytest.mark.parametrize(
    "factor, cls",
    [(2.0, pw.RealEnvProd), (1j, pw.COMPLEXEnvProd)],
)
@pytest.mark.parametrize(
    "prim",
    [pw.Gaussian(10.0, 1.0, 1.0), pw.GaussianDRAG(10.0, 1.0, 1.0, 0.3, 0.05, 0.0)],
    ids=["real", "complex"],
)
def test_product_keeps_its_own_kind_of_factor(prim, factor, cls):
    assert type(pw.mix(prim * factor, 0.1, 0.0, False)) is cls


def test_carrier_record_spans_the_wrapped_node():
    g = pw.Gaussian(10.0, 1.0, 0.5)
    blob = pw.serialization(pw.mix(g >> 2.5, 0.1, 0.25, True))
    # 0 EnvMix, 1 EnvShift, 2 Gaussian, 3 MixExp; EnvMix links child then carrier.
    assert struct.unpack_from("<Q", blob)[0] == 4
    mixexp = blob[8 + 1 + 9 + 21 :][:34]
    assert mixexp == struct.pack("<BddddB", 7, 9.5, 15.5, 0.1, 0.25, 1)
    assert blob[-12:] == struct.pack("<III", 1, 3, 2)


def test_shared_input_nodes_are_not_copied():
    g = pw.Gaussian(10.0, 1.0, 1.0)
    # g is mixed once and its EnvMix held twice: sum, EnvMix, g, MixExp.
    assert node_count(pw.mix(g + g, 0.1, 0.0, False)) == 4
    # The mixed graph and the input share g.
    assert node_count(pw.mix(g, 0.1, 0.0, False) + g) == 4


def test_mix_of_empty_sum_is_a_new_empty_sum():
    empty = pw.deserialization(struct.pack("<QBQ", 1, 11, 0))
    out = pw.mix(empty, 0.1, 0.0, False)
    assert type(out) is pw.EnvSum and out is not empty
    assert pw.serialization(out) == pw.serialization(empty)


@pytest.mark.parametrize(
    "build",
    [
        lambda g: pw.align(g, np.arange(5) * 7.0 - 20.0, np.full(5, 0.5, np.float32)),
        lambda g: pw.align(g * 1j, np.array([30.0, -4.0, 12.5])),
        lambda g: (g >> 3) + ((g >> -40) + g * 2.0) * 0.5,
        # A sum holding an empty sum has no extent, mixed or not.
        lambda g: pw.deserialization(count(3) + sum_rec(2) + G + sum_rec(0) + links(1, 2)),
    ],
    ids=["real train", "complex train", "nested", "holding an empty sum"],
)
def test_mixed_sum_has_the_extent_of_its_mixed_children(build):
    mixed = pw.mix(build(pw.Gaussian(10.0, 4.0, 0.5)), 0.1, 0.3, True)
    # Read back, the sum folds its extent from the nodes it holds.
    read = pw.deserialization(pw.serialization(mixed))
    assert mixed.is_complex() and read.is_complex()
    try:
        expected = (read.start(), read.end())
    except RuntimeError:
        with pytest.raises(RuntimeError, match="no children"):
            mixed.start()
        return
    assert (mixed.start(), mixed.end()) == expected


def test_carrier_class_is_bound_under_abstract_envelope():
    carrier_node = pw.deserialization(struct.pack("<QBddddB", 1, 7, 1.0, 7.0, 0.1, 0.0, 0))
    assert type(carrier_node) is pw.MixExp
    assert not isinstance(carrier_node, pw.Envelope)
    assert isinstance(carrier_node, pw.AbstractEnvelope)
    assert repr(carrier_node) == "MixExp" and carrier_node.is_complex()


@pytest.mark.parametrize("cls", [pw.MixExp, pw.EnvMix])
def test_nodes_have_no_constructor(cls):
    with pytest.raises(TypeError):
        cls()


@pytest.mark.parametrize(
    "args",
    [(None, 0.1, 0.0, False), (pw.Gaussian(0.0, 1.0, 1.0), 0.1, 0.0), ("g", 0.1, 0.0, False)],
)
def test_bad_arguments_raise_type_error(args):
    with pytest.raises(TypeError):
        pw.mix(*args)


def test_nested_mixes_are_bounded_in_depth():
    env = pw.Gaussian(0.0, 1.0, 1.0)
    for _ in range(999):
        env = pw.mix(env, 0.0, 0.0, True)
    with pytest.raises(RuntimeError, match="levels deep"):
        pw.mix(env, 0.0, 0.0, True)


# --- samples against the closed form ---------------------------------------------------


@pytest.mark.parametrize("dynamical", [False, True])
@pytest.mark.parametrize("dt", [0.0, 3.0, 12.25, -4.5])
@pytest.mark.parametrize("df, phase", [(0.1, 0.25), (-0.37, 2.0)])
def test_shifted_mixed_gaussian(df, phase, dt, dynamical):
    wc = pw.WaveCache(0.25)
    t0, y = decode(pw.mix(pw.Gaussian(10.1, 1.0, 0.5), df, phase, dynamical) >> dt, wc)
    t = grid(t0, len(y), 0.25)
    # The start 7.1 + dt falls between grid points; the carrier sits on the grid itself.
    assert t0 <= 7.1 + dt < t0 + 0.25
    expected = gaussian_ref(t, 10.1 + dt, 1.0, 0.5) * carrier(
        t, df, phase, 0.0 if dynamical else dt
    )
    assert y.dtype == np.complex64
    np.testing.assert_allclose(y, expected, atol=2e-6)


def test_zero_frequency_and_phase_give_the_child_samples(wc):
    t0, y = decode(pw.mix(pw.Gaussian(10.0, 1.0, 0.5), 0.0, 0.0, False), wc)
    assert t0 == 7.0 and y.dtype == np.complex64
    np.testing.assert_array_equal(y, gaussian_ref(grid(7.0, 14, 0.5), 10.0, 1.0, 0.5))


@pytest.mark.parametrize("dynamical", [False, True])
def test_shift_inside_mix_does_not_move_the_phase_reference(dynamical):
    wc = pw.WaveCache(0.5)
    t0, y = decode(pw.mix(pw.Gaussian(10.0, 1.0, 1.0) >> 5.0, 0.2, 0.5, dynamical) >> 2.0, wc)
    t = grid(t0, len(y), 0.5)
    expected = gaussian_ref(t, 17.0, 1.0, 1.0) * carrier(t, 0.2, 0.5, 0.0 if dynamical else 2.0)
    np.testing.assert_allclose(y, expected, atol=2e-6)


@pytest.mark.parametrize("dynamical", [False, True])
def test_sum_branches_share_the_later_shift(dynamical):
    wc = pw.WaveCache(0.5)
    env = pw.Gaussian(10.0, 1.0, 1.0) + pw.GaussianDRAG(30.0, 2.0, 0.7, 0.4, 0.05, 0.3) * 2.0
    df, phase, dt = 0.15, -1.0, 7.5
    t0, y = decode(pw.mix(env, df, phase, dynamical) >> dt, wc)
    t = grid(t0, len(y), 0.5)
    r = 0.0 if dynamical else dt
    assert t0 == 7.0 + dt
    # Each branch's window ends with its own run; outside it the sum holds zeros.
    inside_g = t <= 13.5 + dt
    inside_d = (t >= 24.0 + dt) & (t <= 36.5 + dt)
    child = np.where(inside_g, gaussian_ref(t, 10.0 + dt, 1.0, 1.0), 0) + np.where(
        inside_d, 2.0 * drag_ref(t, 30.0 + dt, 2.0, 0.7, 0.4, 0.05, 0.3), 0
    )
    np.testing.assert_allclose(y, child * carrier(t, df, phase, r), atol=1e-5)


@pytest.mark.parametrize("factor", [2.0, 0.5 - 1.5j])
def test_products_scale_the_mixed_samples(factor, wc):
    drag = pw.GaussianDRAG(10.0, 1.0, 0.8, 0.3, 0.1, 0.6)
    t0, y = decode(pw.mix(drag * factor, 0.05, 0.25, False) >> 1.0, wc)
    t = grid(t0, len(y), 0.5)
    expected = factor * drag_ref(t, 11.0, 1.0, 0.8, 0.3, 0.1, 0.6) * carrier(t, 0.05, 0.25, 1.0)
    np.testing.assert_allclose(y, expected, atol=1e-5)


@pytest.mark.parametrize("d_inner, d_outer", [(False, False), (True, False), (False, True)])
def test_nested_mixes_multiply_both_carriers(d_inner, d_outer):
    wc = pw.WaveCache(0.5)
    dt1, dt2 = 4.0, 2.5
    inner = pw.mix(pw.Gaussian(10.0, 1.0, 1.0), 0.1, 0.3, d_inner) >> dt1
    t0, y = decode(pw.mix(inner, -0.04, 1.1, d_outer) >> dt2, wc)
    t = grid(t0, len(y), 0.5)
    # The inner node sees every shift above it; the outer only the one applied after it.
    expected = (
        gaussian_ref(t, 10.0 + dt1 + dt2, 1.0, 1.0)
        * carrier(t, 0.1, 0.3, 0.0 if d_inner else dt1 + dt2)
        * carrier(t, -0.04, 1.1, 0.0 if d_outer else dt2)
    )
    np.testing.assert_allclose(y, expected, atol=2e-6)


def test_mixed_samples_follow_the_envelope_when_not_dynamical(wc):
    env = pw.GaussianDRAG(50.0, 10.0, 0.8, 0.3, 0.0, 0.0)
    base_t0, base = decode(pw.mix(env, 0.1, 0.25, False), wc)
    moved_t0, moved = decode(pw.mix(env, 0.1, 0.25, False) >> 1002.5, wc)
    fixed_t0, fixed = decode(pw.mix(env, 0.1, 0.25, True) >> 1002.5, wc)
    assert moved_t0 == fixed_t0 == base_t0 + 1002.5
    np.testing.assert_allclose(moved, base, atol=1e-5)
    # 100.25 turns of the carrier: a fixed carrier multiplies the moved samples by -i.
    np.testing.assert_allclose(fixed, base * np.exp(-1j * TWO_PI * 0.1 * 1002.5), atol=1e-5)


# --- the carrier cache -----------------------------------------------------------------


def test_carrier_vector_and_key():
    wc = pw.WaveCache(0.5)
    node = pw.deserialization(struct.pack("<QBddddB", 1, 7, 2.0, 8.0, 0.1, 0.0, 0))
    t0, y = decode(node, wc)
    assert t0 == 2.0
    assert cached_features(wc, "MixExp") == [[10000, 600000000]]
    # Sample j is exp(-i 2 pi df j res); the scale is exp(-i 2 pi df t0) at phase 0, shift 0.
    np.testing.assert_allclose(
        y, np.exp(-1j * 0.1 * np.pi * np.arange(14)) * np.exp(-1j * TWO_PI * 0.1 * 2.0), atol=1e-6
    )


def test_carriers_of_equal_frequency_and_length_share_one_entry(wc):
    envs = [
        pw.mix(pw.Gaussian(10.0, 1.0, 1.0), 0.1, 0.25, False),
        pw.mix(pw.Gaussian(53.3, 1.0, 2.0), 0.1, -1.0, True) >> 7.0,
        pw.mix(pw.Gaussian(-20.0, 1.0, 1.0), 0.100001, 0.0, False),  # same llround(df / 1e-5)
    ]
    for env in envs:
        decode(env, wc)
    assert cached_features(wc, "MixExp") == [[10000, 600000000]]
    t0, y = decode(envs[1], wc)
    t = grid(t0, len(y), 0.5)
    np.testing.assert_allclose(
        y, gaussian_ref(t, 60.3, 1.0, 2.0) * carrier(t, 0.1, -1.0, 0.0), atol=4e-6
    )


# With this grid both Gaussians have equal features, but their widths differ below the key's
# rounding: each gets a shape of its own exact width and length, whatever was cached first.
NEAR_TWINS = [(1.000001, 600003), (1.000004, 600004)]


@pytest.mark.parametrize("order", [(0, 1), (1, 0), (0,), (1,)], ids=["a-b", "b-a", "a", "b"])
def test_decode_does_not_depend_on_the_cache_history(order):
    wc = pw.WaveCache(1e-5)
    df, phase = 3.7, 0.4
    for i in order:
        w, fresh_len = NEAR_TWINS[i]
        env = pw.mix(pw.Gaussian(0.0, w, 1.0), df, phase, False)
        t0, y = decode(env, wc)
        assert len(y) == fresh_len
        np.testing.assert_array_equal(y, decode(env, pw.WaveCache(1e-5))[1])
        t = grid(t0, len(y), 1e-5)
        sigma = w * SIGMA_PER_FWHM
        # Sample j stands for j * res - 3 w after the start.
        u = np.arange(len(y)) * 1e-5 - 3 * w
        child = np.exp(-(u * u) / (2 * sigma * sigma)).astype(np.float32)
        np.testing.assert_allclose(y, child * carrier(t, df, phase, 0.0), atol=1e-5)
    keys = sorted(cached_features(wc, "MixExp"))
    assert keys == sorted([370000, round(6 * NEAR_TWINS[i][0] / 1e-8)] for i in order)


# Carriers of one mix share their key where it rounds alike: every carrier below must still
# get the samples of its own length, and keys of other durations stay apart.
@pytest.mark.parametrize(
    "widths, fracs, keys",
    [
        ((2.0,), (0.0, 0.37, 0.91, 0.5), [[10000, 1200000000]]),
        ((2.0, 3.0), (0.0, 0.25, 0.5, 0.75), [[10000, 1200000000], [10000, 1800000000]]),
    ],
    ids=["one-duration", "alternating-durations"],
)
def test_carriers_of_a_train_share_keys_only_where_equal(widths, fracs, keys):
    wc = pw.WaveCache(0.5)
    df, phase = 0.1, 0.4
    pulses = [
        (40.0 * k + 1e9 / 3 + f, widths[k % len(widths)], 0.25 + 0.1 * k)
        for k, f in enumerate(fracs)
    ]
    # A large start: the shifted extents then differ from the width in their last bits.
    env = sum((pw.Gaussian(t, w, a) for t, w, a in pulses[1:]), pw.Gaussian(*pulses[0]))
    t0, y = decode(pw.mix(env, df, phase, True), wc)
    t = grid(t0, len(y), 0.5)
    expected = np.zeros(len(t), complex)
    for tc, w, a in pulses:
        inside = (t >= tc - 3 * w - 0.5) & (t <= tc + 3 * w + 0.5)
        expected += np.where(inside, gaussian_ref(t, tc, w, a), 0)
    np.testing.assert_allclose(y, expected * carrier(t, df, phase, 0.0), atol=1e-5)
    assert sorted(cached_features(wc, "MixExp")) == keys


def test_carriers_of_near_equal_frequencies_keep_their_own_phase():
    # 0.1 and 0.100001 share a rounded key; over 600 time units their phases part by 4e-3.
    wc = pw.WaveCache(0.5)
    dfs = (0.1, 0.100001, 0.1, 0.100001)
    env = sum(
        (
            pw.mix(pw.Gaussian(400.0 * k + 300.0, 100.0, 1.0), df, 0.0, True)
            for k, df in enumerate(dfs[1:], 1)
        ),
        pw.mix(pw.Gaussian(300.0, 100.0, 1.0), dfs[0], 0.0, True),
    )
    t0, y = decode(env, wc)
    t = grid(t0, len(y), 0.5)
    expected = sum(
        np.where(np.abs(t - (400.0 * k + 300.0)) <= 300.25, 1, 0)
        * gaussian_ref(t, 400.0 * k + 300.0, 100.0, 1.0)
        * carrier(t, df, 0.0, 0.0)
        for k, df in enumerate(dfs)
    )
    np.testing.assert_allclose(y, expected, atol=2e-5)


@pytest.mark.parametrize("seed", range(4))
def test_mixed_train_equals_its_pulses_decoded_alone(seed):
    # Two paths to the same floats: a sum accumulates each mixed pulse, a root evaluates it.
    rng = np.random.default_rng(seed)
    res = (1.0, 0.5, 0.25, 0.1)[seed]
    base = pw.GaussianDRAG(0.0, 4.0, 0.9, rng.uniform(-3, 3), rng.uniform(-0.2, 0.2), 0.7)
    n = 12
    dt = 30.0 * np.arange(n) + rng.uniform(0, 1, n)
    amps = (rng.uniform(0.1, 1, n) * np.exp(1j * rng.uniform(0, 6.3, n))).astype(np.complex64)
    df, phase, dynamical = rng.uniform(-0.4, 0.4), rng.uniform(-3, 3), bool(seed % 2)
    train = pw.mix(pw.align(base, dt, amps), df, phase, dynamical)
    t0, y = decode(train, pw.WaveCache(res))
    for k in range(n):
        pulse = pw.mix((base >> float(dt[k])) * complex(amps[k]), df, phase, dynamical)
        tk, yk = decode(pulse, pw.WaveCache(res))
        at = round((tk - t0) / res)
        np.testing.assert_array_equal(y[at : at + len(yk)], yk)


@pytest.mark.parametrize(
    "n, spacing, width",
    [(40, 7.0, 4.0), (2000, 300.0, 40.0), (100, 5500.0, 1000.0)],
    ids=["overlapping", "long-output", "long-pulses"],
)
def test_overlapping_mixed_train_adds_its_pulses_in_order(n, spacing, width):
    # Each sample of a sum is 0 + its pulses in order: NumPy adds the pulses decoded alone the
    # same way in complex64. Outputs past the caches and pulses longer than a tile take the
    # sum's other ways of adding; a mix of a mix has two carriers and takes the general one.
    rng = np.random.default_rng(7)
    res = 1.0
    base = pw.GaussianDRAG(0.0, width, 0.9, 1.5, 0.01, 0.0)
    dt = spacing * np.arange(n) + rng.uniform(0, 1, n)
    amps = (rng.uniform(0.1, 1, n) * np.exp(1j * rng.uniform(0, 6.3, n))).astype(np.complex64)
    df, phase = 0.13, 0.4
    twice = pw.mix(pw.mix(pw.Gaussian(float(dt[1]), width, 0.5), -0.05, 0.0, False), df, 0.1, True)
    train = pw.mix(pw.align(base, dt, amps), df, phase, True) + twice
    pulses = [pw.mix((base >> float(dt[k])) * complex(amps[k]), df, phase, True) for k in range(n)]
    t0, y = decode(train, pw.WaveCache(res))
    expected = np.zeros(len(y), np.complex64)
    for pulse in pulses + [twice]:
        tk, yk = decode(pulse, pw.WaveCache(res))
        at = round((tk - t0) / res)
        expected[at : at + len(yk)] += yk
    np.testing.assert_array_equal(y, expected)
