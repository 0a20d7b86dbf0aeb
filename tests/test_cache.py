import math

import numpy as np
import pytest

import pulsewave as pw
from helpers import cache_entries, decode


def test_empty_cache_text():
    wc = pw.WaveCache(0.5)
    assert wc.resolution() == 0.5
    assert repr(wc) == "resolution: 0.5\n\nrealCache:\n\ncomplexCache:\n"
    assert repr(pw.WaveCache(0.00001)).startswith("resolution: 1e-05\n")
    assert pw.WaveCache(1e-9).resolution() == 1e-9


def test_cache_text_after_sampling(wc):
    decode(pw.Gaussian(10.0, 1.0, 1.0), wc)
    assert repr(wc) == (
        "resolution: 0.5\n\nrealCache:\n  Gaussian:\n    0:\n      [100000 ]\n\ncomplexCache:\n"
    )


@pytest.mark.parametrize(
    "start, t0, key",
    [(7.2, 7.0, 20000), (-7.2, -7.0, -20000), (7.0, 7.0, 0), (7.5, 7.5, 0)],
)
def test_grid_split_of_start(wc, start, t0, key):
    # Gaussian with w = 1 starts at t0 - 3.
    got_t0, _ = decode(pw.Gaussian(start + 3.0, 1.0, 1.0), wc)
    assert got_t0 == t0
    assert list(cache_entries(wc)["realCache"]["Gaussian"]) == [key]


def test_shape_reused_across_position_and_amplitude(wc):
    _, a = decode(pw.Gaussian(10.0, 1.0, 0.5), wc)
    t0, b = decode(pw.Gaussian(13.0, 1.0, 2.0), wc)
    assert t0 == 10.0
    np.testing.assert_array_equal(b, a * np.float32(4.0))
    assert cache_entries(wc)["realCache"]["Gaussian"] == {0: [[100000]]}


def test_equal_features_do_not_share_a_shape_of_other_exact_parameters():
    wc = pw.WaveCache(0.5)
    # Both start at 7.0, so both look up offset key 0 with features [100000]; their widths
    # differ below the key's rounding but change the samples, so each gets its own shape.
    first, second = (pw.Gaussian(7.0 + 3 * w, w, 1.0) for w in (1.000001, 1.000004))
    _, a = decode(first, wc)
    _, b = decode(second, wc)
    np.testing.assert_array_equal(a, decode(first, pw.WaveCache(0.5))[1])
    np.testing.assert_array_equal(b, decode(second, pw.WaveCache(0.5))[1])
    assert not np.array_equal(a, b)
    assert cache_entries(wc)["realCache"]["Gaussian"] == {0: [[100000]]}


def test_real_and_complex_are_cached_apart(wc):
    g = pw.Gaussian(10.0, 1.0, 1.0)
    decode(g, wc)
    decode(g * 1j, wc)
    entries = cache_entries(wc)
    assert entries["realCache"]["Gaussian"] == {0: [[100000]]}
    assert entries["complexCache"]["Gaussian"] == {0: [[100000]]}


@pytest.mark.parametrize("resolution", [0.0, 1e-9, -0.5, math.nan, math.inf, 1e300])
def test_unusable_resolution_is_refused_when_sampling(resolution):
    wc = pw.WaveCache(resolution)
    assert wc.resolution() == resolution or math.isnan(resolution)
    with pytest.raises(ValueError, match="resolution"):
        pw.decode_envelope(pw.Gaussian(10.0, 1.0, 1.0), wc)
    with pytest.raises(ValueError, match="resolution"):
        pw.decode_envelope(pw.Gaussian(10.0, 1.0, 1.0) + pw.Gaussian(1.0, 1.0, 1.0), wc, 0.0, 1.0)


def test_time_beyond_grid_is_refused(wc):
    with pytest.raises(ValueError, match="grid"):
        pw.decode_envelope(pw.Gaussian(1e300, 1.0, 1.0), wc)
    with pytest.raises(ValueError, match="grid"):
        pw.decode_envelope(pw.Gaussian(math.nan, 1.0, 1.0), wc)
