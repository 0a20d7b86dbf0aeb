"""Export to instrument words: windows, codes, markers, mixer correction, filters, tables.

References are computed here with NumPy and SciPy from the decoded float samples
(decode_envelope) and hand formulas, never from the export code itself.
"""

import copy
import pickle
import subprocess
import sys
import textwrap

import numpy as np
import pytest
from isolated import run_isolated

import pulsewave as pw

RES = 0.5


@pytest.fixture
def wc():
    return pw.WaveCache(RES)


def decoded(env, wc):
    """Decoded samples and the grid index of sample 0."""
    t0, buf = pw.decode_envelope(env, wc)
    return int(round(t0 / wc.resolution())), np.asarray(buf)


def codes_ref(x, fmt, factor=1.0):
    """Round half to even of x * max_code / full_scale, in double precision, saturated."""
    m = fmt.max_code / fmt.full_scale * factor
    v = np.rint(np.asarray(x).astype(np.float64) * m)
    return np.clip(v, -fmt.max_code, fmt.max_code).astype(np.int16)


def placed_ref(env, wc, first, length):
    """The envelope's decoded samples on grid indices [first, first + length), zeros elsewhere."""
    k, x = decoded(env, wc)
    out = np.zeros(length, dtype=x.dtype)
    for j, value in enumerate(x):
        if 0 <= k + j - first < length:
            out[k + j - first] = value
    return out


def interleaved(z):
    return np.column_stack([z.real, z.imag]).ravel()


def raises(kind, call, *texts):
    with pytest.raises(kind) as err:
        call()
    for text in texts:
        assert text in str(err.value), str(err.value)


# --- windows ------------------------------------------------------------------------------

G = pw.Gaussian(10.0, 1.0, 0.5)  # decodes to 14 samples, grid indices 14 to 27


@pytest.mark.parametrize(
    "fmt_args, window, first, length",
    [
        ({}, (), 14, 14),  # the envelope's own samples
        ({"granularity": 16}, (), 14, 16),  # length up to the granularity
        ({"granularity": 16, "min_samples": 40}, (), 14, 48),  # minimum, then granularity
        ({"granularity": 16, "align_start": True}, (), 0, 32),  # start down to 16 * 0
        ({}, (7.2, 13.0), 14, 12),  # off-grid start: the grid point before it
        ({}, (7.0, 13.1), 14, 13),  # off-grid end: the grid point before it is included
        ({"granularity": 16}, (-3.3, 5.0), -7, 32),  # negative start, no pulse samples
        ({"granularity": 16, "align_start": True}, (-3.3, 12.0), -16, 48),  # floor, not trunc
        ({"granularity": 4, "min_samples": 6}, (9.0, 9.5), 18, 8),  # shorter than the minimum
        ({"granularity": 4}, (9.0, 9.0), 18, 0),  # empty window stays empty
    ],
)
def test_window_rounding(wc, fmt_args, window, first, length):
    fmt = pw.AwgFormat(bits=14, **fmt_args)
    t0, words, _ = pw.export(G, wc, fmt, *window)
    assert t0 == first * RES
    assert len(words) == length and words.dtype == np.int16
    np.testing.assert_array_equal(words, codes_ref(placed_ref(G, wc, first, length), fmt))


def test_window_refusals(wc):
    fmt = pw.AwgFormat()
    raises(ValueError, lambda: pw.export(G, wc, fmt, 10.0, 9.0), "end 9.0", "start 10.0")
    raises(ValueError, lambda: pw.export(G, wc, fmt, 10.0), "both start and end")
    raises(ValueError, lambda: pw.export(G, wc, fmt, float("nan"), 9.0), "nan")
    raises(TypeError, lambda: pw.export(None, wc, fmt))


@pytest.mark.parametrize(
    "fmt, window",
    [
        ("pw.AwgFormat()", "-1e12, 1e12"),  # a window of 2e12 samples
        ("pw.AwgFormat(min_samples=1 << 28, granularity=3)", ""),  # rounded past the limit
    ],
)
def test_window_beyond_the_sample_limit_fails_cleanly(fmt, window):
    # Under a memory cap: a wrong guard would allocate gigabytes or crash.
    outcome = run_isolated(
        f"""
        import pulsewave as pw
        pw.export(pw.Gaussian(0.0, 1.0, 1.0), pw.WaveCache(1.0), {fmt}, {window})
        """
    )
    assert outcome.clean and outcome.raised == "ValueError", outcome.describe()
    assert "limit" in outcome.message


# --- codes --------------------------------------------------------------------------------


def test_code_rule_by_hand():
    # bits 4: codes -7..7; full scale 7 makes the code the value itself.
    fmt = pw.AwgFormat(bits=4, full_scale=7.0)
    x = np.array([0.5, 1.5, 2.5, -0.5, -2.5, 6.5, 7.0, 7.5, 8.0, -8.0, 0.49999999999])
    words, info = pw.quantize(x, fmt)
    # Halves to even; up to one code step beyond full scale is full scale, not an overflow.
    assert words.tolist() == [0, 2, 2, 0, -2, 6, 7, 7, 7, -7, 0]
    assert (info.clipped, info.scale) == (0, 1.0)
    raises(ValueError, lambda: pw.quantize(np.array([1.0, 8.001]), fmt), "index 1", "8.001")


@pytest.mark.parametrize("bits, full_scale", [(14, 1.0), (16, 0.8), (8, 2.5), (2, 1.0)])
def test_codes_match_numpy_on_random_samples(bits, full_scale):
    rng = np.random.default_rng(bits)
    fmt = pw.AwgFormat(bits=bits, full_scale=full_scale, overflow="clip")
    x = (rng.uniform(-1.3, 1.3, 20_000) * full_scale).astype(np.float32)
    # Exact halves of the code step are where rounding rules differ.
    x[:200] = ((np.arange(200) - 100) + 0.5) * (full_scale / fmt.max_code)
    words, _ = pw.quantize(x, fmt)
    np.testing.assert_array_equal(words, codes_ref(x, fmt))
    # float64 input is read as such, not through float32.
    x64 = rng.uniform(-1.0, 1.0, 1000) * full_scale
    np.testing.assert_array_equal(pw.quantize(x64, fmt)[0], codes_ref(x64, fmt))


@pytest.mark.parametrize(
    "make",
    [
        lambda x: x.astype(np.float32)[::-2],  # strided, reversed view
        lambda x: x.astype(np.complex128),  # complex128: I, Q pairs
        lambda x: (x[:500] + 1j * x[500:]).astype(np.complex64)[::3],
        lambda x: list(x[:50]),  # anything NumPy reads as numbers
    ],
)
def test_quantize_reads_any_layout(make):
    fmt = pw.AwgFormat(bits=12, overflow="clip")
    x = np.random.default_rng(5).uniform(-1.1, 1.1, 1000)
    samples = np.asarray(make(x))
    words, _ = pw.quantize(make(x), fmt)
    flat = interleaved(samples) if np.iscomplexobj(samples) else samples
    np.testing.assert_array_equal(words, codes_ref(flat, fmt))
    raises(ValueError, lambda: pw.quantize(np.zeros((2, 2)), fmt), "one-dimensional")


def test_overflow_policies(wc):
    env = pw.Rect(0.0, 4.0, 1.5) + pw.Gaussian(8.0, 1.0, 0.5)  # 1.5 over full scale 1.0
    k, x = decoded(env, wc)
    over = int(np.sum(np.abs(x.astype(np.float64)) * 8191 > 8192))
    assert over > 0

    raises(
        ValueError,
        lambda: pw.export(env, wc, pw.AwgFormat(bits=14)),
        f"t = {k * RES}",
        "1.5",
        "overflow='raise'",
    )

    fmt = pw.AwgFormat(bits=14, overflow="clip")
    _, words, info = pw.export(env, wc, fmt)
    assert info.clipped == over and info.scale == 1.0
    np.testing.assert_array_equal(words, codes_ref(x, fmt))

    fmt = pw.AwgFormat(bits=14, overflow="scale")
    _, words, info = pw.export(env, wc, fmt)
    factor = 8191 / (np.abs(x.astype(np.float64)).max() * 8191)
    assert info.clipped == 0 and info.scale == pytest.approx(factor, rel=1e-15)
    np.testing.assert_array_equal(words, codes_ref(x, fmt, info.scale))
    assert words.max() == 8191


@pytest.mark.parametrize("policy", ["raise", "clip", "scale"])
@pytest.mark.parametrize("bad", [np.nan, np.inf, -np.inf])
def test_non_finite_samples_are_refused_under_every_policy(wc, policy, bad):
    env = pw.Rect(2.0, 4.0, 0.5) + pw.Rect(3.0, 2.0, bad)
    k, x = decoded(env, wc)
    t = (k + np.flatnonzero(~np.isfinite(x))[0]) * RES
    raises(
        ValueError, lambda: pw.export(env, wc, pw.AwgFormat(overflow=policy)), f"t = {t}", "finite"
    )


def test_complex_words_are_interleaved_i_q(wc):
    env = pw.GaussianDRAG(10.0, 2.0, 0.7, 0.4, 0.05, 0.3)
    fmt = pw.AwgFormat(bits=12, granularity=8)
    t0, words, _ = pw.export(env, wc, fmt)
    z = placed_ref(env, wc, int(round(t0 / RES)), len(words) // 2)
    assert z.dtype == np.complex64 and len(words) == 2 * len(z)
    np.testing.assert_array_equal(words[0::2], codes_ref(z.real, fmt))
    np.testing.assert_array_equal(words[1::2], codes_ref(z.imag, fmt))
    # quantize reads complex arrays the same way.
    np.testing.assert_array_equal(pw.quantize(z, fmt)[0], words)
    raises(ValueError, lambda: pw.quantize(np.array([1j, 2.0j]), fmt), "index 1 (Q)")


# --- markers ------------------------------------------------------------------------------


def test_markers_sit_above_the_code_bits(wc):
    env = pw.Rect(100.0, 50.0, -0.25)
    fmt = pw.AwgFormat(bits=14, marker_bits=2, granularity=16)
    t0, words, _ = pw.export(
        env, wc, fmt, 96.0, 160.0, markers=[(100.0, 140.0, 0), (120.25, 121.0, 1)]
    )
    times = t0 + RES * np.arange(len(words))
    u = words.view(np.uint16)
    plain = codes_ref(placed_ref(env, wc, int(t0 / RES), len(words)), fmt)
    np.testing.assert_array_equal(u & 0x3FFF, plain.view(np.uint16) & 0x3FFF)
    np.testing.assert_array_equal((u >> 14) & 1, (times >= 100.0) & (times < 140.0))
    np.testing.assert_array_equal((u >> 15) & 1, (times >= 120.25) & (times < 121.0))
    # Without marker bits the code is the plain sign-extended int16.
    np.testing.assert_array_equal(pw.export(env, wc, pw.AwgFormat(bits=14), 96.0, 160.0)[1], plain)


def test_markers_of_a_complex_envelope_mark_both_words(wc):
    env = pw.Rect(0.0, 4.0, 0.5) * (1 + 1j)
    fmt = pw.AwgFormat(bits=15, marker_bits=1)
    t0, words, _ = pw.export(env, wc, fmt, 0.0, 4.0, markers=[(1.0, 2.0, 0)])
    marked = (words.view(np.uint16) >> 15).reshape(-1, 2)
    assert marked[:, 0].tolist() == marked[:, 1].tolist() == [0, 0, 1, 1, 0, 0, 0, 0]


@pytest.mark.parametrize(
    "fmt_args, markers, texts",
    [
        (
            {"bits": 14, "marker_bits": 2},
            [(0.0, 1.0, 2)],
            ["bit 2", "0 to 1", "word bits 14 to 15"],
        ),
        ({"bits": 14}, [(0.0, 1.0, 0)], ["bit 0", "marker_bits=0"]),
        ({"bits": 14, "marker_bits": 2}, [(0.0, 1.0, -1)], ["bit -1"]),
        (
            {"bits": 14, "marker_bits": 1},
            [(0.0, 2.0, 0), (1.5, 3.0, 0)],
            ["overlap", "(1.5, 3.0, 0)"],
        ),
        ({"bits": 14, "marker_bits": 1}, [(2.0, 1.0, 0)], ["(2.0, 1.0, 0)", "start <= end"]),
        ({"bits": 14, "marker_bits": 1}, [(0.0, float("inf"), 0)], ["finite"]),
    ],
)
def test_marker_refusals(wc, fmt_args, markers, texts):
    fmt = pw.AwgFormat(**fmt_args)
    raises(ValueError, lambda: pw.export(G, wc, fmt, markers=markers), *texts)


def test_touching_and_cross_bit_markers_are_fine(wc):
    fmt = pw.AwgFormat(bits=14, marker_bits=2)
    marks = [(7.0, 8.0, 0), (8.0, 9.0, 0), (7.5, 8.5, 1)]
    words = pw.export(G, wc, fmt, 7.0, 10.0, markers=marks)[1].view(np.uint16) >> 14
    assert words.tolist() == [1, 3, 3, 1, 0, 0]


@pytest.mark.parametrize(
    "args, texts",
    [
        ({"granularity": 0}, ["granularity", "got 0"]),
        ({"min_samples": -1}, ["min_samples", "got -1"]),
        ({"bits": 1}, ["bits", "from 2 to 16", "got 1"]),
        ({"bits": 17}, ["bits", "got 17"]),
        ({"full_scale": 0.0}, ["full_scale", "got 0"]),
        ({"full_scale": float("nan")}, ["full_scale"]),
        ({"overflow": "wrap"}, ["'raise', 'clip' or 'scale'", "'wrap'"]),
        ({"bits": 14, "marker_bits": 3}, ["marker_bits", "0 to 2", "got 3"]),
    ],
)
def test_format_refusals(args, texts):
    raises(ValueError, lambda: pw.AwgFormat(**args), *texts)


# --- IQ correction --------------------------------------------------------------------------


def test_iq_correction_matrix(wc):
    env = pw.GaussianDRAG(10.0, 2.0, 0.6, 0.4, 0.05, 0.3) + pw.Rect(3.0, 2.0, 0.1) * 1j
    gain, phase, oi, oq = 1.02, 0.013, 0.001, -0.002
    iq = pw.IQCorrection(gain=gain, phase=phase, offset_i=oi, offset_q=oq)
    fmt = pw.AwgFormat(bits=14, granularity=16)
    t0, words, _ = pw.export(env, wc, fmt, iq=iq)
    z = placed_ref(env, wc, int(round(t0 / RES)), len(words) // 2)
    i, q = z.real.astype(np.float64), z.imag.astype(np.float64)
    i2 = ((i + -(gain * np.sin(phase)) * q) + oi).astype(np.float32)
    q2 = (gain * np.cos(phase) * q + oq).astype(np.float32)
    np.testing.assert_array_equal(words[0::2], codes_ref(i2, fmt))
    np.testing.assert_array_equal(words[1::2], codes_ref(q2, fmt))
    # The offsets reach the zero padding too: the DAC idles at the corrected zero.
    assert words[-2] == codes_ref(np.float32(oi), fmt)


def test_identity_iq_correction_changes_nothing(wc):
    env = pw.GaussianDRAG(10.0, 2.0, 0.6, 0.4, 0.05, 0.3) * (0.3 - 0.9j)
    fmt = pw.AwgFormat(bits=16, marker_bits=0)
    plain = pw.export(env, wc, fmt)[1]
    for iq in (pw.IQCorrection(), pw.IQCorrection(1.0, 0.0, 0.0, -0.0)):
        assert pw.export(env, wc, fmt, iq=iq)[1].tobytes() == plain.tobytes()


def test_iq_and_filter_mismatches_are_refused(wc):
    fmt = pw.AwgFormat()
    raises(ValueError, lambda: pw.export(G, wc, fmt, iq=pw.IQCorrection(1.1)), "real")
    raises(
        ValueError,
        lambda: pw.export(G * 1j, wc, fmt, filters=[pw.FirCorrection([1.0])]),
        "complex",
    )
    for args, text in [((0.0,), "gain"), ((-1.0,), "gain"), ((1.0, np.inf), "phase")]:
        raises(ValueError, lambda args=args: pw.IQCorrection(*args), text)


# --- pre-distortion filters -------------------------------------------------------------------


def exp_coefficients(a, tau, dt):
    p = np.exp(-dt / (tau * (1 + a)))
    return [1 / (1 + a), a / (1 + a) - p], [1.0, -p]


def high_pass_coefficients(tau, horizon, dt):
    return [1.0, -np.exp(-dt / tau)], [1.0, -np.exp(-dt / horizon)]


TAPS = np.array([0.9, 0.15, -0.07, 0.02, 0.005])
FILTERS = [
    (pw.ExpCorrection(-0.03, 20.0), exp_coefficients(-0.03, 20.0, RES)),
    (pw.ExpCorrection(0.2, 3.0), exp_coefficients(0.2, 3.0, RES)),
    (pw.HighPassCorrection(50.0, 5000.0), high_pass_coefficients(50.0, 5000.0, RES)),
    (pw.FirCorrection(TAPS), (TAPS, [1.0])),
]


@pytest.mark.parametrize(
    "filt, ba", FILTERS, ids=lambda v: repr(v) if not isinstance(v, tuple) else ""
)
def test_each_filter_matches_lfilter(filt, ba):
    signal = pytest.importorskip("scipy.signal")
    b, a = filt.coefficients(RES)
    np.testing.assert_allclose(b, ba[0], rtol=1e-15)
    np.testing.assert_allclose(a, ba[1], rtol=1e-15)
    x = np.random.default_rng(1).normal(size=3000)
    y, state = pw.predistort(x, RES, [filt])
    np.testing.assert_allclose(y, signal.lfilter(ba[0], ba[1], x), rtol=1e-11, atol=1e-13)
    assert len(state) == 1 and state[0].dtype == np.float64


def test_chain_matches_lfilter_in_order():
    signal = pytest.importorskip("scipy.signal")
    x = np.random.default_rng(2).normal(size=10_000)
    ref = x
    for _, (b, a) in FILTERS:
        ref = signal.lfilter(b, a, ref)
    y, _ = pw.predistort(x, RES, [f for f, _ in FILTERS])
    np.testing.assert_allclose(y, ref, rtol=1e-10, atol=1e-12)


def test_filters_invert_their_line_models():
    # Closed forms: the exponential correction's step response is 1 - c p^n; the high-pass
    # correction turns the line's droop p^n into the slower q^n.
    n = np.arange(400)
    a, tau = -0.3, 7.0
    step, _ = pw.predistort(np.ones(400), RES, [pw.ExpCorrection(a, tau)])
    c, p = a / (1 + a), np.exp(-RES / (tau * (1 + a)))
    np.testing.assert_allclose(step, 1 - c * p**n, rtol=1e-13)
    droop = np.exp(-n * RES / 10.0)
    fixed, _ = pw.predistort(droop, RES, [pw.HighPassCorrection(10.0, 1000.0)])
    np.testing.assert_allclose(fixed, np.exp(-n * RES / 1000.0), rtol=1e-12)


@pytest.mark.parametrize(
    "make, texts",
    [
        (lambda: pw.ExpCorrection(-1.0, 5.0), ["unstable", "amplitude > -1"]),
        (lambda: pw.ExpCorrection(-2.5, 5.0), ["unstable", "-2.5"]),
        (lambda: pw.ExpCorrection(0.1, 0.0), ["tau", "got 0.0"]),
        (lambda: pw.ExpCorrection(0.1, -1.0), ["tau"]),
        (lambda: pw.ExpCorrection(np.nan, 1.0), ["amplitude", "nan"]),
        (lambda: pw.HighPassCorrection(10.0, np.inf), ["unstable", "inf"]),
        (lambda: pw.HighPassCorrection(10.0, -5.0), ["unstable"]),
        (lambda: pw.HighPassCorrection(0.0, 5.0), ["tau"]),
        (lambda: pw.FirCorrection([]), ["at least one tap"]),
        (lambda: pw.FirCorrection([1.0, np.nan]), ["finite", "index 1"]),
    ],
)
def test_unstable_or_bad_filters_are_refused_when_built(make, texts):
    raises(ValueError, make, *texts)


def test_predistort_state_refusals():
    chain = [pw.ExpCorrection(0.1, 3.0), pw.FirCorrection(TAPS)]
    x = np.ones(10)
    raises(ValueError, lambda: pw.predistort(x, RES, chain, [np.zeros(2)]), "one per filter, 2")
    raises(ValueError, lambda: pw.predistort(x, RES, chain, [np.zeros(2), np.zeros(3)]), "keeps 4")
    raises(ValueError, lambda: pw.predistort(x, 0.0, chain), "resolution")
    raises(TypeError, lambda: pw.predistort(x, RES, [pw.IQCorrection()]))


@pytest.fixture
def blocked_schedule():
    """A real schedule cut into blocks by split; the filters' transients cross the edges.

    Pulses keep a grid step from the edges: a pulse's last sample, one step past its end,
    would otherwise fall into the next block's window and the inputs themselves would differ.
    """
    env = sum(
        pw.Gaussian(t, 1.5, 0.3 + 0.01 * k) for k, t in enumerate([6.0, 36.0, 65.0, 94.0, 140.0])
    )
    edges = np.array([0.0, 30.0, 60.0, 100.0, 160.0])
    return env, edges, pw.split(env, edges[:-1], edges[1:])


def test_filtering_block_by_block_carries_the_state(blocked_schedule):
    env, edges, blocks = blocked_schedule
    wc = pw.WaveCache(RES)
    chain = [f for f, _ in FILTERS]
    whole, end_state = pw.predistort(
        np.asarray(pw.decode_envelope(env, wc, 0.0, 160.0)[1]), RES, chain
    )
    state, parts = None, []
    for block, start, end in zip(blocks, edges[:-1], edges[1:]):
        x = np.asarray(pw.decode_envelope(block, wc, start, end)[1])
        y, state = pw.predistort(x, RES, chain, state)
        parts.append(y)
    np.testing.assert_array_equal(np.concatenate(parts), whole)
    for got, want in zip(state, end_state):
        np.testing.assert_array_equal(got, want)
    # Without the state the transient is cut at every block edge.
    cut = np.concatenate(
        [
            pw.predistort(np.asarray(pw.decode_envelope(b, wc, s, e)[1]), RES, chain)[0]
            for b, s, e in zip(blocks, edges[:-1], edges[1:])
        ]
    )
    assert not np.array_equal(cut, whole)


def test_export_with_filters_block_by_block(blocked_schedule):
    env, edges, blocks = blocked_schedule
    wc = pw.WaveCache(RES)
    chain = [f for f, _ in FILTERS]
    fmt = pw.AwgFormat(bits=14, granularity=4)
    t0, whole, info = pw.export(env, wc, fmt, 0.0, 160.0, filters=chain)
    x = np.asarray(pw.decode_envelope(env, wc, 0.0, 160.0)[1])
    np.testing.assert_array_equal(whole, codes_ref(pw.predistort(x, RES, chain)[0], fmt))
    state, parts = None, []
    for block, start, end in zip(blocks, edges[:-1], edges[1:]):
        _, words, part_info = pw.export(block, wc, fmt, start, end, filters=chain, state=state)
        state = part_info.state
        parts.append(words)
    np.testing.assert_array_equal(np.concatenate(parts), whole)
    assert [s.tolist() for s in state] == [s.tolist() for s in info.state]


# --- waveform table ---------------------------------------------------------------------------


@pytest.mark.parametrize("align_start", [False, True])
def test_waveform_table_keeps_each_distinct_waveform_once(wc, align_start):
    p1 = pw.Gaussian(10.0, 2.0, 0.5)
    p2 = pw.Gaussian(10.0, 2.0, 0.25)
    p3 = pw.GaussianDRAG(30.0, 2.0, 0.5, 0.2, 0.0, 0.0)
    envs = [p1, p2, p1 >> 80.0, p3, p1 >> 80.25, p3 >> 7.0, pw.Gaussian(10.0, 2.0, 0.5 + 1e-9)]
    fmt = pw.AwgFormat(bits=14, granularity=8, overflow="clip", align_start=align_start)
    table, index, t0, info = pw.waveform_table(envs, wc, fmt)
    # An off-grid shift changes the samples; an amplitude below one code step does not. With
    # aligned starts, a shift of 80 (160 steps) keeps p1's place in its granule; 7.0 does not.
    assert index.tolist() == ([0, 1, 0, 2, 3, 4, 0] if align_start else [0, 1, 0, 2, 3, 2, 0])
    assert len(table) == max(index) + 1 and info.clipped == 0
    for env, k, t in zip(envs, index, t0):
        t_alone, words, _ = pw.export(env, wc, fmt)
        assert t == t_alone
        np.testing.assert_array_equal(table[k], words)


def test_waveform_table_keeps_mixed_pulses_apart_by_their_carriers(wc):
    # Starting at 0, both carriers start at phase 0: only the carriers' samples differ.
    g = pw.GaussianDRAG(6.0, 2.0, 0.5, 0.2, 0.0, 0.0)
    assert g.start() == 0.0
    envs = [pw.mix(g, f, 0.0, dyn) for dyn in (True, False) for f in (0.1, 0.2)]
    envs.append(envs[0] >> 0.0)
    table, index, _, _ = pw.waveform_table(envs, wc, pw.AwgFormat(bits=14))
    assert index.tolist() == [0, 1, 0, 1, 0]
    for env, k in zip(envs, index):
        np.testing.assert_array_equal(table[k], pw.export(env, wc, pw.AwgFormat(bits=14))[1])


def test_waveform_table_counts_clipping_of_repeated_pulses(wc):
    loud = pw.Rect(0.0, 3.0, 1.5)
    envs = [loud, loud >> 10.0, loud * 0.5, loud >> 20.0]
    fmt = pw.AwgFormat(bits=12, overflow="clip")
    table, index, _, info = pw.waveform_table(envs, wc, fmt)
    alone = [pw.export(e, wc, fmt)[2].clipped for e in envs]
    assert alone[0] > 0 and info.clipped == sum(alone)
    raises(ValueError, lambda: pw.waveform_table(envs, wc, pw.AwgFormat(bits=12)), "t = ")


def test_waveform_table_tells_real_from_complex_and_refuses_scale(wc):
    real = pw.Rect(0.0, 3.0, 0.5)
    # The same words, once as two real samples per point and once as I, Q pairs.
    words_real = pw.export(pw.Rect(0.0, 7.0, 0.5), wc, pw.AwgFormat())[1]
    assert len(words_real) == 2 * len(pw.export(real * 1, wc, pw.AwgFormat())[1])
    twin = pw.Rect(0.0, 7.0, 0.5)
    cplx = pw.Rect(0.0, 3.0, 0.5) * (1 + 1j)
    table, index, _, _ = pw.waveform_table([twin, cplx], wc, pw.AwgFormat())
    assert index.tolist() == [0, 1]
    raises(
        ValueError, lambda: pw.waveform_table([real], wc, pw.AwgFormat(overflow="scale")), "scale"
    )
    raises(TypeError, lambda: pw.waveform_table([real, None], wc, pw.AwgFormat()))
    assert [len(x) for x in pw.waveform_table([], wc, pw.AwgFormat())[:3]] == [0, 0, 0]


# --- objects, reproducibility -------------------------------------------------------------------


@pytest.mark.parametrize(
    "obj, text",
    [
        (
            pw.AwgFormat(granularity=16, min_samples=32, bits=14, overflow="clip", marker_bits=2),
            "AwgFormat(granularity=16, min_samples=32, bits=14, full_scale=1.0, overflow='clip', "
            "marker_bits=2, align_start=False)",
        ),
        (
            pw.IQCorrection(1.02, 0.013, 0.001, -0.002),
            "IQCorrection(gain=1.02, phase=0.013, offset_i=0.001, offset_q=-0.002)",
        ),
        (pw.ExpCorrection(-0.03, 20.0), "ExpCorrection(amplitude=-0.03, tau=20.0)"),
        (pw.HighPassCorrection(50e3, 1e6), "HighPassCorrection(tau=50000.0, horizon=1000000.0)"),
        (pw.FirCorrection([1.0, -0.25]), "FirCorrection([1.0, -0.25])"),
    ],
)
def test_repr_and_pickle(obj, text):
    assert repr(obj) == text
    for clone in (pickle.loads(pickle.dumps(obj)), copy.deepcopy(obj)):
        assert type(clone) is type(obj) and repr(clone) == text


def test_export_info_pickles_with_its_state(wc):
    info = pw.export(G, wc, pw.AwgFormat(), filters=[pw.FirCorrection(TAPS)])[2]
    clone = pickle.loads(pickle.dumps(info))
    assert repr(clone) == repr(info) == "ExportInfo(clipped=0, scale=1.0)"
    assert [s.tolist() for s in clone.state] == [s.tolist() for s in info.state]


def test_export_is_reproducible_in_a_fresh_process(wc):
    script = textwrap.dedent(
        """
        import sys, pulsewave as pw
        env = pw.GaussianDRAG(10.0, 2.0, 0.6, 0.4, 0.05, 0.3)
        env = env + pw.Flattop(20.0, 30.0, 1.0, 2.0, 0.4)
        fmt = pw.AwgFormat(bits=14, granularity=16, marker_bits=2, overflow="clip")
        iq = pw.IQCorrection(1.02, 0.013, 0.001, -0.002)
        # Warm the cache with other shapes first: results must not depend on its history.
        wc = pw.WaveCache(0.5)
        pw.export(pw.Gaussian(3.0, 1.0, 1.0) * 1j, wc, fmt)
        words = pw.export(env, wc, fmt, markers=[(12.0, 20.0, 1)], iq=iq)[1]
        sys.stdout.buffer.write(words.tobytes())
        """
    )
    out = subprocess.run([sys.executable, "-c", script], capture_output=True, timeout=120)
    assert out.returncode == 0, out.stderr
    env = pw.GaussianDRAG(10.0, 2.0, 0.6, 0.4, 0.05, 0.3) + pw.Flattop(20.0, 30.0, 1.0, 2.0, 0.4)
    fmt = pw.AwgFormat(bits=14, granularity=16, marker_bits=2, overflow="clip")
    iq = pw.IQCorrection(1.02, 0.013, 0.001, -0.002)
    words = pw.export(env, wc, fmt, markers=[(12.0, 20.0, 1)], iq=iq)[1]
    assert out.stdout == words.tobytes()


def test_words_own_their_memory(wc):
    _, words, _ = pw.export(G, wc, pw.AwgFormat())
    assert words.flags.owndata is False and words.base is not None
    again = pw.export(G, wc, pw.AwgFormat())[1].copy()
    words[:] = 7
    np.testing.assert_array_equal(pw.export(G, wc, pw.AwgFormat())[1], again)
