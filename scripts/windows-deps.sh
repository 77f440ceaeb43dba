#!/usr/bin/env bash
# Builds the static libraries the Windows build needs from Debian's own source packages, with
# the MinGW-w64 toolchain: libpng and libjpeg for JUCE (Debian's JUCE uses the system image
# libraries, which have no MinGW packages), and for velmor-render libsndfile with libFLAC,
# libogg, libvorbis and libopus, and libebur128. Each part is built only when missing.
# Usage: scripts/windows-deps.sh PREFIX
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
prefix=$(realpath -m "$1")
have() { for l in "$@"; do [ -f "$prefix/lib/$l" ] || return 1; done; }
image_libs=(libpng.a libjpeg.a)
sound_libs=(libogg.a libFLAC.a libvorbis.a libvorbisenc.a libopus.a libsndfile.a libebur128.a)
have "${image_libs[@]}" "${sound_libs[@]}" && exit 0

root=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Unpacked with Debian's patches applied. libebur128's Debian part carries no patches, and the
# archive may no longer hold the revision the sources list names: its upstream tarball then.
fetch() {
  apt-get source -qq "$1" >/dev/null 2>&1 || true
  ls -d "$1"-*/ >/dev/null 2>&1 && return 0
  [ "$1" = libebur128 ] && ls "$1"_*.orig.tar.* >/dev/null 2>&1 && tar -xf "$1"_*.orig.tar.* && return 0
  echo "windows-deps: cannot fetch the source package $1 (deb-src in the apt sources?)" >&2
  exit 1
}

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -Wno-dev --no-warn-unused-cli
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DVELMOR_WINDOWS_DEPS="$prefix"
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF)
build() {  # NAME SOURCE [cmake options...]
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "build-$name" "${common[@]}" "$@" >/dev/null
  cmake --build "build-$name" --target install >/dev/null
}

if ! have "${image_libs[@]}"; then
  fetch libpng1.6
  fetch libjpeg-turbo
  build jpeg libjpeg-turbo-*/ -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
  # JUCE's loader reads the library's internal declarations too, as Debian's -dev package allows.
  cp libjpeg-turbo-*/jpegint.h "$prefix/include/"
  # JUCE includes jpeglib.h inside a namespace after <windows.h>: the typedef must not be skipped
  # just because rpcndr.h already declared a global `boolean`.
  sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1|' "$prefix/include/jconfig.h"
  build png libpng1.6-*/ -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
  [ -f "$prefix/lib/libpng.a" ] || ln -sf "$(ls "$prefix"/lib/libpng16*.a | head -1)" "$prefix/lib/libpng.a"
fi

if ! have "${sound_libs[@]}"; then
  for p in libogg flac libvorbis opus libsndfile libebur128; do fetch "$p"; done
  build ogg libogg-*/ -DINSTALL_DOCS=OFF
  build flac flac-*/ -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
        -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
  build vorbis libvorbis-*/
  # Opus 1.3.1's CMake files are not all in its release tarball; its configure script is. A
  # _FORTIFY_SOURCE of its own keeps it from adding one, which would need MinGW's libssp.
  (cd opus-*/ && ./configure -q --host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix --prefix="$prefix" \
       --disable-shared --enable-static --disable-doc --disable-extra-programs --disable-stack-protector \
       CFLAGS="-O2 -D_FORTIFY_SOURCE=0" >/dev/null && make -s -j"$(nproc)" install >/dev/null 2>&1)
  # No MP3 on Windows: Debian has no MinGW mpg123 or LAME, and the renderer says so when asked.
  # FLAC is linked statically: its headers must not ask for DLL imports.
  build sndfile libsndfile-*/ -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF \
        -DINSTALL_MANPAGES=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_PACKAGE_CONFIG=OFF
  build ebur128 libebur128-*/ -DENABLE_INTERNAL_QUEUE_H=ON
fi
have "${image_libs[@]}" "${sound_libs[@]}" || { echo "windows-deps: incomplete: $(ls "$prefix/lib")" >&2; exit 1; }
echo "windows-deps: libpng, libjpeg, libsndfile (FLAC, Ogg Vorbis, Opus), libebur128 in $prefix"
