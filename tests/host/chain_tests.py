"""The signal chain heard through the built VST3, measured with numpy/scipy and ffmpeg."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import numpy as np
from scipy import signal as sps
from scipy.io import wavfile

RENDER = os.environ.get("VELMOR_RENDER", "")
VST3 = os.environ.get("VELMOR_VST3", "")
RATE = 48000


def db(x):
    return 20 * np.log10(x)


def amplitude_at(x, freq, rate=RATE):
    """Amplitude of the component at freq, over a whole number of periods at the end of x."""
    n = int(rate / freq * int(0.25 * freq))  # about 250 ms of whole periods
    seg = x[-n:]
    t = np.arange(len(x) - n, len(x)) / rate
    return 2 * abs(np.sum(seg * np.exp(-2j * np.pi * freq * t))) / n


def shelf_db(gain, corner, freq, high=False, q=0.513):
    """The analog shelf the HF and LF designs match, in dB at freq."""
    a, v = 10 ** (abs(gain) / 40), freq / corner
    low = a * a * ((a - v * v) ** 2 + a * v * v / q ** 2) / ((1 - a * v * v) ** 2 + a * v * v / q ** 2)
    level = abs(gain) - 10 * np.log10(low) if high else 10 * np.log10(low)
    return np.sign(gain) * level


def hf_shelf_db(freq):
    """The worked +10 dB, 8 kHz high shelf section at 48 kHz, in dB at freq."""
    _, h = sps.freqz([1.971466334, -1.805844209, 0.426562227], [1, -0.446844652, 0.039029004], worN=[freq], fs=RATE)
    return 20 * np.log10(abs(h[0]))


def companion_db(shelf_gain, corner, freq):
    """The bell an HF shelf brings at 0.386 times its corner: -0.231 of its gain, q 0.65."""
    gain, centre, q = -0.231 * shelf_gain, 0.386 * corner, 0.65
    a, v = 10 ** (abs(gain) / 40), freq / centre
    power = ((a * v / q) ** 2 + (1 - v * v) ** 2) / ((v / (a * q)) ** 2 + (1 - v * v) ** 2)
    return np.sign(gain) * 10 * np.log10(power)


class ChainTests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velmor-chain-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def render(self, signal, *settings, rate=RATE):
        src = os.path.join(self.tmp, "in.wav")
        dst = os.path.join(self.tmp, "out.wav")
        wavfile.write(src, rate, np.asarray(signal, dtype=np.float32))
        args = [RENDER, "--plugin", VST3, "--quiet", "--trim-latency", "--overwrite"]
        for s in settings:
            args += ["--set", s]
        out = subprocess.run(args + [src, dst], capture_output=True, text=True, timeout=240,
                             env=dict(os.environ, HOME=self.tmp))
        self.assertEqual(out.returncode, 0, out.stderr)
        return wavfile.read(dst)[1].astype(np.float64)

    def sine(self, freq, amp, seconds=1.0, rate=RATE):
        t = np.arange(int(seconds * rate)) / rate
        s = amp * np.sin(2 * np.pi * freq * t)
        return np.stack([s, s], axis=1)

    def test_equaliser_and_filters_shape_the_sound(self):
        # Worked values of the filter and band designs, measured on rendered sines.
        cases = [
            (["hpf=100"], [(100, -3.0103, 0.02), (50, -18.13, 0.05), (1000, 0.0, 0.01)]),
            (["lpf=3000"], [(3000, -3.0103, 0.02), (200, 0.0, 0.01)]),
            (["lmf_gain=12", "lmf_freq=1000"], [(1000, 12.0, 0.02)]),
            # The shelves' worked values: +5.000 dB at the LF corner and +9.67 dB at 20 Hz; the
            # HF shelf's +4.903 dB at 8 kHz less its companion bell's dip there, and its full
            # lift high above it.
            (["lf_gain=10", "lf_freq=100"], [(100, 5.0, 0.02), (20, 9.67, 0.03), (4000, 0.0, 0.05)]),
            (["lf_gain=-10", "lf_freq=100"], [(100, -5.0, 0.02)]),
            (["hf_gain=10", "hf_freq=8000"], [(200, 0.0, 0.05), (8000, 4.903 + companion_db(10, 8000, 8000), 0.05),
                                              (16000, hf_shelf_db(16000) + companion_db(10, 8000, 16000), 0.06)]),
            (["lf_gain=10", "lf_freq=100", "eq_on=off"], [(100, 0.0, 1e-6)]),
        ]
        for settings, points in cases:
            for freq, expected, tolerance in points:
                with self.subTest(settings=settings, freq=freq):
                    out = self.render(self.sine(freq, 0.1), *settings)
                    self.assertAlmostEqual(db(amplitude_at(out[:, 0], freq) / 0.1), expected, delta=tolerance)

    def test_compressor_settles_on_its_static_curve(self):
        # 1 kHz at 0 dBFS peak, threshold -20, ratio 4: -15 dB of gain in either topology.
        for channel in ("on", "off"):
            with self.subTest(feed_forward=channel):
                out = self.render(self.sine(1000, 1.0, seconds=3.0), "comp_on=on", "comp_thresh=-20", "comp_ratio=4",
                                  "comp_channel=" + channel, "guard=off")
                self.assertAlmostEqual(db(amplitude_at(out[:, 0], 1000)), -15.0, delta=0.1)

    def test_compressor_reduces_drum_hits(self):
        # Kick-like hits at 0 dBFS: 4:1 above -20 dB pulls the hits down by several dB while the
        # quiet gaps between them pass nearly untouched.
        n = 4 * RATE
        t = np.arange(n) / RATE
        beat = np.mod(t, 0.5)
        kick = np.sin(2 * np.pi * (50 * beat + 60 * (1 - np.exp(-beat * 25)) / 25)) * np.exp(-beat * 8)
        x = np.stack([kick, kick], axis=1)
        dry = self.render(x, "guard=off")[:, 0]
        wet = self.render(x, "comp_on=on", "comp_channel=on", "comp_thresh=-20", "comp_ratio=4", "guard=off")[:, 0]
        hits = [int(k * 0.5 * RATE) for k in range(4, 8)]
        # The 85 ms attack lets each hit's first cycles through and holds down its body.
        rms = lambda y, a, b: np.sqrt(np.mean(y[a:b] ** 2))
        onset = [db(rms(wet, h, h + 480) / rms(dry, h, h + 480)) for h in hits]
        body = [db(rms(wet, h + 4800, h + 14400) / rms(dry, h + 4800, h + 14400)) for h in hits]
        self.assertTrue(all(-12.0 < b < -4.0 for b in body), body)
        self.assertTrue(all(o > b + 2.0 for o, b in zip(onset, body)), (onset, body))
        self.assertLess(max(body) - min(body), 0.5)  # steady from hit to hit

    def test_console_adds_odd_harmonics_only(self):
        out = self.render(self.sine(1000, 1.0), "console=on", "drive=36")[:, 0]
        seg = out[-48000 // 2:]
        spectrum = np.abs(np.fft.rfft(seg * np.hanning(len(seg))))
        bin_of = lambda f: int(round(f * len(seg) / RATE))
        fundamental = spectrum[bin_of(1000)]
        odd = [db(spectrum[bin_of(1000 * k)] / fundamental) for k in (3, 5, 7)]
        even = [db(spectrum[bin_of(1000 * k)] / fundamental) for k in (2, 4, 6)]
        self.assertTrue(all(-40 < h < -5 for h in odd), odd)
        self.assertTrue(all(h < -100 for h in even), even)
        self.assertAlmostEqual(np.max(np.abs(seg)), 0.354, delta=0.01)

    def test_safety_limiter_holds_the_true_peak(self):
        # Loud band-limited material driven 9 dB over full scale; ffmpeg's meter reads the result.
        rng = np.random.default_rng(3)
        n = 4 * RATE
        t = np.arange(n) / RATE
        x = 0.7 * np.sin(2 * np.pi * 997 * t) + 0.3 * np.sin(2 * np.pi * 3111 * t + 1) + 0.2 * rng.standard_normal(n)
        from scipy.signal import butter, sosfilt
        x = sosfilt(butter(8, 12000, fs=RATE, output="sos"), x)
        x = np.stack([x, 0.9 * x], axis=1) / np.max(np.abs(x))
        out = self.render(x, "input=9")
        path = os.path.join(self.tmp, "limited.wav")
        wavfile.write(path, RATE, out.astype(np.float32))
        meter = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true",
                                "-f", "null", "-"], capture_output=True, text=True, timeout=120)
        true_peak = float(re.findall(r"Peak:\s+(-?[\d.]+) dBFS", meter.stderr)[-1])
        self.assertLessEqual(true_peak, 0.0)
        self.assertGreater(true_peak, -1.0)
        self.assertLessEqual(np.max(np.abs(out)), 1.0)

        # Safety off: the same drive passes unlimited.
        loud = self.render(x, "input=9", "guard=off")
        self.assertAlmostEqual(np.max(np.abs(loud)), 10 ** (9 / 20), delta=0.01)

    def test_transient_shaper_shapes_a_drum_loop(self):
        # A loop of four hits, each a 100 ms burst of 200 Hz at -6 dBFS, two seconds apart so that
        # each meets settled followers, under a 1 kHz pilot at -114 dBFS (far under the followers'
        # floor) that shows the gain in the gaps. Safety off, so the shaper's gain is all there is.
        # The worked values: attack +100 % lifts each onset by 21.2 dB within a millisecond and is
        # back under 0.5 dB 50 ms in; sustain +100 % lifts the tail to its 24 dB limit 70 to 80 ms
        # after each hit stops. At -100 % the same, downwards.
        hits, length, spacing, start = 4, 4800, 2 * RATE, RATE // 100
        n = start + hits * spacing
        t = np.arange(n) / RATE
        x = 2e-6 * np.sin(2 * np.pi * 1000 * t)
        onsets = [start + k * spacing for k in range(hits)]
        for onset in onsets:
            x[onset:onset + length] += 0.5 * np.sin(2 * np.pi * 200 * np.arange(length) / RATE)
        x = x.astype(np.float32).astype(np.float64)  # as the file holds it
        readable = np.abs(x) > 1e-6

        def gain_db(out):
            """The gain each readable sample was given, NaN elsewhere."""
            return np.where(readable, db(np.abs(out[:, 0]) / np.where(readable, np.abs(x), 1.0)), np.nan)

        for sign in (1, -1):
            with self.subTest(attack=sign):
                out = self.render(np.stack([x, -0.6 * x], axis=1), f"tr_attack={100 * sign}", "guard=off")
                gain = gain_db(out)
                np.testing.assert_allclose(out[:, 1], -0.6 * out[:, 0], rtol=1e-5, atol=1e-12)
                for onset in onsets:
                    hit = slice(onset, onset + length)
                    peak = onset + int(np.nanargmax(sign * gain[hit]))
                    self.assertAlmostEqual(gain[peak], 21.2 * sign, delta=0.1)
                    self.assertLessEqual(peak - onset, RATE // 1000)
                    middle = np.arange(onset + length // 2 - 48, onset + length // 2 + 48)
                    self.assertLess(np.max(np.abs(gain[middle[readable[middle]]])), 0.5)
            with self.subTest(sustain=sign):
                out = self.render(np.stack([x, x], axis=1), f"tr_sustain={100 * sign}", "guard=off")
                gain = gain_db(out)
                for onset in onsets:
                    stop = onset + length
                    after = np.arange(stop, stop + RATE // 5)
                    after = after[readable[after]]
                    reached = after[np.argmax(np.abs(gain[after]) >= 23.9)]
                    self.assertTrue(70 < (reached - stop) * 1000 / RATE < 80, (reached - stop) * 1000 / RATE)
                    tail = after[(after > stop + RATE // 10 - 100) & (after < stop + RATE // 10 + 100)]
                    np.testing.assert_allclose(gain[tail], 24.0 * sign, atol=1e-3)
                self.assertLessEqual(np.nanmax(np.abs(gain)), 24.0 + 1e-3)

    def test_true_peak_torture_set_stays_under_the_ceiling(self):
        # Measured with ffmpeg's EBU R128 true-peak meter, independently of the plug-in.
        worst = -100.0
        report = []
        for rate in (44100, 48000, 96000):
            t = np.arange(3 * rate) / rate
            rng = np.random.default_rng(rate)
            sweep = 2.0 * np.sin(2 * np.pi * (20 * t + (20000 - 20) / (2 * 3.0) * t * t))
            quarter = 1.2 * np.sin(2 * np.pi * rate / 4 * t + np.pi / 4)
            signals = {
                "square 100 Hz": np.sign(np.sin(2 * np.pi * 100 * t)),
                "square 1 kHz": np.sign(np.sin(2 * np.pi * 1000 * t + 0.1)),
                "square 5 kHz": np.sign(np.sin(2 * np.pi * 5000 * t + 0.1)),
                "sweep +6 dBFS": sweep,
                "clipped noise": np.clip(3 * rng.standard_normal(len(t)), -1, 1),
                "quarter-rate sine at 45 deg": quarter,
            }
            # Short fades: an abrupt start or end of the file makes the meter's own resampler
            # ring, which is not the plug-in's output.
            fade = np.ones(len(t))
            ramp = np.sin(np.linspace(0, np.pi / 2, int(0.01 * rate))) ** 2
            fade[:len(ramp)] = ramp
            fade[-len(ramp):] = ramp[::-1]
            for name, x in signals.items():
                out = self.render(np.stack([x * fade, x * fade], axis=1), rate=rate)
                path = os.path.join(self.tmp, "tp.wav")
                wavfile.write(path, rate, out.astype(np.float32))
                meter = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true",
                                        "-f", "null", "-"], capture_output=True, text=True, timeout=120)
                peak = float(re.findall(r"Peak:\s+(-?[\d.]+) dBFS", meter.stderr)[-1])
                report.append(f"{rate} {name}: {peak:+.2f} dBTP")
                worst = max(worst, peak)
        print("\n".join(report))
        print(f"worst {worst:+.2f} dBTP")
        # The meter prints tenths of a dB: no reading above 0.0 dBTP.
        self.assertLessEqual(worst, 0.05, "\n".join(report))

    def test_level_match_compensates_up_to_twelve_db(self):
        x = self.sine(500, 0.02, seconds=8.0)
        out = self.render(x, "input=20", "level_match=on")
        self.assertAlmostEqual(db(amplitude_at(out[:, 0], 500) / 0.02), 8.0, delta=0.1)
        out = self.render(x, "input=6", "level_match=on", "output=6")
        self.assertAlmostEqual(db(amplitude_at(out[:, 0], 500) / 0.02), 6.0, delta=0.05)

    def test_gate_attenuates_below_its_threshold(self):
        quiet = self.sine(300, 10 ** (-50 / 20), seconds=2.0)
        out = self.render(quiet, "gate_on=on", "gate_thresh=-40", "gate_range=30")
        self.assertAlmostEqual(db(amplitude_at(out[:, 0], 300)) + 50, -30.0, delta=0.05)
        loud = self.sine(300, 10 ** (-20 / 20), seconds=2.0)
        out = self.render(loud, "gate_on=on", "gate_thresh=-40", "gate_range=30")
        self.assertAlmostEqual(db(amplitude_at(out[:, 0], 300)), -20.0, delta=0.01)


if __name__ == "__main__":
    unittest.main()
