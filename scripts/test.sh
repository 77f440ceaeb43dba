#!/usr/bin/env bash
# Sets up, builds and runs every test (CTest). A private Xvfb display serves the tests that
# need one.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
export DISPLAY="$display"

cd build
ctest --output-on-failure --parallel "$(nproc)" "$@"
