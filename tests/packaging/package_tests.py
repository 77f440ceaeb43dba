"""What reaches users: the per-user install (cmake --install) and the Debian package, each
unpacked into a private root and run from there."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np
from scipy.io import wavfile

import lv2_ttl

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from render_tests import run_in_jalv  # noqa: E402  (the host tests' jalv runner)

BUILD = os.environ.get("VELMOR_BUILD_DIR", "")
RENDER = os.environ.get("VELMOR_RENDER", "")
VST3 = os.environ.get("VELMOR_VST3", "")
LV2 = os.environ.get("VELMOR_LV2", "")
LV2_URI = "https://sandovirelle.com/plugins/velmor"
SETTINGS = ["--set", "console=on", "--set", "drive=24", "--set", "hpf=60", "--set", "comp_on=on",
            "--set", "tr_shape=Round", "--set", "level_match=on", "--trim-latency", "--quiet"]


def run(args, timeout=600, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, timeout=timeout, **kwargs)


def read_wav(path):
    return wavfile.read(path)[1].astype(np.float64)


def on_off_parameters():
    """IDs of the switches, as the built VST3 lists them in our host."""
    out = run([RENDER, "--plugin", VST3, "--list-params"], check=True).stdout.splitlines()[2:]
    return {row.split()[0] for row in out if 'range "Off" .. "On"' in row}


class Lv2MetadataChecks:
    """The corrections hosts need, checked on a bundle's .ttl files and through lilv."""

    def check_lv2_bundle(self, bundle):
        meta = lv2_ttl.Bundle(bundle)
        params = meta.parameters()
        self.assertEqual(len(params), 53)

        toggled = {symbol for symbol, p in params.items() if p["toggled"]}
        self.assertEqual(toggled, on_off_parameters())
        self.assertEqual(len(toggled), 21)
        for symbol in toggled:
            self.assertEqual(params[symbol]["range"], lv2_ttl.ATOM + "Bool", symbol)
        for symbol, p in params.items():
            if symbol not in toggled:
                self.assertEqual(p["range"], lv2_ttl.ATOM + "Float", symbol)
            for point in p["points"]:
                self.assertTrue(p["minimum"] <= point <= p["maximum"], (symbol, p))

        self.assertEqual(params["tr_shape"]["label"], "Hit Shape")
        self.assertEqual((params["tr_shape"]["minimum"], params["tr_shape"]["maximum"]), (0.0, 2.0))
        self.assertEqual(params["tr_shape"]["points"], {0.0: "Sharp", 1.0: "Natural", 2.0: "Round"})
        self.assertEqual(meta.preset_labels(), ["Default"])

        # The key's ports: side-chain inputs hosts must connect (the framework's run() reads every
        # input port), named for what they carry, in a group that is the main input's side chain.
        inputs = meta.audio_inputs()
        self.assertEqual(list(inputs), ["audio_in_1", "audio_in_2", "audio_in_3", "audio_in_4"])
        self.assertEqual([p["name"] for p in inputs.values()], ["Audio In 1", "Audio In 2", "Key L", "Key R"])
        self.assertEqual([p["properties"] for p in inputs.values()],
                         [set(), set(), {lv2_ttl.LV2 + "isSideChain"}, {lv2_ttl.LV2 + "isSideChain"}])
        main_group, key_group = inputs["audio_in_1"]["group"], inputs["audio_in_3"]["group"]
        self.assertEqual(meta.one(key_group, lv2_ttl.LV2 + "name"), "Key")
        self.assertEqual(meta.one(key_group, lv2_ttl.PG + "sideChainOf"), main_group)

        # lilv, as hosts use it, finds the plug-in and its one named preset in that folder alone.
        env = dict(os.environ, LV2_PATH=os.path.dirname(bundle))
        info = run(["lv2info", LV2_URI], env=env, timeout=60)
        self.assertEqual(info.returncode, 0, info.stderr)
        self.assertIn("Velmor", info.stdout)
        self.assertIn("Author:            Sandovirelle", info.stdout)
        self.assertNotIn("Author Email", info.stdout)  # none given; never the file's own path
        presets = info.stdout.split("Presets:")[1]
        self.assertIn("Default", presets)

    def check_renders_like_the_build(self, render, plugin, tmp, env=None):
        """The copy renders what the built VST3 renders, sample for sample."""
        built, copy = os.path.join(tmp, "built.wav"), os.path.join(tmp, "copy.wav")
        # The same names serve every call in a test class: each render replaces the last.
        a = run([RENDER, "--plugin", VST3, *SETTINGS, "--overwrite", "-o", built])
        self.assertEqual(a.returncode, 0, a.stderr)
        b = run([render, "--plugin", plugin, *SETTINGS, "--overwrite", "-o", copy], env=env)
        self.assertEqual(b.returncode, 0, b.stderr)
        wa, wb = read_wav(built), read_wav(copy)
        self.assertGreater(np.max(np.abs(wa)), 0.05)
        np.testing.assert_array_equal(wa, wb)
        return b.stdout


class LV2MetadataTests(unittest.TestCase, Lv2MetadataChecks):
    def test_built_lv2_bundle_declares_what_hosts_read(self):
        self.check_lv2_bundle(LV2)


class UserInstallTests(unittest.TestCase, Lv2MetadataChecks):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="velmor-install-")
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)

    def test_cmake_install_puts_plugins_renderer_and_licence_in_the_users_folders(self):
        # DESTDIR stages the install: the files land under it at the paths a user gets.
        out = run(["cmake", "--install", BUILD], env=dict(os.environ, DESTDIR=self.root))
        self.assertEqual(out.returncode, 0, out.stderr)
        home = self.root + os.path.expanduser("~")
        installed = sorted(os.path.relpath(os.path.join(d, f), home) for d, _, files in os.walk(self.root) for f in files)
        self.assertIn(".vst3/Velmor.vst3/Contents/x86_64-linux/Velmor.so", installed)
        self.assertIn(".lv2/Velmor.lv2/libVelmor.so", installed)
        self.assertIn(".local/bin/velmor-render", installed)
        self.assertIn(".local/share/doc/velmor/LICENSE", installed)
        self.assertIn(".local/share/doc/velmor/THIRD-PARTY", installed)
        # Nothing of the package's system layout, the tests or the standalone app.
        self.assertEqual([p for p in installed if not p.startswith((".vst3/", ".lv2/", ".local/"))], [])
        self.assertFalse(any("test" in p.lower() or p.endswith("/Velmor") for p in installed), installed)

        self.check_lv2_bundle(os.path.join(home, ".lv2/Velmor.lv2"))
        self.check_renders_like_the_build(os.path.join(home, ".local/bin/velmor-render"),
                                          os.path.join(home, ".vst3/Velmor.vst3"), self.root)


class DebianPackageTests(unittest.TestCase, Lv2MetadataChecks):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="velmor-deb-")
        out = run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.tmp], timeout=900)
        if out.returncode != 0:
            raise AssertionError("cpack failed:\n" + out.stdout + out.stderr)
        cls.deb = glob.glob(os.path.join(cls.tmp, "velmor_*_amd64.deb"))[0]
        cls.root = os.path.join(cls.tmp, "root")
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=120)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_package_is_named_and_lists_what_it_installs(self):
        self.assertRegex(os.path.basename(self.deb), r"^velmor_\d+\.\d+\.\d+_amd64\.deb$")
        listing = run(["dpkg-deb", "-c", self.deb], check=True).stdout
        print(listing)
        paths = {line.split()[-1].lstrip(".") for line in listing.splitlines()}
        for path in ("/usr/lib/vst3/Velmor.vst3/Contents/x86_64-linux/Velmor.so",
                     "/usr/lib/lv2/Velmor.lv2/libVelmor.so", "/usr/lib/lv2/Velmor.lv2/manifest.ttl",
                     "/usr/lib/lv2/Velmor.lv2/dsp.ttl", "/usr/bin/velmor", "/usr/bin/velmor-render",
                     "/usr/share/applications/velmor.desktop", "/usr/share/icons/hicolor/scalable/apps/velmor.svg",
                     "/usr/share/man/man1/velmor-render.1.gz", "/usr/share/man/man1/velmor.1.gz",
                     "/usr/share/doc/velmor/copyright", "/usr/share/doc/velmor/LICENSE",
                     "/usr/share/doc/velmor/THIRD-PARTY"):
            self.assertIn(path, paths)
        self.assertFalse([p for p in paths if not p.startswith("/usr/")], "files outside /usr")
        # Every file belongs to root, as dpkg installs it.
        self.assertTrue(all(line.split()[1] == "root/root" for line in listing.splitlines()))

    def test_dependencies_are_computed_from_the_binaries(self):
        depends = run(["dpkg-deb", "-f", self.deb, "Depends"], check=True).stdout
        print("Depends:", depends)
        # What dpkg-shlibdeps finds from the ELF files: the C library and the framework's
        # system libraries, with versions.
        for library in ("libc6 (>=", "libfreetype6 (>=", "libstdc++6 (>=", "libgcc-s1 (>="):
            self.assertIn(library, depends)

    def test_lintian_reports_no_errors(self):
        out = run(["lintian", "--tag-display-limit", "0", "--info", self.deb], timeout=900)
        print(out.stdout + out.stderr)
        errors = [line for line in out.stdout.splitlines() if line.startswith("E:")]
        self.assertEqual(errors, [])
        self.assertNotIn("E:", out.stderr)
        # lintian exits 1 on errors and 2 when it could not check the package at all: a run that
        # checked nothing prints no E: line either.
        self.assertEqual(out.returncode, 0, "lintian exited %d" % out.returncode)

    def test_unpacked_renderer_renders_through_the_unpacked_vst3(self):
        usr = os.path.join(self.root, "usr")
        stdout = self.check_renders_like_the_build(os.path.join(usr, "bin/velmor-render"),
                                                   os.path.join(usr, "lib/vst3/Velmor.vst3"), self.tmp)
        self.assertIn("latency   107 samples", stdout)
        man = run(["man", "-l", os.path.join(usr, "share/man/man1/velmor-render.1.gz")], env=dict(os.environ, MANWIDTH="100"))
        self.assertEqual(man.returncode, 0, man.stderr)
        self.assertIn("--trim-latency", man.stdout.replace("\u2010", "-"))

    def test_unpacked_lv2_loads_in_lilv_jalv_and_our_host(self):
        lv2_dir = os.path.join(self.root, "usr/lib/lv2")
        self.check_lv2_bundle(os.path.join(lv2_dir, "Velmor.lv2"))
        self.check_renders_like_the_build(os.path.join(self.root, "usr/bin/velmor-render"),
                                          os.path.join(lv2_dir, "Velmor.lv2"), self.tmp)

        # jalv finds it by URI with only the unpacked folder on LV2_PATH, and runs it.
        running, output = run_in_jalv(lv2_dir)
        self.assertTrue(running, "jalv exited early:\n" + output)
        self.assertIn("Velmor", output)
        self.assertNotIn("Failed", output)


if __name__ == "__main__":
    unittest.main()
