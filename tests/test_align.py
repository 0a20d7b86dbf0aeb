import struct
import warnings

import numpy as np
import pytest

import pulsewave as pw
from helpers import decode, gaussian_ref, graph


def children(env):
    tree = graph(env)
    assert tree[0] == "sum"
    return tree[1]


def leaf_index(node):
    while node[0] in ("shift", "real", "complex"):
        node = node[2]
    return node[1]


@pytest.fixture
def g():
    return pw.Gaussian(0.0, 1.0, 1.0)


def f32(x):
    return float(np.float32(x))


# ---- array arguments and overload resolution ----------------------------------------------

DT = np.array([0.0, 2.0])


@pytest.mark.parametrize(
    "dt, amp, kind, factors, warns",
    [
        (DT, np.array([0.5, 0.1], np.float32), "real", [0.5, f32(0.1)], False),
        (DT, np.array([1j, 0.5 - 2j], np.complex64), "complex", [1j, 0.5 - 2j], False),
        # A non-contiguous complex64 view still matches without conversion.
        (DT, np.array([1j, 7, 0.5 - 2j, 7], np.complex64)[::2], "complex", [1j, 0.5 - 2j], False),
        (DT, np.array([0.5, 0.1]), "real", [0.5, f32(0.1)], False),
        (DT, np.array([3, -1], np.int64), "real", [3.0, -1.0], False),
        (DT, [0.5, 0.1], "real", [0.5, f32(0.1)], False),
        # Complex values of any kind reach the complex overload, never the real one.
        (DT, np.array([1j, 0.5 - 2j]), "complex", [1j, 0.5 - 2j], False),
        (DT, np.array([1j, 0.5 - 2j], ">c8"), "complex", [1j, 0.5 - 2j], False),
        (DT, np.array([1j, 0.5 - 2j], np.clongdouble), "complex", [1j, 0.5 - 2j], False),
        (DT, [1j, 0.5], "complex", [1j, 0.5], False),
        # A dt that needs conversion defers every overload to the converting pass.
        ([0.0, 2.0], np.array([1j, 0.5 - 2j], np.complex64), "complex", [1j, 0.5 - 2j], False),
        ([0.0, 2.0], np.array([0.5, 0.1], np.float32), "real", [0.5, f32(0.1)], False),
    ],
    ids=[
        "float32",
        "complex64",
        "complex64-strided",
        "float64",
        "int64",
        "list",
        "complex128",
        "complex64-byteswapped",
        "clongdouble",
        "list-of-complex",
        "complex64-with-list-dt",
        "float32-with-list-dt",
    ],
)
def test_amplitude_overload_table(g, dt, amp, kind, factors, warns):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = pw.align(g, dt, amp)
    assert any(issubclass(w.category, np.exceptions.ComplexWarning) for w in caught) == warns
    assert type(result) is pw.EnvSum
    nodes = children(result)
    assert [n[0] for n in nodes] == [kind, kind]
    assert [n[1] for n in nodes] == factors
    assert [n[2][1] for n in nodes] == [0.0, 2.0]


@pytest.mark.parametrize(
    "dt, expected",
    [
        ([0.0, 1e-8], [0.0, 1e-8]),
        (np.array([0.0, 1e-8]), [0.0, 1e-8]),
        (np.array([0.1, 0.2], np.float32), [f32(0.1), f32(0.2)]),
        (np.array([1, 2], np.int32), [1.0, 2.0]),
        (np.arange(6.0)[::2], [0.0, 2.0, 4.0]),
        (np.arange(4.0)[::-1], [3.0, 2.0, 1.0, 0.0]),
        (np.arange(6.0).reshape(3, 2)[:, 1], [1.0, 3.0, 5.0]),
        (np.array([1.5, 2.5], dtype=">f8"), [1.5, 2.5]),
        (np.array([], np.float64), []),
        ([], []),
    ],
    ids=[
        "list",
        "float64",
        "float32",
        "int32",
        "step2",
        "reversed",
        "column",
        "big-endian",
        "empty",
        "empty-list",
    ],
)
def test_shifts_are_read_in_their_own_order(g, dt, expected):
    nodes = children(pw.align(g, dt))
    assert [n[0] for n in nodes] == ["shift"] * len(expected)
    assert [n[1] for n in nodes] == expected


def test_unaligned_view_is_read_safely(g):
    raw = np.zeros(8 * 3 + 1, np.uint8)
    dt = raw[1:].view(np.float64)
    dt[:] = [1.0, 2.0, 3.0]
    assert not dt.flags.aligned
    assert [n[1] for n in children(pw.align(g, dt))] == [1.0, 2.0, 3.0]


def test_values_are_copied_before_the_call_returns(g):
    dt = np.array([1.0, 2.0])
    amp = np.array([0.5, 0.25], np.float32)
    result = pw.align(g, dt, amp)
    dt[:] = 99.0
    amp[:] = 99.0
    assert [(n[1], n[2][1]) for n in children(result)] == [(0.5, 1.0), (0.25, 2.0)]


@pytest.mark.parametrize(
    "args",
    [
        (5e-9,),
        (None,),
        (np.float64(1.0),),
        (np.array(1.0),),
        ([0.0, 1.0], 2.0),
        (np.array([0.0, 1.0]), np.array(2.0, np.complex64)),
    ],
    ids=["float", "None", "numpy-scalar", "0d-array", "scalar-real-amp", "0d-complex-amp"],
)
def test_zero_dimensional_arguments_raise_index_error(g, args):
    with pytest.raises(IndexError) as info:
        pw.align(g, *args)
    assert str(info.value) == "invalid axis: 0 (ndim = 0)"


@pytest.mark.parametrize(
    "args, name",
    [
        ((np.zeros((2, 2)),), "dt"),
        ((np.zeros((2, 1)),), "dt"),
        ((np.zeros(2), np.ones((2, 1), np.float32)), "amp"),
        ((np.zeros(2), np.ones((2, 2), np.complex64)), "amp"),
    ],
)
def test_multidimensional_arrays_are_refused(g, args, name):
    with pytest.raises(ValueError, match=f"^{name} must be a one-dimensional array, not ndim = 2$"):
        pw.align(g, *args)


@pytest.mark.parametrize(
    "env, args",
    [
        (pw.Gaussian(0.0, 1.0, 1.0), ("abc",)),
        (pw.Gaussian(0.0, 1.0, 1.0), ([0.0], object())),
        (None, ([0.0],)),
        (None, ([0.0], np.ones(1, np.complex64))),
    ],
    ids=["string-dt", "object-amp", "None-env", "None-env-amp"],
)
def test_unmatched_arguments_raise_type_error(env, args):
    with pytest.raises(TypeError):
        pw.align(env, *args)


@pytest.mark.parametrize("dtype", [np.float32, np.complex64])
@pytest.mark.parametrize("empty_input", [False, True])
def test_amplitude_length_mismatch(g, dtype, empty_input):
    env = pw.align(g, []) if empty_input else g + (g >> 3.0)
    with pytest.raises(RuntimeError, match=r"^dt and amp must have the same size\.$"):
        pw.align(env, np.array([0.0, 1.0, 2.0]), np.ones(2, dtype))


# ---- structure of the result ----------------------------------------------------------------


def test_single_shift_of_zero_still_builds_a_node(g):
    result = pw.align(g, [0.0])
    assert type(result) is pw.EnvSum
    assert graph(result) == ("sum", [("shift", 0.0, ("Gaussian", 2, 0.0, 1.0, 1.0))])


def test_unit_amplitude_still_builds_a_product(g):
    (node,) = children(pw.align(g, [0.0], np.ones(1, np.float32)))
    assert node[:2] == ("real", 1.0) and node[2][:2] == ("shift", 0.0)


def test_shift_of_a_shift_adds_and_shares_the_child(g):
    nodes = children(pw.align(g >> 1.0, [0.0, 2.0]))
    assert [n[:2] for n in nodes] == [("shift", 1.0), ("shift", 3.0)]
    assert nodes[0][2] == nodes[1][2]  # same index: one Gaussian node


def test_sum_input_gives_flat_result_in_child_major_order():
    a = pw.Gaussian(0.0, 1.0, 1.0)
    b = pw.Rect(5.0, 2.0, 1.0)
    nodes = children(pw.align(a + b, np.array([10.0, 20.0]), np.array([1j, 2.0], np.complex64)))
    assert [(n[0], n[1], n[2][1], n[2][2][0]) for n in nodes] == [
        ("complex", 1j, 10.0, "Gaussian"),
        ("complex", 2.0, 20.0, "Gaussian"),
        ("complex", 1j, 10.0, "Rect"),
        ("complex", 2.0, 20.0, "Rect"),
    ]
    assert len({leaf_index(n) for n in nodes[:2]}) == 1
    assert len({leaf_index(n) for n in nodes[2:]}) == 1


def test_product_input_folds_amplitudes_into_its_factor(g):
    nodes = children(pw.align(g * 2.0, [1.0, 3.0], np.array([0.5, 3.0], np.float32)))
    assert [(n[0], n[1], n[2][:2]) for n in nodes] == [
        ("real", 1.0, ("shift", 1.0)),
        ("real", 6.0, ("shift", 3.0)),
    ]
    nodes = children(pw.align(g * 2.0, np.array([1.0]), np.array([1j], np.complex64)))
    assert nodes[0][:2] == ("complex", 2j)


def nested_sum_bytes():
    """EnvSum(EnvSum(G0, EnvSum(G1)), G2), a nesting only a byte string can produce."""

    def gauss(t0):
        return bytes([0]) + struct.pack("<ddf", t0, 1.0, 1.0)

    def esum(n):
        return bytes([11]) + struct.pack("<Q", n)

    records = esum(2) + esum(2) + gauss(0.0) + esum(1) + gauss(1.0) + gauss(2.0)
    links = struct.pack("<2I", 1, 5) + struct.pack("<2I", 2, 3) + struct.pack("<I", 4)
    return struct.pack("<Q", 6) + records + links


def test_nested_input_sums_are_flattened_at_every_depth():
    env = pw.deserialization(nested_sum_bytes())
    assert graph(env)[1][0][0] == "sum"  # the input really is nested
    nodes = children(pw.align(env, [10.0, 20.0]))
    assert [(n[0], n[1], n[2][2]) for n in nodes] == [
        ("shift", 10.0, 0.0),
        ("shift", 20.0, 0.0),
        ("shift", 10.0, 1.0),
        ("shift", 20.0, 1.0),
        ("shift", 10.0, 2.0),
        ("shift", 20.0, 2.0),
    ]


def test_empty_inputs_give_empty_sums(g):
    empty = pw.align(g, np.array([]))
    assert type(empty) is pw.EnvSum and graph(empty) == ("sum", [])
    assert graph(pw.align(empty, [1.0, 2.0])) == ("sum", [])
    assert graph(pw.align(empty, np.array([1.0]), np.ones(1, np.complex64))) == ("sum", [])


def test_result_is_a_new_sum_and_input_sum_is_untouched(g):
    s = g + (g >> 1.0)
    before = graph(s)
    result = pw.align(s, [0.0])
    assert result is not s
    assert graph(s) == before


# ---- samples ----------------------------------------------------------------------------------

SHIFTS = np.array([0.0, 1.5, 4.0, 4.5, 12.0])


def test_decoded_train_matches_closed_form_and_shifted_copies(g, wc):
    t0, y = decode(pw.align(g, SHIFTS), wc)
    times = t0 + 0.5 * np.arange(len(y))
    ref = sum(gaussian_ref(times, dt, 1.0, 1.0).astype(np.float64) for dt in SHIFTS)
    np.testing.assert_allclose(y, ref, rtol=1e-6, atol=1e-7)

    copies = sum((g >> dt for dt in SHIFTS[1:]), g >> SHIFTS[0])
    t1, z = decode(copies, wc)
    assert t1 == t0
    np.testing.assert_array_equal(y, z)


def test_decoded_complex_train_matches_closed_form(wc):
    g = pw.Gaussian(1.0, 1.0, 0.5)
    amp = np.exp(1j * np.linspace(0.0, 3.0, len(SHIFTS))).astype(np.complex64)
    t0, y = decode(pw.align(g, SHIFTS, amp), wc)
    assert y.dtype == np.complex64
    times = t0 + 0.5 * np.arange(len(y))
    ref = sum(a * gaussian_ref(times, 1.0 + dt, 1.0, 0.5) for dt, a in zip(SHIFTS, amp))
    np.testing.assert_allclose(y, ref, rtol=1e-5, atol=1e-6)


def test_drag_train_equals_sum_of_scaled_copies(wc):
    drag = pw.GaussianDRAG(0.0, 10.0, 1.0, 0.2, 0.0, 0.0)
    dt = np.arange(50.0, 600.0, 100.0)
    amp = np.exp(1j * np.linspace(0, 6.28, len(dt))).astype(np.complex64)
    t0, y = decode(pw.align(drag, dt, amp), wc)
    parts = [decode((drag >> t) * complex(a), wc) for t, a in zip(dt, amp)]
    ref = np.zeros_like(y)
    for ts, z in parts:
        i = int(round((ts - t0) / 0.5))
        ref[i : i + len(z)] += z
    np.testing.assert_allclose(y, ref, rtol=1e-6, atol=1e-6)
