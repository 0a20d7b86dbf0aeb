"""The subprocess harness reports each way a snippet can go wrong."""

import pytest
from isolated import run_isolated


@pytest.mark.parametrize(
    "code, check",
    [
        # A signal, or under AddressSanitizer its report and exit status 1.
        (
            "import os, signal\nos.kill(os.getpid(), signal.SIGSEGV)",
            lambda o: o.returncode not in (0, None) and not o.reported,
        ),
        ("while True:\n    pass", lambda o: o.timed_out),
        ("block = bytearray(1 << 31)", lambda o: o.clean and o.raised == "MemoryError"),
        ("raise KeyError('k')", lambda o: o.clean and (o.raised, o.message) == ("KeyError", "'k'")),
        ("print('@@isolated-outcome@@ fake')\nx = 1", lambda o: o.clean and o.raised is None),
    ],
    ids=["crash", "stall", "memory", "exception", "completes"],
)
def test_outcome(code, check):
    outcome = run_isolated(code, timeout=3.0, memory=512 << 20)
    assert check(outcome), outcome.describe()
