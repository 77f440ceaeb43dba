#!/usr/bin/env bash
# Builds the processor's tests, the renderer and the plug-ins with ThreadSanitizer in build-tsan/
# and runs the concurrency tests and a parallel batch render under it (a private Xvfb display
# for the editor they open). Extra arguments go to ctest.
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh test

build=${VELMOR_TSAN_BUILD:-build-tsan}
source scripts/sanitized-build.sh
sanitized_build "$build" thread velmor_concurrency_tests velmor-render Velmor_VST3 Velmor_LV2

source scripts/xvfb.sh
start_private_display 90

# Any report fails the run.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
cd "$build"
ctest -L concurrency --no-tests=error --output-on-failure "$@"
