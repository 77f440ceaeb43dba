// The engine alone at 48 kHz stereo: defaults, "all on" and digital silence after the sleep
// second, in blocks of 64 and 512. Reports ns per stereo sample and the real-time factor
// (seconds of audio per second of CPU).

#include "BenchScenarios.h"
#include "BenchSignal.h"
#include "ChannelStripEngine.h"
#include "FlushDenormals.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
using namespace velmor;

constexpr double sampleRate = 48000.0;

// Built once on first call and shared by every rig: 4 s at 48 kHz, 192000 samples per side.
const bench::StereoSignal& programme()
{
    static const auto signal = bench::makeProgramme (sampleRate, 4.0);
    return signal;
}

// Holds the engine, its settings and one block of in-place buffers; signal is only referenced, so
// the signal passed in must outlive the rig.
struct Rig
{
    ChannelStripEngine engine;
    ChannelStripParams params;
    std::vector<double> left, right;
    int blockSize;
    int pos = 0;

    const bench::StereoSignal& signal;

    Rig (const ChannelStripParams& p, int block, const bench::StereoSignal& s = programme())
        : params (p), blockSize (block), signal (s)
    {
        // Sets flush-to-zero before the engine is prepared, so the benchmark thread runs it the
        // way the processor does.
        bench::flushDenormals();
        engine.prepare (sampleRate, block);
        engine.setParameters (params);
        engine.reset();
        left.resize ((size_t) block);
        right.resize ((size_t) block);
    }

    void feedProgramme() noexcept
    {
        const auto& s = signal;
        // Rewinds when the next block would run past the end; 192000 is a whole number of blocks
        // at 32, 64 and 512, so the loop plays seamlessly.
        if (pos + blockSize > s.size())
            pos = 0;
        std::copy_n (s.left.begin() + pos, blockSize, left.begin());
        std::copy_n (s.right.begin() + pos, blockSize, right.begin());
        pos += blockSize;
        // Parameters are handed over before every block, as a host would, so that cost is part of
        // each timed block.
        engine.setParameters (params);
        engine.process (left.data(), right.data(), blockSize);
    }

    void feedSilence() noexcept
    {
        std::fill (left.begin(), left.end(), 0.0);
        std::fill (right.begin(), right.end(), 0.0);
        engine.setParameters (params);
        engine.process (left.data(), right.data(), blockSize);
    }
};

void report (benchmark::State& state, int blockSize)
{
    const double samples = double (state.iterations()) * blockSize;
    state.SetItemsProcessed (static_cast<int64_t> (samples));
    // With kIsRate and kInvert the counter shows elapsed seconds divided by samples × 1e-9, which
    // is nanoseconds per stereo sample.
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // Seconds of audio divided by elapsed seconds: 2.0 means twice as fast as real time.
    state.counters["rt_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

void runProgramme (benchmark::State& state, const ChannelStripParams& params, const bench::StereoSignal& signal = programme())
{
    const int blockSize = static_cast<int> (state.range (0));
    Rig rig (params, blockSize, signal);
    // One second first, so glides, detectors and the level match have settled.
    for (int done = 0; done < (int) sampleRate; done += blockSize)
        rig.feedProgramme();

    // Each timed iteration is one block; DoNotOptimize and ClobberMemory stop the processed output
    // being optimised away.
    for (auto _ : state)
    {
        rig.feedProgramme();
        benchmark::DoNotOptimize (rig.left.data());
        benchmark::ClobberMemory();
    }
    report (state, blockSize);
}

void BM_Defaults (benchmark::State& state) { runProgramme (state, bench::defaultSettings()); }
void BM_AllOn (benchmark::State& state) { runProgramme (state, bench::allOnSettings()); }

// The defaults on pink noise peaking at −1 dBFS: the limiter's detectors never rest.
void BM_Hot (benchmark::State& state)
{
    static const auto noise = bench::makePinkNoise (sampleRate, 4.0, bench::hotPeak);
    runProgramme (state, bench::defaultSettings(), noise);
}

void BM_Silence (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    Rig rig (bench::allOnSettings(), blockSize);
    // One block of sound first, so the engine has something to go quiet after.
    rig.feedProgramme();
    // At most 3 s of silence, stopping as soon as the engine sleeps; at block 512 that is at most
    // 282 blocks.
    for (int done = 0; done < 3 * (int) sampleRate && ! rig.engine.isAsleep(); done += blockSize)
        rig.feedSilence();
    if (! rig.engine.isAsleep())
    {
        // Without sleep the figure would time the awake engine on silence, so the run is reported
        // as failed instead.
        state.SkipWithError ("the engine did not fall asleep");
        return;
    }

    for (auto _ : state)
    {
        rig.feedSilence();
        benchmark::DoNotOptimize (rig.left.data());
        benchmark::ClobberMemory();
    }
    report (state, blockSize);
}
} // namespace

BENCHMARK (BM_Defaults)->Arg (32)->Arg (64)->Arg (512);
BENCHMARK (BM_Hot)->Arg (32)->Arg (64)->Arg (512);
BENCHMARK (BM_AllOn)->Arg (32)->Arg (64)->Arg (512);
BENCHMARK (BM_Silence)->Arg (32)->Arg (64)->Arg (512);

BENCHMARK_MAIN();
