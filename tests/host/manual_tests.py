"""The manual's plot script runs against the built VST3, every picture it draws has content, and each is
the one the manual shows (docs/manual/), pixel by pixel."""

import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.image  # noqa: E402

from picture_tests import differences  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
SCRIPT = os.path.join(ROOT, "docs", "manual", "make-plots.py")
MANUAL = os.path.join(ROOT, "docs", "manual.md")
RENDER = os.environ.get("VELMOR_RENDER", "")
VST3 = os.environ.get("VELMOR_VST3", "")


def plot_module():
    spec = importlib.util.spec_from_file_location("make_plots", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def plot_names():
    return list(plot_module().PLOTS)


# The curve colours of the plots (the last of the cycle is nearly the ink, so left out).
ACCENTS = np.array([[int(c[i:i + 2], 16) / 255 for i in (1, 3, 5)] for c in plot_module().COLOURS[:5]])


class ManualTests(unittest.TestCase):
    def test_plots_regenerate_with_content(self):
        names = plot_names()
        out = tempfile.mkdtemp(prefix="velmor-manual-")
        try:
            run = subprocess.run([sys.executable, SCRIPT, "--render", RENDER, "--plugin", VST3, "--out", out],
                                 capture_output=True, text=True, timeout=840)
            self.assertEqual(run.returncode, 0, run.stderr)
            for name in names:
                with self.subTest(plot=name):
                    path = os.path.join(out, name + ".png")
                    self.assertTrue(os.path.isfile(path))
                    image = matplotlib.image.imread(path)[..., :3]
                    self.assertGreater(min(image.shape[:2]), 200)
                    # Something is drawn: many distinct colours, and more than a blank page of ink.
                    colours = np.unique((image * 255).astype(np.uint8).reshape(-1, 3), axis=0)
                    self.assertGreater(len(colours), 16)
                    self.assertGreater(np.mean(image < 0.9), 0.02)
                    if name != "signal-flow":
                        # Axes, labels and grid are drawn in greys; the measured curves (or bars)
                        # in the accents. They must cover real ground, across the plot, far more
                        # than a legend's short samples of them.
                        near = np.min(np.linalg.norm(image[:, :, None, :] - ACCENTS[None, None], axis=3), axis=2) < 0.12
                        self.assertGreater(np.mean(near), 0.005, "too little of any curve's colour")
                        self.assertGreater(np.mean(near.any(axis=0)), 0.2, "curves span too little of the width")
                    # Within a level or two of the committed plot: a curve measured wrong shows even where
                    # it still has the look of one.
                    self.assertIsNone(differences(path, os.path.join(ROOT, "docs", "manual", name + ".png")))
        finally:
            shutil.rmtree(out, ignore_errors=True)

    def test_manual_shows_every_plot_and_only_files_that_exist(self):
        with open(MANUAL, encoding="utf-8") as f:
            text = f.read()
        images = re.findall(r"!\[[^\]]*\]\(([^)]+)\)|<img src=\"([^\"]+)\"", text)
        linked = {a or b for a, b in images}
        for path in linked:
            self.assertTrue(os.path.isfile(os.path.join(ROOT, "docs", path)), path)
        for name in plot_names():
            self.assertIn(f"manual/{name}.png", linked)


if __name__ == "__main__":
    unittest.main()
