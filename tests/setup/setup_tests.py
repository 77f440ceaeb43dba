"""scripts/setup.sh derives the deb-src entries the Windows libraries' sources come from, on every
apt layout a Debian 12 machine has, without touching this machine's apt: each run is the script's
test layer in a private mount namespace with a scratch /etc/apt bound over the real one, the
Windows libraries hidden, and apt-get, dpkg-query, locale and the Windows build stubbed."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SETUP = os.path.join(ROOT, "scripts", "setup.sh")
WINDOWS_DEPS = "/opt/velmor/mingw-deps"

with open("/etc/os-release", encoding="utf-8") as f:
    CODENAME = re.search(r"^VERSION_CODENAME=\"?([^\"\n]*)", f.read(), re.M).group(1)

NAMESPACE = ["unshare", "--mount"] if os.geteuid() == 0 else ["unshare", "--map-root-user", "--mount"]

INSIDE = r"""
set -e
scratch=$1
mount --bind "$scratch/apt" /etc/apt
if [ -d "$2" ]; then mount --bind "$scratch/empty" "$2"; fi
mount --bind "$scratch/windows-deps.sh" "$3/windows-deps.sh"
PATH="$scratch/bin:$PATH" exec "$3/setup.sh" test
"""

STUBS = {
    "bin/apt-get": 'echo "apt-get $*" >> "{calls}"',
    "bin/dpkg-query": "echo 'install ok installed'",
    "bin/locale": "printf 'C.utf8\\nen_US.utf8\\nes_ES.utf8\\n'",
    "windows-deps.sh": 'echo "windows-deps.sh $*" >> "{calls}"; exit {windows_status}',
}

# The stock image's only apt file.
STOCK = """Types: deb
# http://snapshot.debian.org/archive/debian/20250520T000000Z
URIs: http://deb.debian.org/debian
Suites: {c} {c}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
# http://snapshot.debian.org/archive/debian-security/20250520T000000Z
URIs: http://deb.debian.org/debian-security
Suites: {c}-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""
STOCK_SRC = """Types: deb-src
URIs: http://deb.debian.org/debian
Suites: {c} {c}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""

LIST = "sources.list.d/velmor-deb-src.list"
SOURCES = "sources.list.d/velmor-deb-src.sources"

# (layout, apt files, the deb-src entries expected {file: content}; empty when none are to be written)
LAYOUTS = [
    ("deb822 stanzas only (the stock image)",
     {"sources.list.d/debian.sources": STOCK},
     {SOURCES: STOCK_SRC}),
    ("a one-line sources.list only (debootstrap)",
     {"sources.list": "deb http://deb.debian.org/debian {c} main\n"},
     {LIST: "deb-src http://deb.debian.org/debian {c} main\n"}),
    ("both forms",
     {"sources.list": "deb http://deb.debian.org/debian {c} main contrib\n"
                      "deb http://security.debian.org/debian-security {c}-security main\n",
      "sources.list.d/debian.sources": STOCK},
     {LIST: "deb-src http://deb.debian.org/debian {c} main contrib\n", SOURCES: STOCK_SRC}),
    ("a deb-src entry present, one-line (the installer's sources.list)",
     {"sources.list": "#deb cdrom:[Debian GNU/Linux 12.0.0 _Bookworm_ - Official amd64 NETINST]/ {c} main\n\n"
                      "deb http://deb.debian.org/debian/ {c} main non-free-firmware\n"
                      "deb-src http://deb.debian.org/debian/ {c} main non-free-firmware\n"},
     {}),
    ("a deb-src entry present, deb822",
     {"sources.list.d/debian.sources": STOCK.replace("Types: deb\n", "Types: deb deb-src\n", 1)},
     {}),
    ("a proxy, one-line with options",
     {"sources.list": "deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
                      "http://proxy:3142/debian {c} main contrib\n"},
     {LIST: "deb-src [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
            "http://proxy:3142/debian {c} main contrib\n"}),
    ("a proxy, deb822",
     {"sources.list.d/debian.sources": STOCK.replace("http://deb.debian.org/", "http://proxy:3142/")},
     {SOURCES: STOCK_SRC.replace("http://deb.debian.org/", "http://proxy:3142/")}),
    ("a local mirror, one-line in sources.list.d",
     {"sources.list.d/mirror.list": "deb\t[trusted=yes]  file:/srv/mirror/debian {c} main\n"},
     {LIST: "deb-src [trusted=yes]  file:/srv/mirror/debian {c} main\n"}),
    ("a local mirror, deb822 in lower case, beside a disabled stanza",
     {"sources.list.d/mirror.sources": "types: deb\nuris: file:/srv/mirror/debian\nsuites: {c}\n"
                                       "components: main\ntrusted: yes\n",
      "sources.list.d/debian.sources": STOCK.replace("Types: deb\n", "Types: deb\nEnabled: no\n", 1)},
     {SOURCES: "Types: deb-src\nuris: file:/srv/mirror/debian\nsuites: {c}\ncomponents: main\ntrusted: yes\n"}),
    ("a third party's deb-src entry is not the release's",
     {"sources.list.d/debian.sources": STOCK,
      "sources.list.d/nodesource.list": "deb https://deb.nodesource.com/node_20.x nodistro main\n"
                                        "deb-src https://deb.nodesource.com/node_20.x nodistro main\n"},
     {SOURCES: STOCK_SRC}),
]

NO_ENTRY = (
    f'setup: no apt entry for Debian {CODENAME} to derive deb-src entries from: looked for lines '
    f'"deb [options] URI {CODENAME} COMPONENT..." in /etc/apt/sources.list and /etc/apt/sources.list.d/*.list, '
    f'and enabled stanzas "Types: deb" with "Suites: ... {CODENAME} ..." in /etc/apt/sources.list.d/*.sources\n')


def fill(text):
    return text.replace("{c}", CODENAME)


def namespace_works():
    try:
        return subprocess.run(NAMESPACE + ["true"], capture_output=True, timeout=30).returncode == 0
    except OSError:
        return False


@unittest.skipUnless(namespace_works(), "needs a private mount namespace (unshare)")
class SetupSourcesTests(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="velmor-setup-")
        self.addCleanup(shutil.rmtree, self.scratch, ignore_errors=True)

    def setup_run(self, apt_files, windows_status=0):
        """Writes the layout, runs `setup.sh test` over it; returns the run, the files the run added
        to the scratch /etc/apt, and the stubbed commands it called."""
        apt = os.path.join(self.scratch, "apt")
        os.makedirs(os.path.join(apt, "sources.list.d"), exist_ok=True)
        os.makedirs(os.path.join(self.scratch, "empty"), exist_ok=True)
        calls = os.path.join(self.scratch, "calls")
        for name, text in apt_files.items():
            with open(os.path.join(apt, name), "w", encoding="utf-8") as f:
                f.write(fill(text))
        for name, body in STUBS.items():
            path = os.path.join(self.scratch, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write("#!/bin/sh\n" + body.format(calls=calls, windows_status=windows_status) + "\n")
            os.chmod(path, 0o755)
        if os.path.exists(calls):
            os.remove(calls)
        run = subprocess.run(NAMESPACE + ["bash", "-c", INSIDE, "inside", self.scratch, WINDOWS_DEPS,
                                          os.path.dirname(SETUP)],
                             capture_output=True, text=True, timeout=60)
        written = {}
        for name in (LIST, SOURCES):
            if os.path.exists(os.path.join(apt, name)):
                with open(os.path.join(apt, name), encoding="utf-8") as f:
                    written[name] = f.read()
        called = []
        if os.path.exists(calls):
            with open(calls, encoding="utf-8") as f:
                called = f.read().splitlines()
        return run, written, called

    def test_deb_src_entries_follow_every_layout(self):
        for layout, apt_files, expected in LAYOUTS:
            with self.subTest(layout=layout):
                shutil.rmtree(os.path.join(self.scratch, "apt"), ignore_errors=True)
                run, written, called = self.setup_run(apt_files)
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertEqual(written, {name: fill(text) for name, text in expected.items()})
                update = ["apt-get update -qq"] if expected else []
                self.assertEqual(called, update + [f"windows-deps.sh {WINDOWS_DEPS}"])
                # The next run finds the release's deb-src entries, its own included, and changes nothing.
                run, again, called = self.setup_run({})
                self.assertEqual((run.returncode, run.stderr), (0, ""))
                self.assertEqual(again, written)
                self.assertEqual(called, [f"windows-deps.sh {WINDOWS_DEPS}"])

    def test_a_release_without_entries_fails_with_one_line_saying_where_it_looked(self):
        layouts = {
            "an empty /etc/apt": {},
            "other suites, a comment and a disabled stanza only": {
                "sources.list": "# deb http://deb.debian.org/debian {c} main\n"
                                "deb http://deb.debian.org/debian-security {c}-security main\n",
                "sources.list.d/debian.sources": STOCK.replace("Types: deb\n", "Types: deb\nEnabled: no\n", 1)},
        }
        for layout, apt_files in layouts.items():
            with self.subTest(layout=layout):
                shutil.rmtree(os.path.join(self.scratch, "apt"), ignore_errors=True)
                run, written, called = self.setup_run(apt_files)
                self.assertEqual((run.returncode, run.stderr), (1, NO_ENTRY))
                self.assertEqual((written, called), ({}, []))

    def test_a_failing_step_names_the_script_line_and_command(self):
        run, _, called = self.setup_run({"sources.list.d/debian.sources": STOCK}, windows_status=3)
        self.assertEqual(run.returncode, 3)
        self.assertEqual(called, ["apt-get update -qq", f"windows-deps.sh {WINDOWS_DEPS}"])
        with open(SETUP, encoding="utf-8") as f:
            line = next(n for n, text in enumerate(f, 1) if "/windows-deps.sh\" \"$windows_deps\"" in text)
        self.assertEqual(run.stderr, f'{SETUP}: line {line}: ""$(dirname "$0")/windows-deps.sh" "$windows_deps"" '
                                     'failed (exit 3)\n')


if __name__ == "__main__":
    unittest.main()
