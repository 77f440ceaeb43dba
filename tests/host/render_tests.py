"""Runs the built Velmor binaries as hosts do and measures what comes out."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

import numpy as np
from scipy.io import wavfile

RENDER = os.environ.get("VELMOR_RENDER", "")
VST3 = os.environ.get("VELMOR_VST3", "")
LV2 = os.environ.get("VELMOR_LV2", "")
LV2_URI = "https://sandovirelle.com/plugins/velmor"


def run(args, cwd=None, timeout=240):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True, timeout=timeout)


def run_in_jalv(lv2_dir, seconds=3.0):
    """Runs Velmor in jalv on a dummy JACK server, with only lv2_dir on LV2_PATH; returns whether
    it was still running after that many seconds, and its output."""
    env = dict(os.environ, LV2_PATH=lv2_dir, JACK_NO_AUDIO_RESERVATION="1",
               JACK_DEFAULT_SERVER="velmor-test-%d" % os.getpid())
    jackd = subprocess.Popen(["jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256"],
                             env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    try:
        time.sleep(1.5)
        jalv = subprocess.Popen(["jalv", "-i", LV2_URI], env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        time.sleep(seconds)
        running = jalv.poll() is None
        if running:
            jalv.send_signal(signal.SIGINT)
        output, _ = jalv.communicate(timeout=20)
        return running, output
    finally:
        jackd.terminate()
        jackd.communicate(timeout=20)


def write_wav(path, data, rate):
    wavfile.write(path, rate, np.asarray(data, dtype=np.float32))


def read_wav(path):
    rate, data = wavfile.read(path)
    return rate, data.astype(np.float64)


def test_signal(rate, seconds, channels=2, amplitude=0.5, seed=1):
    rng = np.random.default_rng(seed)
    n = int(rate * seconds)
    t = np.arange(n) / rate
    sig = amplitude * 0.6 * np.sin(2 * np.pi * 220 * t)[:, None] + amplitude * 0.4 * rng.uniform(-1, 1, (n, channels))
    return sig[:, :channels] if channels > 1 else sig[:, 0]


class HostTests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velmor-host-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def render(self, *args, plugin=VST3):
        # A private HOME keeps installed copies in ~/.lv2 or ~/.vst3 out of the way.
        env = dict(os.environ, HOME=self.tmp)
        return subprocess.run([RENDER, "--plugin", plugin, "--quiet", *args], cwd=self.tmp, env=env,
                              capture_output=True, text=True, timeout=240)

    def test_list_params(self):
        out = self.render("--list-params")
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.splitlines()
        self.assertIn("latency 107 samples", lines[0])
        self.assertEqual(lines[1], "51 parameters")
        rows = lines[2:]
        self.assertEqual(len(rows), 51)
        ids = [r.split()[0] for r in rows]
        self.assertEqual(ids[0], "input")
        self.assertEqual(ids[-1], "guard")
        self.assertEqual(len(set(ids)), 51)
        # The host's bypass switch is our own parameter, not an extra one.
        self.assertEqual(sum('"Bypass"' in r for r in rows), 1)
        text = {r.split()[0]: r for r in rows}
        self.assertIn('default 0.0000 = "OFF"', text["hpf"])
        self.assertIn('range "OFF" .. "350 Hz"', text["hpf"])
        self.assertIn('range "OFF" .. "3.00 kHz"', text["lpf"])
        self.assertIn('= "+12.0 dB"', text["drive"])
        self.assertIn('.. "\u221e:1"', text["comp_ratio"])
        self.assertIn('= "Natural"', text["tr_shape"])
        self.assertIn('"Safety"', text["guard"])

    def test_render_defaults_are_transparent(self):
        # At defaults the chain is bit-transparent below 0 dBTP: float in, float out, exactly.
        for rate, latency in ((44100, 101), (96000, 179)):
            src = test_signal(rate, 2.0, amplitude=0.4)
            write_wav(self.path("in.wav"), src, rate)
            out = self.render("--block", "333", "--trim-latency", self.path("in.wav"), self.path("out.wav"))
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertIn(f"latency   {latency} samples", out.stdout)
            r, got = read_wav(self.path("out.wav"))
            self.assertEqual(r, rate)
            self.assertEqual(got.shape, src.shape)
            np.testing.assert_array_equal(got, src.astype(np.float32).astype(np.float64))

            # Without trimming, the output is the input delayed by the reported latency.
            out = self.render(self.path("in.wav"), self.path("raw.wav"))
            self.assertEqual(out.returncode, 0, out.stderr)
            _, raw = read_wav(self.path("raw.wav"))
            np.testing.assert_array_equal(raw[:latency], 0.0)
            np.testing.assert_array_equal(raw[latency:], src.astype(np.float32).astype(np.float64)[:-latency])

    def test_render_applies_settings(self):
        src = test_signal(48000, 1.0, amplitude=0.2)
        write_wav(self.path("in.wav"), src, 48000)
        out = self.render("--set", "input=6", "--set", "polarity=on", "--trim-latency",
                          self.path("in.wav"), self.path("out.wav"))
        self.assertEqual(out.returncode, 0, out.stderr)
        _, got = read_wav(self.path("out.wav"))
        gain = np.sum(got * src) / np.sum(src * src)
        self.assertAlmostEqual(gain, -10 ** (6 / 20), places=3)

        # Mono files render through the mono layout.
        write_wav(self.path("mono.wav"), src[:, 0], 48000)
        out = self.render("--set", "output=-6", "--trim-latency", self.path("mono.wav"), self.path("mono-out.wav"))
        self.assertEqual(out.returncode, 0, out.stderr)
        _, mono = read_wav(self.path("mono-out.wav"))
        self.assertEqual(mono.ndim, 1)
        self.assertAlmostEqual(np.sum(mono * src[:, 0]) / np.sum(src[:, 0] ** 2), 10 ** (-6 / 20), places=3)

    def test_render_with_a_preset(self):
        # A preset from a DAW renders offline: its parameters take effect, those it lacks take
        # their defaults, and it never switches the monitoring parameters (bypass here).
        src = test_signal(48000, 1.0, amplitude=0.2)
        write_wav(self.path("in.wav"), src, 48000)
        with open(self.path("Loud.vpreset"), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<STATE presetName="Loud">'
                    '<PARAM id="input" value="6.0"/><PARAM id="polarity" value="1.0"/>'
                    '<PARAM id="bypass" value="1.0"/></STATE>\n')
        before = self.render("--set", "output=-3", "--state-out", self.path("before.state"),
                             self.path("in.wav"), self.path("x.wav"))
        self.assertEqual(before.returncode, 0, before.stderr)
        out = self.render("--state-in", self.path("before.state"), "--preset", self.path("Loud.vpreset"),
                          "--set", "mono=on", "--state-out", self.path("after.state"), "--trim-latency",
                          self.path("in.wav"), self.path("out.wav"))
        self.assertEqual(out.returncode, 0, out.stderr)
        _, got = read_wav(self.path("out.wav"))
        # input +6 dB inverted from the preset; output back at 0 dB (not in the preset); mono from --set.
        mono = src[:, 0]
        for ch in range(2):
            gain = np.sum(got[:, ch] * mono) / np.sum(mono * mono)
            self.assertAlmostEqual(gain, -10 ** (6 / 20), places=3)
        with open(self.path("after.state"), "rb") as f:
            self.assertGreater(len(f.read()), 100)

        for args, message in ((["--preset", "missing.vpreset"], "not found"),
                              (["--preset", "in.wav"], "not a Velmor preset")):
            out = self.render(*args, self.path("in.wav"), self.path("x.wav"))
            self.assertNotEqual(out.returncode, 0)
            self.assertIn(message, out.stderr)

    def test_render_rejects_bad_input(self):
        write_wav(self.path("in.wav"), test_signal(48000, 0.2), 48000)
        write_wav(self.path("quad.wav"), test_signal(48000, 0.2, channels=4), 48000)
        with open(self.path("existing.wav"), "wb") as f:
            f.write(b"keep me")
        cases = [
            (["missing.wav", "existing.wav"], "not found"),
            (["--set", "nonsense=3", "in.wav", "existing.wav"], "unknown parameter"),
            (["--set", "drive=loud", "in.wav", "existing.wav"], "not a number"),
            (["--set", "drive", "in.wav", "existing.wav"], "ID=VALUE"),
            (["--set", "bypass=maybe", "in.wav", "existing.wav"], "on/off"),
            (["--set", "tr_shape=Square", "in.wav", "existing.wav"], "not one of"),
            (["quad.wav", "existing.wav"], "channel count"),
            (["--block", "0", "in.wav", "existing.wav"], "--block"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                out = self.render(*args)
                self.assertNotEqual(out.returncode, 0)
                self.assertEqual(len(out.stderr.strip().splitlines()), 1, out.stderr)
                self.assertIn(message, out.stderr)
                with open(self.path("existing.wav"), "rb") as f:
                    self.assertEqual(f.read(), b"keep me")
        self.assertEqual(sorted(os.listdir(self.tmp)), ["existing.wav", "in.wav", "quad.wav"])

    def test_render_demo_signal(self):
        out = self.render("--set", "console=on", "--set", "drive=24")
        self.assertEqual(out.returncode, 0, out.stderr)
        demo = self.path("velmor-demo.wav")
        rate, data = read_wav(demo)
        self.assertEqual(rate, 48000)
        self.assertEqual(data.shape[1], 2)
        self.assertGreater(len(data), 5 * rate)
        # Measured independently: ffmpeg's EBU R128 meter sees real programme material.
        meter = run(["ffmpeg", "-nostats", "-hide_banner", "-i", demo, "-af", "ebur128=peak=true", "-f", "null", "-"])
        self.assertEqual(meter.returncode, 0, meter.stderr)
        loudness = float(re.findall(r"I:\s+(-?[\d.]+) LUFS", meter.stderr)[-1])
        true_peak = float(re.findall(r"Peak:\s+(-?[\d.]+) dBFS", meter.stderr)[-1])
        self.assertGreater(loudness, -30.0)
        self.assertLess(loudness, -6.0)
        self.assertLess(true_peak, 3.0)

    def test_lv2_metadata(self):
        env = dict(os.environ, LV2_PATH=os.path.dirname(LV2))
        info = subprocess.run(["lv2info", LV2_URI], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("Velmor", info.stdout)
        self.assertIn("http://lv2plug.in/ns/lv2core#latency", info.stdout)
        self.assertIn("AudioPort", info.stdout)

    def test_lv2_in_juce_host_matches_vst3(self):
        src = test_signal(48000, 1.0, amplitude=0.3)
        write_wav(self.path("in.wav"), src, 48000)
        args = ["--set", "input=-4", "--set", "mono=on", "--trim-latency", self.path("in.wav")]
        a = self.render(*args, self.path("vst3.wav"))
        b = self.render(*args, self.path("lv2.wav"), plugin=LV2)
        self.assertEqual(a.returncode, 0, a.stderr)
        self.assertEqual(b.returncode, 0, b.stderr)
        self.assertIn("LV2", b.stdout)
        self.assertIn("latency   107 samples", b.stdout)
        _, va = read_wav(self.path("vst3.wav"))
        _, vb = read_wav(self.path("lv2.wav"))
        np.testing.assert_array_equal(va, vb)
        self.assertGreater(np.max(np.abs(va)), 0.1)

    def test_lv2_runs_in_jalv(self):
        running, output = run_in_jalv(os.path.dirname(LV2))
        self.assertTrue(running, "jalv exited early:\n" + output)
        self.assertIn("Velmor", output)
        self.assertNotIn("Failed", output)


if __name__ == "__main__":
    unittest.main()
