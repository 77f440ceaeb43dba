#!/usr/bin/env bash
# Builds the plug-ins and velmor-validate with AddressSanitizer in build-asan/ and runs the
# audio checks (odd, changing and oversized blocks, automation) on the built VST3 and LV2 under
# it: any invalid memory access fails the run. Extra arguments replace the list of checks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=${VELMOR_ASAN_BUILD:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_SANITIZE=address \
  -DVELMOR_BUILD_TESTS=OFF -DVELMOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target Velmor_VST3 Velmor_LV2 velmor-validate --parallel "$(nproc)"

checks=("$@")
[ ${#checks[@]} -gt 0 ] || checks=(oversized-block variable-blocks rates automation)
args=()
for c in "${checks[@]}"; do args+=(--check "$c"); done

# Leaks are not the question here (the framework keeps singletons until exit).
export ASAN_OPTIONS="halt_on_error=1 detect_leaks=0 ${ASAN_OPTIONS:-}"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
artefacts="$build/plugin/Velmor_artefacts/Release"
for bundle in "$artefacts/VST3/Velmor.vst3" "$artefacts/LV2/Velmor.lv2"; do
  HOME="$home" "$build/tools/velmor-validate" --plugin "$bundle" "${args[@]}"
done
