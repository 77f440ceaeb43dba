#!/usr/bin/env bash
# Cross-builds the Windows x86-64 plug-in (Velmor.vst3) and the Windows velmor-render.exe and
# velmor-platform-probe.exe into build-win/, with Debian's MinGW-w64 toolchain, and packages the
# plug-in: build-win/packages/Velmor-<version>-win64.zip and the installer
# Velmor-<version>-win64-setup.exe (NSIS).
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
deps=/opt/velmor/mingw-deps
[ -f "$deps/lib/libpng.a" ] && [ -f "$deps/lib/libsndfile.a" ] || { echo "build-windows: run scripts/setup.sh test first (as root)" >&2; exit 1; }
cmake -S . -B build-win -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DVELMOR_WINDOWS_DEPS="$deps" -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=OFF >/dev/null
cmake --build build-win --parallel "$(nproc)" --target Velmor_VST3 velmor-render velmor-platform-probe \
    velmor-windows-packages
echo "build-windows: build-win/plugin/Velmor_artefacts/Release/VST3/Velmor.vst3 and build-win/packages/"
