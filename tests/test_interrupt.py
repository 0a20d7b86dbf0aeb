"""A signal stops a long native call, which leaves every object and cache usable.

Each case runs in its own interpreter (memory cap, timeout): the alarm fires a few
milliseconds into a call that runs far longer, and its handler must run while that C call
is still in progress, as a profile function tracking C calls and returns tells.
"""

import textwrap

import pytest
from isolated import run_isolated

PRELUDE = """
import signal, sys, time
import numpy as np
import pulsewave as pw

class Stop(Exception):
    pass

def interrupted(call, exc=KeyboardInterrupt):
    c_calls = [0]
    in_call = []
    def profile(frame, event, arg):
        if event == "c_call":
            c_calls[0] += 1
        elif event in ("c_return", "c_exception"):  # setprofile's own return comes unpaired
            c_calls[0] = max(0, c_calls[0] - 1)
    def handler(signum, frame):
        # Run from the profile function itself, it comes at a C call's return event.
        in_call.append(c_calls[0] > 0 and frame.f_code is not profile.__code__)
        raise exc()
    signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, 0.02)
    begin = time.monotonic()
    sys.setprofile(profile)
    try:
        call()
    except exc:
        sys.setprofile(None)
        print(f"stopped after {time.monotonic() - begin:.3f} s")
    finally:
        sys.setprofile(None)
        signal.setitimer(signal.ITIMER_REAL, 0)
    assert in_call == [True], "the handler ran only after the call returned"

def same_decode(env, wc):
    t0, a = pw.decode_envelope(env, wc)
    e0, b = pw.decode_envelope(env, pw.WaveCache(wc.resolution()))
    assert t0 == e0 and np.array_equal(np.asarray(a), np.asarray(b))
"""

CASES = {
    # One 10^6-sample Rect added 60,000 times: a minute of work, a few MB of memory.
    "decode": """
        wc = pw.WaveCache(1.0)
        wc.sampling_budget = 2**62
        heavy = pw.align(pw.Rect(0.0, 1e6, 1.0), np.arange(60000.0))
        probe = pw.align(pw.Gaussian(0.3, 7.0, 1.0), np.arange(50) * 2.1)
        interrupted(lambda: pw.decode_envelope(heavy, wc))
        same_decode(probe, wc)
        same_decode(pw.align(pw.Rect(0.0, 1e6, 1.0), [0.0, 3.0]), wc)
    """,
    # A 10^8-sample flat top is one shape: stopped inside it, the shape is not cached.
    "flat top": """
        wc = pw.WaveCache(1.0)
        interrupted(lambda: pw.decode_envelope(pw.Flattop(0.0, 1e8, 2.0, 2.0, 1.0), wc))
        assert "[" not in repr(wc)  # the table may exist; it holds no shape
        same_decode(pw.Flattop(0.0, 100.0, 2.0, 2.0, 1.0), wc)
    """,
    "decode_many": """
        wc = pw.WaveCache(1.0)
        wc.sampling_budget = 2**62
        heavy = pw.align(pw.Rect(0.0, 1e6, 1.0), np.arange(60000.0))
        interrupted(lambda: pw.decode_many([heavy, heavy, heavy], wc, threads=2), Stop)
        same_decode(pw.align(pw.Gaussian(0.3, 7.0, 1.0), np.arange(50) * 2.1), wc)
    """,
    "decode_blocks": """
        # Each block holds tens of thousands of long overlapping pulses: the calling thread
        # decodes one block itself while a worker decodes the other.
        wc = pw.WaveCache(1.0)
        wc.sampling_budget = 2**62
        shifts = np.concatenate([np.arange(30000.0), 3e6 + np.arange(30000.0)])
        heavy = pw.align(pw.Rect(0.0, 1e6, 1.0), shifts)
        starts, ends = [-1.0, 2e6], [2e6, 5e6]
        interrupted(lambda: pw.decode_blocks(heavy, wc, starts, ends, threads=2), Stop)
        same_decode(pw.align(pw.Gaussian(0.3, 7.0, 1.0), np.arange(50) * 2.1), wc)
    """,
    "long train": """
        # Pulses of 3,600 samples, 10 apart: the collection of the parts takes a few ms, the
        # rest goes on adding them into the rolling output window.
        wc = pw.WaveCache(1.0)
        env = pw.align(pw.Gaussian(0.0, 600.0, 1.0), np.arange(1.2e5) * 10)
        interrupted(lambda: pw.decode_envelope(env, wc))
        same_decode(env, wc)
    """,
    "read": """
        data = pw.serialization(pw.align(pw.Gaussian(0.0, 4.0, 1.0), np.arange(2e6)))
        interrupted(lambda: pw.deserialization(data))
        assert pw.serialization(pw.deserialization(data)) == data
    """,
    "repr": """
        env = pw.align(pw.Gaussian(0.0, 4.0, 1.0), np.arange(1.5e6) * 0.5)
        interrupted(lambda: repr(env))
        assert repr(env).count("EnvShift") == 1_500_000
    """,
    "split": """
        env = pw.align(pw.Rect(0.0, 5.0, 1.0), np.arange(2e6) * 10)
        starts = np.arange(0.0, 2e7, 1e6) - 2.5  # edges between the pulses
        ends = starts + 1e6
        interrupted(lambda: pw.split(env, starts, ends))
        assert len(pw.split(env, starts, ends)) == len(starts)
    """,
}


@pytest.mark.parametrize("case", sorted(CASES))
def test_a_signal_stops_a_long_call(case):
    outcome = run_isolated(PRELUDE + textwrap.dedent(CASES[case]), memory=3 << 30, timeout=60)
    assert outcome.clean and outcome.raised is None, outcome.describe()
    assert "stopped after" in outcome.stdout


# A process that loaded many libraries before this one leaves no static TLS for its
# thread-local state; this tunable makes that so. Threads then stop and sample as before.
DYNAMIC_TLS = {"GLIBC_TUNABLES": "glibc.rtld.optional_static_tls=0"}


@pytest.mark.parametrize("case", ["decode_blocks", "decode_many"])
def test_threads_stop_when_thread_local_state_is_not_in_static_tls(case):
    code = PRELUDE + textwrap.dedent(CASES[case])
    outcome = run_isolated(code, memory=3 << 30, timeout=60, env=DYNAMIC_TLS)
    assert outcome.clean and outcome.raised is None, outcome.describe()
    assert "stopped after" in outcome.stdout


def test_the_check_tells_a_late_handler():
    """The harness itself: a C call that never checks for signals is caught out."""
    outcome = run_isolated(PRELUDE + "interrupted(lambda: sum(range(10**8)))", timeout=60)
    assert outcome.raised == "AssertionError" and "after the call returned" in outcome.message
