"""The factory presets heard through the built VST3 on the built-in demo, measured with ffmpeg."""

import glob
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

import numpy as np
from scipy.io import wavfile

RENDER = os.environ.get("VELMOR_RENDER", "")
VST3 = os.environ.get("VELMOR_VST3", "")
PRESETS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "presets")


def ebur128(path):
    """Integrated loudness (LUFS) and true peak (dBTP) as ffmpeg's meter reads them."""
    meter = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true",
                            "-f", "null", "-"], capture_output=True, text=True, timeout=120)
    loudness = float(re.findall(r"I:\s+(-?[\d.]+) LUFS", meter.stderr)[-1])
    true_peak = float(re.findall(r"Peak:\s+(-?[\d.]+) dBFS", meter.stderr)[-1])
    return loudness, true_peak


class FactoryPresetTests(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="velmor-presets-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def render_demo(self, name, *args):
        out = os.path.join(self.tmp, name + ".wav")
        run = subprocess.run([RENDER, "--plugin", VST3, "--quiet", "--trim-latency", *args, "-o", out],
                             capture_output=True, text=True, timeout=240, env=dict(os.environ, HOME=self.tmp))
        self.assertEqual(run.returncode, 0, run.stderr)
        return out

    def test_every_factory_preset_renders_the_demo_within_bounds(self):
        presets = sorted(glob.glob(os.path.join(PRESETS, "*.vpreset")))
        self.assertGreaterEqual(len(presets), 12)
        dry_loudness, _ = ebur128(self.render_demo("dry"))

        report = []
        for path in presets:
            root = ET.parse(path).getroot()
            name = root.get("presetName")
            values = {p.get("id"): float(p.get("value")) for p in root.findall("PARAM")}
            with self.subTest(preset=name):
                self.assertEqual(values["guard"], 1.0)  # Safety is on, as the test below needs
                out = self.render_demo(os.path.basename(path)[:-8], "--preset", path)
                data = wavfile.read(out)[1].astype(np.float64)
                self.assertTrue(np.all(np.isfinite(data)))
                self.assertGreater(np.sqrt(np.mean(data ** 2)), 10 ** (-40 / 20))
                loudness, true_peak = ebur128(out)
                report.append(f"{name:22s} {loudness - dry_loudness:+5.1f} LU  {true_peak:+5.1f} dBTP"
                              + ("  (level match)" if values["level_match"] else ""))
                # The meter prints tenths of a dB: no reading above 0.0 dBTP.
                self.assertLessEqual(true_peak, 0.05)
                if values["level_match"]:
                    self.assertLessEqual(abs(loudness - dry_loudness), 3.0)
        print(f"demo dry: {dry_loudness:.1f} LUFS")
        print("\n".join(report))

    def test_presets_are_listed_and_found_by_name(self):
        documents = os.path.join(self.tmp, "Documents", "Sandovirelle", "Velmor", "Presets")
        os.makedirs(documents)
        shutil.copy(os.path.join(PRESETS, "04-kick.vpreset"), os.path.join(documents, "b mine.vpreset"))
        shutil.copy(os.path.join(PRESETS, "04-kick.vpreset"), os.path.join(documents, "A mine.vpreset"))
        run = subprocess.run([RENDER, "--list-presets"], capture_output=True, text=True, timeout=60,
                             env=dict(os.environ, HOME=self.tmp))
        self.assertEqual(run.returncode, 0, run.stderr)
        names = [ET.parse(p).getroot().get("presetName")
                 for p in sorted(glob.glob(os.path.join(PRESETS, "*.vpreset")))]
        self.assertEqual(run.stdout.splitlines(),
                         ["factory\t" + n for n in names] + ["user\tA mine", "user\tb mine"])

        # A factory preset by name renders as its file does; an unknown name is an error.
        by_name = wavfile.read(self.render_demo("by-name", "--preset", "Warmth"))[1]
        by_file = wavfile.read(self.render_demo("by-file", "--preset", os.path.join(PRESETS, "12-warmth.vpreset")))[1]
        self.assertTrue(np.array_equal(by_name, by_file))
        self.assertFalse(np.array_equal(by_name, wavfile.read(self.render_demo("dry"))[1]))
        missing = subprocess.run([RENDER, "--plugin", VST3, "--preset", "No Such Preset", "-o",
                                  os.path.join(self.tmp, "x.wav")], capture_output=True, text=True, timeout=60,
                                 env=dict(os.environ, HOME=self.tmp))
        self.assertNotEqual(missing.returncode, 0)
        self.assertIn("preset not found", missing.stderr)


if __name__ == "__main__":
    unittest.main()
