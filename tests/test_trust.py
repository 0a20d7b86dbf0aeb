"""Inputs that used to crash, stall, blow up memory or give history-dependent samples.

Whatever could take the interpreter down or run away runs in a subprocess under a memory
limit and a timeout (`run_isolated`, over tests/isolated.py), so a regression fails one test,
not the suite.
"""

import math
import struct
import textwrap

import isolated
import numpy as np
import pytest

import pulsewave as pw
from helpers import decode, gaussian_ref

# ------------------------------------------------------------------ isolation helper

ISOLATED_PRELUDE = """
import pickle, struct, sys, threading
import numpy as np
import pulsewave as pw

def doubling(levels, leaf):
    # `levels` sums, each holding the next node twice, over one leaf: 2**levels paths.
    recs = struct.pack("<Q", levels + 1) + struct.pack("<BQ", 11, 2) * levels + leaf
    return recs + b"".join(struct.pack("<II", i + 1, i + 1) for i in range(levels))

def node_count(env):
    return struct.unpack_from("<Q", pw.serialization(env))[0]
"""


def run_isolated(code, memory_mib=1024, timeout=60):
    """Runs `code` (after ISOLATED_PRELUDE) in the shared isolated harness, under a memory cap
    and a timeout; returns what it printed. Fails the test on a crash, a stall or an error."""
    outcome = isolated.run_isolated(
        ISOLATED_PRELUDE + textwrap.dedent(code), timeout=timeout, memory=memory_mib << 20
    )
    assert outcome.clean and outcome.raised is None, outcome.describe()
    return "\n".join(
        line for line in outcome.stdout.splitlines() if not line.startswith(isolated.MARKER)
    )


def doubling(levels, leaf):
    recs = struct.pack("<Q", levels + 1) + struct.pack("<BQ", 11, 2) * levels + leaf
    return recs + b"".join(struct.pack("<II", i + 1, i + 1) for i in range(levels))


RECT = struct.pack("<Bddf", 4, 0.0, 4.0, 1.0)
GAUSS = struct.pack("<Bddf", 0, 10.0, 1.0, 1.0)


# ------------------------------------------------------------------ deep graphs, small stacks

DEEP_GRAPH = """
deep = pw.Gaussian(0.0, 1.0, 1.0)
try:
    while True:
        deep = deep >> 1.0 if type(deep) is pw.EnvMix else pw.mix(deep, 0.1, 0.0, True)
except RuntimeError:
    pass
data = pw.serialization(deep)
wc = pw.WaveCache(0.5)
done = []
threading.stack_size(64 * 1024)
"""


# Dropping a read-back 1000-level graph still frees it recursively: within 64 KiB in a normal
# build, but not with AddressSanitizer's larger frames.
_FREES_DEEP_GRAPH = pytest.mark.skipif(
    isolated.under_asan(), reason="recursive destruction of 1000 levels exceeds 64 KiB under ASan"
)


@pytest.mark.parametrize(
    "call",
    [
        "len(repr(deep))",
        "len(np.asarray(pw.decode_envelope(deep, wc)[1]))",
        pytest.param("type(pw.deserialization(data)).__name__", marks=_FREES_DEEP_GRAPH),
        pytest.param("type(pickle.loads(pickle.dumps(deep))).__name__", marks=_FREES_DEEP_GRAPH),
    ],
    ids=["repr", "decode", "deserialization", "pickle"],
)
def test_thousand_level_graph_in_a_thread_with_a_small_stack(call):
    out = run_isolated(
        DEEP_GRAPH
        + f"""
def work():
    done.append({call})
worker = threading.Thread(target=work)
worker.start()
worker.join()
assert done, "the walk failed in the thread"
print(done[0])
"""
    )
    assert out.strip()


def test_deep_graph_errors_come_back_from_the_sampling_thread():
    # Over 24 levels decoding runs on a thread of its own; its exceptions still reach Python.
    env = pw.Rect(0.0, -5.0, 1.0)
    for _ in range(40):
        env = pw.mix(env, 0.0, 0.0, True)
    with pytest.raises(ValueError, match="Rect"):
        pw.decode_envelope(env, pw.WaveCache(1.0))


# ------------------------------------------------------------------ shared sub-graphs


@pytest.mark.parametrize(
    "op, copies",
    [
        ("env * 2.0", 1),
        ("env * 1j", 1),
        ("env >> 1.5", 1),
        ("pw.mix(env, 0.1, 0.0, True)", 2),  # each leaf gains an EnvMix and a MixExp
        ("pw.align(env, np.array([0.0, 1.0, 2.0]))", 3),
        ("pw.align(env, np.array([0.0, 1.0]), np.array([1.0, -1.0], np.float32))", 4),
    ],
)
def test_operations_keep_the_sharing_of_a_454_byte_graph(op, copies):
    # 25 nested two-way sums over one Rect: 2**25 paths in 27 nodes.
    out = run_isolated(
        f"""
data = doubling(25, {RECT!r})
assert len(data) == 454
env = pw.deserialization(data)
result = {op}
print(node_count(result))
"""
    )
    assert int(out) <= 27 * (copies + 1)


@pytest.fixture
def shared():
    """Three nested two-way sums over one Gaussian (8 paths), and the same as a flat sum."""
    env = pw.deserialization(doubling(3, GAUSS))
    flat = sum([pw.Gaussian(10.0, 1.0, 1.0)] * 8)
    return env, flat


@pytest.mark.parametrize(
    "op",
    [
        lambda e: e * 2.0,
        lambda e: e * (0.5 - 1j),
        lambda e: e >> 2.5,
        lambda e: (e * 2.0) >> 0.5,
        lambda e: pw.mix(e, 0.1, 0.3, False) >> 1.0,
        lambda e: pw.align(e, np.array([0.0, 3.5])),
    ],
    ids=["mul", "mulc", "shift", "mul-shift", "mix", "align"],
)
def test_shared_graph_transforms_sample_like_their_flat_twin(shared, op):
    env, flat = shared
    wc = pw.WaveCache(0.5)
    t_env, y_env = decode(op(env), wc)
    t_flat, y_flat = decode(op(flat), wc)
    assert t_env == t_flat
    np.testing.assert_allclose(y_env, y_flat, rtol=1e-6, atol=1e-6)


def test_align_keeps_a_shared_nested_sum_as_one_child(shared):
    env, _ = shared
    out = pw.align(env, np.array([0.0, 1.0]))
    # The root keeps its two links to one aligned copy of the shared inner sum.
    data = pw.serialization(out)
    assert struct.unpack_from("<Q", data)[0] == 4 + 2
    t0, y = decode(out, pw.WaveCache(0.5))
    times = t0 + 0.5 * np.arange(len(y))
    ref = gaussian_ref(times, 10.0, 1.0, 8.0) + gaussian_ref(times, 11.0, 1.0, 8.0)
    np.testing.assert_allclose(y, ref, rtol=1e-5, atol=1e-6)


# ------------------------------------------------------------------ read back, pay to sample


def test_module_reads_back_what_it_pickles():
    # A 991-level chain aligned over 70,000 shifts: 1.2 MB, 1.4e8 nodes along all paths.
    out = run_isolated(
        """
g = pw.Gaussian(0.0, 1.0, 1.0)
for _ in range(495):
    g = pw.mix(g, 0.0, 0.0, True) >> 0.0
env = pw.align(g, np.arange(70000.0))
data = pickle.dumps(env)
back = pickle.loads(data)
assert pw.serialization(back) == pw.serialization(env)
print(len(data))
""",
        memory_mib=2048,
    )
    assert int(out) > 1_000_000


@pytest.mark.parametrize(
    "levels, leaf, resolution, longest_repr",
    [
        (60, GAUSS, 0.5, 400),  # 2**60 paths in ~1 kB; repr abbreviated
        (4, struct.pack("<Bddf", 4, 0.0, 1e8, 1.0), 1.0, 1000),  # 16 paths over 1e8 samples
    ],
    ids=["many-paths", "long-leaf"],
)
def test_costly_graph_reads_back_and_fails_before_sampling(levels, leaf, resolution, longest_repr):
    # Under 256 MiB the refusal must come before anything of size is allocated.
    run_isolated(
        f"""
data = doubling({levels}, {leaf!r})
env = pw.deserialization(data)
assert pw.serialization(env) == data
wc = pw.WaveCache({resolution})
try:
    pw.decode_envelope(env, wc)
except ValueError as err:
    assert "sampling_budget" in str(err), err
else:
    raise AssertionError("decoding must be refused")
assert "realCache:\\n\\n" in repr(wc)  # nothing sampled
text = repr(env)
assert text.startswith("EnvSum(EnvSum(") and len(text) < {longest_repr}, text
""",
        memory_mib=256,
    )


def test_sampling_budget_is_the_callers_to_raise():
    env = pw.deserialization(doubling(6, GAUSS))  # 64 paths to one Gaussian
    wc = pw.WaveCache(0.5)
    assert wc.sampling_budget == 2**29
    wc.sampling_budget = 1000
    with pytest.raises(ValueError, match="wc.sampling_budget = "):
        pw.decode_envelope(env, wc)
    wc.sampling_budget = 10**7
    t0, y = decode(env, wc)
    times = t0 + 0.5 * np.arange(len(y))
    np.testing.assert_allclose(y, 64 * gaussian_ref(times, 10.0, 1.0, 1.0), rtol=1e-6)
    with pytest.raises(TypeError):
        wc.sampling_budget = -1


def test_budget_is_measured_again_when_a_sum_grows():
    g = pw.Gaussian(10.0, 1.0, 1.0)
    wc = pw.WaveCache(0.5)
    train = g + (g >> 1.0)
    decode(train, wc)
    wc.sampling_budget = 1000
    decode(train, wc)  # two pulses fit
    for k in range(2, 40):
        train += g >> float(k)
    with pytest.raises(ValueError, match="sampling budget"):
        pw.decode_envelope(train, wc)


def test_repr_of_a_normal_graph_is_written_out_in_full():
    g = pw.Gaussian(0.0, 1.0, 1.0)
    env = pw.align(pw.mix(g * 2.0, 0.1, 0.0, True) + g, np.arange(3.0))
    assert (
        repr(env)
        == "EnvSum("
        + ", ".join(["EnvProd(EnvShift(EnvMix(Gaussian)))"] * 3 + ["EnvShift(Gaussian)"] * 3)
        + ")"
    )


# ------------------------------------------------------------------ linear sums


def test_sum_over_many_pulses_is_linear():
    # Quadratic copying took minutes here; a stall fails through the timeout.
    out = run_isolated(
        """
pulses = [pw.Gaussian(3.0 * k, 1.0, 1.0) for k in range(300_000)]
total = sum(pulses)
print(repr(total).count("Gaussian"))
""",
        memory_mib=2048,
        timeout=120,
    )
    assert int(out) == 300_000


def test_sums_sharing_a_child_list_stay_independent():
    a, b, c, d, e = (pw.Gaussian(10.0 * k, 1.0, 1.0) for k in range(5))
    ab = a + b
    abc = ab + c  # appends to ab's list in place
    ab_d = ab + d  # ab is no longer the tip: copies
    ab += e  # in place, on ab alone
    assert repr(ab).count("Gaussian") == 3
    assert repr(abc).count("Gaussian") == repr(ab_d).count("Gaussian") == 3
    assert pw.serialization(abc) == pw.serialization(a + b + c)
    assert pw.serialization(ab_d) == pw.serialization(a + b + d)
    assert pw.serialization(ab) == pw.serialization(a + b + e)
    abc += abc
    assert repr(abc) == "EnvSum(" + ", ".join(["Gaussian"] * 6) + ")"
    assert pw.serialization(a + b + c) != pw.serialization(abc)


# ------------------------------------------------------------------ exact cache hits

LONG = 20_000.0  # 20 us in ns


def carrier_end_phase(env, wc):
    _, y = decode(env, wc)
    return np.angle(y[-3])


@pytest.mark.parametrize(
    "make, first, second",
    [
        (lambda df: pw.mix(pw.Rect(0.0, LONG, 1.0), df, 0.0, True), 0.1, 0.100003),
        (lambda df: pw.GaussianDRAG(0.0, LONG / 6, 1.0, 0.0, df, 0.0), 0.1, 0.100003),
        (lambda df: pw.CosineDRAG(0.0, LONG, 1.0, 0.0, df, 0.0), 0.1, 0.100003),
        (lambda c: pw.GaussianDRAG(0.0, 10.0, 1.0, c, 0.0, 0.0), 1e-7, 1.04e-7),
        (lambda w: pw.Flattop(3 * w, 10.0, w, w, 1.0), 1.0, 1.000004),  # both start at 0
        (lambda w: pw.RippleRect(0.0, 10.0, 1.0, 1.0, w, 0.0, 0.0, 0.0), 0.1, 0.100004),
        (lambda t: pw.Triangle(0.0, t, 1.0, True), 10.0, 10.000004),
        (lambda b: pw.Kaiser(0.0, 10.0, 1.0, b), 5.0, 5.000004),
        (lambda b: pw.drag(pw.Hann(0.0, 10.0, 1.0), b), 1e-7, 1.04e-7),
    ],
    ids=[
        "mix-df",
        "gaussdrag-df",
        "cosdrag-df",
        "drag-coef",
        "flattop-w",
        "ripple",
        "triangle",
        "kaiser-beta",
        "drag-beta",
    ],
)
def test_samples_do_not_depend_on_what_was_cached_before(make, first, second):
    wc = pw.WaveCache(0.5)
    decode(make(first), wc)
    keys = repr(wc)
    _, after = decode(make(second), wc)
    _, fresh = decode(make(second), pw.WaveCache(0.5))
    np.testing.assert_array_equal(after, fresh)
    assert repr(wc) == keys  # the rounded key is shared; the shape is not


def test_long_carrier_phase_matches_the_closed_form_after_a_neighbour():
    wc = pw.WaveCache(0.5)
    decode(pw.mix(pw.Rect(0.0, LONG, 1.0), 0.1, 0.0, True), wc)
    t0, y = decode(pw.mix(pw.Rect(0.0, LONG, 1.0), 0.100003, 0.0, True), wc)
    t = t0 + 0.5 * np.arange(len(y) - 2)
    expected = np.exp(-2j * np.pi * 0.100003 * t)
    np.testing.assert_allclose(y[: len(t)], expected, atol=2e-3)


@pytest.mark.parametrize(
    "coefs",
    [(1e11, -1e11), (math.nan, 1e11), (1e11, math.nan), (math.inf, -math.inf)],
)
def test_parameters_beyond_the_key_are_never_cached(coefs):
    wc = pw.WaveCache(0.5)
    for coef in coefs:
        env = pw.GaussianDRAG(10.0, 1.0, 1.0, coef, 0.0, 0.0)
        _, y = decode(env, wc)
        _, fresh = decode(env, pw.WaveCache(0.5))
        np.testing.assert_array_equal(y, fresh)
    assert "      [" not in repr(wc)  # no key was stored


# ------------------------------------------------------------------ grid steps


@pytest.mark.parametrize("resolution", [1 / 3, 1 / 2.4, 0.123456789, 2.5e-5 + 1e-12])
def test_fractional_grid_step_is_refused_with_advice(resolution):
    wc = pw.WaveCache(resolution)
    with pytest.raises(ValueError, match="whole number of time quanta"):
        pw.decode_envelope(pw.Gaussian(1e6, 1.0, 1.0), wc)


@pytest.mark.parametrize("resolution", [1e-5, 0.02, 0.1, 0.3, 0.5, 1.0, 1 / 1000, 4096.0])
def test_whole_grid_steps_place_peaks_exactly_at_large_times(resolution):
    wc = pw.WaveCache(resolution)
    steps = 7 * 10**5
    centre = steps * resolution
    t0, y = decode(pw.Gaussian(centre, 4 * resolution, 1.0), wc)
    k = int(np.argmax(y))
    assert abs(t0 + k * resolution - centre) < 1e-5 * max(1.0, centre * 1e-12) + 5e-6
    assert y[k] == np.float32(1.0)
