#!/usr/bin/env bash
# Installs the Debian packages a command needs, in layers (each includes the one before):
#   run    building, installing and running the plug-ins and velmor-render (the main command)
#   test   + the tests: GoogleTest, the LV2 hosts, Xvfb, ffmpeg/sox/numpy, packaging tools, the
#          MinGW toolchain, Wine and NSIS for the Windows checks, clang for the fuzzers; and the
#          Windows build's static libraries, built from Debian's source packages
#   bench  + Google Benchmark, valgrind and the peer plug-ins the benchmarks compare against
# Usage: scripts/setup.sh [run|test|bench]   (default: run)
# Idempotent: when everything is present it only checks and returns.
set -eEuo pipefail
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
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
# deb-src entries are derived from the configured entries of the release's main suite.
ensure_deb_src() {
  local apt=${VELMOR_APT_DIR:-/etc/apt} one_line=() stanzas=() codename
  # Only files that exist: the stock image has no sources.list, and a missing file must not end
  # the script under pipefail.
  [ -f "$apt/sources.list" ] && one_line+=("$apt/sources.list")
  for f in "$apt"/sources.list.d/*.list; do [ -f "$f" ] && one_line+=("$f"); done
  for f in "$apt"/sources.list.d/*.sources; do [ -f "$f" ] && stanzas+=("$f"); done
  if [ ${#one_line[@]} -gt 0 ] || [ ${#stanzas[@]} -gt 0 ]; then
    grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' "${one_line[@]}" "${stanzas[@]}" && return 0
  fi
  codename=${VELMOR_CODENAME:-$(. /etc/os-release && echo "$VERSION_CODENAME")}
  local out_list="$apt/sources.list.d/velmor-deb-src.list" out_sources="$apt/sources.list.d/velmor-deb-src.sources"
  rm -f "$out_list" "$out_sources"
  # One-line entries: "deb [options] URI SUITE COMPONENT..."
  if [ ${#one_line[@]} -gt 0 ]; then
    { grep -hsE "^[[:space:]]*deb[[:space:]].*[[:space:]]$codename([[:space:]]|$)" "${one_line[@]}" || true; } \
      | sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' > "$out_list"
  fi
  # deb822 stanzas whose Suites name the release itself, copied with Types: deb-src.
  if [ ${#stanzas[@]} -gt 0 ]; then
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
    ' "${stanzas[@]}" > "$out_sources"
  fi
  [ -s "$out_list" ] || rm -f "$out_list"
  [ -s "$out_sources" ] || rm -f "$out_sources"
  if [ ! -e "$out_list" ] && [ ! -e "$out_sources" ]; then
    echo "setup: no apt entry for Debian $codename in $apt/sources.list or $apt/sources.list.d/*.list|*.sources to derive a deb-src entry from" >&2
    exit 1
  fi
  ${VELMOR_APT_GET:-apt-get} update -qq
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
