#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the renderer need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  juce-modules-source libxsimd-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libgl-dev
  googletest libgtest-dev libgmock-dev
  lv2-dev lilv-utils jalv jackd2 serdi
  xvfb xauth x11-utils
  ffmpeg sox python3 python3-numpy python3-scipy python3-matplotlib graphviz
  libflac-dev libebur128-dev
  libbenchmark-dev lsp-plugins-lv2 x42-plugins valgrind
  clang-14 libclang-rt-14-dev
  x11-apps dpkg-dev locales patch lintian nsis
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64
)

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
build_windows_deps() {
  if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    cat > /etc/apt/sources.list.d/velmor-deb-src.sources <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    apt-get update -qq
  fi
  "$(dirname "$0")/windows-deps.sh" "$windows_deps"
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  windows_deps_ready || build_windows_deps
  ensure_locales
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
echo "setup: installing ${#missing[@]} packages: ${missing[*]}"
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
windows_deps_ready || build_windows_deps
ensure_locales
