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
source "$(dirname "$0")/lib/fail-loudly.sh"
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

# Static libraries for the Windows build, from Debian's source packages (no MinGW packages exist
# for them): libpng/libjpeg, and libsndfile (with libFLAC, libogg, libvorbis, libopus) and
# libebur128 for the renderer. Built once, here, so the build itself downloads nothing.
windows_deps=/opt/velmor/mingw-deps
# English and Spanish locales, so a Wine prefix can start in either language.
ensure_locales() {
  for l in en_US es_ES; do
    locale -a 2>/dev/null | grep -qi "^$l.utf-\?8$" || localedef -i "$l" -f UTF-8 "$l.UTF-8"
  done
}
windows_deps_ready() {
  for l in libpng libjpeg libsndfile libFLAC libvorbisenc libopus libogg libebur128; do
    [ -f "$windows_deps/lib/$l.a" ] || return 1
  done
}

# Source packages come from the archive this machine already uses (its mirror or proxy): the
# deb-src entries are derived from the enabled entries of the release's main suite, in either of
# apt's forms, unless the release has deb-src entries already. A Debian 12 machine may have
# one-line entries (sources.list, sources.list.d/*.list: debootstrap, older installs), deb822
# stanzas (sources.list.d/*.sources: the stock image, with no sources.list at all), or both.
ensure_deb_src() {
  local codename one_line=() stanzas=() f
  local list=/etc/apt/sources.list.d/velmor-deb-src.list sources=/etc/apt/sources.list.d/velmor-deb-src.sources
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # Only files that exist: grep's status 2 on a missing one would end the script.
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do [ -f "$f" ] && one_line+=("$f"); done
  for f in /etc/apt/sources.list.d/*.sources; do [ -f "$f" ] && stanzas+=("$f"); done
  if [ -n "$(release_entries deb-src)" ]; then
    return 0
  fi
  release_entries deb list > "$list"
  release_entries deb sources > "$sources"
  [ -s "$list" ] || rm -f "$list"
  [ -s "$sources" ] || rm -f "$sources"
  if [ ! -e "$list" ] && [ ! -e "$sources" ]; then
    echo "setup: no apt entry for Debian $codename to derive deb-src entries from: looked for lines \"deb [options] URI $codename COMPONENT...\" in /etc/apt/sources.list and /etc/apt/sources.list.d/*.list, and enabled stanzas \"Types: deb\" with \"Suites: ... $codename ...\" in /etc/apt/sources.list.d/*.sources" >&2
    exit 1
  fi
  apt-get update -qq
}

# release_entries TYPE [list|sources]: the enabled entries of TYPE (deb or deb-src) for the
# release's main suite (ensure_deb_src's codename and files), rewritten as deb-src: one-line
# entries "TYPE [options] URI SUITE COMPONENT...", deb822 stanzas, or (no second argument) both.
release_entries() {
  local type=$1 form=${2:-}
  if [ "$form" != sources ] && [ ${#one_line[@]} -gt 0 ]; then
    { grep -hE "^[[:space:]]*$type[[:space:]].*[[:space:]]$codename([[:space:]]|\$)" "${one_line[@]}" || true; } \
      | sed -E "s/^[[:space:]]*$type[[:space:]]+/deb-src /"
  fi
  if [ "$form" != list ] && [ ${#stanzas[@]} -gt 0 ]; then
    # Field names are case-insensitive; continuation lines are copied as they are.
    awk -v type="$type" -v codename="$codename" '
      function value() { v = $0; sub(/^[^:]*:[[:space:]]*/, "", v); return " " v " " }
      function flush() {
        if (stanza != "" && types ~ (" " type " ") && suites ~ (" " codename " ") && tolower(enabled) !~ / no /) {
          if (printed++) print ""
          printf "%s", stanza
        }
        stanza = ""; types = ""; suites = ""; enabled = ""
      }
      FNR == 1 { flush() }
      /^[[:space:]]*$/ { flush(); next }
      /^#/ { next }
      { field = tolower($0) }
      field ~ /^types:/ { types = value(); gsub(/[[:space:]]+/, " ", types); stanza = stanza "Types: deb-src\n"; next }
      field ~ /^suites:/ { suites = value(); gsub(/[[:space:]]+/, " ", suites) }
      field ~ /^enabled:/ { enabled = value() }
      { stanza = stanza $0 "\n" }
      END { flush() }
    ' "${stanzas[@]}"
  fi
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
