"""Outputs of several MiB (allocated with huge-page advice) and long trains: the samples are
exactly those of the small-output path, checked against NumPy doing the same float32 steps."""

import struct

import numpy as np
import pytest

import pulsewave as pw
from helpers import decode


@pytest.mark.parametrize("count", [20, 60_000])  # the longer one: 4.8 MB out, past 4 MiB
def test_train_equals_numpy_adding_each_pulse_in_order(count):
    # Pulses 20 steps apart overlap three deep, so the order of the additions shows.
    g = pw.Gaussian(0.0, 10.0, 1.0)
    rng = np.random.default_rng(5)
    amps = rng.uniform(-1.0, 1.0, count).astype(np.float32)
    train = pw.align(g, np.arange(count) * 20.0, amps)
    t0, got = decode(train, pw.WaveCache(1.0))

    _, pulse = decode(g, pw.WaveCache(1.0))
    want = np.zeros((count - 1) * 20 + pulse.size, np.float32)
    for k, a in enumerate(amps):
        want[k * 20 : k * 20 + pulse.size] += pulse * a
    assert t0 == -30.0
    np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("kind", [np.float32, np.complex64], ids=["real", "complex"])
@pytest.mark.parametrize("longest", [4_000, 20_000], ids=["short parts", "a part past 32 KiB"])
def test_long_sum_with_gaps_and_long_parts_equals_numpy(kind, longest):
    # Past 4 MiB and in time order: pulses overlapping, apart, and gaps of 30,000 samples,
    # wider than the span a long output is built in; one width near or past that span.
    rng = np.random.default_rng(17)
    factor = 1.0 if kind is np.float32 else 0.5 - 1.25j
    t, pieces = 0.0, []
    while t < 1.3e6:
        width = float(rng.choice([60, 37, 500, 9, longest]))
        pieces.append(pw.Rect(t, width, float(rng.uniform(-1.0, 1.0))) * factor)
        t += float(rng.choice([13.0, 50.0, 30_000.0], p=[0.45, 0.5, 0.05]))
    total = pieces[0] + pieces[1]
    for p in pieces[2:]:
        total += p

    wc = pw.WaveCache(1.0)
    alone = [decode(p, wc) for p in pieces]
    end = max(t0 + b.size for t0, b in alone)
    want = np.zeros(int(end - alone[0][0]), kind)
    for t0, b in alone:
        at = int(t0 - alone[0][0])
        want[at : at + b.size] += b
    t0, got = decode(total, pw.WaveCache(1.0))
    assert t0 == alone[0][0]
    assert got.dtype == kind
    assert got.tobytes() == want.tobytes()


def test_sum_adds_cached_own_and_nested_parts_in_child_order():
    # Three kinds of child: cached shapes, a shape made for one request (a width within the
    # same rounded key as a cached one, but not equal) and a nested sum (only bytes make one).
    params = [(3.0, 2.0, 0.5), (4.25, 2.0, -1.5), (5.0, 2.0, 1.25), (5.5, 2.0, 0.25)]
    params.append((6.5 + 3e-7, 2.0 + 1e-7, 0.75))  # starts on the grid like the others
    g = [bytes([0]) + struct.pack("<ddf", *p) for p in params]
    total = bytes([11]) + struct.pack("<Q", 4)
    inner = bytes([11]) + struct.pack("<Q", 2)
    # Nodes: 0 the sum of (1, 4, 5, 6); 1 the sum of (2, 3); 2 to 6 the Gaussians.
    records = total + inner + b"".join(g)
    links = struct.pack("<6I", 1, 4, 5, 6, 2, 3)
    env = pw.deserialization(struct.pack("<Q", 7) + records + links)
    t0, got = decode(env, pw.WaveCache(0.25))

    gs = [pw.Gaussian(*p) for p in params]
    want = np.zeros(got.size, np.float32)
    for child in [gs[0] + gs[1], *gs[2:]]:
        start, samples = decode(child, pw.WaveCache(0.25))
        k = round((start - t0) / 0.25)
        want[k : k + samples.size] += samples
    np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize("factor", [np.float32(0.3), np.complex64(0.3 - 0.7j)], ids=str)
def test_large_scaled_primitive_equals_its_unit_shape_times_amp(factor):
    # 2.4M samples: the scaled copy of the cached shape is a multi-MiB vector, fresh the first
    # time, then the one another decode gave back to the cache, still holding its samples.
    width = 400_000.0
    _, unit = decode(pw.Gaussian(0.0, width, 1.0), pw.WaveCache(1.0))
    assert unit.nbytes > 4 << 20
    cplx = np.iscomplexobj(factor)
    want = (unit.astype(np.complex64) if cplx else unit) * factor
    env = pw.Gaussian(0.0, width, 1.0) * (complex(factor) if cplx else float(factor))
    other = pw.Gaussian(0.0, width, 1.0) * (complex(-factor) if cplx else float(-factor))
    wc = pw.WaveCache(1.0)
    for e, w in [(env, want), (other, -want)] * 2:
        _, scaled = decode(e, wc)
        assert scaled.tobytes() == w.tobytes()
        del scaled


def test_flattop_plateau_is_exactly_its_amplitude():
    # The plateau's erf values are exactly +-1 in double, so its samples are amp itself.
    t0, s = decode(pw.Flattop(30.0, 10_000.0, 10.0, 10.0, 0.8), pw.WaveCache(1.0))
    assert t0 == 0.0
    plateau = s[60:10_000]
    assert np.all(plateau == np.float32(0.8))
    assert 0.0 < s[0] < s[29] < s[45] < np.float32(0.8)


def test_sum_writes_its_gaps_over_a_recycled_output():
    # The second decode gets the first one's vector back, dense samples and all: every sample
    # of its gaps must still come out zero.
    wc = pw.WaveCache(1.0)
    dense = pw.Rect(0.0, 200_000.0, 0.75) + pw.Rect(0.0, 200_000.0, 0.25)
    sparse = pw.Rect(0.0, 50.0, 0.5) + pw.Rect(199_950.0, 50.0, -0.5)
    t0, first = decode(dense, wc)
    assert t0 == 0.0 and first.size == 200_002 and np.count_nonzero(first) > 190_000
    del first
    t0, got = decode(sparse, wc)
    want = np.zeros(200_002, np.float32)
    for p in (pw.Rect(0.0, 50.0, 0.5), pw.Rect(199_950.0, 50.0, -0.5)):
        at, b = decode(p, pw.WaveCache(1.0))
        want[int(at) : int(at) + b.size] += b
    assert t0 == 0.0
    assert got.tobytes() == want.tobytes()
