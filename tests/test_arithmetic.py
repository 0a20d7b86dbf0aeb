import math
import warnings

import numpy as np
import pytest

import pulsewave as pw
from helpers import decode, graph


@pytest.fixture
def prims():
    return [pw.Gaussian(10.0 * k, 1.0, 1.0) for k in range(1, 5)]


@pytest.mark.parametrize("zero", [0, 0.0, -0.0])
def test_adding_zero_returns_the_same_object(prims, zero):
    e = prims[0]
    assert (e + zero) is e
    assert (zero + e) is e


@pytest.mark.parametrize("x", [1, 1.0, math.nan, -2.5])
@pytest.mark.parametrize("op", [lambda e, x: e + x, lambda e, x: x + e], ids=["add", "radd"])
def test_adding_a_non_zero_number_is_refused(prims, x, op):
    with pytest.raises(ValueError) as err:
        op(prims[0], x)
    assert str(err.value) == "Cannot add a non-zero constant to an envelope"


@pytest.mark.parametrize(
    "build",
    [
        lambda a, b, c, d: a + (b + c),
        lambda a, b, c, d: (a + b) + c,
        lambda a, b, c, d: sum([a, b, c]),
    ],
)
def test_sums_are_flat(prims, build):
    a, b, c, d = prims
    s = build(a, b, c, d)
    assert type(s) is pw.EnvSum
    assert repr(s) == "EnvSum(Gaussian, Gaussian, Gaussian)"


def test_sum_of_sums_and_growth_in_place(prims):
    a, b, c, d = prims
    assert repr((a + b) + (c + d)) == "EnvSum(Gaussian, Gaussian, Gaussian, Gaussian)"
    s = a + b
    alias = s
    s += c
    assert s is alias and repr(alias).count("Gaussian") == 3
    u = s + d
    assert repr(s).count("Gaussian") == 3 and repr(u).count("Gaussian") == 4
    s += s
    assert repr(s).count("Gaussian") == 6
    assert sum([]) == 0


def test_iadd_on_a_non_sum_is_refused(prims):
    x = prims[0]
    with pytest.raises(RuntimeError) as err:
        x += prims[1]
    assert str(err.value) == "This situation is not allowed"
    x = x + prims[1]
    assert type(x) is pw.EnvSum


@pytest.mark.parametrize(
    "op",
    [
        lambda e, f: e * f,
        lambda e, f: e + "x",
        lambda e, f: e - f,
        lambda e, f: -e,
        lambda e, f: e / 2,
        lambda e, f: e << 1.0,
    ],
)
def test_unsupported_operands_raise_type_error(prims, op):
    with pytest.raises(TypeError):
        op(prims[0], prims[1])
    s = prims[0] + prims[1]
    with pytest.raises(TypeError):
        s += 1.0


@pytest.mark.parametrize(
    "build, cls, text, factor, shift",
    [
        (lambda e: (e * 2) * 3, pw.RealEnvProd, "EnvProd(Gaussian)", 6.0, 0.0),
        (lambda e: (e * 2) * 1j, pw.COMPLEXEnvProd, "EnvProd(Gaussian)", 2j, 0.0),
        (lambda e: (e * 2) * 0.5j, pw.COMPLEXEnvProd, "EnvProd(Gaussian)", 1j, 0.0),
        (lambda e: (e * 1j) * 1j, pw.COMPLEXEnvProd, "EnvProd(Gaussian)", -1 + 0j, 0.0),
        (lambda e: (e * 1j) * 3, pw.COMPLEXEnvProd, "EnvProd(Gaussian)", 3j, 0.0),
        (lambda e: (e >> 1) >> 2, pw.EnvShift, "EnvShift(Gaussian)", 1.0, 3.0),
        (lambda e: (e * 2) >> 1, pw.RealEnvProd, "EnvProd(EnvShift(Gaussian))", 2.0, 1.0),
        (lambda e: (e >> 1) * 2, pw.RealEnvProd, "EnvProd(EnvShift(Gaussian))", 2.0, 1.0),
        (lambda e: ((e >> 1) * 2) >> 1, pw.RealEnvProd, "EnvProd(EnvShift(Gaussian))", 2.0, 2.0),
        (lambda e: e * 1, pw.RealEnvProd, "EnvProd(Gaussian)", 1.0, 0.0),
        (lambda e: e >> 0, pw.EnvShift, "EnvShift(Gaussian)", 1.0, 0.0),
    ],
    ids=[
        "real-real",
        "real-complex",
        "real-complex-to-unit",
        "complex-complex",
        "complex-real",
        "shift-shift",
        "real-shift",
        "shift-real",
        "shift-real-shift",
        "times-one",
        "shift-zero",
    ],
)
def test_normal_form_of_products_and_shifts(prims, wc, build, cls, text, factor, shift):
    e = prims[0]
    _, base = decode(e, wc)
    env = build(e)
    assert type(env) is cls and repr(env) == text
    assert env is not e
    t0, y = decode(env, wc)
    assert t0 == 7.0 + shift
    expected = (
        base.astype(np.complex64) * np.complex64(factor)
        if isinstance(factor, complex)
        else base * np.float32(factor)
    )
    np.testing.assert_array_equal(y, expected)


@pytest.mark.parametrize(
    "build, text, is_complex",
    [
        (lambda a, b: (a + b) * 2, "EnvSum(EnvProd(Gaussian), EnvProd(Gaussian))", False),
        (lambda a, b: (a + b) * 1j, "EnvSum(EnvProd(Gaussian), EnvProd(Gaussian))", True),
        (lambda a, b: (a + b) >> 5, "EnvSum(EnvShift(Gaussian), EnvShift(Gaussian))", False),
    ],
    ids=["real", "complex", "shift"],
)
def test_products_and_shifts_of_sums_distribute(prims, build, text, is_complex):
    env = build(*prims[:2])
    assert type(env) is pw.EnvSum and repr(env) == text
    assert env.is_complex() == is_complex


def test_operator_overloads_pick_real_or_complex(prims):
    e = prims[0]
    assert type(e * 2) is pw.RealEnvProd and type(2 * e) is pw.RealEnvProd
    assert type(e * 2.5) is pw.RealEnvProd and type(e * np.float64(2)) is pw.RealEnvProd
    assert type(e * 2j) is pw.COMPLEXEnvProd and type(2j * e) is pw.COMPLEXEnvProd
    assert type(e * complex(2, 0)) is pw.COMPLEXEnvProd
    assert type(e >> 1) is pw.EnvShift and type(e >> np.float32(1)) is pw.EnvShift


def test_real_factor_is_held_as_float32(prims, wc):
    e = prims[0]
    _, base = decode(e, wc)
    _, y = decode(e * 0.1, wc)
    np.testing.assert_array_equal(y, base * np.float32(0.1))


@pytest.mark.parametrize(
    "factor, kind, value",
    [
        (np.complex64(0.5j), "complex", 0.5j),
        (np.complex128(0.5j), "complex", 0.5j),
        (np.clongdouble(0.25 - 0.5j), "complex", 0.25 - 0.5j),
        (np.array(2j, np.complex64), "complex", 2j),
        (np.complex64(3), "complex", 3 + 0j),
        # Real values keep the real product and its float32 narrowing.
        (np.float32(0.1), "real", float(np.float32(0.1))),
        (np.float64(0.1), "real", float(np.float32(0.1))),
        (np.int64(-3), "real", -3.0),
        (np.array(0.1), "real", float(np.float32(0.1))),
        (True, "real", 1.0),
    ],
    ids=lambda v: repr(v) if not isinstance(v, str) else None,
)
@pytest.mark.parametrize("side", ["left", "right"])
def test_numpy_factor_reaches_the_operation_of_its_kind(prims, factor, kind, value, side):
    e = prims[0]
    # Recorded, not raised: an error would itself make the real overload fail to match.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        env = e * factor if side == "left" else e.__rmul__(factor)
    assert not caught
    assert type(env) is {"real": pw.RealEnvProd, "complex": pw.COMPLEXEnvProd}[kind]
    assert graph(env)[:2] == (kind, value)
