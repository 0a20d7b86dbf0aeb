import pytest

import pulsewave as pw

# Shared helpers live in helpers.py; these names stay importable from here for test files that
# still take them from conftest.
from helpers import SIGMA_PER_FWHM, decode, gaussian_ref  # noqa: F401


@pytest.fixture
def wc():
    return pw.WaveCache(0.5)
