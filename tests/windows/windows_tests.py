"""The Windows build, cross-compiled here, checked as a DLL and run under Wine."""

import glob
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import numpy as np
from scipy.io import wavfile

import sys
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "host"))
from render_file_tests import bext, chunk, chunks_of, damaged_header_files, fmt16, riff  # noqa: E402
from render_tests import decode, encode, test_signal  # noqa: E402

WIN_BUILD = os.environ.get("VELMOR_WINDOWS_BUILD", "")
SOUND_FILE_CORPUS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus", "sound_file")
LINUX_RENDER = os.environ.get("VELMOR_RENDER", "")
LINUX_VST3 = os.environ.get("VELMOR_VST3", "")
WIN_VST3 = os.path.join(WIN_BUILD, "plugin/Velmor_artefacts/Release/VST3/Velmor.vst3")
WIN_DLL = os.path.join(WIN_VST3, "Contents/x86_64-win/Velmor.vst3")
WIN_RENDER = os.path.join(WIN_BUILD, "tools/velmor-render.exe")
WIN_PROBE = os.path.join(WIN_BUILD, "tools/velmor-platform-probe.exe")
OBJDUMP = "x86_64-w64-mingw32-objdump"
WIN_PACKAGES = os.path.join(WIN_BUILD, "packages")
INSTALLED_VST3 = r"C:\Program Files\Common Files\VST3\Velmor.vst3"
UNINSTALL_KEY = r"[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmor]"

_prefix = None


def create_prefix(path, **env):
    """Boots a Wine prefix and checks it is complete; a boot that comes back early under load
    leaves a prefix without its system DLLs, so it is wiped and booted again."""
    ready = os.path.join(path, ".velmor-ready")
    if os.path.isfile(ready):
        return path
    last = ""
    for _ in range(3):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        boot = subprocess.run(["wineboot", "-i"], env=wine_env(path, **env), capture_output=True, text=True,
                              timeout=300)
        subprocess.run(["wineserver", "-w"], env=wine_env(path, **env), capture_output=True, timeout=300)
        if os.path.isfile(os.path.join(path, "drive_c/windows/system32/kernel32.dll")):
            open(ready, "w").close()
            return path
        last = boot.stdout + boot.stderr
        subprocess.run(["wineserver", "-k"], env=wine_env(path, **env), capture_output=True, timeout=60)
    raise RuntimeError("wineboot left an incomplete prefix three times: " + last[-2000:])


def wine_prefix():
    """One prefix for the whole test run (creating one takes a while), made on first use."""
    global _prefix
    if _prefix is None:
        _prefix = create_prefix(os.environ.get("VELMOR_WINE_PREFIX") or tempfile.mkdtemp(prefix="velmor-wine-"))
    return _prefix


def wine_env(prefix, **extra):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
    env.update(extra)
    return env


def winpath(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(args, prefix=None, timeout=300, **env):
    prefix = prefix or wine_prefix()
    out = subprocess.run(["wine", *args], env=wine_env(prefix, **env), capture_output=True, text=True,
                         timeout=timeout)
    subprocess.run(["wineserver", "-w"], env=wine_env(prefix), capture_output=True, timeout=120)
    return out


def read_wav(path):
    return wavfile.read(path)[1].astype(np.float64)


class WindowsTests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="velmor-win-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.tmp, name)

    def render_windows(self, *args, **env):
        return wine([WIN_RENDER, "--plugin", winpath(WIN_VST3), "--quiet", *args], **env)

    def render_linux(self, *args, **env):
        return subprocess.run([LINUX_RENDER, "--plugin", LINUX_VST3, "--quiet", *args], capture_output=True,
                              text=True, timeout=240, env=dict(os.environ, **env))

    def test_dll_exports_the_vst3_entry_points_and_imports_only_system_dlls(self):
        dump = subprocess.run([OBJDUMP, "-p", WIN_DLL], capture_output=True, text=True, check=True).stdout
        table = dump.split("[Ordinal/Name Pointer] Table")[1].split("\n\n")[0]
        exports = sorted(re.findall(r"\]\s+(\w+)", table))
        self.assertEqual(exports, ["ExitDll", "GetPluginFactory", "InitDll"])
        imports = sorted(set(d.lower() for d in re.findall(r"DLL Name: (\S+)", dump)))
        system32 = os.path.join(wine_prefix(), "drive_c/windows/system32")
        available = set(n.lower() for n in os.listdir(system32))
        self.assertTrue(imports)
        for dll in imports:
            self.assertIn(dll, available, "imports a DLL Windows does not have: " + dll)
        for private in ("libstdc++-6.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll", "zlib1.dll"):
            self.assertNotIn(private, imports)

    def test_lists_parameters_and_latency_under_wine(self):
        out = self.render_windows("--list-params")
        self.assertEqual(out.returncode, 0, out.stderr)
        lines = out.stdout.splitlines()
        self.assertIn("latency 107 samples at 48000 Hz", lines[0])
        self.assertEqual(lines[1].strip(), "53 parameters")
        linux = self.render_linux("--list-params").stdout.splitlines()
        self.assertEqual([l.rstrip() for l in lines], [l.rstrip() for l in linux])

    def test_renders_like_the_linux_build_and_loads_its_state(self):
        settings = ["--set", "console=on", "--set", "drive=24", "--set", "hpf=60", "--set", "lf_gain=4",
                    "--set", "hmf_gain=-3", "--set", "comp_on=on", "--set", "comp_thresh=-24",
                    "--set", "gate_on=on", "--set", "tr_attack=40", "--set", "level_match=on"]
        a = self.render_linux("--trim-latency", *settings, "--state-out", self.path("linux.state"),
                              "-o", self.path("linux.wav"))
        self.assertEqual(a.returncode, 0, a.stderr)
        b = self.render_windows("--trim-latency", *settings, "-o", winpath(self.path("win.wav")))
        self.assertEqual(b.returncode, 0, b.stderr)
        self.assertIn("latency   107 samples", b.stdout)
        la, wa = read_wav(self.path("linux.wav")), read_wav(self.path("win.wav"))
        self.assertEqual(la.shape, wa.shape)
        self.assertGreater(np.max(np.abs(la)), 0.05)
        self.assertLess(np.max(np.abs(la - wa)), 1e-6)

        # The Windows build on its fastest path against the Linux build's portable scalar path:
        # within the engine's null bounds (peak -120 dBFS, RMS -140 dBFS).
        r = self.render_linux("--trim-latency", *settings, "-o", self.path("linux-scalar.wav"),
                              VELMOR_PROCESSING_PATH="scalar")
        self.assertEqual(r.returncode, 0, r.stderr)
        difference = read_wav(self.path("linux-scalar.wav")) - wa
        self.assertLessEqual(np.max(np.abs(difference)), 1e-6)
        self.assertLessEqual(np.sqrt(np.mean(difference ** 2)), 1e-7)

        # The state block written by the Linux build restores the same sound on Windows.
        c = self.render_windows("--trim-latency", "--state-in", winpath(self.path("linux.state")),
                                "-o", winpath(self.path("win-state.wav")))
        self.assertEqual(c.returncode, 0, c.stderr)
        self.assertLess(np.max(np.abs(la - read_wav(self.path("win-state.wav")))), 1e-6)

    def test_renders_with_a_key_like_the_linux_build(self):
        # A key per input by its name, in Windows paths: the bass ducks under the kick as on Linux.
        rate = 48000
        t = np.arange(rate) / rate
        bass = 0.05 * np.sin(2 * np.pi * 55 * t)
        kick = np.where((t > 0.25) & (t < 0.4), 0.9 * np.sin(2 * np.pi * 60 * t) * np.exp(-(t - 0.25) / 0.06), 0.0)
        os.makedirs(self.path("keys"), exist_ok=True)
        wavfile.write(self.path("bass.wav"), rate, np.stack([bass, bass], axis=1).astype(np.float32))
        wavfile.write(self.path("keys/bass-kick.wav"), rate, kick.astype(np.float32))
        settings = ["--set", "comp_on=on", "--set", "comp_key=External", "--set", "comp_thresh=-15",
                    "--set", "comp_ratio=20", "--json", "--overwrite"]
        a = self.render_linux(*settings, "--key", os.path.join(self.tmp, "keys", "{name}-kick.wav"),
                              self.path("bass.wav"), self.path("linux-keyed.wav"))
        self.assertEqual(a.returncode, 0, a.stderr)
        b = self.render_windows(*settings, "--key", winpath(self.path("keys")) + "\\{name}-kick.wav",
                                winpath(self.path("bass.wav")), winpath(self.path("win-keyed.wav")))
        self.assertEqual(b.returncode, 0, b.stderr)
        key = json.loads(b.stdout)["key"]
        self.assertEqual(key["path"], winpath(self.path("keys/bass-kick.wav")))
        self.assertEqual({k: v for k, v in key.items() if k != "path"},
                         {k: v for k, v in json.loads(a.stdout)["key"].items() if k != "path"})
        la, wa = read_wav(self.path("linux-keyed.wav")), read_wav(self.path("win-keyed.wav"))
        self.assertLess(np.max(np.abs(la - wa)), 1e-6)
        during = slice(int(0.3 * rate), int(0.36 * rate))
        self.assertLess(np.max(np.abs(wa[during, 0])), 0.75 * np.max(np.abs(bass[during])))

    def test_reads_writes_and_reports_like_the_linux_build(self):
        # The same batch on both: a damaged header, every format libsndfile reads here, a BWF
        # stem. The Windows renderer repairs, refuses and carries metadata alike, writes the same
        # samples, and its report agrees within 0.01 LU and 0.01 dB. MP3 it refuses by name: its
        # libsndfile is built without mpg123 and LAME, which MinGW lacks.
        folder = self.path("formats")
        os.makedirs(folder, exist_ok=True)
        rate = 48000
        src = test_signal(rate, 1.5, amplitude=0.4, seed=11)
        for name, codec in (("a.w64", "pcm_s24le"), ("b.aiff", "pcm_s24be"), ("c.caf", "pcm_s24le"),
                            ("d.flac", "flac24"), ("e.ogg", "libvorbis"), ("f.opus", "libopus"),
                            ("g.mp3", "libmp3lame"), ("h.wav", "pcm_s16le")):
            encode(os.path.join(folder, name), src, rate, codec)
        ints = np.round(src[: rate // 2] * 32767).astype("<i2")
        with open(os.path.join(folder, "i-stem.wav"), "wb") as f:
            f.write(riff(fmt16(), chunk(b"bext", bext(158760000)), chunk(b"data", ints.tobytes())))
        with open(os.path.join(folder, "h.wav"), "r+b") as f:
            data = f.read()
            f.seek(data.index(b"data") + 4)
            f.write(b"\0\0\0\0")  # a data size of 0: read as far as the file holds
        inputs = sorted(os.listdir(folder))
        args = ["--json", "--no-dither", "--set", "drive=12", "--set", "console=on"]

        a = self.render_linux(*args, *[os.path.join(folder, n) for n in inputs], "-o", self.path("lin") + "/")
        b = self.render_windows(*args, *[winpath(os.path.join(folder, n)) for n in inputs],
                                "-o", winpath(self.path("win")) + "\\")
        linux = {os.path.basename(r["input"]): r for r in map(json.loads, a.stdout.splitlines())}
        windows = {r["input"].split("\\")[-1]: r for r in map(json.loads, b.stdout.splitlines())}
        self.assertEqual(sorted(windows), inputs, b.stdout + b.stderr)
        self.assertFalse(windows["g.mp3"]["ok"])
        self.assertIn("unimplemented format", windows["g.mp3"]["error"])
        self.assertEqual(b.returncode, 1)
        for name in inputs:
            if name == "g.mp3":
                continue
            with self.subTest(name=name):
                lin, win = linux[name], windows[name]
                self.assertTrue(win["ok"], win)
                self.assertEqual((win["warnings"], win["format"], win["output_seconds"]),
                                 (lin["warnings"], lin["format"], lin["output_seconds"]))
                for side in ("before", "after"):
                    self.assertIsNotNone(win[side]["integrated_lufs"])
                    self.assertAlmostEqual(win[side]["integrated_lufs"], lin[side]["integrated_lufs"], delta=0.01)
                    self.assertAlmostEqual(win[side]["true_peak_dbtp"], lin[side]["true_peak_dbtp"], delta=0.01)
                output = os.path.basename(lin["output"])
                _, _, _, la = decode(self.path("lin/" + output))
                _, _, _, wa = decode(self.path("win/" + output))
                self.assertEqual(la.shape, wa.shape)
                self.assertLess(np.max(np.abs(la - wa)), 1e-4 if name == "f.opus" else 1e-6)
        self.assertIn("header says 0 s", windows["h.wav"]["warnings"][0])
        self.assertEqual(chunks_of(self.path("win/i-stem-velmor.wav"))[b"bext"][0][338:346],
                         (158760000).to_bytes(8, "little"))

        # Written in each format by the Windows build, read back here: as the Linux build writes.
        for fmt in ("flac", "aiff", "w64", "rf64", "ogg", "opus"):
            with self.subTest(write=fmt):
                extra = ["--bits", "24"] if fmt not in ("ogg", "opus") else ["--quality", "5"]
                lin = self.render_linux("--format", fmt, *extra, self.path("lin/d-velmor.flac"),
                                        self.path("lin/out." + fmt))
                win = self.render_windows("--format", fmt, *extra, winpath(self.path("lin/d-velmor.flac")),
                                          winpath(self.path("win/out." + fmt)))
                self.assertEqual((lin.returncode, win.returncode), (0, 0), win.stderr)
                _, _, _, la = decode(self.path("lin/out." + fmt))
                _, _, _, wa = decode(self.path("win/out." + fmt))
                self.assertEqual(la.shape, wa.shape)
                if fmt in ("ogg", "opus"):
                    # Two builds of one encoder round their floats apart: close, not equal.
                    self.assertLess(np.sqrt(np.mean((la - wa) ** 2) / np.mean(la ** 2)), 0.05)
                else:
                    self.assertLess(np.max(np.abs(la - wa)), 1e-6)

    def test_damaged_and_hang_corpus_read_as_the_linux_build_reads_them(self):
        # Every damaged header the Linux tests make and every file of the reader's fuzz corpus (the
        # inputs that once hung it among them), in one batch on each build: each repaired, refused
        # or read alike, with the same warnings, and the same samples out.
        folder = self.path("corpus")
        _, cases = damaged_header_files(folder, self.path("corpus-source.aiff"))
        for name in os.listdir(SOUND_FILE_CORPUS):
            shutil.copy(os.path.join(SOUND_FILE_CORPUS, name), os.path.join(folder, "fuzz-" + name))
        inputs = sorted(os.listdir(folder))
        self.assertGreater(len(inputs), len(cases) + 20)
        args = ["--json", "--no-dither", "-j", "1"]
        a = self.render_linux(*args, *[os.path.join(folder, n) for n in inputs], "-o", self.path("corpus-lin") + "/")
        b = self.render_windows(*args, *[winpath(os.path.join(folder, n)) for n in inputs],
                                "-o", winpath(self.path("corpus-win")) + "\\", timeout=600)
        self.assertEqual(a.returncode, b.returncode, b.stderr)
        linux = {os.path.basename(r["input"]): r for r in map(json.loads, a.stdout.splitlines())}
        windows = {r["input"].split("\\")[-1]: r for r in map(json.loads, b.stdout.splitlines())}
        self.assertEqual(sorted(linux), inputs)
        self.assertEqual(sorted(windows), inputs, b.stdout + b.stderr)
        for name in inputs:
            with self.subTest(name=name):
                lin, win = linux[name], windows[name]
                if name.endswith(".mp3"):
                    # This build has no MP3, and says so.
                    self.assertFalse(win["ok"])
                    self.assertIn("unimplemented format", win["error"])
                    continue
                self.assertEqual((win["ok"], win["warnings"]), (lin["ok"], lin["warnings"]))
                if name in cases:
                    self.assertEqual(win["ok"], cases[name][0] is not None)
                if not lin["ok"]:
                    self.assertEqual(win["error"].replace(win["input"], "FILE"), lin["error"].replace(lin["input"], "FILE"))
                    continue
                self.assertEqual(win["output_seconds"], lin["output_seconds"])
                _, _, _, la = decode(lin["output"])
                _, _, _, wa = decode(self.path("corpus-win/" + os.path.basename(lin["output"])))
                self.assertEqual(la.shape, wa.shape)
                self.assertLess(np.max(np.abs(la - wa), initial=0.0), 1e-6)

    def test_platform_layer_uses_the_windows_folders_and_locale(self):
        for lang, english in (("es_ES.UTF-8", "0"), ("en_US.UTF-8", "1")):
            with self.subTest(lang=lang):
                prefix = tempfile.mkdtemp(prefix="velmor-wine-locale-")
                try:
                    create_prefix(prefix, LANG=lang, LC_ALL=lang)
                    out = wine([WIN_PROBE], prefix=prefix, LANG=lang, LC_ALL=lang)
                    self.assertEqual(out.returncode, 0, out.stderr)
                    info = dict(l.split("=", 1) for l in out.stdout.splitlines() if "=" in l)
                    self.assertEqual(info["english"], english, out.stdout)
                    self.assertRegex(info["presets"], r"(?i)^C:\\users\\[^\\]+\\Documents\\Sandovirelle\\Velmor\\Presets$")
                    self.assertRegex(info["settings"], r"(?i)^C:\\users\\[^\\]+\\AppData\\Roaming\\Sandovirelle\\Velmor\.settings exists=1$")
                    self.assertIn("saved=1", info["preset"])
                    user = re.match(r"(?i)C:\\users\\([^\\]+)\\", info["presets"]).group(1)
                    home = os.path.join(prefix, "drive_c/users", user)
                    self.assertTrue(os.path.isfile(os.path.join(home, "Documents/Sandovirelle/Velmor/Presets/Probe.vpreset")))
                    self.assertTrue(os.path.isfile(os.path.join(home, "AppData/Roaming/Sandovirelle/Velmor.settings")))
                finally:
                    subprocess.run(["wineserver", "-k"], env=wine_env(prefix), capture_output=True, timeout=60)
                    shutil.rmtree(prefix, ignore_errors=True)

    def test_editor_opens_under_wine(self):
        if not os.environ.get("DISPLAY"):
            self.assertFalse(os.environ.get("VELMOR_REQUIRE_DISPLAY"), "no display, and the test command requires one")
            self.skipTest("needs the test command's Xvfb display")
        shot = self.path("editor.xwd")
        proc = subprocess.Popen(["wine", WIN_RENDER, "--plugin", winpath(WIN_VST3), "--show-editor", "8"],
                                env=wine_env(wine_prefix()), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            import time
            time.sleep(6)
            subprocess.run(["xwd", "-root", "-silent", "-out", shot], check=True, timeout=30)
        finally:
            out, err = proc.communicate(timeout=60)
        self.assertEqual(proc.returncode, 0, err)
        self.assertIn("editor", out)
        png = os.environ.get("VELMOR_EVIDENCE_DIR", self.tmp)
        os.makedirs(png, exist_ok=True)
        target = os.path.join(png, "windows-editor.png")
        subprocess.run(["ffmpeg", "-y", "-loglevel", "error", "-i", shot, target], check=True, timeout=60)
        # The editor's window is on screen: the captured area is far from one flat colour.
        raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", shot, "-f", "rawvideo", "-pix_fmt", "gray", "-"],
                             capture_output=True, check=True, timeout=60).stdout
        pixels = np.frombuffer(raw, dtype=np.uint8)
        self.assertGreater(len(np.unique(pixels)), 16)
        # And it is the editor, painted: the compact view (260 x 764 at 1.0) is mostly the
        # palette's dark greens, in one block of its size, with its light ink text on them; a
        # window frame or an empty client area has neither.
        size = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                               "stream=width,height", "-of", "csv=p=0", shot],
                              capture_output=True, text=True, check=True, timeout=60).stdout.strip().split(",")
        raw = subprocess.run(["ffmpeg", "-loglevel", "error", "-i", shot, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             capture_output=True, check=True, timeout=60).stdout
        rgb = np.frombuffer(raw, dtype=np.uint8).reshape(int(size[1]), int(size[0]), 3).astype(int)

        def near(colour):
            return np.abs(rgb - [(colour >> 16) & 255, (colour >> 8) & 255, colour & 255]).max(axis=2) <= 4

        dark = near(0x232a26) | near(0x2b332f) | near(0x121614) | near(0x1a201d)  # panel, track, deep, shade
        ink = near(0xece6da)
        rows, cols = np.nonzero(dark)
        self.assertGreater(dark.sum(), 0.5 * 260 * 764, "too little of the editor's panels on screen")
        self.assertGreaterEqual(rows.max() - rows.min() + 1, 700)
        self.assertGreaterEqual(cols.max() - cols.min() + 1, 250)
        self.assertGreater(ink.sum(), 1000, "no text drawn on the panels")

    def package(self, pattern):
        found = glob.glob(os.path.join(WIN_PACKAGES, pattern))
        self.assertEqual(len(found), 1, "expected one %s in %s" % (pattern, WIN_PACKAGES))
        return found[0]

    def test_zip_holds_the_bundle_the_licence_and_an_install_note(self):
        with zipfile.ZipFile(self.package("Velmor-*-win64.zip")) as z:
            names = set(z.namelist())
            for name in ("Velmor/Velmor.vst3/Contents/x86_64-win/Velmor.vst3", "Velmor/LICENSE.txt",
                         "Velmor/THIRD-PARTY.txt", "Velmor/INSTALL.txt"):
                self.assertIn(name, names)
            with open(WIN_DLL, "rb") as f:
                self.assertEqual(z.read("Velmor/Velmor.vst3/Contents/x86_64-win/Velmor.vst3"), f.read())
            note = z.read("Velmor/INSTALL.txt").decode()
            self.assertIn("C:\\Program Files\\Common Files\\VST3", note)
            self.assertIn("\r\n", note)
            self.assertIn("GNU General Public License", z.read("Velmor/LICENSE.txt").decode())

    def test_installer_installs_silently_renders_and_uninstalls_without_a_trace(self):
        installer = self.package("Velmor-*-win64-setup.exe")
        prefix = tempfile.mkdtemp(prefix="velmor-wine-installer-")
        drive_c = os.path.join(prefix, "drive_c")
        registry = os.path.join(prefix, "system.reg")
        transcript = []

        def velmor_files():
            # Wine links the user's folders (Documents, Templates...) to the host's home, which
            # is not the prefix: links are not followed.
            paths = (os.path.relpath(os.path.join(d, n), drive_c) for d, dirs, files in os.walk(drive_c)
                     for n in dirs + files)
            return sorted(p for p in paths if "velmor" in p.lower() or "sandovirelle" in p.lower())

        def step(title, out):
            transcript.append("$ %s\n  exit %d %s" % (title, out.returncode, (out.stdout + out.stderr).strip()))
            self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

        try:
            create_prefix(prefix)
            self.assertEqual(velmor_files(), [])
            step("wine %s /S" % os.path.basename(installer), wine([winpath(installer), "/S"], prefix=prefix))
            files = velmor_files()
            transcript.append("installed:\n  " + "\n  ".join(files))
            # The 64-bit folders, not the WOW64 ones.
            dll = os.path.join(drive_c, "Program Files/Common Files/VST3/Velmor.vst3/Contents/x86_64-win/Velmor.vst3")
            with open(dll, "rb") as a, open(WIN_DLL, "rb") as b:
                self.assertEqual(a.read(), b.read())
            for name in ("LICENSE.txt", "THIRD-PARTY.txt", "Uninstall.exe"):
                self.assertIn("Program Files/Velmor/" + name, files)
            self.assertFalse([f for f in files if f.startswith("Program Files (x86)")], files)
            with open(registry, encoding="utf-8", errors="replace") as f:
                reg = f.read()
            self.assertIn(UNINSTALL_KEY, reg)
            entry = reg.split(UNINSTALL_KEY)[1].split("\n[")[0]
            self.assertIn('"DisplayName"="Velmor', entry)
            self.assertIn('"UninstallString"="\\"C:\\\\Program Files\\\\Velmor\\\\Uninstall.exe\\""', entry)
            self.assertNotIn("Wow6432Node\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Velmor", reg)

            # The installed copy renders what the Linux build renders.
            settings = ["--set", "console=on", "--set", "drive=18", "--set", "comp_on=on", "--set", "hpf=50",
                        "--trim-latency"]
            linux = self.render_linux(*settings, "-o", self.path("linux-installed.wav"))
            self.assertEqual(linux.returncode, 0, linux.stderr)
            step("wine velmor-render.exe --plugin \"%s\"" % INSTALLED_VST3,
                 wine([WIN_RENDER, "--plugin", INSTALLED_VST3, "--quiet", *settings, "-o",
                       winpath(self.path("win-installed.wav"))], prefix=prefix))
            la, wa = read_wav(self.path("linux-installed.wav")), read_wav(self.path("win-installed.wav"))
            self.assertEqual(la.shape, wa.shape)
            self.assertLess(np.max(np.abs(la - wa)), 1e-6)

            step("wine \"C:\\Program Files\\Velmor\\Uninstall.exe\" /S",
                 wine([r"C:\Program Files\Velmor\Uninstall.exe", "/S"], prefix=prefix))
            remaining = velmor_files()
            transcript.append("left after uninstalling: %s" % (remaining or "nothing"))
            self.assertEqual(remaining, [])
            with open(registry, encoding="utf-8", errors="replace") as f:
                self.assertNotIn("velmor", f.read().lower())
        finally:
            print("\n".join(transcript))
            evidence = os.environ.get("VELMOR_EVIDENCE_DIR")
            if evidence:
                os.makedirs(evidence, exist_ok=True)
                with open(os.path.join(evidence, "windows-installer.txt"), "w") as f:
                    f.write("\n".join(transcript) + "\n")
            subprocess.run(["wineserver", "-k"], env=wine_env(prefix), capture_output=True, timeout=60)
            shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
