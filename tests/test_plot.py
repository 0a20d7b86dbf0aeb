"""plot(): what it draws, where, and what it says without Matplotlib."""

import subprocess
import sys

import numpy as np
import pytest

import pulsewave as pw
from helpers import decode

plt = pytest.importorskip("matplotlib.pyplot")


@pytest.fixture(autouse=True)
def _close_figures():
    yield
    plt.close("all")


def test_complex_envelope_draws_i_q_and_magnitude_on_the_given_axes():
    env = pw.mix(pw.drag(pw.Hann(1.0, 8.0, 0.5), 0.4), 0.1, 0.3, False)
    wc = pw.WaveCache(0.25)
    _, ax = plt.subplots()
    assert pw.plot(env, wc, ax=ax) is ax
    t0, z = decode(env, wc)
    lines = {line.get_label(): line for line in ax.lines}
    assert list(lines) == ["I", "Q", "|z|"]
    np.testing.assert_array_equal(lines["I"].get_xdata(), t0 + 0.25 * np.arange(z.size))
    np.testing.assert_array_equal(lines["I"].get_ydata(), z.real)
    np.testing.assert_array_equal(lines["Q"].get_ydata(), z.imag)
    np.testing.assert_array_equal(lines["|z|"].get_ydata(), np.abs(z))


def test_real_envelope_in_a_window_on_a_new_figure():
    env = pw.Gaussian(10.0, 1.0, 0.5)
    ax = pw.plot(env, pw.WaveCache(0.5), 6.0, 14.0)
    (line,) = ax.lines
    assert line.get_xdata()[0] == 6.0 and line.get_xdata().size == 16
    np.testing.assert_array_equal(line.get_ydata(), decode(env, pw.WaveCache(0.5), 6.0, 14.0)[1])
    with pytest.raises(TypeError, match="both start and end"):
        pw.plot(env, pw.WaveCache(0.5), 6.0)


def test_without_matplotlib_it_says_how_to_install_it():
    code = (
        "import sys; sys.modules['matplotlib'] = None\n"
        "import pulsewave as pw\n"
        "try:\n"
        "    pw.plot(pw.Gaussian(0.0, 1.0, 1.0), pw.WaveCache(0.5))\n"
        "except ImportError as e:\n"
        "    print(e)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert "pulsewave.plot needs Matplotlib: install it with 'pip install matplotlib'" in out.stdout
