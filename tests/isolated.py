"""Run a code snippet in a fresh interpreter under a memory cap and a timeout.

A snippet that crashes, stalls or eats memory then fails the one test that ran it, and the
outcome says how: the signal that ended the process, the time it took, what it wrote.
"""

from __future__ import annotations

import dataclasses
import json
import os
import resource
import signal
import subprocess
import sys
import textwrap
import time

MEMORY_LIMIT = 1 << 30
TIMEOUT = 30.0
# Printed by the child before its verdict, so stray output of the snippet cannot pose as one.
MARKER = "@@isolated-outcome@@"

# The child reports what the snippet raised instead of dying with a traceback.
# The snippet runs as __main__, so that pickle finds the classes it defines.
_WRAPPER = """\
import __main__, json, sys
_source = sys.stdin.read()
try:
    exec(compile(_source, "<snippet>", "exec"), __main__.__dict__)
except BaseException as exc:
    _verdict = {"raised": type(exc).__name__, "message": str(exc)}
else:
    _verdict = {"raised": None, "message": ""}
sys.stdout.flush()
print(MARKER + json.dumps(_verdict), flush=True)
"""


@dataclasses.dataclass(frozen=True)
class Outcome:
    returncode: int | None  # None when the timeout killed the process
    seconds: float
    stdout: str
    stderr: str
    raised: str | None = None  # exception class name, None when the snippet completed
    message: str = ""
    reported: bool = False  # the child lived to report its verdict

    @property
    def timed_out(self) -> bool:
        return self.returncode is None

    @property
    def signal(self) -> str | None:
        if self.returncode is None or self.returncode >= 0:
            return None
        return signal.Signals(-self.returncode).name

    @property
    def clean(self) -> bool:
        """Exited normally and reported, whatever the snippet did."""
        return self.returncode == 0 and self.reported

    def describe(self) -> str:
        if self.timed_out:
            how = f"timed out after {self.seconds:.1f} s"
        elif self.signal:
            how = f"killed by {self.signal} after {self.seconds:.2f} s"
        elif not self.reported:
            how = f"exited with status {self.returncode} without a verdict"
        elif self.raised:
            how = f"raised {self.raised}: {self.message}"
        else:
            how = "completed"
        tail = self.stderr.strip()[-2000:]
        return how + (f"\n--- stderr ---\n{tail}" if tail else "")


def under_asan() -> bool:
    return "libasan" in os.environ.get("LD_PRELOAD", "")


def _limit_resources(memory: int) -> None:
    # AddressSanitizer maps terabytes of shadow memory: it gets its own allocator limits.
    if not under_asan():
        resource.setrlimit(resource.RLIMIT_AS, (memory, memory))
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def _child_environment(memory: int, extra: dict[str, str]) -> dict[str, str]:
    env = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", **extra}
    if under_asan():
        mb = memory >> 20
        limits = f"allocator_may_return_null=1:max_allocation_size_mb={mb}:hard_rss_limit_mb={mb}"
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), limits]))
    return env


def run_isolated(
    code: str,
    *,
    timeout: float = TIMEOUT,
    memory: int = MEMORY_LIMIT,
    env: dict[str, str] | None = None,
) -> Outcome:
    """Runs `code` (dedented) in a new interpreter limited to `memory` bytes of address space,
    with `env` added to its environment."""
    wrapper = _WRAPPER.replace("MARKER", repr(MARKER))
    begin = time.monotonic()
    proc = subprocess.Popen(
        [sys.executable, "-X", "faulthandler", "-c", wrapper],
        stdin=subprocess.PIPE,
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
        env=_child_environment(memory, env or {}),
        start_new_session=True,
        preexec_fn=lambda: _limit_resources(memory),
    )
    try:
        stdout, stderr = proc.communicate(textwrap.dedent(code), timeout=timeout)
        returncode: int | None = proc.returncode
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        stdout, stderr = proc.communicate()
        returncode = None
    seconds = time.monotonic() - begin
    # The child's own verdict is the last marked line; the snippet may have printed others.
    marked = [line for line in stdout.splitlines() if line.startswith(MARKER)]
    try:
        verdict = json.loads(marked[-1][len(MARKER) :]) if marked else None
    except ValueError:  # the process died before its verdict, after a stray marked line
        verdict = None
    if verdict is None:
        return Outcome(returncode, seconds, stdout, stderr)
    return Outcome(
        returncode, seconds, stdout, stderr, verdict["raised"], verdict["message"], reported=True
    )
