"""True peak two ways. The filter reference: 16x oversampling with a long interpolation filter (a
Kaiser-windowed sinc, beta 12, 64 zero crossings each side), well beyond the 4x meters of BS.1770 and
the form the renderer's meter takes. The ideal reference: the whole signal, with silence on both
sides, reconstructed by zero-padding its spectrum, which passes everything up to Nyquist at full
weight and shares no code or design with the filter."""

import numpy as np
from scipy import fft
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


def ideal_oversampled(x, factor=FACTOR):
    """x (one channel) band-limited-interpolated at factor times its rate: its spectrum, of the signal
    with silence on both sides so that the transform's wrap-around meets nothing, zero-padded. The
    Nyquist bin is split between its two images, as a real band-limited signal holds it."""
    x = np.asarray(x, dtype=np.float64)
    pad = len(x) // 4 + 4096
    n = fft.next_fast_len(len(x) + 2 * pad)
    n += n % 2
    spectrum = fft.rfft(x, n)
    spectrum[-1] *= 0.5
    padded = np.zeros(n * factor // 2 + 1, dtype=complex)
    padded[:len(spectrum)] = spectrum
    return fft.irfft(padded, n * factor)[:len(x) * factor] * factor


def ideal_true_peak_db(x):
    x = np.asarray(x, dtype=np.float64)
    channels = x.reshape(len(x), -1).T
    return 20 * np.log10(max(np.max(np.abs(ideal_oversampled(c))) for c in channels))
