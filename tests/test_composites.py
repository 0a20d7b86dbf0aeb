import numpy as np
import pytest

import pulsewave as pw
from helpers import cache_entries, count, decode, gaussian_ref, sum_rec


def place(parts, res):
    """Reference sum: each (t0, samples) added at its grid index from the earliest t0."""
    tmin = min(t0 for t0, _ in parts)
    n = max(round((t0 - tmin) / res) + len(y) for t0, y in parts)
    dtype = np.result_type(*[y.dtype for _, y in parts])
    out = np.zeros(n, dtype)
    for t0, y in parts:
        k = round((t0 - tmin) / res)
        out[k : k + len(y)] += y
    return tmin, out


def test_extents():
    g = pw.Gaussian(10.0, 2.0, 0.5)
    assert (g.start(), g.end()) == (4.0, 16.0)
    assert (g.is_complex(), repr(g)) == (False, "Gaussian")
    s = g >> 1.5
    assert (s.start(), s.end(), s.is_complex()) == (5.5, 17.5, False)
    h = pw.Gaussian(20.0, 1.0, 1.0)
    total = g + h + (g >> -3)
    assert (total.start(), total.end()) == (1.0, 23.0)
    assert ((g * 2).start(), (g * 1j).end(), (g * 1j).is_complex()) == (4.0, 16.0, True)


def test_sum_with_gap_places_children_on_the_grid(wc):
    a, b = pw.Gaussian(10.0, 1.0, 0.5), pw.Gaussian(20.0, 1.0, 1.0)
    t0, y = decode(a + b, wc)
    assert t0 == 7.0 and len(y) == 34
    times = 7.0 + 0.5 * np.arange(34)
    expected = np.zeros(34, np.float32)
    expected[:14] = gaussian_ref(times[:14], 10.0, 1.0, 0.5)
    expected[20:] = gaussian_ref(times[20:], 20.0, 1.0, 1.0)
    np.testing.assert_array_equal(y, expected)


@pytest.mark.parametrize("complex_mode", [False, True])
def test_overlapping_sum_equals_separately_decoded_children(wc, complex_mode):
    children = [
        pw.Gaussian(10.0, 1.0, 0.5),
        pw.Gaussian(11.3, 0.8, -1.0) >> 0.25,
        pw.Gaussian(9.0, 2.0, 2.0) * 0.75,
    ]
    if complex_mode:
        children[1] = children[1] * (0.5 + 1j)
    s = sum(children)
    assert s.is_complex() == complex_mode
    parts = [decode(c * (1 + 0j) if complex_mode else c, wc) for c in children]
    t0, y = decode(s, wc)
    ref_t0, ref = place(parts, 0.5)
    assert t0 == ref_t0
    np.testing.assert_allclose(y, ref, rtol=1e-6, atol=1e-7)


def test_e_plus_e_doubles(wc):
    g = pw.Gaussian(10.0, 1.0, 0.5)
    _, y = decode(g + g, wc)
    _, base = decode(g, wc)
    np.testing.assert_array_equal(y, base + base)


def test_whole_step_shift_reuses_the_cached_shape(wc):
    g = pw.Gaussian(10.0, 1.0, 0.5)
    _, base = decode(g, wc)
    before = repr(wc)
    for k in (1, 4, 40):
        t0, y = decode(g >> (k * 0.5), wc)
        assert t0 == 7.0 + k * 0.5
        np.testing.assert_array_equal(y, base)
    assert repr(wc) == before


def test_sub_step_shift_adds_a_shape_at_its_offset(wc):
    g = pw.Gaussian(10.0, 1.0, 0.5)
    t0, y = decode(g >> 0.2, wc)
    assert t0 == 7.0
    assert sorted(cache_entries(wc)["realCache"]["Gaussian"]) == [20000]
    np.testing.assert_allclose(
        y, gaussian_ref(7.0 + 0.5 * np.arange(len(y)), 10.2, 1.0, 0.5), rtol=1e-6, atol=1e-12
    )


def test_train_of_shifted_copies(wc):
    g = pw.Gaussian(10.0, 1.0, 0.5)
    train = sum(g >> (k * 2.0) for k in range(10))
    t0, y = decode(train, wc)
    parts = [decode(g >> (k * 2.0), wc) for k in range(10)]
    ref_t0, ref = place(parts, 0.5)
    assert t0 == ref_t0
    np.testing.assert_allclose(y, ref, rtol=1e-6)
    assert len(cache_entries(wc)["realCache"]["Gaussian"][0]) == 1


def test_decoded_sum_vectors_are_independent(wc):
    s = pw.Gaussian(10.0, 1.0, 0.5) + pw.Gaussian(12.0, 1.0, 0.5)
    _, a = decode(s, wc)
    _, b = decode(s, wc)
    a[:] = 0
    assert b.any()


def empty_sum():
    # The operators never build one; serialized data and empty shift lists can.
    return pw.deserialization(count(1) + sum_rec(0))


@pytest.mark.parametrize(
    "call",
    [lambda e, wc: e.start(), lambda e, wc: e.end(), lambda e, wc: pw.decode_envelope(e, wc)],
    ids=["start", "end", "decode"],
)
def test_empty_sum_has_no_extent_and_no_samples(wc, call):
    empty = empty_sum()
    assert type(empty) is pw.EnvSum
    assert repr(empty) == "EnvSum()" and not empty.is_complex()
    with pytest.raises(RuntimeError, match="no children"):
        call(empty, wc)


@pytest.mark.parametrize(
    "env_factory, factor",
    [
        (lambda g: g * 2j, 2j),
        (lambda g: (g + (g >> 3)) * (1 - 2j), 1 - 2j),
        (lambda g: (g * 0.5) * (0.25 + 1j), 0.125 + 0.5j),
    ],
)
def test_complex_products_scale_samples(wc, env_factory, factor):
    g = pw.Gaussian(10.0, 1.0, 0.5)
    env = env_factory(g)
    t0, z = decode(env, wc)
    real_t0, real = decode(_real_twin(env_factory, g), wc)
    assert z.dtype == np.complex64 and t0 == real_t0
    # Power-of-two factors keep the reference exact.
    np.testing.assert_array_equal(z, real.astype(np.complex64) * np.complex64(factor))


def _real_twin(env_factory, g):
    """The same graph with the complex factor replaced by 1."""
    text = repr(env_factory(g))
    return g + (g >> 3) if text.startswith("EnvSum") else g


def test_real_factor_on_complex_child_scales_both_parts(wc):
    g = pw.Gaussian(10.0, 1.0, 0.5)
    z1 = decode(g * (1 + 2j), wc)[1]
    z2 = decode((g * (1 + 2j)) * 2, wc)[1]
    np.testing.assert_array_equal(z2, z1 * np.complex64(2))


ALL_KINDS = [
    lambda: pw.Gaussian(10.0, 1.0, 0.5),
    lambda: pw.GaussianDRAG(11.0, 1.0, 0.8, 0.3, 0.05, 0.4),
    lambda: pw.CosineDRAG(12.2, 3.0, 0.6, 0.2, -0.03, 1.1),
    lambda: pw.Triangle(8.1, 4.0, 1.0, True),
    lambda: pw.Rect(9.3, 2.0, 0.25),
    lambda: pw.Flattop(7.0, 4.0, 0.5, 1.0, 0.7),
    lambda: pw.RippleRect(8.0, 5.0, 0.9, 0.5, 0.1, 0.05, 0.0, 0.02),
    lambda: pw.mix(pw.Gaussian(10.5, 1.0, 1.0), 0.1, 0.3, False),
]


@pytest.mark.parametrize("kind", range(len(ALL_KINDS)))
@pytest.mark.parametrize("wrap", ["plain", "shift", "real", "complex", "both"])
def test_sum_of_any_child_kind_equals_its_parts(kind, wrap):
    # Sums take a fast path for children that are one scaled cached vector; every kind of
    # node, bare or under shifts and products, must accumulate exactly as decoded alone.
    wc = pw.WaveCache(0.25)
    wrappers = {
        "plain": lambda e: e,
        "shift": lambda e: e >> 0.75,
        "real": lambda e: e * 1.5,
        "complex": lambda e: e * (0.5 - 0.25j),
        "both": lambda e: (e >> -1.25) * 2.0,
    }
    child = wrappers[wrap](ALL_KINDS[kind]())
    other = pw.Gaussian(20.0, 1.0, 0.5)
    total = child + other
    mode = (lambda e: e * (1 + 0j)) if total.is_complex() else (lambda e: e)
    parts = [decode(mode(child), wc), decode(mode(other), wc)]
    t0, y = decode(total, wc)
    ref_t0, ref = place(parts, 0.25)
    assert t0 == ref_t0
    np.testing.assert_array_equal(y, ref)


@pytest.mark.parametrize("complex_mode", [False, True], ids=["real", "complex"])
def test_repeated_primitives_along_a_sum_equal_their_parts(complex_mode):
    # Children repeating the primitive of the child before at the same grid offset share its
    # shape; anything else (another offset, another primitive with equal parameters, one whose
    # exact width only rounds to the same key, nested shifts) must still get its own.
    wc = pw.WaveCache(0.25)
    g = pw.Gaussian(10.0, 1.0, 0.5)
    twin = pw.Gaussian(10.0, 1.0, 0.5)
    near = pw.Gaussian(10.0, 1.0 + 1e-9, 0.75)
    decode(near >> 0.3, wc)
    children = [
        g >> 1.0,
        g >> 2.0,
        g >> 2.1,
        g >> 3.1,
        g >> 3.0,
        twin >> 4.0,
        g >> 5.0,
        near >> 0.25,
        near >> 1.25,
        g >> 6.0,
        (g >> 0.5) >> 6.5,
        g >> 7.0,
        g >> -3.0,
        g >> 8.0,
    ]
    if complex_mode:
        children.append(pw.GaussianDRAG(30.0, 1.0, 0.8, 0.3, 0.05, 0.4))
    total = children[0]
    for c in children[1:]:
        total = total + c
    mode = (lambda e: e * (1 + 0j)) if complex_mode else (lambda e: e)
    parts = [decode(mode(c), wc) for c in children]
    t0, y = decode(total, wc)
    ref_t0, ref = place(parts, 0.25)
    assert t0 == ref_t0
    assert y.tobytes() == ref.tobytes()
