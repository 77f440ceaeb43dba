"""True peak by 16x oversampling with a long interpolation filter (a Kaiser-windowed sinc, beta 12,
64 zero crossings each side): a reference well beyond the 4x meters of BS.1770."""

import numpy as np
from scipy.signal import oaconvolve

FACTOR = 16
ZERO_CROSSINGS = 64
BETA = 12.0


def _kernel():
    n = np.arange(-ZERO_CROSSINGS * FACTOR, ZERO_CROSSINGS * FACTOR + 1)
    return np.sinc(n / FACTOR) * np.kaiser(len(n), BETA)


KERNEL = _kernel()


def oversampled(x):
    """x (one channel) interpolated at 16 times its rate, aligned so that every 16th value is a sample."""
    x = np.asarray(x, dtype=np.float64)
    stuffed = np.zeros(len(x) * FACTOR)
    stuffed[::FACTOR] = x
    delay = (len(KERNEL) - 1) // 2
    return oaconvolve(stuffed, KERNEL)[delay:delay + len(stuffed)]


def true_peak(x):
    """The largest magnitude between and at the samples, over all channels (linear)."""
    x = np.asarray(x, dtype=np.float64)
    channels = x.reshape(len(x), -1).T
    return max(np.max(np.abs(oversampled(c))) for c in channels)


def true_peak_db(x):
    return 20 * np.log10(true_peak(x))
