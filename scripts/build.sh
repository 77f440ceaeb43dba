#!/usr/bin/env bash
# Configures and builds into build/: everything (plug-in formats, renderer, tests), or only the
# targets given (e.g. scripts/build.sh --target velmor-render).
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release ${VELMOR_CMAKE_ARGS:-} >/dev/null
cmake --build build --parallel "$(nproc)" "$@"
