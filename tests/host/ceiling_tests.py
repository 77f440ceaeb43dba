"""The Safety limiter's 0 dBTP ceiling on the densest material, rendered through the built VST3 and
read by 16x oversampling with a long filter, by ffmpeg's EBU R128 meter and by the renderer's own
report."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np
from scipy.io import wavfile

from render_tests import ffmpeg_levels
from true_peak import true_peak_db

RENDER = os.environ.get("VELMOR_RENDER", "")
VST3 = os.environ.get("VELMOR_VST3", "")
RATES = (44100, 48000, 96000, 192000)
SECONDS = 1.5


def faded(x, rate):
    """10 ms fades: an abrupt start or end would ring in every meter's own interpolator."""
    ramp = np.sin(np.linspace(0, np.pi / 2, int(0.01 * rate))) ** 2
    x = x.copy()
    x[:len(ramp)] *= ramp[:, None]
    x[-len(ramp):] *= ramp[::-1, None]
    return x


def spectrum_shaped(x, rate, gain):
    """x with its spectrum multiplied by gain(frequencies)."""
    freqs = np.fft.rfftfreq(len(x), 1 / rate)
    return np.fft.irfft(np.fft.rfft(x, axis=0) * gain(freqs)[:, None], len(x), axis=0)


def driven(x, rate, dbtp):
    x = faded(x, rate)
    return x * 10 ** ((dbtp - true_peak_db(x)) / 20)


def full_band(rate, rng):
    """The dense material, each normalised before it is driven."""
    n = int(SECONDS * rate)
    white = rng.standard_normal((n, 2))
    pink = spectrum_shaped(white, rate, lambda f: 1 / np.sqrt(np.maximum(f, 20.0)))
    return {
        "white noise": white,
        "pink noise": pink,
        "pink +10 dB above 6 kHz": spectrum_shaped(pink, rate, lambda f: np.where(f > 6000, 10 ** 0.5, 1.0)),
        "noise above 10 kHz only": spectrum_shaped(white, rate, lambda f: (f > 10000).astype(float)),
        "hard-clipped noise": np.clip(3 * white, -1, 1),
    }


def torture(rate, rng):
    """The design's torture set, at the levels it names."""
    t = np.arange(int(SECONDS * rate)) / rate
    both = lambda s: np.stack([s, s], axis=1)
    sweep = 2.0 * np.sin(2 * np.pi * (20 * t + (20000 - 20) / (2 * SECONDS) * t * t))
    return {
        "square 1 kHz": both(np.sign(np.sin(2 * np.pi * 1000 * t + 0.1))),
        "square 5 kHz": both(np.sign(np.sin(2 * np.pi * 5000 * t + 0.1))),
        "square 11 kHz": both(np.sign(np.sin(2 * np.pi * 11000 * t + 0.1))),
        "sweep +6 dBFS": both(sweep),
        "fs/4 sine at 45 deg": both(1.2 * np.sin(2 * np.pi * rate / 4 * t + np.pi / 4)),
        "clipped noise": np.clip(3 * rng.standard_normal((len(t), 2)), -1, 1),
    }


def band_limited(rate, rng):
    """Material with nothing above 0.45 fs, which the detector reads to within its ripple."""
    t = np.arange(int(SECONDS * rate)) / rate
    white = rng.standard_normal((len(t), 2))
    pink = spectrum_shaped(white, rate, lambda f: (f < 0.45 * rate) / np.sqrt(np.maximum(f, 20.0)))
    top = min(20000, 0.45 * rate)
    sweep = 2.0 * np.sin(2 * np.pi * (20 * t + (top - 20) / (2 * SECONDS) * t * t))
    return {"pink below 0.45 fs": pink, "sweep to 0.45 fs": np.stack([sweep, sweep], axis=1)}


class CeilingTests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velmor-ceiling-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def render_all(self, cases, rate):
        """Renders {name: signal} in one batch; returns {name: (output, the renderer's true peak of
        the input and of the output)}."""
        src = os.path.join(self.tmp, str(rate))
        dst = os.path.join(self.tmp, f"{rate}-out") + os.sep
        os.makedirs(src, exist_ok=True)
        files = {}
        for i, (name, x) in enumerate(cases.items()):
            files[name] = os.path.join(src, f"case{i}.wav")
            wavfile.write(files[name], rate, x.astype(np.float32))
        out = subprocess.run([RENDER, "--plugin", VST3, "--json", "-j", "2", "-o", dst, *files.values()],
                             capture_output=True, text=True, timeout=600, env=dict(os.environ, HOME=self.tmp))
        self.assertEqual(out.returncode, 0, out.stderr)
        reports = {os.path.basename(r["input"]): r for r in map(json.loads, out.stdout.splitlines())}
        results = {}
        for name, path in files.items():
            report = reports[os.path.basename(path)]
            results[name] = (report["output"], report["before"]["true_peak_dbtp"], report["after"]["true_peak_dbtp"])
        return results

    def measure(self, material, drives, band_limit_db=None):
        """Renders every case at every rate; returns the table rows and the failures."""
        rows, failures = [], []
        for rate in RATES:
            rng = np.random.default_rng(rate)
            cases = {}
            for name, x in material(rate, rng).items():
                for dbtp in drives:
                    key = name if dbtp is None else f"{name} at {dbtp:+d} dBTP"
                    cases[key] = faded(x, rate) if dbtp is None else driven(x, rate, dbtp)
            for key, (path, own_in, own) in self.render_all(cases, rate).items():
                y = wavfile.read(path)[1].astype(np.float64)
                long_filter = true_peak_db(y)
                _, ffmpeg = ffmpeg_levels(path)
                own_error = own_in - true_peak_db(cases[key])
                rows.append(f"{rate:>6} {key:<34} 16x {long_filter:+.3f}  ffmpeg {ffmpeg:+.3f}  own {own:+.2f}"
                            f" (its error on the input {own_error:+.2f})")
                # ffmpeg's summary and the renderer's report print tenths: each must print 0.0 at most.
                # The renderer reads with the same long filter, so it also reads the input as the
                # reference does.
                limit = (band_limit_db, None) if band_limit_db is not None else (0.05, 0.05)
                if long_filter > limit[0] or (limit[1] is not None and (ffmpeg >= limit[1] or own >= limit[1])) \
                        or abs(own_error) > 0.02:
                    failures.append(rows[-1])
        print("\n".join(rows))
        return rows, failures

    def test_full_band_material_stays_under_the_ceiling(self):
        _, failures = self.measure(full_band, (6, 12))
        self.assertEqual(failures, [])

    def test_torture_set_stays_under_the_ceiling(self):
        _, failures = self.measure(torture, (None,))
        self.assertEqual(failures, [])

    def test_band_limited_material_is_held_to_the_detector_ripple(self):
        _, failures = self.measure(band_limited, (6,), band_limit_db=0.005)
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
