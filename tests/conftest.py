import pytest

import pulsewave as pw


@pytest.fixture
def wc():
    return pw.WaveCache(0.5)
