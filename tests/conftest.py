import numpy as np
import pytest

import pulsewave as pw

SIGMA_PER_FWHM = 1.0 / np.sqrt(8.0 * np.log(2.0))


def gaussian_ref(times, t0, w, amp):
    """Closed-form Gaussian as the module stores it: double, rounded to float32, times amp."""
    sigma = w * SIGMA_PER_FWHM
    shape = np.exp(-((times - t0) ** 2) / (2.0 * sigma * sigma)).astype(np.float32)
    return shape * np.float32(amp)


def decode(env, wc, *window):
    t0, buf = pw.decode_envelope(env, wc, *window)
    return t0, np.asarray(buf)


@pytest.fixture
def wc():
    return pw.WaveCache(0.5)
