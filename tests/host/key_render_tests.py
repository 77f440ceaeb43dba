"""velmor-render with a key: the key file reaches the plug-in's key bus beside the input, fitted to
its length, named in the reports; renders without one stay what they were before the key existed."""

import hashlib
import json
import os
import unittest

import numpy as np

from render_tests import LV2, VST3, RendererCase, decode, read_wav, write_wav

RATE = 48000
KICKS = (0.25, 0.75, 1.25, 1.75)  # seconds
# The compressor keyed: the bass alone stays under its threshold, the kick goes far over it. Each
# side on its own, so a key missing on one side leaves that side of the bass alone.
DUCKING = ["--set", "comp_on=on", "--set", "comp_key=External", "--set", "comp_thresh=-15", "--set", "comp_ratio=20",
           "--set", "comp_link=0"]
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")


def steady_bass(seconds=2.0, level=1.0):
    t = np.arange(int(seconds * RATE)) / RATE
    bass = level * (0.05 * np.sin(2 * np.pi * 55 * t) + 0.02 * np.sin(2 * np.pi * 110 * t))
    return np.stack([bass, 0.9 * bass], axis=1)


def kick_key(seconds=2.0, kicks=KICKS):
    key = np.zeros(int(seconds * RATE))
    burst = np.arange(int(0.15 * RATE)) / RATE
    for start in kicks:
        i = int(start * RATE)
        key[i:i + len(burst)] = (0.9 * np.sin(2 * np.pi * 60 * burst) * np.exp(-burst / 0.06))[:len(key) - i]
    return key


def gain_db(out, src, start, seconds):
    """The gain of each side from src to out over a stretch, in dB: the bass is steady, so this is
    the compressor's gain there."""
    a, b = int(start * RATE), int((start + seconds) * RATE)
    x, y = src[a:b], out[a:b]
    return 20 * np.log10(np.maximum(np.sum(y * x, axis=0) / np.sum(x * x, axis=0), 1e-9))


def deepest_gain(out, src, kick):
    """The deepest gain in the 160 ms from a kick's start, of the side that went least deep."""
    return np.max(np.min([gain_db(out, src, kick + i * 0.02, 0.02) for i in range(8)], axis=0))


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class KeyRenderTests(RendererCase):
    def setUp(self):
        super().setUp()
        self.bass = steady_bass()
        write_wav(self.path("bass.wav"), self.bass, RATE)
        write_wav(self.path("kick.wav"), kick_key(), RATE)

    def render_ok(self, *args, **kwargs):
        out = self.render(*args, **kwargs)
        self.assertEqual(out.returncode, 0, out.stderr)
        return out

    def deepest_gain_per_kick(self, out):
        return [deepest_gain(out, self.bass, kick) for kick in KICKS]

    def test_a_kick_key_ducks_a_steady_bass(self):
        out = self.render_ok(*DUCKING, "--key", "kick.wav", "--json", "bass.wav", "ducked.wav")
        report = json.loads(out.stdout)
        self.assertEqual(report["key"], {"path": self.path("kick.wav"), "channels": 1, "sample_rate": 48000.0,
                                         "frames": 2 * RATE, "padded_frames": 0, "cut_frames": 0})
        self.assertEqual(report["warnings"], [])
        _, ducked = read_wav(self.path("ducked.wav"))
        self.assertEqual(ducked.shape, self.bass.shape)
        # Untouched before the first kick, pulled down by each kick, and back up before the next.
        self.assertGreater(gain_db(ducked, self.bass, 0.0, 0.24).min(), -0.05)
        for kick, deepest in zip(KICKS, self.deepest_gain_per_kick(ducked)):
            self.assertLess(deepest, -4.0, kick)
            self.assertGreater(gain_db(ducked, self.bass, kick - 0.04, 0.04).min(), -0.5, kick)

        # The same settings without a key hear the bass, which stays under the threshold.
        out = self.render_ok(*DUCKING, "--json", "bass.wav", "alone.wav")
        self.assertIsNone(json.loads(out.stdout)["key"])
        _, alone = read_wav(self.path("alone.wav"))
        for start in np.arange(0.0, 2.0, 0.02):
            self.assertGreater(gain_db(alone, self.bass, start, 0.02).min(), -0.05, start)

        # A mono key on the stereo strip is heard as a stereo key with that signal on both sides,
        # and the LV2 (whose key bus is stereo only) hears it so too.
        write_wav(self.path("kick-stereo.wav"), np.stack([kick_key()] * 2, axis=1), RATE)
        self.render_ok(*DUCKING, "--key", "kick-stereo.wav", "bass.wav", "stereo-key.wav")
        self.render_ok(*DUCKING, "--key", "kick.wav", "bass.wav", "lv2.wav", plugin=LV2)
        for name in ("stereo-key.wav", "lv2.wav"):
            np.testing.assert_array_equal(read_wav(self.path(name))[1], ducked, name)

    def test_a_file_keyed_by_itself_renders_as_it_does_hearing_itself(self):
        # Sample for sample: the key reaches the detectors exactly where the input does, in blocks
        # that do not divide the file, on a stereo and a mono strip, through the VST3 and the LV2.
        # (The keyed compressor runs feed-forward, as sc_int makes the internal one.)
        source = os.path.join(FIXTURES, "kick-and-bass.wav")
        write_wav(self.path("mono.wav"), decode(source)[3][:, 0], 44100)
        cases = [(["--set", "gate_on=on", "--set", "gate_thresh=-30"], "gate_key=External"),
                 (["--set", "comp_on=on", "--set", "comp_thresh=-24", "--set", "comp_ratio=6", "--set", "sc_int=on"],
                  "comp_key=External")]
        for settings, switch in cases:
            for name, plugin in ((source, VST3), ("mono.wav", VST3), (source, LV2)):
                with self.subTest(settings=settings, input=name, plugin=plugin):
                    args = ["--block", "333", "--overwrite", "--bits", "32f", *settings, name]
                    self.render_ok(*args, "internal.wav", plugin=plugin)
                    self.render_ok(*args, "keyed.wav", "--set", switch, "--key", name, plugin=plugin)
                    self.assertEqual(sha256(self.path("keyed.wav")), sha256(self.path("internal.wav")))

    def test_a_key_is_fitted_to_the_input(self):
        # A key cut off in the middle of the third kick: nothing ducks after it ends. A key that goes
        # on past the input, with a kick across the input's end, is cut there: it renders what its
        # first two seconds render, through the tail and the latency too.
        long_key = kick_key(3.0, KICKS + (1.999, 2.25, 2.75))
        write_wav(self.path("short.wav"), kick_key(1.3), RATE)
        write_wav(self.path("long.wav"), long_key, RATE)
        write_wav(self.path("long-cut.wav"), long_key[:2 * RATE], RATE)
        self.render_ok(*DUCKING, "--key", "long-cut.wav", "--tail", "0.3", "bass.wav", "cut.wav")
        short = int(1.3 * RATE)
        cases = [("short.wav", {"frames": short, "padded_frames": 2 * RATE - short, "cut_frames": 0}),
                 ("long.wav", {"frames": 3 * RATE, "padded_frames": 0, "cut_frames": RATE})]
        for key, fitting in cases:
            with self.subTest(key=key):
                out = self.render_ok(*DUCKING, "--key", key, "--tail", "0.3", "--json", "bass.wav", "out.wav",
                                     "--overwrite")
                got = json.loads(out.stdout)["key"]
                self.assertEqual({k: got[k] for k in fitting}, fitting)
                _, rendered = read_wav(self.path("out.wav"))
                if key == "long.wav":
                    np.testing.assert_array_equal(rendered, read_wav(self.path("cut.wav"))[1])
                else:
                    first, _, _, last = self.deepest_gain_per_kick(rendered)
                    self.assertLess(first, -4.0)
                    self.assertGreater(last, -0.05)

        # The summary of a single render says so too.
        out = self.render_ok(*DUCKING, "--key", "short.wav", "bass.wav", "out.wav", "--overwrite")
        self.assertIn("key       %s, 1 ch, 1.30 s, padded with %d frames of silence" % (self.path("short.wav"),
                                                                                       2 * RATE - short), out.stdout)

    def test_a_key_that_cannot_serve_fails_before_anything_is_written(self):
        write_wav(self.path("kick44.wav"), kick_key()[:44100], 44100)
        write_wav(self.path("quad.wav"), np.zeros((RATE, 4)), RATE)
        cases = [
            (["--key", "kick44.wav", "bass.wav", "out.wav"], "%s: the key's sample rate is 44100 Hz, the input's is "
                                                             "48000 Hz (%s)" % (self.path("kick44.wav"), self.path("bass.wav"))),
            (["--key", "quad.wav", "bass.wav", "out.wav"],
             "unsupported channel count 4 in the key %s (mono or stereo only)" % self.path("quad.wav")),
            (["--key", "none.wav", "bass.wav", "out.wav"], "key file not found: " + self.path("none.wav")),
            (["--key", "kick.wav", "--key", "kick.wav", "bass.wav", "out.wav"], "the key is given twice"),
            (["--key", "{name}.wav"], "--key with {name} needs input files"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                out = self.render(*DUCKING, *args)
                self.assertEqual(out.returncode, 1)
                self.assertEqual(out.stderr.splitlines(), ["velmor-render: error: " + message])
                self.assertEqual(sorted(os.listdir(self.tmp)), ["bass.wav", "kick.wav", "kick44.wav", "quad.wav"])

    def test_batch_keys_by_name_or_one_for_all(self):
        os.mkdir(self.path("keys"))
        for name in ("a", "b", "c"):
            write_wav(self.path(name + ".wav"), steady_bass(1.0, level=0.5 if name == "b" else 1.0), RATE)
        write_wav(self.path("keys/a-kick.wav"), kick_key(1.0), RATE)
        write_wav(self.path("keys/b-kick.wav"), kick_key(1.0)[:44100], 44100)

        # Each input's own key: b's has another rate and c has none; each fails alone.
        out = self.render(*DUCKING, "--key", "keys/{name}-kick.wav", "--json", "-j", "2",
                          "a.wav", "b.wav", "c.wav", "-o", "out/")
        self.assertEqual(out.returncode, 1, out.stderr)
        reports = {os.path.basename(r["input"]): r for r in map(json.loads, out.stdout.splitlines())}
        self.assertTrue(reports["a.wav"]["ok"])
        self.assertEqual(reports["a.wav"]["key"]["path"], self.path("keys/a-kick.wav"))
        self.assertIn("the key's sample rate is 44100 Hz, the input's is 48000 Hz", reports["b.wav"]["error"])
        self.assertEqual(reports["c.wav"]["error"], "key file not found: " + self.path("keys/c-kick.wav"))
        self.assertIn("2 of 3 files failed", out.stderr)
        self.assertEqual(os.listdir(self.path("out")), ["a-velmor.wav"])
        by_name = read_wav(self.path("out/a-velmor.wav"))[1]

        # One key for every input: the stems duck under one kick, and the summaries name it.
        out = self.render_ok(*DUCKING, "--key", "keys/a-kick.wav", "-j", "2", "a.wav", "b.wav", "c.wav", "-o", "all/")
        lines = out.stdout.splitlines()
        self.assertEqual(len(lines), 3, out.stdout)
        for line in lines:
            self.assertIn(", key %s, as long as the input)" % self.path("keys/a-kick.wav"), line)
        np.testing.assert_array_equal(read_wav(self.path("all/a-velmor.wav"))[1], by_name)
        for name in ("b", "c"):
            level = 0.5 if name == "b" else 1.0
            rendered = read_wav(self.path("all/%s-velmor.wav" % name))[1]
            self.assertLess(deepest_gain(rendered, steady_bass(1.0, level), KICKS[0]), -4.0, name)

    def test_a_key_no_stage_listens_to_is_warned_about_once(self):
        write_wav(self.path("other.wav"), steady_bass(0.5), RATE)
        warning = ("velmor-render: warning: the key is not heard: Gate Key and Comp Key are both Internal "
                   "(--set comp_key=External or gate_key=External)")
        out = self.render_ok("--key", "kick.wav", "--json", "bass.wav", "other.wav", "-o", "out/")
        self.assertEqual(out.stderr.splitlines(), [warning])
        for report in map(json.loads, out.stdout.splitlines()):
            self.assertEqual(report["warnings"], [warning.split("warning: ", 1)[1]])

        for switch in ("gate_key", "comp_key"):
            out = self.render_ok("--set", switch + "=External", "--key", "kick.wav", "--json", "--overwrite",
                                 "bass.wav", "other.wav", "-o", "out/")
            self.assertEqual(out.stderr, "")
            self.assertTrue(all(json.loads(r)["warnings"] == [] for r in out.stdout.splitlines()))

    def test_renders_without_a_key_match_the_renders_made_before_it(self):
        with open(os.path.join(FIXTURES, "renders-before-key.txt")) as f:
            cases = [line.rstrip("\n").split("  ", 1) for line in f if not line.startswith("#")]
        self.assertEqual(len(cases), 3)
        source = os.path.join(FIXTURES, "kick-and-bass.wav")
        for expected, settings in cases:
            # Without a key an External switch hears the input, as before.
            for extra in ([], ["--set", "gate_key=External", "--set", "comp_key=External"]):
                for path in ("", "scalar", "sse2"):
                    with self.subTest(settings=settings, extra=extra, path=path):
                        self.render_ok(source, "out.wav", "--bits", "32f", "--overwrite", *settings.split(), *extra,
                                       env={"VELMOR_PROCESSING_PATH": path})
                        self.assertEqual(sha256(self.path("out.wav")), expected)


if __name__ == "__main__":
    unittest.main()
