"""Run by `make wheel-check` in a fresh virtual environment holding only the repaired wheel.

Decodes a RippleRect, whose edges need libcerf, and checks that the libcerf in this process is
the copy the wheel brought (pulsewave.libs), not a system library.
"""

import pathlib
import sys

import numpy as np

import pulsewave as pw

t0, buf = pw.decode_envelope(
    pw.RippleRect(0.0, 4.0, 1.0, 0.5, 0.1, 0.0, 0.0, 0.0), pw.WaveCache(0.5)
)
samples = np.asarray(buf)
if not (samples.size > 0 and np.isfinite(samples).all() and 0.9 < samples.max() < 1.2):
    sys.exit(f"RippleRect decoded to unexpected samples: {samples}")

maps = pathlib.Path("/proc/self/maps").read_text().splitlines()
cerf = sorted({line.split()[-1] for line in maps if "libcerf" in line})
if not cerf or not all("/pulsewave.libs/" in path for path in cerf):
    sys.exit(f"libcerf not loaded from the wheel: {cerf}")
print(
    f"pulsewave {pw.__version__} from {pw.__file__}: RippleRect {samples.size} samples; {cerf[0]}"
)
