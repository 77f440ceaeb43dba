#!/usr/bin/env bash
# Sets up (every package the tests need), builds and runs every test (CTest). A private Xvfb display serves the tests that
# need one.
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh test

# The Windows build and its Wine checks join the run whenever the MinGW toolchain is there
# (the setup installs it).
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  scripts/build-windows.sh
  export VELMOR_CMAKE_ARGS="-DVELMOR_WINDOWS_BUILD=$PWD/build-win"
fi
# Warnings in our own code fail the build here (the framework's are silenced).
export VELMOR_CMAKE_ARGS="${VELMOR_CMAKE_ARGS:-} -DVELMOR_WERROR=ON -DVELMOR_BUILD_TESTS=ON"
scripts/build.sh

source scripts/xvfb.sh
start_private_display 90

(cd build && ctest --output-on-failure --parallel "$(nproc)" "$@")

# The concurrency tests once more under ThreadSanitizer (its own build; VELMOR_SKIP_TSAN=1 skips).
if [ -z "${VELMOR_SKIP_TSAN:-}" ] && [ $# -eq 0 ]; then
  scripts/tsan.sh
fi
