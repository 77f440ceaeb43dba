#!/usr/bin/env bash
# Builds one libFuzzer target (clang, AddressSanitizer) in build-fuzz/ and runs it for a given
# number of executions, starting from the committed corpus (new inputs go to a scratch folder).
#     scripts/fuzz.sh state_block|preset_file|sound_file [RUNS]
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."
target=${1:?usage: scripts/fuzz.sh state_block|preset_file|sound_file [RUNS]}
runs=${2:-100000}
case "$target" in state_block|preset_file|sound_file) ;; *) echo "fuzz: unknown target $target" >&2; exit 2 ;; esac
scripts/setup.sh test

build=${VELMOR_FUZZ_BUILD:-build-fuzz}
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMOR_FUZZ=ON -DVELMOR_SANITIZE=address,fuzzer-no-link -DVELMOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "velmor_fuzz_$target" --parallel 2

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The framework's singletons live until exit on purpose: leaks are not what is looked for.
ASAN_OPTIONS=detect_leaks=0 "$build/tests/fuzz/velmor_fuzz_$target" -runs="$runs" -max_len=65536 \
  -print_final_stats=1 "$scratch" "tests/fuzz/corpus/$target"
