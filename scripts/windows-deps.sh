#!/usr/bin/env bash
# Builds static libpng and libjpeg for Windows x86-64 from Debian's own source packages
# (Debian's JUCE uses the system image libraries, which have no MinGW packages).
# Usage: scripts/windows-deps.sh PREFIX   (does nothing when PREFIX is already complete)
set -euo pipefail
prefix=$(realpath -m "$1")
[ -f "$prefix/lib/libpng.a" ] && [ -f "$prefix/lib/libjpeg.a" ] && exit 0

root=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
apt-get source -qq libpng1.6 libjpeg-turbo >/dev/null 2>&1

common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON)

cmake -Wno-dev -S libjpeg-turbo-*/ -B jpeg "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
      -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF >/dev/null
cmake --build jpeg --target install >/dev/null
# JUCE's loader reads the library's internal declarations too, as Debian's -dev package allows.
cp libjpeg-turbo-*/jpegint.h "$prefix/include/"
# JUCE includes jpeglib.h inside a namespace after <windows.h>: the typedef must not be skipped
# just because rpcndr.h already declared a global `boolean`.
sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1|' "$prefix/include/jconfig.h"

cmake -Wno-dev -S libpng1.6-*/ -B png "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
      -DPNG_EXECUTABLES=OFF >/dev/null
cmake --build png --target install >/dev/null
[ -f "$prefix/lib/libpng.a" ] || ln -sf "$(ls "$prefix"/lib/libpng16*.a | head -1)" "$prefix/lib/libpng.a"
echo "windows-deps: libpng and libjpeg in $prefix"
