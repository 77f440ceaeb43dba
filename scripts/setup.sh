#!/usr/bin/env bash
# Installs the Debian packages a command needs, in layers (each includes the one before):
#   run    building, installing and running the plug-ins and velmor-render (the main command)
#   test   + the tests: GoogleTest, the LV2 hosts, Xvfb, ffmpeg/sox/numpy, packaging tools, the
#          MinGW toolchain, Wine and NSIS for the Windows checks, clang for the fuzzers; and the
#          Windows build's static libraries, built from Debian's source packages
#   bench  + Google Benchmark, valgrind and the peer plug-ins the benchmarks compare against
# Usage: scripts/setup.sh [run|test|bench]   (default: run)
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
layer=${1:-run}

run_packages=(
  build-essential cmake ninja-build ccache pkg-config patch python3
  juce-modules-source libxsimd-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxext-dev libxcursor-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl-dev
  libflac-dev libebur128-dev libsndfile1-dev
)
test_packages=(
  git googletest libgtest-dev libgmock-dev
  lv2-dev lilv-utils jalv jackd2 serdi
  xvfb xauth x11-utils x11-apps
  ffmpeg sox python3-numpy python3-scipy python3-matplotlib graphviz
  dpkg-dev locales lintian
  clang-14 libclang-rt-14-dev
  nsis g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
)
bench_packages=(
  libbenchmark-dev valgrind lsp-plugins-lv2 x42-plugins
)

case "$layer" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  bench) packages=("${run_packages[@]}" "${test_packages[@]}" "${bench_packages[@]}") ;;
  *) echo "setup: unknown layer '$layer' (run, test or bench)" >&2; exit 2 ;;
esac

# Static libpng/libjpeg for the Windows build, from Debian's source packages (no MinGW
# packages exist for them). Built once, here, so the build itself downloads nothing.
windows_deps=/opt/velmor/mingw-deps
# English and Spanish locales, so a Wine prefix can start in either language.
ensure_locales() {
  for l in en_US es_ES; do
    locale -a 2>/dev/null | grep -qi "^$l.utf-\?8$" || localedef -i "$l" -f UTF-8 "$l.UTF-8"
  done
}
windows_deps_ready() { [ -f "$windows_deps/lib/libpng.a" ] && [ -f "$windows_deps/lib/libjpeg.a" ]; }

# Source packages come from the archive this machine already uses (its mirror or proxy): the
# deb-src entries are derived from the configured entries of the release's main suite.
ensure_deb_src() {
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "${lists[@]}" && return 0
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  {
    # One-line entries: "deb [options] URI SUITE COMPONENT..."
    grep -hsE "^[[:space:]]*deb[[:space:]].*[[:space:]]$codename[[:space:]]" \
        /etc/apt/sources.list /etc/apt/sources.list.d/*.list | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /'
  } > /etc/apt/sources.list.d/velmor-deb-src.list
  # deb822 stanzas whose Suites name the release itself, copied with Types: deb-src.
  awk -v codename="$codename" '
    function flush() {
      if (stanza != "" && types ~ /(^| )deb( |$)/ && suites ~ ("(^| )" codename "( |$)") && enabled !~ /no/) {
        print stanza; print ""
      }
      stanza = ""; types = ""; suites = ""; enabled = ""
    }
    FNR == 1 { flush() }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ { types = $0; sub(/^Types:[[:space:]]*/, "", types); stanza = stanza "Types: deb-src\n"; next }
    /^Suites:/ { suites = $0; sub(/^Suites:[[:space:]]*/, "", suites) }
    /^Enabled:/ { enabled = $0 }
    { stanza = stanza $0 "\n" }
    END { flush() }
  ' /etc/apt/sources.list.d/*.sources > /etc/apt/sources.list.d/velmor-deb-src.sources 2>/dev/null || true
  [ -s /etc/apt/sources.list.d/velmor-deb-src.list ] || rm -f /etc/apt/sources.list.d/velmor-deb-src.list
  [ -s /etc/apt/sources.list.d/velmor-deb-src.sources ] || rm -f /etc/apt/sources.list.d/velmor-deb-src.sources
  if ! ls /etc/apt/sources.list.d/velmor-deb-src.* >/dev/null 2>&1; then
    echo "setup: no apt entry for Debian $codename to derive a deb-src entry from" >&2
    exit 1
  fi
  apt-get update -qq
}

build_windows_deps() {
  ensure_deb_src
  "$(dirname "$0")/windows-deps.sh" "$windows_deps"
}

finish() {
  if [ "$layer" != run ]; then
    windows_deps_ready || build_windows_deps
    ensure_locales
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  finish
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "setup ($layer): installing ${#missing[@]} packages: ${missing[*]}"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
finish
