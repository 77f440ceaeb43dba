#!/usr/bin/env bash
# Builds the benchmarks on request and prints their figures:
#   engine     Google Benchmark: the engine alone, ns per stereo sample and real-time factor
#   callgrind  instructions per stereo sample (stable on a shared machine)
#   host       Velmor's VST3 (and LV2) beside the LV2 peer chain and x42-dpl: memory per instance,
#              CPU time, and their ratios (HOST_ARGS passes options, e.g. HOST_ARGS="--block 64")
#   spectrum   the live spectrum behind the EQ curve: audio-thread time with it on against off,
#              and the message thread's share of a core for its analysis and painting at 2x
#   render     velmor-render's CPU time beside the plug-in's own processBlock time and ffmpeg's
#              ebur128=peak=true on the same files (stereo pink noise and the demo at 48 and
#              96 kHz), the report's meters alone, and -j 2 against -j 1 over eight files.
#              RENDER_SECONDS (default 600) is each file's length, ROUNDS (default 3) the
#              interleaved rounds whose fastest counts; RENDER and RENDER_HOST name a velmor-render
#              and a velmor-bench-host to measure instead of the built ones (e.g. an older build)
# Usage: scripts/bench.sh [engine|callgrind|host|spectrum|render ...]   (no argument: the first four)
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
    render) targets+=(velmor-render velmor-bench-host) ;;
    *) echo "bench: unknown part '$part' (engine, callgrind, host, spectrum or render)" >&2; exit 2 ;;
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
    render)
      echo
      echo "== velmor-render at defaults, block 512: CPU seconds (user + system), fastest of ${ROUNDS:-3} interleaved rounds =="
      python3 - "$build" "$tmp" "${RENDER:-$build/tools/velmor-render}" \
        "${RENDER_HOST:-$build/bench/velmor-bench-host}" "${RENDER_SECONDS:-600}" "${ROUNDS:-3}" <<'PY'
import os, re, resource, subprocess, sys, time
build, tmp, render, host = map(os.path.abspath, sys.argv[1:5])
seconds, rounds = float(sys.argv[5]), int(sys.argv[6])
vst3 = next(os.path.join(r, d) for r, ds, _ in os.walk(build) for d in ds if d == "Velmor.vst3")

def run(cmd, **kw):
    """CPU seconds of a child (user + system) and its wall time."""
    before, start = resource.getrusage(resource.RUSAGE_CHILDREN), time.perf_counter()
    out = subprocess.run(cmd, capture_output=True, text=True, **kw)
    wall, after = time.perf_counter() - start, resource.getrusage(resource.RUSAGE_CHILDREN)
    if out.returncode != 0:
        sys.exit(f"bench: {' '.join(cmd)} failed:\n{out.stderr}")
    return after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime, wall, out.stdout

files = {}
for rate in (48000, 96000):
    files[f"pink noise {rate // 1000} kHz"] = path = os.path.join(tmp, f"pink-{rate}.wav")
    subprocess.run(["sox", "-R", "-n", "-r", str(rate), "-b", "24", "-c", "2", path, "synth", str(seconds),
                    "pinknoise", "pinknoise", "vol", "0.5"], check=True)
    files[f"demo {rate // 1000} kHz"] = path = os.path.join(tmp, f"demo-{rate}.wav")
    subprocess.run([host, "--write-demo", path, str(rate), str(seconds)], check=True)

best = {}
def keep(key, value):
    best[key] = min(best.get(key, value), value)

for _ in range(rounds):
    for name, path in files.items():
        keep((name, "render"), run([render, "--quiet", "--overwrite", "--plugin", vst3, "-j", "1", path,
                                    "-o", os.path.join(tmp, "out.wav")])[0])
        keep((name, "ffmpeg"), run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-af", "ebur128=peak=true",
                                    "-f", "null", "-"])[0])
        line = run([host, "--vst3", vst3, "--repeats", "1", "--file-cost", path])[2]
        for key, value in re.findall(r"(\w+)=([\d.]+)", line.split("RESULT filecost")[1]):
            keep((name, key), float(value))
    keep(("built-in demo", "render"), run([render, "--quiet", "--overwrite", "--plugin", vst3], cwd=tmp)[0])

print(f"{'':<20}{'render':>9}{'process':>9}{'meters':>9}{'meters':>9}{'true pk':>9}{'ffmpeg':>9}"
      f"{'render/':>10}{'in/':>7}{'out/':>7}")
print(f"{'(' + format(seconds, '.0f') + ' s each)':<20}{'':>9}{'Block':>9}{'in':>9}{'out':>9}{'in':>9}{'ebur128':>9}"
      f"{'allowance':>10}{'ffmpeg':>7}{'ffmpeg':>7}")
for name in files:
    b = lambda key: best[(name, key)]
    allowance = b("process") + 2 * b("ffmpeg")
    print(f"{name:<20}{b('render'):>9.2f}{b('process'):>9.2f}{b('meters_in'):>9.2f}{b('meters_out'):>9.2f}"
          f"{b('true_peak_in'):>9.2f}{b('ffmpeg'):>9.2f}{b('render') / allowance:>10.2f}"
          f"{b('meters_in') / b('ffmpeg'):>7.2f}{b('meters_out') / b('ffmpeg'):>7.2f}")
print(f"{'built-in demo (8 s)':<20}{best[('built-in demo', 'render')]:>9.2f}")
print("  allowance: processBlock + 2 x ffmpeg's ebur128=peak=true (target render/allowance <= 1.00 at 48 kHz);"
      " meters against ffmpeg: target <= 1.00 each")

print(f"\n== -j 2 against -j 1 over eight files (wall seconds, fastest of {rounds} interleaved rounds) ==")
batch = []
for i in range(8):
    batch.append(os.path.join(tmp, f"batch{i}.wav"))
    subprocess.run(["sox", "-R", "-n", "-r", "48000", "-b", "24", "-c", "2", batch[-1], "synth", str(min(seconds, 60.0)),
                    "pinknoise", "pinknoise", "vol", "0.5"], check=True)
def side_by_side():
    """Two -j 1 processes over four files each, at once: the parallelism the machine gives right now."""
    start = time.perf_counter()
    procs = [subprocess.Popen([render, "--quiet", "--overwrite", "--plugin", vst3, "-j", "1", *batch[h::2],
                               "-o", os.path.join(tmp, f"out-p{h}") + os.sep], stdout=subprocess.DEVNULL) for h in (0, 1)]
    if any(p.wait() != 0 for p in procs):
        sys.exit("bench: a side-by-side render failed")
    return time.perf_counter() - start

walls, cpus = {}, {}
for _ in range(rounds):
    for jobs in (1, 2):
        out = os.path.join(tmp, f"out-j{jobs}") + os.sep
        cpu, wall, _ = run([render, "--quiet", "--overwrite", "--plugin", vst3, "-j", str(jobs), *batch, "-o", out])
        walls[jobs] = min(walls.get(jobs, wall), wall)
        cpus[jobs] = min(cpus.get(jobs, cpu), cpu)
    wall = side_by_side()
    walls["two"] = min(walls.get("two", wall), wall)
print(f"  -j 1 {walls[1]:7.2f} s   -j 2 {walls[2]:7.2f} s   throughput ratio {walls[1] / walls[2]:5.2f}  (target >= 1.80)"
      f"   CPU {cpus[1]:.2f} s and {cpus[2]:.2f} s")
print(f"  two -j 1 processes side by side {walls['two']:7.2f} s: ratio {walls[1] / walls['two']:5.2f}, the machine's"
      f" own ceiling now; -j 2 reaches {walls['two'] / walls[2]:5.2f} of it")
PY
      ;;
  esac
done
