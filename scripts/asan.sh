#!/usr/bin/env bash
# Builds the plug-ins and velmor-validate with AddressSanitizer in build-asan/ (JUCE included)
# and runs the audio checks through the built VST3 and LV2: blocks longer than the host set up,
# every block size, every rate. Any report fails the run. Not part of the test command: the
# instrumented build takes a while; the test command runs the same checks with the sanitizer's
# run-time preloaded into an uninstrumented build instead.
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
scripts/setup.sh test

build=${VELMOR_ASAN_BUILD:-build-asan}
source scripts/sanitized-build.sh
sanitized_build "$build" address Velmor_VST3 Velmor_LV2 velmor-validate

export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1 ${ASAN_OPTIONS:-}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
artefacts="$build/plugin/Velmor_artefacts/RelWithDebInfo"
for bundle in "$artefacts/VST3/Velmor.vst3" "$artefacts/LV2/Velmor.lv2"; do
  echo "== $bundle"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "$build/tools/velmor-validate" --plugin "$bundle" \
    --check oversized-block --check variable-blocks --check rates
done
