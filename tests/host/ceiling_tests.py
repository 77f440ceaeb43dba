"""The Safety limiter's 0 dBTP ceiling on the densest material, rendered through the built VST3 and
read by 16x oversampling with a long filter, by an ideal band-limited reconstruction, by ffmpeg's
EBU R128 meter and by the renderer's own report: held from above, and from below, so that a limiter
reducing more than the material needs fails too."""

import json
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np
from scipy.io import wavfile

from render_tests import ffmpeg_levels
from true_peak import ideal_true_peak_db, true_peak_db

RENDER = os.environ.get("VELMOR_RENDER", "")
VST3 = os.environ.get("VELMOR_VST3", "")
RATES = (44100, 48000, 96000, 192000)
SECONDS = 1.5
# Full-band material driven past the ceiling by this much or more must come out this close to it
# (16x reading), band-limited material closer still.
DRIVEN_DB = 1.0
FULL_BAND_FLOOR_DB = -0.10
BAND_LIMITED_FLOOR_DB = -0.05
# Hard-clipped noise has the most of its power near Nyquist, where the 16x filter is blind (the ideal
# reading puts it above the ceiling) and the high-band estimate reduces it the most: the floor is
# today's 16x reading at each rate, less 0.05 dB.
HARD_CLIPPED_FLOOR_DB = {44100: -0.19, 48000: -0.17, 96000: -0.28, 192000: -0.42}
# Steady 0 dBFS tones near Nyquist, where the detector's high-band estimate reads high: the reduction
# each gets today (dB, the same at every rate to 0.001 dB), and how much more is let pass.
TONE_REDUCTION_DB = {0.46: 0.321, 0.47: 1.835, 0.48: 3.787}
TONE_SLACK_DB = 0.3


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

    def measure(self, material, drives, band_limited=False, floors=False):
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
                ideal = ideal_true_peak_db(y)
                _, ffmpeg = ffmpeg_levels(path)
                driven_by = true_peak_db(cases[key])
                own_error = own_in - driven_by
                rows.append(f"{rate:>6} {key:<34} 16x {long_filter:+.3f}  ideal {ideal:+.3f}  ffmpeg {ffmpeg:+.3f}"
                            f"  own {own:+.2f} (its error on the input {own_error:+.2f})")
                # ffmpeg's summary and the renderer's report print tenths: each must print 0.0 at most.
                # The renderer reads with the same long filter, so it also reads the input as the
                # reference does. Band-limited material is read alike by both references, and held
                # to the detector's ripple on both sides of the ceiling.
                if band_limited:
                    wrong = not BAND_LIMITED_FLOOR_DB <= long_filter <= 0.005 or abs(ideal - long_filter) > 0.01
                else:
                    floor = HARD_CLIPPED_FLOOR_DB[rate] if key.startswith("hard-clipped") else FULL_BAND_FLOOR_DB
                    wrong = long_filter > 0.05 or ffmpeg >= 0.05 or own >= 0.05 \
                        or (floors and driven_by >= DRIVEN_DB and long_filter < floor)
                if wrong or abs(own_error) > 0.02:
                    failures.append(rows[-1])
        print("\n".join(rows))
        return rows, failures

    def test_full_band_material_stays_under_the_ceiling(self):
        _, failures = self.measure(full_band, (6, 12), floors=True)
        self.assertEqual(failures, [])

    def test_torture_set_stays_under_the_ceiling(self):
        _, failures = self.measure(torture, (None,))
        self.assertEqual(failures, [])

    def test_band_limited_material_is_held_to_the_detector_ripple(self):
        _, failures = self.measure(band_limited, (6,), band_limited=True)
        self.assertEqual(failures, [])

    def test_steady_tones_near_nyquist_lose_no_more_than_their_estimate(self):
        rows, failures = [], []
        for rate in RATES:
            t = np.arange(int(SECONDS * rate)) / rate
            cases = {share: faded(np.stack([np.sin(2 * np.pi * share * rate * t + 0.3)] * 2, axis=1), rate)
                     for share in TONE_REDUCTION_DB}
            for share, (path, _, _) in self.render_all(cases, rate).items():
                y = wavfile.read(path)[1].astype(np.float64)
                # The amplitude at the tone's frequency over the settled second half.
                settled = slice(len(t) // 2, len(t) - int(0.02 * rate))
                basis = np.stack([np.sin(2 * np.pi * share * rate * t[settled]),
                                  np.cos(2 * np.pi * share * rate * t[settled])], axis=1)
                amplitude = max(np.hypot(*np.linalg.lstsq(basis, y[settled, c], rcond=None)[0]) for c in (0, 1))
                reduction = -20 * np.log10(amplitude)
                rows.append(f"{rate:>6} {share:.2f} fs  reduced by {reduction:.3f} dB")
                if reduction > TONE_REDUCTION_DB[share] + TONE_SLACK_DB or reduction < -0.01:
                    failures.append(rows[-1])
        print("\n".join(rows))
        self.assertEqual(failures, [])


if __name__ == "__main__":
    unittest.main()
