"""Runs the built Velmor binaries as hosts do and measures what comes out."""

import json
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

from true_peak import true_peak_db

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


def decode(path):
    """Samples of any audio file as floats, decoded by ffmpeg, with its codec and bit depth."""
    probe = run(["ffprobe", "-v", "error", "-select_streams", "a:0", "-of", "json", "-show_entries",
                 "stream=codec_name,sample_rate,channels,bits_per_raw_sample,bits_per_sample", path])
    stream = json.loads(probe.stdout)["streams"][0]
    bits = max(int(v) if str(v).isdigit() else 0
               for v in (stream.get("bits_per_raw_sample"), stream.get("bits_per_sample")))
    channels = int(stream["channels"])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "f64le", "-acodec", "pcm_f64le", "-"],
                         capture_output=True, timeout=120, check=True).stdout
    data = np.frombuffer(raw, dtype="<f8").reshape(-1, channels)
    return stream["codec_name"], bits, int(stream["sample_rate"]), data


def encode(path, data, rate, codec):
    """Writes float samples through ffmpeg with the given codec (e.g. pcm_s24le, flac)."""
    data = np.asarray(data, dtype="<f8")
    channels = 1 if data.ndim == 1 else data.shape[1]
    extra = {"flac16": ["-sample_fmt", "s16"], "flac24": ["-sample_fmt", "s32", "-bits_per_raw_sample", "24"]}
    extra = extra.get(codec, [])
    codec = "flac" if codec.startswith("flac") else codec
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "f64le", "-ar", str(rate), "-ac", str(channels), "-i", "-",
                    "-acodec", codec, *extra, path], input=data.tobytes(), timeout=120, check=True)


def ffmpeg_levels(path):
    """Integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's EBU R128 meter, to three decimals
    (its own summary prints only one)."""
    meter = run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af",
                 "ebur128=peak=true:metadata=1,ametadata=mode=print:file=-", "-f", "null", "-"])
    loudness = float(re.findall(r"lavfi.r128.I=(-?[\d.]+)", meter.stdout)[-1])
    true_peak = float(re.findall(r"lavfi.r128.true_peak=([\d.]+)", meter.stdout)[-1])
    return loudness, 20 * np.log10(true_peak)


def test_signal(rate, seconds, channels=2, amplitude=0.5, seed=1):
    rng = np.random.default_rng(seed)
    n = int(rate * seconds)
    t = np.arange(n) / rate
    sig = amplitude * 0.6 * np.sin(2 * np.pi * 220 * t)[:, None] + amplitude * 0.4 * rng.uniform(-1, 1, (n, channels))
    return sig[:, :channels] if channels > 1 else sig[:, 0]


class RendererCase(unittest.TestCase):
    """A private working folder and HOME for each test, and the renderer run in them."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velmor-host-")
        # A private HOME keeps installed copies in ~/.lv2 or ~/.vst3 out of the way. It is a folder of
        # its own: libraries may leave caches in it, and the working folder must hold only what a
        # render wrote.
        self.home = tempfile.mkdtemp(prefix="velmor-home-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def render(self, *args, plugin=VST3, env=None):
        env = {**os.environ, "HOME": self.home, "XDG_CONFIG_HOME": os.path.join(self.home, ".config"), **(env or {})}
        return subprocess.run([RENDER, "--plugin", plugin, "--quiet", *args], cwd=self.tmp, env=env,
                              capture_output=True, text=True, timeout=240)


class HostTests(RendererCase):
    def test_list_params(self):
        out = self.render("--list-params")
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.splitlines()
        self.assertIn("latency 107 samples", lines[0])
        self.assertEqual(lines[1], "53 parameters")
        rows = lines[2:]
        self.assertEqual(len(rows), 53)
        ids = [r.split()[0] for r in rows]
        self.assertEqual(ids[0], "input")
        self.assertEqual(ids[-1], "comp_key")
        self.assertEqual(len(set(ids)), 53)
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
        # What each accepts, in its own unit, as --set checks it.
        self.assertTrue(text["drive"].endswith("accepts 0 \u2026 36 dB"), text["drive"])
        self.assertTrue(text["hpf"].endswith("accepts 20 \u2026 350 Hz, 0 is OFF"), text["hpf"])
        self.assertTrue(text["lpf"].endswith("accepts 3000 \u2026 12000 Hz, 0 is OFF"), text["lpf"])
        self.assertTrue(text["comp_release"].endswith("accepts 100 \u2026 4000 ms"), text["comp_release"])
        self.assertTrue(text["comp_ratio"].endswith("accepts 1 \u2026 \u221e:1"), text["comp_ratio"])
        self.assertTrue(text["tr_shape"].endswith("choices Sharp, Natural, Round"), text["tr_shape"])

    def test_render_defaults_are_transparent(self):
        # At defaults the chain is bit-transparent below 0 dBTP: float in, float out, exactly.
        for rate, latency in ((44100, 101), (96000, 179)):
            src = test_signal(rate, 2.0, amplitude=0.4)
            write_wav(self.path("in.wav"), src, rate)
            out = self.render("--block", "333", "--trim-latency", "--overwrite", self.path("in.wav"), self.path("out.wav"))
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertIn(f"latency   {latency} samples", out.stdout)
            r, got = read_wav(self.path("out.wav"))
            self.assertEqual(r, rate)
            self.assertEqual(got.shape, src.shape)
            np.testing.assert_array_equal(got, src.astype(np.float32).astype(np.float64))

            # That is the default: --trim-latency is only accepted, for scripts that ask for it.
            out = self.render("--block", "333", "--overwrite", self.path("in.wav"), self.path("default.wav"))
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertIn("compensated: the output is aligned with the input", out.stdout)
            np.testing.assert_array_equal(read_wav(self.path("default.wav"))[1], got)

            # Kept, the latency delays the output and makes it that much longer: nothing is cut.
            # A tail comes after the whole input.
            exact = src.astype(np.float32).astype(np.float64)
            for tail in (0.0, 0.01):
                out = self.render("--overwrite", "--keep-latency", "--tail", str(tail), "--json", self.path("in.wav"),
                                  self.path("raw.wav"))
                self.assertEqual(out.returncode, 0, out.stderr)
                self.assertFalse(json.loads(out.stdout)["latency_trimmed"])
                _, raw = read_wav(self.path("raw.wav"))
                self.assertEqual(len(raw), len(src) + round(tail * rate) + latency)
                np.testing.assert_array_equal(raw[:latency], 0.0)
                np.testing.assert_array_equal(raw[latency:latency + len(src)], exact)
                np.testing.assert_array_equal(raw[latency + len(src):], 0.0)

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

        # By name, from the user's presets folder, it renders the same.
        presets = os.path.join(self.home, "Documents", "Sandovirelle", "Velmor", "Presets")
        os.makedirs(presets)
        shutil.move(self.path("Loud.vpreset"), os.path.join(presets, "Loud.vpreset"))
        out = self.render("--state-in", self.path("before.state"), "--preset", "Loud", "--set", "mono=on",
                          "--trim-latency", self.path("in.wav"), self.path("by-name.wav"))
        self.assertEqual(out.returncode, 0, out.stderr)
        np.testing.assert_array_equal(read_wav(self.path("by-name.wav"))[1], got)

        # Where the plug-in looks too: a Documents folder named in the XDG user-dirs file of a
        # config home of the user's own choosing.
        config = os.path.join(self.home, "elsewhere")
        os.makedirs(config)
        with open(os.path.join(config, "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOCUMENTS_DIR="$HOME/Docs"\n')
        moved = os.path.join(self.home, "Docs", "Sandovirelle", "Velmor", "Presets")
        os.makedirs(moved)
        shutil.move(os.path.join(presets, "Loud.vpreset"), os.path.join(moved, "Loud.vpreset"))
        out = self.render("--state-in", self.path("before.state"), "--preset", "Loud", "--set", "mono=on",
                          "--trim-latency", self.path("in.wav"), self.path("by-xdg-name.wav"),
                          env={"XDG_CONFIG_HOME": config})
        self.assertEqual(out.returncode, 0, out.stderr)
        np.testing.assert_array_equal(read_wav(self.path("by-xdg-name.wav"))[1], got)
        shutil.move(os.path.join(moved, "Loud.vpreset"), os.path.join(presets, "Loud.vpreset"))

        for args, message in ((["--preset", "missing.vpreset"], "not found"),
                              (["--preset", "Quiet"], "nor a preset in " + presets),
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
            (["--set", "drive=loud", "in.wav", "existing.wav"], "drive: loud is not a number"),
            (["--set", "drive", "in.wav", "existing.wav"], "ID=VALUE"),
            (["--set", "bypass=maybe", "in.wav", "existing.wav"], "bypass: maybe is not one of Off, On (or on/off)"),
            (["--set", "tr_shape=Square", "in.wav", "existing.wav"], "tr_shape: Square is not one of Sharp, Natural, Round"),
            (["--set", "tr_shape=3", "in.wav", "existing.wav"], "tr_shape: 3 is not one of"),
            # Out of range is an error naming the range, never a silent clamp.
            (["--set", "drive=99", "in.wav", "existing.wav"], "drive: 99 is outside 0 \u2026 36 dB"),
            (["--set", "drive=-0.5", "in.wav", "existing.wav"], "drive: -0.5 is outside 0 \u2026 36 dB"),
            (["--set", "hpf=400", "in.wav", "existing.wav"], "hpf: 400 is outside 20 \u2026 350 Hz, 0 is OFF"),
            (["--set", "hpf=10", "in.wav", "existing.wav"], "hpf: 10 is outside"),
            (["--set", "lpf=20000", "in.wav", "existing.wav"], "lpf: 20000 is outside 3000 \u2026 12000 Hz"),
            (["--set", "comp_ratio=0.5", "in.wav", "existing.wav"], "comp_ratio: 0.5 is outside 1 \u2026 \u221e:1"),
            (["--set", "input=nan", "in.wav", "existing.wav"], "input: nan is not a number"),
            (["--bits", "12", "in.wav", "existing.wav"], "--bits expects 16, 24 or 32f"),
            (["--format", "flac", "--bits", "32f", "in.wav", "x.flac"], "FLAC holds 16 or 24 bits"),
            (["--format", "flac", "in.wav", "existing.wav"], "does not match --format flac"),
            (["--tail", "-1", "in.wav", "existing.wav"], "--tail"),
            (["-j", "0", "in.wav", "existing.wav"], "-j expects"),
            (["in.wav", "quad.wav", "existing.wav"], "-o OUTDIR/"),
            (["-o", "existing.wav", "in.wav", "quad.wav"], "must be a folder"),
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

        # The ends of each range, the off position and choices by index are accepted.
        out = self.render("--set", "drive=36", "--set", "drive=0", "--set", "hpf=0", "--set", "hpf=off",
                          "--set", "hpf=350", "--set", "lpf=3000", "--set", "lpf=12000", "--set", "comp_ratio=100",
                          "--set", "tr_shape=2", "--set", "input=-24", "--list-params")
        self.assertEqual(out.returncode, 0, out.stderr)

    def ebur128(self, path):
        """Integrated loudness (LUFS) and true peak (dBTP) by ffmpeg's EBU R128 meter."""
        meter = run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"])
        self.assertEqual(meter.returncode, 0, meter.stderr)
        return (float(re.findall(r"I:\s+(-?[\d.]+) LUFS", meter.stderr)[-1]),
                float(re.findall(r"Peak:\s+(-?[\d.]+) dBFS", meter.stderr)[-1]))

    def test_render_demo_signal(self):
        out = self.render("--set", "console=on", "--set", "drive=24")
        self.assertEqual(out.returncode, 0, out.stderr)
        demo = self.path("velmor-demo.wav")
        rate, data = read_wav(demo)
        self.assertEqual(rate, 48000)
        self.assertEqual(data.shape[1], 2)
        self.assertGreater(len(data), 5 * rate)
        # Measured independently: ffmpeg's EBU R128 meter sees real programme material.
        loudness, true_peak = self.ebur128(demo)
        self.assertGreater(loudness, -30.0)
        self.assertLess(loudness, -6.0)
        self.assertLess(true_peak, 3.0)

        # The settings were applied: the console's harmonics set this render apart from the
        # demo at its defaults (about -46 dBFS RMS of difference), at about the same loudness.
        out = self.render("-o", "defaults.wav")
        self.assertEqual(out.returncode, 0, out.stderr)
        _, plain = read_wav(self.path("defaults.wav"))
        self.assertEqual(plain.shape, data.shape)
        difference = np.sqrt(np.mean((data.astype(np.float64) - plain) ** 2))
        self.assertGreater(20 * np.log10(max(difference, 1e-12)), -55.0)
        self.assertAlmostEqual(loudness, self.ebur128(self.path("defaults.wav"))[0], delta=1.5)

        # 12 dB more output drives the demo far into the Safety limiter, which must hold it at
        # its 0 dBTP ceiling (ffmpeg's summary prints tenths) while the level rises.
        out = self.render("--set", "console=on", "--set", "drive=24", "--set", "output=12", "-o", "hot.wav")
        self.assertEqual(out.returncode, 0, out.stderr)
        _, hot = read_wav(self.path("hot.wav"))
        hot_loudness, hot_true_peak = self.ebur128(self.path("hot.wav"))
        self.assertGreater(hot_loudness, loudness + 6.0)
        self.assertLessEqual(hot_true_peak, 0.0)
        self.assertLessEqual(np.max(np.abs(hot)), 1.0)

    def test_batch_renders_files_in_parallel(self):
        # Good files of every input format among two that fail; each renders in its own instance
        # to OUTDIR/<name>-velmor.<ext>, and the failures are reported without stopping the rest.
        os.mkdir(self.path("stems"))
        stems = {}
        for i, (name, codec, channels) in enumerate((("kick.wav", "pcm_s16le", 2), ("bass.flac", "flac24", 1),
                                                     ("keys.aiff", "pcm_s24be", 2), ("pad.wav", "pcm_f32le", 2))):
            stems[name] = test_signal(44100, 1.5, channels=channels, amplitude=0.3, seed=i)
            encode(self.path("stems/" + name), stems[name], 44100, codec)
        with open(self.path("stems/broken.wav"), "wb") as f:
            f.write(b"RIFF\x00\x00\x00\x00WAVEnonsense")
        write_wav(self.path("stems/quad.wav"), test_signal(44100, 0.2, channels=4), 44100)
        inputs = sorted(os.listdir(self.path("stems")))

        out = self.render("-j", "2", "--no-dither", "--trim-latency", "--set", "output=-6",
                          *[self.path("stems/" + n) for n in inputs], "-o", "out/")
        self.assertEqual(out.returncode, 1, out.stderr)
        lines = out.stdout.splitlines()
        self.assertEqual(len(lines), 6, out.stdout)
        self.assertEqual(sum(l.startswith("ok ") for l in lines), 4, out.stdout)
        failed = [l for l in lines if l.startswith("failed ")]
        self.assertEqual(len(failed), 2, out.stdout)
        self.assertTrue(any("broken.wav: cannot read" in l and "No 'data' chunk marker" in l for l in failed), failed)
        self.assertTrue(any("quad.wav" in l and "channel count 4" in l for l in failed), failed)
        self.assertIn("2 of 6 files failed", out.stderr)
        self.assertEqual(sorted(os.listdir(self.path("out"))),
                         ["bass-velmor.flac", "keys-velmor.wav", "kick-velmor.wav", "pad-velmor.wav"])

        expected = {"kick-velmor.wav": ("pcm_s16le", 16, "kick.wav"), "bass-velmor.flac": ("flac", 24, "bass.flac"),
                    "keys-velmor.wav": ("pcm_s24le", 24, "keys.aiff"), "pad-velmor.wav": ("pcm_f32le", 32, "pad.wav")}
        parallel = {}
        for name, (codec, bits, source) in expected.items():
            got_codec, got_bits, rate, data = decode(self.path("out/" + name))
            self.assertEqual((got_codec, got_bits, rate), (codec, bits, 44100), name)
            _, _, _, src = decode(self.path("stems/" + source))
            self.assertEqual(data.shape, src.shape, name)
            step = 0.0 if bits == 32 else 2.0 ** (1 - bits)
            self.assertLessEqual(np.max(np.abs(data - 10 ** (-6 / 20) * src)), step / 2 + 1e-7, name)
            parallel[name] = data

        # One at a time renders the same files exactly: the instances share nothing.
        out = self.render("-j", "1", "--no-dither", "--trim-latency", "--set", "output=-6",
                          *[self.path("stems/" + n) for n in inputs if n in stems], "-o", "serial")
        self.assertEqual(out.returncode, 0, out.stderr)
        for name, data in parallel.items():
            np.testing.assert_array_equal(decode(self.path("serial/" + name))[3], data)

    def test_formats_and_depths_round_trip(self):
        # At default settings the plug-in is transparent, so without dither every format and depth
        # comes back sample for sample; a smaller depth is rounded to its nearest step (ties to even).
        rate = 48000
        src = test_signal(rate, 0.5, amplitude=0.4)
        cases = [
            # input codec, file, extra arguments, expected codec and bits, quantisation step of the result
            ("pcm_s16le", "a.wav", [], "pcm_s16le", 16),
            ("pcm_s24le", "b.wav", [], "pcm_s24le", 24),
            ("pcm_f32le", "c.wav", [], "pcm_f32le", 32),
            ("pcm_s16be", "d.aiff", [], "pcm_s16le", 16),
            ("pcm_s24be", "e.aiff", [], "pcm_s24le", 24),
            ("flac16", "f.flac", [], "flac", 16),
            ("flac24", "g.flac", [], "flac", 24),
            ("pcm_f32le", "h.wav", ["--format", "flac"], "flac", 24),
            ("pcm_f32le", "i.wav", ["--format", "flac", "--bits", "16"], "flac", 16),
            ("pcm_s24le", "j.wav", ["--bits", "16"], "pcm_s16le", 16),
            ("pcm_s16le", "k.wav", ["--bits", "32f"], "pcm_f32le", 32),
            ("flac24", "l.flac", ["--format", "wav", "--bits", "32f"], "pcm_f32le", 32),
            ("pcm_f32le", "m.wav", ["--bits", "24"], "pcm_s24le", 24),
        ]
        for codec, name, args, out_codec, out_bits in cases:
            with self.subTest(name=name, args=args):
                encode(self.path(name), src, rate, codec)
                _, _, _, original = decode(self.path(name))
                out = self.render("--no-dither", "--trim-latency", *args, self.path(name), "-o", "out/")
                self.assertEqual(out.returncode, 0, out.stderr)
                ext = ".flac" if out_codec == "flac" else ".wav"
                got_codec, got_bits, got_rate, data = decode(self.path("out/" + name.split(".")[0] + "-velmor" + ext))
                self.assertEqual((got_codec, got_bits, got_rate), (out_codec, out_bits, rate))
                expected = original if out_bits == 32 else np.round(original * 2.0 ** (out_bits - 1)) / 2.0 ** (out_bits - 1)
                np.testing.assert_array_equal(data, expected)

        # An unsupported format is one clear line.
        with open(self.path("notes.txt"), "w") as f:
            f.write("not audio\n")
        out = self.render(self.path("notes.txt"))
        self.assertEqual(out.returncode, 1)
        self.assertEqual(out.stderr.strip().splitlines(),
                         ["velmor-render: error: unsupported format: " + self.path("notes.txt")
                          + " is not an audio file this build reads (Format not recognised.)"])

    def test_dither_when_reducing_depth(self):
        # A sine a quarter of a step high vanishes when rounded; TPDF dither keeps it, on average
        # exactly, as noise of half a step RMS that does not depend on the signal or the channel.
        rate = 48000
        t = np.arange(3 * rate) / rate
        for bits in (16, 24):
            with self.subTest(bits=bits):
                step = 2.0 ** (1 - bits)
                sine = 0.25 * step * np.sin(2 * np.pi * 441 * t)
                write_wav(self.path("quiet.wav"), np.stack([sine, sine], axis=1), rate)
                for args in ([], ["--no-dither"]):
                    out = self.render("--trim-latency", "--overwrite", "--bits", str(bits), *args,
                                      self.path("quiet.wav"), self.path("out.wav"))
                    self.assertEqual(out.returncode, 0, out.stderr)
                    self.assertIn(", not dithered," if args else "-bit WAV, dithered,", out.stdout)
                    _, _, _, data = decode(self.path("out.wav"))
                    source = np.float32(sine).astype(np.float64)
                    if args:
                        np.testing.assert_array_equal(data, 0.0)
                        continue
                    error = (data - source[:, None]) / step
                    self.assertLess(np.max(np.abs(error)), 1.5)
                    self.assertAlmostEqual(np.sqrt(np.mean(error ** 2)), 0.5, delta=0.02)
                    for ch in range(2):
                        gain = np.sum(data[:, ch] * source) / np.sum(source * source)
                        self.assertAlmostEqual(gain, 1.0, delta=0.05)
                    self.assertLess(abs(np.corrcoef(error[:, 0], error[:, 1])[0, 1]), 0.02)

    def test_loudness_report_matches_ffmpeg(self):
        # The renderer's own measurements, before and after, agree with ffmpeg's EBU R128 meter on
        # the same files: integrated loudness within 0.1 LU. Its true peak is the 16x long-filter
        # reading (within 0.02 dB), never below ffmpeg's 4x one: that one samples between samples
        # only four times, and reads bright peaks up to half a dB low.
        rng = np.random.default_rng(7)
        for rate, channels, settings in ((48000, 2, ["console=on", "drive=30", "input=6"]),
                                         (44100, 1, ["output=-9", "hf_gain=8"])):
            with self.subTest(rate=rate, channels=channels):
                n = 12 * rate
                t = np.arange(n) / rate
                # Bursts of a bright tone over quiet noise: the gate has something to gate away.
                envelope = np.where((t % 3.0) < 2.0, 1.0, 0.02)
                x = envelope * (0.5 * np.sin(2 * np.pi * 3000 * t + 0.3) + 0.1 * rng.standard_normal(n))
                x = np.stack([x, np.roll(x, 100)], axis=1) if channels == 2 else x
                write_wav(self.path("in.wav"), x, rate)
                args = [a for s in settings for a in ("--set", s)]
                out = self.render("--json", "--overwrite", "--trim-latency", *args, self.path("in.wav"),
                                  self.path("out.wav"))
                self.assertEqual(out.returncode, 0, out.stderr)
                report = json.loads(out.stdout)
                self.assertTrue(report["ok"])
                for side, path in (("before", "in.wav"), ("after", "out.wav")):
                    loudness, true_peak = ffmpeg_levels(self.path(path))
                    _, data = read_wav(self.path(path))
                    self.assertAlmostEqual(report[side]["integrated_lufs"], loudness, delta=0.1, msg=side)
                    self.assertAlmostEqual(report[side]["true_peak_dbtp"], true_peak_db(data), delta=0.02, msg=side)
                    self.assertGreater(report[side]["true_peak_dbtp"], true_peak - 0.05, msg=side)
                    self.assertAlmostEqual(report[side]["sample_peak_dbfs"], 20 * np.log10(np.max(np.abs(data))),
                                           delta=0.01, msg=side)
                self.assertGreater(abs(report["after"]["integrated_lufs"] - report["before"]["integrated_lufs"]), 1.0)

        # Silence has no loudness and no peak: JSON null, not a made-up number.
        write_wav(self.path("silence.wav"), np.zeros((rate, 2)), rate)
        out = self.render("--json", self.path("silence.wav"))
        self.assertEqual(out.returncode, 0, out.stderr)
        report = json.loads(out.stdout)
        self.assertEqual(report["before"], {"sample_peak_dbfs": None, "true_peak_dbtp": None, "integrated_lufs": None})

    def test_existing_outputs_are_kept(self):
        write_wav(self.path("a.wav"), test_signal(48000, 0.3), 48000)
        write_wav(self.path("b.wav"), test_signal(48000, 0.3, seed=2), 48000)
        os.mkdir(self.path("out"))
        with open(self.path("out/a-velmor.wav"), "wb") as f:
            f.write(b"keep me")

        out = self.render(self.path("a.wav"), self.path("b.wav"), "-o", "out")
        self.assertEqual(out.returncode, 1)
        self.assertIn("a-velmor.wav exists (--overwrite replaces it)", out.stdout)
        with open(self.path("out/a-velmor.wav"), "rb") as f:
            self.assertEqual(f.read(), b"keep me")
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["a-velmor.wav", "b-velmor.wav"])

        out = self.render("--overwrite", self.path("a.wav"), self.path("b.wav"), "-o", "out")
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(read_wav(self.path("out/a-velmor.wav"))[1].shape, (int(0.3 * 48000), 2))
        self.assertEqual(sorted(os.listdir(self.path("out"))), ["a-velmor.wav", "b-velmor.wav"])

        # Two inputs of one run that would write the same output: the first renders, the others
        # are refused by name, with --overwrite too (it replaces files from before the run, never
        # another input's render).
        encode(self.path("a.aiff"), test_signal(48000, 0.5, seed=3), 48000, "pcm_s24be")
        os.mkdir(self.path("dup"))
        shutil.copy(self.path("b.wav"), self.path("dup/a.wav"))
        for extra in ([], ["--overwrite"]):
            with self.subTest(args=extra):
                shutil.rmtree(self.path("clash"), ignore_errors=True)
                out = self.render(*extra, "-j", "2", self.path("a.wav"), self.path("a.aiff"), self.path("dup/a.wav"),
                                  self.path("b.wav"), self.path("a.wav"), "-o", "clash/")
                self.assertEqual(out.returncode, 1, out.stderr)
                lines = out.stdout.splitlines()
                self.assertEqual(sum(l.startswith("ok ") for l in lines), 2, out.stdout)
                refused = [l for l in lines if "is already the output of " + self.path("a.wav") in l]
                self.assertEqual(len(refused), 3, out.stdout)
                self.assertIn("3 of 5 files failed", out.stderr)
                self.assertEqual(sorted(os.listdir(self.path("clash"))), ["a-velmor.wav", "b-velmor.wav"])
                self.assertEqual(read_wav(self.path("clash/a-velmor.wav"))[1].shape, (int(0.3 * 48000), 2))

    def test_interrupted_render_leaves_no_partial_file(self):
        # The output is written under a hidden temporary name while rendering. Killed outright, the
        # final name never appears; stopped by a signal, the temporary file goes too.
        write_wav(self.path("long.wav"), test_signal(48000, 60.0, amplitude=0.3), 48000)
        env = dict(os.environ, HOME=self.home)
        for sig in (signal.SIGKILL, signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                proc = subprocess.Popen([RENDER, "--plugin", VST3, "--quiet", "--set", "console=on", "--format", "flac",
                                         self.path("long.wav"), self.path("out.flac")], cwd=self.tmp, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                deadline = time.time() + 60
                while not any(".partial-" in n for n in os.listdir(self.tmp)):
                    self.assertIsNone(proc.poll(), "finished before it could be interrupted")
                    self.assertLess(time.time(), deadline)
                    time.sleep(0.005)
                time.sleep(0.3)  # well into the render
                proc.send_signal(sig)
                _, stderr = proc.communicate(timeout=60)
                self.assertNotEqual(proc.returncode, 0)
                self.assertFalse(os.path.exists(self.path("out.flac")))
                partial = [n for n in os.listdir(self.tmp) if ".partial-" in n]
                if sig == signal.SIGKILL:
                    for name in partial:
                        os.remove(self.path(name))
                else:
                    self.assertEqual(proc.returncode, 128 + sig, stderr)
                    self.assertEqual(partial, [])
                    self.assertIn("interrupted", stderr)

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
