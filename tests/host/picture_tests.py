"""The committed pictures are what the built binaries draw: the editor's snapshots and the spectrum
behind the EQ curve (scripts/editor-snapshots.sh, through velmor-render's --editor-snapshot,
--spectrum and --demo-at) regenerated and compared with docs/images/, pixel by pixel."""

import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.image  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
IMAGES = os.path.join(ROOT, "docs", "images")
# Each channel of each pixel within this many of 255 levels: the spectrum pictures come out a level
# apart in a column or two from one run to the next. Beyond it, a few stray pixels by a little: the
# antialiasing of a rounded corner (SAFETY's, in the compact view at 1.5x) differs now and then by up
# to 11 levels in 8 pixels. A moved line, a changed colour or a missing label is far more.
LEVELS = 2
STRAY_PIXELS, STRAY_LEVELS = 16, 32


def differences(path, committed):
    """Why the picture at path is not the committed one, or None."""
    new, old = (matplotlib.image.imread(p)[..., :3] for p in (path, committed))
    if new.shape != old.shape:
        return f"{new.shape[1]} x {new.shape[0]} instead of {old.shape[1]} x {old.shape[0]}"
    apart = np.round(np.abs(new - old) * 255).max(axis=2)
    ys, xs = np.nonzero(apart > LEVELS)
    if len(ys) <= STRAY_PIXELS and apart.max() <= STRAY_LEVELS:
        return None
    return (f"{len(ys)} pixels more than {LEVELS} levels apart (up to {int(apart.max())}), "
            f"within x {xs.min()}..{xs.max()}, y {ys.min()}..{ys.max()}")


def snapshots(out):
    """Runs the snapshot script into out; returns the pictures it drew."""
    run = subprocess.run([os.path.join(ROOT, "scripts", "editor-snapshots.sh"), out], capture_output=True, text=True,
                         timeout=840, env=dict(os.environ, HOME=out))
    if run.returncode != 0:
        raise AssertionError(run.stderr)
    return sorted(name for name in os.listdir(out) if name.endswith(".png"))


class PictureTests(unittest.TestCase):
    def test_editor_and_spectrum_snapshots_match_the_committed_pictures(self):
        out = tempfile.mkdtemp(prefix="velmor-pictures-")
        try:
            drawn = snapshots(out)
            self.assertEqual(drawn, sorted(name for name in os.listdir(IMAGES) if name.endswith(".png")))
            apart = {name: differences(os.path.join(out, name), os.path.join(IMAGES, name)) for name in drawn}
            # The spectrum pictures come from the demo played to the editor in real time: a machine
            # too busy for the editor's timer to drain the tap in time drops audio from them. Those
            # that differ are drawn once more.
            again = [name for name, why in apart.items() if why and name.startswith("spectrum-")]
            if again:
                retry = os.path.join(out, "again")
                os.mkdir(retry)
                snapshots(retry)
                for name in again:
                    why = differences(os.path.join(retry, name), os.path.join(IMAGES, name))
                    apart[name] = why and f"{apart[name]}; drawn again: {why}"
            for name in drawn:
                with self.subTest(picture=name):
                    self.assertIsNone(apart[name])
        finally:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
