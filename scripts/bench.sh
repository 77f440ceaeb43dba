#!/usr/bin/env bash
# Builds the benchmarks on request and prints their figures:
#   engine     Google Benchmark: the engine alone, ns per stereo sample and real-time factor
#   callgrind  instructions per stereo sample (stable on a shared machine)
#   host       Velmor's VST3 (and LV2) beside the LV2 peer chain and x42-dpl: memory per instance,
#              CPU time, and their ratios (HOST_ARGS passes options, e.g. HOST_ARGS="--block 64")
#   spectrum   the live spectrum behind the EQ curve: audio-thread time with it on against off,
#              and the message thread's share of a core for its analysis and painting at 2x
# Usage: scripts/bench.sh [engine|callgrind|host|spectrum ...]   (no argument: all four)
# BUILD_DIR (default build) and JOBS (default 2) may be set in the environment.
set -euo pipefail
source "$(dirname "$0")/lib/fail-loudly.sh"
cd "$(dirname "$0")/.."

parts=("$@")
[ ${#parts[@]} -eq 0 ] && parts=(engine callgrind host spectrum)
build="${BUILD_DIR:-build}"
jobs="${JOBS:-2}"

scripts/setup.sh bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMOR_BUILD_BENCH=ON >/dev/null

targets=()
for part in "${parts[@]}"; do
  case "$part" in
    engine) targets+=(velmor_engine_bench) ;;
    callgrind) targets+=(velmor-engine-run) ;;
    host) targets+=(velmor-bench-host) ;;
    spectrum) targets+=(velmor-spectrum-bench) ;;
    *) echo "bench: unknown part '$part' (engine, callgrind, host or spectrum)" >&2; exit 2 ;;
  esac
done
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

for part in "${parts[@]}"; do
  case "$part" in
    engine)
      echo
      echo "== Engine alone, 48 kHz stereo (median of 5 runs) =="
      "$build/bench/velmor_engine_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
        --benchmark_min_time=0.5 --benchmark_format=json >"$tmp/engine.json" 2>/dev/null
      python3 - "$tmp/engine.json" <<'PY'
import json, sys
rows = [b for b in json.load(open(sys.argv[1]))["benchmarks"] if b.get("aggregate_name") == "median"]
print(f"{'case':<14}{'block':>6}{'ns/sample':>12}{'x real time':>14}")
for b in rows:
    name, block = b["run_name"].split("/")
    print(f"{name[3:]:<14}{block:>6}{b['ns_per_sample']:>12.1f}{b['rt_factor']:>14.0f}")
PY
      ;;
    callgrind)
      echo
      echo "== Instructions per stereo sample (callgrind, 1 s of audio; VELMOR_PROCESSING_PATH picks a path) =="
      printf '%-14s%6s%14s\n' case block "instr/sample"
      for scenario in defaults hot allon silence; do
        for block in 32 64 512; do
          out="$tmp/cg-$scenario-$block"
          line="$(valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect='*measuredRun*' \
                    "$build/bench/velmor-engine-run" "$scenario" "$block" 1 2>/dev/null)"
          samples="$(sed -n 's/.* samples \([0-9]*\) .*/\1/p' <<<"$line")"
          total="$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$out")"
          python3 -c "import sys; print(f'{sys.argv[1]:<14}{sys.argv[2]:>6}{int(sys.argv[3]) / int(sys.argv[4]):>14.1f}')" \
            "$scenario" "$block" "$total" "$samples"
        done
      done
      ;;
    host)
      echo
      echo "== Side by side through JUCE's hosting =="
      "$build/bench/velmor-bench-host" --overs "$tmp" ${HOST_ARGS:-} | grep -v '^RESULT'
      echo
      echo "== +6 dBFS pink noise through each limiter, read by ffmpeg's ebur128 =="
      for f in velmor dpl; do
        tp="$(ffmpeg -nostats -hide_banner -i "$tmp/$f-overs.wav" -af ebur128=peak=true -f null - 2>&1 \
              | sed -n 's/^ *Peak: *\(.*\) dBFS/\1/p' | tail -n 1)"
        printf '  %-8s true peak %s dBTP\n' "$f" "$tp"
      done
      ;;
    spectrum)
      echo
      "$build/bench/velmor-spectrum-bench"
      echo
      echo "== processBlock instructions per stereo sample, editor open, spectrum off / on (callgrind, 1 s) =="
      printf '%6s%10s%10s%9s\n' block off on on/off
      for block in 64 512; do
        for mode in off on; do
          valgrind --tool=callgrind --callgrind-out-file="$tmp/sp-$mode-$block" \
            --toggle-collect='VelmorAudioProcessor::processBlock*' \
            "$build/bench/velmor-spectrum-bench" instructions "$mode" "$block" >/dev/null 2>&1
        done
        python3 -c "import sys; off, on = int(sys.argv[2]) / 48000, int(sys.argv[3]) / 48000; print(f'{sys.argv[1]:>6}{off:>10.1f}{on:>10.1f}{on / off:>9.3f}')" \
          "$block" "$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$tmp/sp-off-$block")" \
          "$(sed -n 's/^totals: \([0-9]*\).*/\1/p' "$tmp/sp-on-$block")"
      done
      ;;
  esac
done
