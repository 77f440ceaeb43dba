#!/usr/bin/env bash
# Configures and builds everything (plug-in formats, renderer, tests) into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${VELMOR_CMAKE_ARGS:-} >/dev/null
cmake --build build --parallel "$(nproc)"
