"""Times scipy.signal.lfilter on the data the signal-processing benchmark wrote.

Usage: scipy_lfilter.py TAPS_FILE DATA_FILE REPEATS
The taps file holds raw little-endian float64 b0..bN a0..aN, the data file raw
little-endian float32 samples. The samples are made float64 before timing:
lfilter given mixed float32 and float64 falls back to a much slower path, which
would flatter the comparison. Prints the best time in seconds of one pass; exit status 3 when scipy
is not installed.
"""
import sys
import time

try:
    import numpy as np
    import scipy.signal
except ImportError:
    sys.exit(3)

taps = np.fromfile(sys.argv[1], dtype=np.float64)
data = np.fromfile(sys.argv[2], dtype=np.float32).astype(np.float64)
repeats = int(sys.argv[3])
half = len(taps) // 2
b, a = taps[:half], taps[half:]
best = float("inf")
for _ in range(repeats):
    start = time.perf_counter()
    scipy.signal.lfilter(b, a, data)
    best = min(best, time.perf_counter() - start)
print("%.9f" % best)
