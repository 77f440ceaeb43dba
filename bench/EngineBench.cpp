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

const bench::StereoSignal& programme()
{
    static const auto signal = bench::makeProgramme (sampleRate, 4.0);
    return signal;
}

struct Rig
{
    ChannelStripEngine engine;
    ChannelStripParams params;
    std::vector<double> left, right;
    int blockSize;
    int pos = 0;

    Rig (const ChannelStripParams& p, int block) : params (p), blockSize (block)
    {
        bench::flushDenormals();
        engine.prepare (sampleRate, block);
        engine.setParameters (params);
        engine.reset();
        left.resize ((size_t) block);
        right.resize ((size_t) block);
    }

    void feedProgramme() noexcept
    {
        const auto& s = programme();
        if (pos + blockSize > s.size())
            pos = 0;
        std::copy_n (s.left.begin() + pos, blockSize, left.begin());
        std::copy_n (s.right.begin() + pos, blockSize, right.begin());
        pos += blockSize;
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
    state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["rt_factor"] = benchmark::Counter (samples / sampleRate, benchmark::Counter::kIsRate);
}

void runProgramme (benchmark::State& state, const ChannelStripParams& params)
{
    const int blockSize = static_cast<int> (state.range (0));
    Rig rig (params, blockSize);
    // One second first, so glides, detectors and the level match have settled.
    for (int done = 0; done < (int) sampleRate; done += blockSize)
        rig.feedProgramme();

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

void BM_Silence (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    Rig rig (bench::allOnSettings(), blockSize);
    rig.feedProgramme();
    for (int done = 0; done < 3 * (int) sampleRate && ! rig.engine.isAsleep(); done += blockSize)
        rig.feedSilence();
    if (! rig.engine.isAsleep())
    {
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

BENCHMARK (BM_Defaults)->Arg (64)->Arg (512);
BENCHMARK (BM_AllOn)->Arg (64)->Arg (512);
BENCHMARK (BM_Silence)->Arg (64)->Arg (512);

BENCHMARK_MAIN();
